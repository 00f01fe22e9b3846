// Runs a fuzz target over files and folders given on the command line, so
// that crashers and the corpus replay in ctest with any compiler. A missing
// path is skipped with a note (the shared corpus is not in every clone).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path root(argv[i]);
    std::error_code ec;
    if (!fs::exists(root, ec)) {
      std::printf("skipped (not present): %s\n", argv[i]);
      continue;
    }
    if (fs::is_regular_file(root, ec)) {
      files += RunFile(root);
      continue;
    }
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
      if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) files += RunFile(p);
  }
  std::printf("replayed %d files\n", files);
  return 0;
}
