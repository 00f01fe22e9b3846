// A program that only reads GIF files: it opens the file named on its
// command line, decodes every frame and prints the document's size and each
// frame's size and indices' checksum, then what saving the document says:
// without the writer's library the model has no writer to reach, and says
// so. It links the reader's library alone;
// the layering check runs it and makes sure nothing of the writer, the LZW
// encoder or colour reduction is in it.
#include <cstdio>
#include <exception>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "gif/gif_reader.h"
#include "platform/errors.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.gif\n", argv[0]);
    return 2;
  }
  try {
    fw::TGIFImage document;
    fw::ReadGifFile(document, argv[1], false);
    std::printf("%dx%d %d frames\n", document.LogicalWidth(), document.LogicalHeight(), document.FrameCount());
    for (int32_t i = 0; i < document.FrameCount(); ++i) {
      fw::TBitmap& picture = *document.FrameAt(i)->FrameBitmap();
      std::printf("%d %dx%d %08x\n", i, picture.Width(), picture.Height(),
                  unsigned(fw::Crc32(fw::BitmapIndices(picture))));
    }
    fw::TMemoryStream saved;
    try {
      document.SaveToStream(saved);
      std::printf("saved %zu bytes\n", saved.Size());
    } catch (const fw::Exception& e) {
      std::printf("save: %s\n", e.what());
    }
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  return 0;
}
