// Golden pictures: a PNG a test rendered, compared with one checked into the
// tests at a tolerance that absorbs anti-aliasing but catches a missing
// image, a wrong colour or a shifted control. Few pixels may be far off
// (edges of glyphs and curves), and only scattered; no area may drift as a
// whole, which is how a slightly changed background colour shows.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

struct SnapshotTolerance {
  // A pixel differs when one of its channels is off by more than this.
  int channel = 40;
  // The comparison fails when more pixels than this differ.
  long pixels = 64;
  // A tile of tile x tile pixels drifts when more than driftShare of its
  // pixels are off by more than drift in one channel, all the same way.
  // Anti-aliasing moves some edge pixels both ways; a flat colour change
  // moves a whole area one way.
  int drift = 6;
  int tile = 16;
  double driftShare = 0.6;
  // No tile-sized window (on a grid of half a tile) may hold more far-off
  // pixels than this: anti-aliasing spreads them along edges, a missing or
  // moved small icon packs them together.
  long clustered = 16;
};

// Compares `actualPng` with the golden `goldenPng` (a path under the source
// tree). With VANTREL_UPDATE_GOLDENS=1 the golden is written from the actual
// picture instead. On a mismatch the actual picture and a difference map
// stay beside the build's test output, and the message names them.
::testing::AssertionResult MatchesGolden(const std::string& actualPng, const std::string& goldenPng,
                                         SnapshotTolerance tolerance = {});

}  // namespace testsupport
