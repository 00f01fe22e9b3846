// make_workload NAME FILE: writes a benchmark workload as a GIF file.
//   anim300  the 300-frame 480 x 270 animation with local colour tables
//   photo    the 2048 x 2048 photo-like 256-colour picture
//   tiny     one 16 x 16 frame in the animation's layout (a baseline)
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "workloads.h"

int main(int argc, char** argv) {
  using namespace fw::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_workload anim300|photo|tiny FILE\n");
    return 2;
  }
  try {
    std::vector<uint8_t> bytes;
    if (std::strcmp(argv[1], "anim300") == 0) {
      bytes = AnimationFile(480, 270, 300);
    } else if (std::strcmp(argv[1], "photo") == 0) {
      bytes = GiflibEncodeFile(PhotoPicture(2048, 2048, 1));
    } else if (std::strcmp(argv[1], "tiny") == 0) {
      bytes = AnimationFile(16, 16, 1);
    } else {
      std::fprintf(stderr, "make_workload: unknown workload %s\n", argv[1]);
      return 2;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "make_workload: cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("%s: %zu bytes\n", argv[2], bytes.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_workload: %s\n", e.what());
    return 1;
  }
  return 0;
}
