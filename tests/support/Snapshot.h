// Golden pictures: a PNG a test rendered, compared with one checked into the
// tests at a tolerance that absorbs anti-aliasing but catches a missing
// image, a wrong colour or a shifted control.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

struct SnapshotTolerance {
  // A pixel differs when one of its channels is off by more than this.
  int channel = 40;
  // The comparison fails when more pixels than this differ.
  long pixels = 64;
};

// Compares `actualPng` with the golden `goldenPng` (a path under the source
// tree). With VANTREL_UPDATE_GOLDENS=1 the golden is written from the actual
// picture instead. On a mismatch the actual picture and a difference map
// stay beside the build's test output, and the message names them.
::testing::AssertionResult MatchesGolden(const std::string& actualPng, const std::string& goldenPng,
                                         SnapshotTolerance tolerance = {});

}  // namespace testsupport
