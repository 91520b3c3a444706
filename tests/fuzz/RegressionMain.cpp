// Runs a fuzz target once over each of its seed inputs, without libFuzzer:
// the test build links every target with this file (g++ has no libFuzzer),
// so the seeds and every fault a fuzzer once found stay regression tests
// under the sanitizers.
//   fuzz_seeds_<name> <file or folder> ...
// A folder stands for the regular files in it, in name order. A crash or a
// sanitizer report fails the run; so does finding no input at all. The
// targets' own folders (kept for the process's life under libFuzzer) go
// into a temporary folder that is removed at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined only by the targets that set up a peer first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (!fs::is_directory(argv[i], error)) {
      inputs.emplace_back(argv[i]);
      continue;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<fs::path> inputs = Inputs(argc, argv);
  if (inputs.empty()) {
    std::fprintf(stderr, "no seed inputs given\n");
    return 2;
  }
  const testsupport::TempDir folder;
  setenv("TMPDIR", folder.path().c_str(), 1);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 2;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "%s (%zu bytes)\n", input.c_str(), bytes.size());
    // The heap copy lets the address sanitizer see a read past the end.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    uint8_t* start = data.empty() ? nullptr : data.data();
    LLVMFuzzerTestOneInput(start, data.size());
  }
  std::fprintf(stderr, "%zu inputs\n", inputs.size());
  return 0;
}
