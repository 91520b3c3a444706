/*
 * Compares a rendered PNG with its golden and fails on a different size, too many far-off pixels
 * in all, too many of them packed in one window, or a tile whose pixels lean one way. One pass in
 * bands of tile height fills the difference picture, the band's drift counts and a grid of far-off
 * counts for the whole picture. The windows are summed after that pass, when the grid is complete.
 * In update mode nothing is compared and the golden is overwritten.
 */
#include "Snapshot.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

namespace {

struct Picture {
  cairo_surface_t* surface = nullptr;
  ~Picture() {
    if (surface) cairo_surface_destroy(surface);
  }
  // On failure cairo hands back an error surface rather than null, so the status decides. That
  // surface is released here and the pointer cleared, or the destructor would release it a second
  // time.
  bool Load(const std::string& path) {
    surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return true;
    cairo_surface_destroy(surface);
    surface = nullptr;
    return false;
  }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // The stride counts bytes and may be larger than four times the width, so the offset is added
  // before the cast to 32-bit pixels. Valid only after Load has returned true.
  const uint32_t* row(int y) const {
    cairo_surface_flush(surface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
  }
};

// Largest difference among the four bytes of two pixels: 0xFF102030 against 0xFF142020 gives 0, 4,
// 0 and 16, so 16. The bytes become int before the subtraction, as unsigned values would wrap
// below zero.
int ChannelDelta(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int delta = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (delta > worst) worst = delta;
  }
  return worst;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& actualPng, const std::string& goldenPng,
                                         SnapshotTolerance tolerance) {
  const char* update = std::getenv("VANTREL_UPDATE_GOLDENS");
  if (update && std::strcmp(update, "1") == 0) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(goldenPng).parent_path(), ec);
    std::filesystem::copy_file(actualPng, goldenPng, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return ::testing::AssertionFailure() << "cannot write golden " << goldenPng << ": " << ec.message();
    return ::testing::AssertionSuccess();
  }
  Picture actual, golden;
  if (!actual.Load(actualPng)) return ::testing::AssertionFailure() << "cannot read " << actualPng;
  if (!golden.Load(goldenPng))
    return ::testing::AssertionFailure() << "no golden " << goldenPng << " (VANTREL_UPDATE_GOLDENS=1 writes it)";

  std::string kept = BinaryDir() + "/snapshots/" + std::filesystem::path(goldenPng).filename().string();
  std::error_code ec;
  std::filesystem::create_directories(BinaryDir() + "/snapshots", ec);
  if (actual.width() != golden.width() || actual.height() != golden.height()) {
    std::filesystem::copy_file(actualPng, kept, std::filesystem::copy_options::overwrite_existing, ec);
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << " against golden "
                                         << golden.width() << "x" << golden.height() << "; actual kept as " << kept;
  }

  const int width = actual.width(), height = actual.height();
  const int tile = std::max(1, tolerance.tile);
  // Rounded up so that a narrow last tile counts too: a width of 100 with tile 16 gives 115 / 16 =
  // 7 tiles, the last 4 pixels wide.
  const int tilesAcross = (width + tile - 1) / tile;
  cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  auto diffRow = [&](int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff) + y * cairo_image_surface_get_stride(diff));
  };
  long differing = 0;
  int worst = 0;
  long driftingTiles = 0;
  std::string firstDrift;
  // Per tile of the current band: per channel, pixels off upwards and downwards.
  std::vector<std::array<long, 8>> drift(static_cast<size_t>(tilesAcross));
  // Far-off pixels per cell of half a tile; a cluster is looked for in every
  // tile-sized window of four cells, so none hides across a tile's edge.
  const int cell = std::max(1, tile / 2);
  const int cellsAcross = (width + cell - 1) / cell, cellsDown = (height + cell - 1) / cell;
  std::vector<long> farOff(static_cast<size_t>(cellsAcross) * cellsDown);
  for (int band = 0; band < height; band += tile) {
    const int bandEnd = std::min(height, band + tile);
    for (auto& counts : drift) counts.fill(0);
    for (int y = band; y < bandEnd; ++y) {
      const uint32_t* a = actual.row(y);
      const uint32_t* g = golden.row(y);
      uint32_t* d = diffRow(y);
      for (int x = 0; x < width; ++x) {
        int delta = ChannelDelta(a[x], g[x]);
        if (delta > worst) worst = delta;
        bool off = delta > tolerance.channel;
        differing += off;
        // Red marks a far-off pixel; others show the golden at half brightness. Clearing the
        // lowest bit of each byte first keeps the shift from pushing it into the channel below.
        d[x] = off ? 0xFFFF0000u : 0xFF000000u | ((g[x] & 0x00FEFEFEu) >> 1);
        auto& counts = drift[static_cast<size_t>(x / tile)];
        if (off) ++farOff[static_cast<size_t>(y / cell) * cellsAcross + x / cell];
        for (int channel = 0; channel < 4; ++channel) {
          const int signedDelta = static_cast<int>((a[x] >> (8 * channel)) & 0xFF) -
                                  static_cast<int>((g[x] >> (8 * channel)) & 0xFF);
          // With drift 6, a channel 7 higher counts in the first slot, 7 lower in the second, and
          // 6 in neither. Kept apart, rises and falls cannot add up to a drift.
          if (signedDelta > tolerance.drift) ++counts[2 * channel];
          if (-signedDelta > tolerance.drift) ++counts[2 * channel + 1];
        }
      }
    }
    for (int across = 0; across < tilesAcross; ++across) {
      const int left = across * tile, right = std::min(width, left + tile);
      const long area = static_cast<long>(right - left) * (bandEnd - band);
      const auto& counts = drift[static_cast<size_t>(across)];
      // Measured against the tile's real area, as edge tiles can be smaller: a full 16 x 16 tile
      // drifts from 154 pixels on (0.6 * 256 = 153.6), one of 4 x 16 from 39 (38.4).
      if (*std::max_element(counts.begin(), counts.end()) <= tolerance.driftShare * area) continue;
      if (driftingTiles++ == 0) firstDrift = std::to_string(left) + "," + std::to_string(band);
      // Drifting tiles show in blue wherever no pixel is far off.
      for (int y = band; y < bandEnd; ++y) {
        uint32_t* d = diffRow(y);
        for (int x = left; x < right; ++x)
          if (d[x] != 0xFFFF0000u) d[x] = 0xFF0000C0u | (d[x] & 0x003F3F3Fu);
      }
    }
  }
  long clusters = 0;
  std::string firstCluster;
  // Windows cover two by two cells and start one cell apart, so a single cluster can count in up
  // to four of them. The max keeps one window for a picture just one cell wide or high, where the
  // inner bounds cut it short.
  for (int down = 0; down < std::max(1, cellsDown - 1); ++down)
    for (int across = 0; across < std::max(1, cellsAcross - 1); ++across) {
      long sum = 0;
      for (int dy = 0; dy < 2 && down + dy < cellsDown; ++dy)
        for (int dx = 0; dx < 2 && across + dx < cellsAcross; ++dx)
          sum += farOff[static_cast<size_t>(down + dy) * cellsAcross + across + dx];
      if (sum > tolerance.clustered && clusters++ == 0)
        firstCluster = std::to_string(across * cell) + "," + std::to_string(down * cell);
    }
  cairo_surface_mark_dirty(diff);
  if (differing <= tolerance.pixels && driftingTiles == 0 && clusters == 0) {
    cairo_surface_destroy(diff);
    return ::testing::AssertionSuccess();
  }
  // Replaces a four-character extension, so the golden's name must end like .png: a.png gives
  // a.diff.png.
  std::string diffPath = kept.substr(0, kept.size() - 4) + ".diff.png";
  cairo_surface_write_to_png(diff, diffPath.c_str());
  cairo_surface_destroy(diff);
  std::filesystem::copy_file(actualPng, kept, std::filesystem::copy_options::overwrite_existing, ec);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  // worst also covers pixels within the tolerance, so it can be above zero when no pixel counts as
  // differing and drift alone failed.
  failure << differing << " pixels differ (worst channel " << worst << ")";
  if (clusters > 0)
    failure << ", " << clusters << " windows of " << 2 * cell << "x" << 2 * cell << " hold more than "
            << tolerance.clustered << " of them (first at " << firstCluster << ")";
  if (driftingTiles > 0)
    failure << " and " << driftingTiles << " tiles of " << tile << "x" << tile << " drift by more than "
            << tolerance.drift << " (first at " << firstDrift << ")";
  return failure << " from " << goldenPng << "; actual kept as " << kept << ", far-off pixels in red and drifting tiles in blue in "
                 << diffPath;
}

}  // namespace testsupport
