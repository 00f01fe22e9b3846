#include "color/quality.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>

#include "platform/errors.h"

namespace fw {

namespace {

// libimagequant's speed (1 slowest .. 10 fastest): 4 is its own default, the
// balance of palette quality and time it recommends.
constexpr int kQuantizerSpeed = 4;

struct LiqAttr {
  liq_attr* attr = liq_attr_create();
  LiqAttr() {
    if (!attr) throw std::bad_alloc();
    liq_set_speed(attr, kQuantizerSpeed);
  }
  ~LiqAttr() { liq_attr_destroy(attr); }
};

// The picture as libimagequant reads it: RGBA rows top-down, key pixels with
// alpha 0 (so the quantiser spends no colour on them).
std::vector<uint8_t> RgbaOf(const QualityPicture& p) {
  std::vector<uint8_t> rgba(size_t(p.width) * size_t(p.height) * 4);
  uint8_t* d = rgba.data();
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* s = p.rows + size_t(p.height - 1 - y) * p.stride;
    for (int32_t x = 0; x < p.width; ++x, s += 3, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      const bool key = p.has_key && s[0] == p.key.blue && s[1] == p.key.green && s[2] == p.key.red;
      d[3] = key ? 0 : 255;
    }
  }
  return rgba;
}

// The opaque entries of a libimagequant palette, then the key colour's entry
// when there is a key. No opaque entry may hold the key colour exactly (a
// reader that goes by colour, not index, would hide it): such an entry moves
// by one step of blue.
std::vector<TRGBQuad> PaletteOf(liq_result* result, bool has_key, TRGBQuad key, int32_t& key_entry) {
  const liq_palette* pal = liq_get_palette(result);
  std::vector<TRGBQuad> out;
  for (unsigned i = 0; i < pal->count && out.size() < 256; ++i) {
    const liq_color& c = pal->entries[i];
    if (c.a < 128) continue;  // the entry for the transparent pixels
    TRGBQuad q{c.b, c.g, c.r, 0};
    if (has_key && q.red == key.red && q.green == key.green && q.blue == key.blue) {
      q.blue = q.blue < 255 ? uint8_t(q.blue + 1) : uint8_t(q.blue - 1);
    }
    out.push_back(q);
  }
  if (out.empty()) out.push_back(TRGBQuad{0, 0, 0, 0});
  key_entry = -1;
  if (has_key) {
    if (out.size() >= 256) out.pop_back();
    key_entry = int32_t(out.size());
    out.push_back(TRGBQuad{key.blue, key.green, key.red, 0});
  }
  return out;
}

// The nearest palette entry by squared distance in RGB (what the mean squared
// error counts). Entries are searched outward from the pixel's green, and the
// search stops once the green difference alone exceeds the best distance.
class NearestEntry {
 public:
  NearestEntry(const std::vector<TRGBQuad>& palette, int32_t skip) {
    for (size_t i = 0; i < palette.size(); ++i) {
      if (int32_t(i) == skip) continue;
      entries_.push_back(Entry{palette[i].red, palette[i].green, palette[i].blue, uint8_t(i)});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
    cache_.assign(kCacheSize, 0);
  }

  uint8_t Find(int r, int g, int b) {
    const uint32_t rgb = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    const uint32_t slot = ((rgb * 0x9E3779B1u) >> (32 - kCacheBits));
    const uint64_t cached = cache_[slot];
    if ((cached >> 8) == uint64_t(rgb) + 1) return uint8_t(cached & 0xFF);
    const uint8_t index = Search(r, g, b);
    cache_[slot] = ((uint64_t(rgb) + 1) << 8) | index;
    return index;
  }

 private:
  struct Entry {
    int r, g, b;
    uint8_t index;
  };
  static constexpr int kCacheBits = 14;
  static constexpr size_t kCacheSize = size_t(1) << kCacheBits;

  uint8_t Search(int r, int g, int b) const {
    const size_t n = entries_.size();
    size_t hi = size_t(std::lower_bound(entries_.begin(), entries_.end(), g,
                                        [](const Entry& e, int v) { return e.g < v; }) -
                       entries_.begin());
    size_t lo = hi;  // entries below lo and from hi on are still to look at
    int best = std::numeric_limits<int>::max();
    uint8_t best_index = entries_.empty() ? 0 : entries_[0].index;
    auto consider = [&](const Entry& e) {
      const int dr = e.r - r, dg = e.g - g, db = e.b - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        best_index = e.index;
      }
    };
    while (lo > 0 || hi < n) {
      bool any = false;
      if (hi < n) {
        const int dg = entries_[hi].g - g;
        if (dg * dg < best) {
          consider(entries_[hi++]);
          any = true;
        } else {
          hi = n;
        }
      }
      if (lo > 0) {
        const int dg = g - entries_[lo - 1].g;
        if (dg * dg < best) {
          consider(entries_[--lo]);
          any = true;
        } else {
          lo = 0;
        }
      }
      if (!any && lo == 0 && hi == n) break;
    }
    return best_index;
  }

  std::vector<Entry> entries_;
  std::vector<uint64_t> cache_;
};

// Every colour of the pictures with its pixel count (key pixels left out):
// open addressing over 24-bit colours, grown at half full.
class ColorCounts {
 public:
  ColorCounts() : keys_(kStart, 0), counts_(kStart, 0) {}

  size_t Size() const { return used_; }

  void Add(uint32_t rgb) {
    const uint32_t key = rgb | 0x1000000u;
    size_t slot = Slot(key);
    while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
    if (keys_[slot] == 0) {
      keys_[slot] = key;
      if (++used_ * 2 > keys_.size()) {
        ++counts_[slot];
        Grow();
        return;
      }
    }
    ++counts_[slot];
  }

  template <class F>
  void ForEach(F f) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != 0) f(keys_[i] & 0xFFFFFFu, counts_[i]);
    }
  }

 private:
  static constexpr size_t kStart = size_t(1) << 12;
  size_t Slot(uint32_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 40) & (keys_.size() - 1); }
  void Grow() {
    std::vector<uint32_t> keys(keys_.size() * 2, 0), counts(keys_.size() * 2, 0);
    keys.swap(keys_);
    counts.swap(counts_);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) continue;
      size_t slot = Slot(keys[i]);
      while (keys_[slot] != 0) slot = (slot + 1) & (keys_.size() - 1);
      keys_[slot] = keys[i];
      counts_[slot] = counts[i];
    }
  }
  std::vector<uint32_t> keys_, counts_;
  size_t used_ = 0;
};

// Moves each entry (the key's aside) to the mean of the colours nearest to
// it, weighted by their pixels: libimagequant places its entries in its own
// perceptual space, and these steps bring them to where the error in RGB,
// what a viewer compares pixel by pixel, is least.
// Returns the mean squared error (per channel) of the colours on the palette
// before the last step. Pictures of very many colours (noise, film grain)
// take one step: each step looks up every colour once.
double RefinePalette(std::vector<TRGBQuad>& palette, int32_t key_entry, const ColorCounts& counts) {
  const int steps = counts.Size() <= 65536 ? 3 : 1;
  double error = 0, pixels = 0;
  for (int step = 0; step < steps; ++step) {
    error = 0;
    pixels = 0;
    NearestEntry nearest(palette, key_entry);
    std::vector<double> sum(palette.size() * 4, 0.0);
    counts.ForEach([&](uint32_t rgb, uint32_t n) {
      const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
      const uint8_t i = nearest.Find(r, g, b);
      const TRGBQuad& e = palette[i];
      const double dr = r - e.red, dg = g - e.green, db = b - e.blue;
      error += (dr * dr + dg * dg + db * db) * n;
      pixels += n;
      double* s = &sum[size_t(i) * 4];
      s[0] += double(r) * n;
      s[1] += double(g) * n;
      s[2] += double(b) * n;
      s[3] += n;
    });
    for (size_t i = 0; i < palette.size(); ++i) {
      const double* s = &sum[i * 4];
      if (int32_t(i) == key_entry || s[3] == 0) continue;
      TRGBQuad q{uint8_t(s[2] / s[3] + 0.5), uint8_t(s[1] / s[3] + 0.5), uint8_t(s[0] / s[3] + 0.5), 0};
      if (key_entry >= 0) {
        const TRGBQuad& k = palette[size_t(key_entry)];
        if (q.red == k.red && q.green == k.green && q.blue == k.blue) continue;
      }
      palette[i] = q;
    }
  }
  return pixels > 0 ? error / (3 * pixels) : 0.0;
}

// Pictures of few colours (screen recordings, drawings) get their palette by
// merging clusters of colours greedily, each step joining the two whose union
// adds the least squared error (Ward's criterion), until the palette's size is
// left: with a few hundred colours that is close to the least error there is,
// where a quantiser built for photographs spends entries on weighting its own.
constexpr size_t kMaxMergedColors = 2048;

std::vector<TRGBQuad> MergedPalette(const ColorCounts& counts, size_t wanted) {
  struct Cluster {
    double n = 0, r = 0, g = 0, b = 0;  // pixels and mean colour
    bool alive = true;
    int best = -1;
    double best_cost = 0;
  };
  std::vector<Cluster> c;
  counts.ForEach([&](uint32_t rgb, uint32_t n) {
    c.push_back(Cluster{double(n), double(rgb >> 16), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)});
  });
  // Deterministic whatever the hash order: by colour.
  std::sort(c.begin(), c.end(), [](const Cluster& a, const Cluster& b) {
    return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
  });
  auto cost = [&](size_t i, size_t j) {
    const double dr = c[i].r - c[j].r, dg = c[i].g - c[j].g, db = c[i].b - c[j].b;
    return c[i].n * c[j].n / (c[i].n + c[j].n) * (dr * dr + dg * dg + db * db);
  };
  auto find_best = [&](size_t i) {
    c[i].best = -1;
    for (size_t j = 0; j < c.size(); ++j) {
      if (j == i || !c[j].alive) continue;
      const double k = cost(i, j);
      if (c[i].best < 0 || k < c[i].best_cost) {
        c[i].best = int(j);
        c[i].best_cost = k;
      }
    }
  };
  for (size_t i = 0; i < c.size(); ++i) find_best(i);
  size_t alive = c.size();
  while (alive > wanted) {
    size_t a = c.size();
    for (size_t i = 0; i < c.size(); ++i) {
      if (c[i].alive && c[i].best >= 0 && (a == c.size() || c[i].best_cost < c[a].best_cost)) a = i;
    }
    const size_t b = size_t(c[a].best);
    const double n = c[a].n + c[b].n;
    c[a].r = (c[a].r * c[a].n + c[b].r * c[b].n) / n;
    c[a].g = (c[a].g * c[a].n + c[b].g * c[b].n) / n;
    c[a].b = (c[a].b * c[a].n + c[b].b * c[b].n) / n;
    c[a].n = n;
    c[b].alive = false;
    --alive;
    for (size_t i = 0; i < c.size(); ++i) {
      if (!c[i].alive) continue;
      if (i == a || c[i].best == int(a) || c[i].best == int(b)) {
        find_best(i);
      } else {
        const double k = cost(i, a);
        if (k < c[i].best_cost) {
          c[i].best = int(a);
          c[i].best_cost = k;
        }
      }
    }
  }
  std::vector<TRGBQuad> out;
  for (const Cluster& k : c) {
    if (k.alive) out.push_back(TRGBQuad{uint8_t(k.b + 0.5), uint8_t(k.g + 0.5), uint8_t(k.r + 0.5), 0});
  }
  return out;
}

}  // namespace

QualityResult RemapToPalette(const QualityPicture& p, const std::vector<TRGBQuad>& palette, int32_t key_entry,
                             bool dither) {
  QualityResult out;
  out.key_index = key_entry;
  IndexedImage& image = out.image;
  image.Reset(p.width, p.height, 8);
  image.palette = palette;
  std::memset(image.rows.Data(), 0, image.Bytes());
  NearestEntry nearest(palette, key_entry);
  const int32_t w = p.width;
  // Floyd-Steinberg, rows alternating in direction; errors in 1/16 units.
  std::vector<int> err_this, err_next;
  if (dither) {
    err_this.assign(size_t(w + 2) * 3, 0);
    err_next.assign(size_t(w + 2) * 3, 0);
  }
  double sum = 0;
  uint64_t visible = 0;
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = p.rows + size_t(p.height - 1 - y) * p.stride;
    uint8_t* dst = image.Row(y);
    const bool backward = dither && (y & 1);
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = backward ? w - 1 - i : i;
      const uint8_t* s = src + size_t(x) * 3;
      if (p.has_key && key_entry >= 0 && s[0] == p.key.blue && s[1] == p.key.green && s[2] == p.key.red) {
        dst[x] = uint8_t(key_entry);
        continue;
      }
      int r = s[2], g = s[1], b = s[0];
      if (dither) {
        int* e = &err_this[size_t(x + 1) * 3];
        r = std::clamp(r + e[0] / 16, 0, 255);
        g = std::clamp(g + e[1] / 16, 0, 255);
        b = std::clamp(b + e[2] / 16, 0, 255);
      }
      const uint8_t index = nearest.Find(r, g, b);
      dst[x] = index;
      const TRGBQuad& c = palette[index];
      const int dr = int(s[2]) - c.red, dg = int(s[1]) - c.green, db = int(s[0]) - c.blue;
      sum += double(dr * dr + dg * dg + db * db);
      ++visible;
      if (dither) {
        const int er = r - c.red, eg = g - c.green, eb = b - c.blue;
        const int ahead = backward ? -1 : 1;
        const int diffuse[3] = {er, eg, eb};
        for (int ch = 0; ch < 3; ++ch) {
          err_this[size_t(x + 1 + ahead) * 3 + size_t(ch)] += diffuse[ch] * 7;
          err_next[size_t(x + 1 - ahead) * 3 + size_t(ch)] += diffuse[ch] * 3;
          err_next[size_t(x + 1) * 3 + size_t(ch)] += diffuse[ch] * 5;
          err_next[size_t(x + 1 + ahead) * 3 + size_t(ch)] += diffuse[ch] * 1;
        }
      }
    }
    if (dither) {
      std::swap(err_this, err_next);
      std::fill(err_next.begin(), err_next.end(), 0);
    }
  }
  out.mse = visible ? sum / (3.0 * double(visible)) : 0.0;
  image.important_colors = uint32_t(palette.size());
  return out;
}

struct SharedQualityPalette::Histogram {
  LiqAttr attr;
  liq_histogram* histogram = nullptr;
  ColorCounts counts;
  bool has_key = false;
  TRGBQuad key{};
  Histogram() {
    histogram = liq_histogram_create(attr.attr);
    if (!histogram) throw std::bad_alloc();
  }
  ~Histogram() {
    if (histogram) liq_histogram_destroy(histogram);
  }
};

SharedQualityPalette::SharedQualityPalette(bool dither) : dither_(dither), histogram_(std::make_unique<Histogram>()) {}

SharedQualityPalette::~SharedQualityPalette() = default;

void SharedQualityPalette::Add(const QualityPicture& picture) {
  if (!histogram_) return;
  QualityPicture p = picture;
  if (p.has_key) {
    // One entry is kept for transparency, with the colour of the first key.
    if (!histogram_->has_key) {
      histogram_->has_key = true;
      histogram_->key = p.key;
    }
  }
  std::vector<uint8_t> rgba = RgbaOf(p);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] != 0) histogram_->counts.Add((uint32_t(rgba[i]) << 16) | (uint32_t(rgba[i + 1]) << 8) | rgba[i + 2]);
  }
  liq_image* image = liq_image_create_rgba(histogram_->attr.attr, rgba.data(), p.width, p.height, 0);
  if (!image) throw EInvalidGraphic(kBitmapInvalid);
  const liq_error error = liq_histogram_add_image(histogram_->histogram, histogram_->attr.attr, image);
  liq_image_destroy(image);
  if (error != LIQ_OK) throw std::bad_alloc();
}

void SharedQualityPalette::Finish() {
  if (!histogram_) return;
  const bool has_key = histogram_->has_key;
  const TRGBQuad key = histogram_->key;
  const size_t wanted = has_key ? 255 : 256;
  if (histogram_->counts.Size() > 0 && histogram_->counts.Size() <= kMaxMergedColors) {
    palette_ = MergedPalette(histogram_->counts, wanted);
    key_entry_ = -1;
    if (has_key) {
      for (TRGBQuad& q : palette_) {
        if (q.red == key.red && q.green == key.green && q.blue == key.blue) {
          q.blue = q.blue < 255 ? uint8_t(q.blue + 1) : uint8_t(q.blue - 1);
        }
      }
      key_entry_ = int32_t(palette_.size());
      palette_.push_back(key);
    }
    mse_ = RefinePalette(palette_, key_entry_, histogram_->counts);
    histogram_.reset();
    return;
  }
  liq_result* result = nullptr;
  if (liq_histogram_quantize(histogram_->histogram, histogram_->attr.attr, &result) != LIQ_OK || !result) {
    // Only an empty histogram gets here: no picture was added, or only key pixels.
    palette_.assign(1, TRGBQuad{0, 0, 0, 0});
    key_entry_ = -1;
    if (has_key) {
      palette_[0].blue = key.blue < 255 ? uint8_t(key.blue + 1) : uint8_t(key.blue - 1);
      key_entry_ = 1;
      palette_.push_back(TRGBQuad{key.blue, key.green, key.red, 0});
    }
  } else {
    palette_ = PaletteOf(result, has_key, key, key_entry_);
    liq_result_destroy(result);
    mse_ = RefinePalette(palette_, key_entry_, histogram_->counts);
  }
  histogram_.reset();
}

QualityResult SharedQualityPalette::Remap(const QualityPicture& picture) const {
  // A key picture whose key differs from the palette's: its key pixels still
  // take the transparent entry.
  return RemapToPalette(picture, palette_, picture.has_key ? key_entry_ : -1, dither_);
}

QualityResult ReduceQuality(const QualityPicture& picture, bool dither) {
  SharedQualityPalette shared(dither);
  shared.Add(picture);
  shared.Finish();
  return shared.Remap(picture);
}

}  // namespace fw
