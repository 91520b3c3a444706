#include "Snapshot.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "TestSupport.h"

namespace testsupport {

namespace {

struct Picture {
  cairo_surface_t* surface = nullptr;
  ~Picture() {
    if (surface) cairo_surface_destroy(surface);
  }
  bool Load(const std::string& path) {
    surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return true;
    cairo_surface_destroy(surface);
    surface = nullptr;
    return false;
  }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  const uint32_t* row(int y) const {
    cairo_surface_flush(surface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
  }
};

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

  cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, actual.width(), actual.height());
  long differing = 0;
  int worst = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const uint32_t* a = actual.row(y);
    const uint32_t* g = golden.row(y);
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff) + y * cairo_image_surface_get_stride(diff));
    for (int x = 0; x < actual.width(); ++x) {
      int delta = ChannelDelta(a[x], g[x]);
      if (delta > worst) worst = delta;
      bool off = delta > tolerance.channel;
      differing += off;
      d[x] = off ? 0xFFFF0000u : 0xFF000000u | ((g[x] & 0x00FEFEFEu) >> 1);
    }
  }
  cairo_surface_mark_dirty(diff);
  if (differing <= tolerance.pixels) {
    cairo_surface_destroy(diff);
    return ::testing::AssertionSuccess();
  }
  std::string diffPath = kept.substr(0, kept.size() - 4) + ".diff.png";
  cairo_surface_write_to_png(diff, diffPath.c_str());
  cairo_surface_destroy(diff);
  std::filesystem::copy_file(actualPng, kept, std::filesystem::copy_options::overwrite_existing, ec);
  return ::testing::AssertionFailure() << differing << " pixels differ (worst channel " << worst << ") from " << goldenPng
                                       << "; actual kept as " << kept << ", differences in red in " << diffPath;
}

}  // namespace testsupport
