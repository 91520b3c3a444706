// What the network layer tells the data centre. Both calls run on the thread
// that raised the notice; the payload belongs to the caller and is gone when
// the call returns, so a listener copies what it keeps.
#pragma once

#include "model/NoticeFactory.h"

class IDataLisener {
 public:
  virtual void OnData(CNetNotice& notice) = 0;
  virtual void OnGroupData(CNetNotice& notice) = 0;

 protected:
  ~IDataLisener() = default;
};
