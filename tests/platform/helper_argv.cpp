// Writes its arguments, each ended by a zero byte, to the file that
// VANTREL_ARGV_FILE names: the tests' stand-in for a started program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("VANTREL_ARGV_FILE");
  if (!target) return 2;
  std::string temporary = std::string(target) + ".part";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
  std::fclose(out);
  // Appears whole, so a reader never sees half of it.
  return std::rename(temporary.c_str(), target) == 0 ? 0 : 1;
}
