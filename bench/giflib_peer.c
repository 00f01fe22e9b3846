/* giflib_peer: whole programs on giflib doing what framewell-cli does, for
 * scripts/bench.sh to time process against process on the same files.
 *
 *   giflib_peer info FILE       DGifOpenFileName, every record read, frame 0
 *                               decoded through DGifGetLine, the other
 *                               frames' data skipped (giflib's lazy open);
 *                               prints the frame count
 *   giflib_peer check FILE      DGifSlurp, then per frame the line that
 *                               framewell-cli check prints: "INDEX WxH ok
 *                               CRC32" (zlib's CRC-32 of the indices, rows
 *                               top to bottom)
 *   giflib_peer build OUT BMP   a 24-bit bottom-up BMP file read, quantized
 *                               to 256 colours by GifQuantizeBuffer and
 *                               written by EGifSpew as a one-frame GIF
 *
 * Exit status 0 on success, 1 when giflib or the input fails, 2 on usage. */
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static int Fail(const char* what, int error) {
  fprintf(stderr, "giflib_peer: %s failed: %s\n", what, GifErrorString(error));
  return 1;
}

static int Info(const char* path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (!gif) return Fail("DGifOpenFileName", error);
  int images = 0, ok = 1;
  GifByteType* line = NULL;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) { ok = 0; break; }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = NULL;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) { ok = 0; break; }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) { ok = 0; break; }
      }
      if (!ok) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) { ok = 0; break; }
      const int width = gif->Image.Width, height = gif->Image.Height;
      if (images == 0) {
        line = malloc(width > 0 ? (size_t)width : 1);
        for (int y = 0; ok && y < height; ++y) ok = DGifGetLine(gif, line, width) == GIF_OK;
      } else {
        int code_size = 0;
        GifByteType* block = NULL;
        ok = DGifGetCode(gif, &code_size, &block) == GIF_OK;
        while (ok && block) ok = DGifGetCodeNext(gif, &block) == GIF_OK;
      }
      if (!ok) break;
      ++images;
    } else {
      break;
    }
  }
  free(line);
  error = gif->Error;
  DGifCloseFile(gif, NULL);
  if (!ok) return Fail("reading", error);
  printf("%d frames\n", images);
  return 0;
}

static int Check(const char* path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (!gif) return Fail("DGifOpenFileName", error);
  if (DGifSlurp(gif) != GIF_OK) {
    error = gif->Error;
    DGifCloseFile(gif, NULL);
    return Fail("DGifSlurp", error);
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage* image = &gif->SavedImages[i];
    const int width = image->ImageDesc.Width, height = image->ImageDesc.Height;
    const uLong crc = crc32_z(0, image->RasterBits, (size_t)width * (size_t)height);
    printf("%d %dx%d ok %08lx\n", i, width, height, crc);
  }
  DGifCloseFile(gif, NULL);
  return 0;
}

static uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int Build(const char* out, const char* bmp) {
  FILE* f = fopen(bmp, "rb");
  if (!f) { fprintf(stderr, "giflib_peer: cannot open %s\n", bmp); return 1; }
  uint8_t header[54];
  if (fread(header, 1, sizeof header, f) != sizeof header || header[0] != 'B' || header[1] != 'M' ||
      header[28] != 24 || Get32(header + 30) != 0) {
    fclose(f);
    fprintf(stderr, "giflib_peer: %s is not an uncompressed 24-bit BMP file\n", bmp);
    return 1;
  }
  const int32_t width = (int32_t)Get32(header + 18), height = (int32_t)Get32(header + 22);
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) { fclose(f); return 1; }
  const size_t stride = ((size_t)width * 3 + 3) / 4 * 4, pixels = (size_t)width * (size_t)height;
  uint8_t* rows = malloc(stride * (size_t)height);
  GifByteType* planes = malloc(pixels * 3);
  GifByteType* raster = malloc(pixels);
  int ok = rows && planes && raster && fseek(f, (long)Get32(header + 10), SEEK_SET) == 0 &&
           fread(rows, 1, stride * (size_t)height, f) == stride * (size_t)height;
  fclose(f);
  if (!ok) { free(rows); free(planes); free(raster); return 1; }
  GifByteType *red = planes, *green = planes + pixels, *blue = planes + 2 * pixels;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + (size_t)(height - 1 - y) * stride;  /* bottom-up */
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = (size_t)y * (size_t)width + (size_t)x;
      blue[i] = row[3 * x];
      green[i] = row[3 * x + 1];
      red[i] = row[3 * x + 2];
    }
  }
  free(rows);
  int colours = 256;
  GifColorType map[256];
  memset(map, 0, sizeof map);
  if (GifQuantizeBuffer((unsigned)width, (unsigned)height, &colours, red, green, blue, raster, map) != GIF_OK) {
    free(planes);
    free(raster);
    fprintf(stderr, "giflib_peer: GifQuantizeBuffer failed\n");
    return 1;
  }
  free(planes);
  int error = 0;
  GifFileType* gif = EGifOpenFileName(out, false, &error);
  if (!gif) { free(raster); return Fail("EGifOpenFileName", error); }
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = GifMakeMapObject(256, map);
  SavedImage* image = GifMakeSavedImage(gif, NULL);
  image->ImageDesc.Left = 0;
  image->ImageDesc.Top = 0;
  image->ImageDesc.Width = width;
  image->ImageDesc.Height = height;
  image->ImageDesc.Interlace = false;
  image->ImageDesc.ColorMap = NULL;
  image->RasterBits = raster;
  /* EGifSpew closes the file; the process ends right after, so what giflib
   * 5.2 leaves allocated is not freed here. */
  if (EGifSpew(gif) != GIF_OK) return Fail("EGifSpew", E_GIF_ERR_WRITE_FAILED);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if (argc == 3 && strcmp(argv[1], "check") == 0) return Check(argv[2]);
  if (argc == 4 && strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
  fprintf(stderr, "usage: giflib_peer info FILE | check FILE | build OUT BMP\n");
  return 2;
}
