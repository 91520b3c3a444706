// A private Xvfb for a whole test program, started before its first test
// (the program decides once whether it has a display).
#pragma once

#include <gtest/gtest.h>

#include "Xvfb.h"

namespace testsupport {

struct XvfbEnvironment : ::testing::Environment {
  bool ok = false;
  void SetUp() override {
    static XvfbServer server;
    if (XvfbServer::Installed()) ok = server.Start(1280, 800, 24);
  }
};

// Registers the environment; call once, from a namespace-scope initialiser.
inline XvfbEnvironment* UseXvfb() {
  return static_cast<XvfbEnvironment*>(::testing::AddGlobalTestEnvironment(new XvfbEnvironment));
}

// The program's one Xvfb with openbox managing it (StartProgramDisplay).
struct XvfbWithWindowManager : ::testing::Environment {
  bool ok = false;
  void SetUp() override { ok = StartProgramDisplay(true); }
};

inline XvfbWithWindowManager* UseXvfbWithWindowManager() {
  return static_cast<XvfbWithWindowManager*>(::testing::AddGlobalTestEnvironment(new XvfbWithWindowManager));
}

}  // namespace testsupport
