#!/bin/sh
# The layering check of the reader: a program linked against the reader's
# library alone (read_only_main.cpp) reads and decodes a GIF file, cannot
# save it (the model has no writer to reach), and holds
# no symbol of the writer, the LZW encoder or colour reduction. The same
# patterns must match in a program that writes (framewell-cli), so that the
# check cannot pass for want of anything to find.
#   $1 the read-only program   $2 a writing program   $3 a scratch folder
set -eu
reader=$1
writer=$2
scratch=$3
mkdir -p "$scratch"

# Writer symbols by their demangled names: the document writer and the frame
# encoding, the LZW compression, every colour reduction.
writer_symbols='fw::(WriteGif|WriteGifData|WriteTextSubBlocks|PrepareFrames|EncodeFrame|EncodeFrameBitmap|GifWriter::|CompressPixels|ReduceBitmap|CaptureRgb24|ReduceHistogram|ReduceMedianCut|ReduceFixed784|ReduceFixed666|ReduceChannelCycle|ReduceGrey)\b'

found=$(nm -C "$reader" | grep -E "$writer_symbols" || true)
if [ -n "$found" ]; then
  echo "the read-only program links writer code:"
  echo "$found"
  exit 1
fi
for name in CompressPixels WriteGif ReduceHistogram ReduceGrey; do
  if ! nm -C "$writer" | grep -qE "fw::$name\b"; then
    echo "fw::$name not found in $writer: the patterns find nothing"
    exit 1
  fi
done
if ! nm -C "$reader" | grep -qE 'fw::ReadGifStream\b'; then
  echo "the read-only program holds no reader"
  exit 1
fi

# A GIF of 2 x 1 pixels, indices 0 and 1, and one of 1 x 1 after it.
gif="$scratch/two_frames.gif"
printf 'GIF89a\002\000\001\000\200\000\000\000\000\000\377\377\377' > "$gif"
printf '\054\000\000\000\000\002\000\001\000\000\002\002\104\012\000' >> "$gif"
printf '\054\000\000\000\000\001\000\001\000\000\002\002\104\001\000\073' >> "$gif"
out=$("$reader" "$gif")
expected='2x1 2 frames
0 2x1 36de2269
1 1x1 d202ef8d
save: This program cannot write GIF images'
if [ "$out" != "$expected" ]; then
  echo "the read-only program printed:"
  echo "$out"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "reader without writer: ok"
