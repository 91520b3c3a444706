// Plain TCP transport.
#pragma once

#include "net/TransModel.h"

class CNormalSocket : public CTransModel {
 public:
  using CTransModel::CTransModel;
  int Send(const std::string& line) override;
  void ReceiveLoop() override;
};
