// The recorder: a program that the tests start in place of a viewer or a launched program. It
// writes its arguments, one a line, and when its first argument names a file, a line "----" and
// that file's bytes as it found them, to the file named by VEK_RECORD_TO (else "record.txt" in
// the current folder), renamed into place once complete. Its exit status is the number of
// its arguments, so that a test can tell its process from another.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += std::string(argv[i]) + "\n";
  if (argc > 1) {
    std::ifstream shown(argv[1], std::ios::binary);
    if (shown) {
      std::ostringstream content;
      content << shown.rdbuf();
      record += "----\n" + content.str();
    }
  }
  const char* target = std::getenv("VEK_RECORD_TO");
  const std::filesystem::path path = target != nullptr && *target != '\0' ? target : "record.txt";
  const std::filesystem::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << record;
    if (!out) return 100;
  }
  std::error_code failed;
  std::filesystem::rename(partial, path, failed);
  return failed ? 100 : argc - 1;
}
