// make_workload NAME FILE: writes a benchmark workload as a GIF file.
//   anim300  the 300-frame 480 x 270 animation with local colour tables
//   photo    the 2048 x 2048 photo-like 256-colour picture
//   tiny     one 16 x 16 frame in the animation's layout (a baseline)
//   photo24  the 2048 x 2048 24-bit photo as a BMP file (bottom-up rows)
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "workloads.h"

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A BMP file: 14-byte file header, 40-byte info header, the rows as they are.
std::vector<uint8_t> BmpFile(const fw::bench::TrueColourPicture& picture) {
  const uint32_t offset = 14 + 40;
  std::vector<uint8_t> out;
  out.reserve(offset + picture.rows.size());
  out.push_back('B');
  out.push_back('M');
  Put(out, offset + uint32_t(picture.rows.size()), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, uint32_t(picture.width), 4);
  Put(out, uint32_t(picture.height), 4);  // positive: bottom-up
  Put(out, 1, 2);                          // planes
  Put(out, 24, 2);                         // bits per pixel
  Put(out, 0, 4);                          // no compression
  Put(out, uint32_t(picture.rows.size()), 4);
  out.insert(out.end(), 16, 0);  // resolution, colours used, colours important
  out.insert(out.end(), picture.rows.begin(), picture.rows.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fw::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_workload anim300|photo|tiny|photo24 FILE\n");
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
    } else if (std::strcmp(argv[1], "photo24") == 0) {
      // The picture of the in-process save benchmark (seed 11).
      bytes = BmpFile(TrueColourPhoto(2048, 2048, 11));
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
