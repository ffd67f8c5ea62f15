// Without a fuzzer: runs the fuzz target over every file of the folders it is given, so that the
// corpus keeps guarding the readers in every build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The file name of the input being replayed, for a target that checks each corpus file by name.
std::string replayed_file;

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    // A target may change the current folder: a relative name would then find nothing.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::absolute(argv[i]))) {
      replayed_file = entry.path().filename().string();
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
