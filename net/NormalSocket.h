// Plain TCP transport.
#pragma once

#include "net/TransModel.h"

class CNormalSocket : public CTransModel {
 public:
  using CTransModel::CTransModel;
  // The loop calls back into this object until it has ended.
  ~CNormalSocket() override { JoinReceiveThread(); }
  int Send(const std::string& line) override;
  void ReceiveLoop() override;
};
