#include "platform/ini_file.h"

#include <sys/stat.h>

#include <string_view>
#include <cstring>
#include <optional>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

namespace {

// Values are read as at most this many bytes (the profile services' 2048-byte
// buffer less its terminating NUL).
constexpr size_t kMaxValue = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// One line of the file: its bytes and its own line end ("\r\n", "\n", or
// nothing on a last line without one), so that untouched lines are written
// back byte for byte.
struct Line {
  std::string text;
  std::string eol;
};

enum class Kind { kOther, kSection, kKey };

struct ParsedLine {
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

// Sections are "[name]" lines; keys are "key=value" lines with a non-empty
// key. Everything else (comments starting with ";", blank lines, lines
// without "=") is kept but means nothing.
ParsedLine Classify(std::string_view s, bool first) {
  if (first && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);  // UTF-8 byte order mark
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  ParsedLine p;
  if (s.empty() || s.front() == ';') return p;
  if (s.front() == '[') {
    const size_t close = s.find(']');
    if (close == std::string_view::npos) return p;
    p.kind = Kind::kSection;
    p.name = Trim(s.substr(1, close - 1));
    return p;
  }
  const size_t eq = s.find('=');
  if (eq == std::string_view::npos) return p;
  p.name = Trim(s.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Kind::kKey;
  p.value = Trim(s.substr(eq + 1));
  return p;
}

struct Document {
  std::vector<Line> lines;
  std::string eol = "\n";  // line end for new lines: the file's own, LF for a new file

  void Parse(const FileSnapshot& file) {
    const std::string_view all(reinterpret_cast<const char*>(file.data), file.size);
    bool eol_known = false;
    size_t pos = 0;
    while (pos < all.size()) {
      const size_t nl = all.find('\n', pos);
      Line line;
      if (nl == std::string_view::npos) {
        line.text = std::string(all.substr(pos));
        pos = all.size();
      } else {
        size_t end = nl;
        if (end > pos && all[end - 1] == '\r') --end;
        line.text = std::string(all.substr(pos, end - pos));
        line.eol = std::string(all.substr(end, nl + 1 - end));
        if (!eol_known) {
          eol = line.eol;
          eol_known = true;
        }
        pos = nl + 1;
      }
      lines.push_back(std::move(line));
    }
  }

  std::vector<uint8_t> Serialize() const {
    std::vector<uint8_t> out;
    for (const Line& l : lines) {
      out.insert(out.end(), l.text.begin(), l.text.end());
      out.insert(out.end(), l.eol.begin(), l.eol.end());
    }
    return out;
  }

  // Calls f(index, parsed, in_section) for every line, in_section telling
  // whether the line lies in (or heads) a section of the given name.
  template <typename F>
  void Walk(const std::string& section, F f) const {
    bool in_section = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const ParsedLine p = Classify(lines[i].text, i == 0);
      if (p.kind == Kind::kSection) in_section = SameName(p.name, section);
      if (!f(i, p, in_section)) return;
    }
  }
};

// The same walk over the bytes of a file as they are, without making lines
// of them: what every read does. Outside the section only section lines
// matter to a reader, so f sees only those there and every line inside.
template <typename F>
void WalkBytes(std::string_view all, const std::string& section, F f) {
  bool in_section = false;
  size_t pos = 0;
  for (size_t i = 0; pos < all.size(); ++i) {
    const void* found = std::memchr(all.data() + pos, '\n', all.size() - pos);
    const size_t nl = found ? size_t(static_cast<const char*>(found) - all.data()) : std::string_view::npos;
    size_t end = nl == std::string_view::npos ? all.size() : nl;
    const size_t next = nl == std::string_view::npos ? all.size() : nl + 1;
    if (nl != std::string_view::npos && end > pos && all[end - 1] == '\r') --end;
    if (!in_section && i > 0) {
      size_t first = pos;
      while (first < end && IsBlank(all[first])) ++first;
      if (first == end || all[first] != '[') {
        pos = next;
        continue;
      }
    }
    const ParsedLine p = Classify(all.substr(pos, end - pos), i == 0);
    if (p.kind == Kind::kSection) in_section = SameName(p.name, section);
    if (!f(p, in_section)) return;
    pos = next;
  }
}

// What tells one state of a file from another without reading it.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

Stamp StampOf(const std::string& path) {
  Stamp stamp;
  struct stat st {};
  // lstat first: a dangling link is something that exists.
  if (::lstat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

void Store(const std::string& path, const Document& doc) {
  try {
    WriteFileAtomic(path, doc.Serialize());
  } catch (const Exception&) {
    throw EIniFileException(path);
  }
}

}  // namespace

// The file's bytes as read and the state of the file they were read from.
// Reads look through the bytes where they lie (a 278 MB file takes a
// fraction of a second a key, and no memory beyond its snapshot); lines are
// made of them only for a write.
struct TIniFile::Parsed {
  Stamp stamp;
  bool readable = true;  // false: the file exists but could not be read
  FileSnapshot bytes;
  bool has_lines = false;
  Document doc;  // the lines, once a write asks for them

  std::string_view All() const { return {reinterpret_cast<const char*>(bytes.data), bytes.size}; }

  // The value of the first line holding the key in a section of that name.
  std::optional<std::string_view> Find(const std::string& section, const std::string& key) const {
    std::optional<std::string_view> found;
    WalkBytes(All(), section, [&](const ParsedLine& p, bool in) {
      if (in && p.kind == Kind::kKey && SameName(p.name, key)) found = p.value;
      return !found;
    });
    return found;
  }

  Document& Lines() {
    if (!has_lines) {
      doc.Parse(bytes);
      has_lines = true;
    }
    return doc;
  }
};

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

TIniFile::~TIniFile() = default;

TIniFile::Parsed& TIniFile::Current(bool for_write) const {
  const Stamp now = StampOf(path_);
  if (!parsed_ || !(parsed_->stamp == now)) {
    auto fresh = std::make_unique<Parsed>();
    fresh->stamp = now;
    if (now.exists) {
      try {
        fresh->bytes = ReadFileSnapshot(path_);
      } catch (const Exception&) {
        // For reading, a file that cannot be read reads as empty.
        fresh->readable = false;
      }
    }
    parsed_ = std::move(fresh);
  }
  // For writing, a file that exists and cannot be read is never replaced
  // (its contents would be lost).
  if (for_write && !parsed_->readable) throw EIniFileException(path_);
  return *parsed_;
}

void TIniFile::Stored(bool) const {
  // Read again at the next read, once: the file is what was written, or,
  // after a failure, what it was.
  parsed_.reset();
}

namespace {

// A value is one line: a line break would end it on the next read and turn
// the rest into lines of their own, so the value stops there.
std::string OneLine(const std::string& value) {
  const size_t cut = value.find_first_of("\r\n");
  return cut == std::string::npos ? value : value.substr(0, cut);
}

// At most kMaxValue bytes, without splitting a UTF-8 sequence.
std::string Truncated(std::string_view value) {
  if (value.size() <= kMaxValue) return std::string(value);
  size_t n = kMaxValue;
  while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  return std::string(value.substr(0, n));
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const std::optional<std::string_view> value = Current(false).Find(section, key);
  return value ? Truncated(*value) : def;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  std::string value = ReadString(section, key, "");
  // "0x1F" is hexadecimal as "$1F" is; a bare "0x" stays as it is and fails.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    value = "$" + value.substr(2);
  }
  return StrToIntDef(value, def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  Document& doc = Current(true).Lines();
  const std::string text = key + "=" + OneLine(value);
  size_t existing = std::string::npos;
  doc.Walk(section, [&](size_t i, const ParsedLine& p, bool in) {
    if (in && p.kind == Kind::kKey && SameName(p.name, key)) existing = i;
    return existing == std::string::npos;
  });
  if (existing != std::string::npos) {
    doc.lines[existing].text = text;
  } else {
    // A new key goes after the last non-blank line of the first section of
    // that name, so the blank lines that part sections stay in front of the
    // next one.
    size_t header = std::string::npos, last = std::string::npos;
    bool first_done = false;
    doc.Walk(section, [&](size_t i, const ParsedLine& p, bool in) {
      if (p.kind == Kind::kSection) {
        if (in && header == std::string::npos) {
          header = last = i;
        } else if (header != std::string::npos) {
          first_done = true;
        }
      }
      if (first_done) return false;
      if (in && header != std::string::npos && !Trim(doc.lines[i].text).empty()) last = i;
      return true;
    });
    if (header != std::string::npos) {
      if (doc.lines[last].eol.empty()) doc.lines[last].eol = doc.eol;
      doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(last + 1), Line{text, doc.eol});
    } else {
      if (!doc.lines.empty() && doc.lines.back().eol.empty()) doc.lines.back().eol = doc.eol;
      doc.lines.push_back(Line{"[" + section + "]", doc.eol});
      doc.lines.push_back(Line{text, doc.eol});
    }
  }
  Write();
}

void TIniFile::Write() const {
  try {
    Store(path_, parsed_->Lines());
  } catch (...) {
    Stored(false);
    throw;
  }
  Stored(true);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  bool found = false;
  WalkBytes(Current(false).All(), section, [&](const ParsedLine& p, bool in) {
    found = p.kind == Kind::kSection && in;
    return !found;
  });
  return found;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return Current(false).Find(section, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  WalkBytes(Current(false).All(), section, [&](const ParsedLine& p, bool in) {
    if (in && p.kind == Kind::kKey) {
      bool seen = false;
      for (const auto& k : keys) seen = seen || SameName(k, p.name);
      if (!seen) keys.emplace_back(p.name);
    }
    return true;
  });
  return keys;
}

template <typename Drop>
void TIniFile::DropLines(const std::string& section, Drop drop) {
  Document& doc = Current(true).Lines();
  std::vector<bool> dropped(doc.lines.size(), false);
  bool any = false;
  doc.Walk(section, [&](size_t i, const ParsedLine& p, bool in) {
    if (drop(p, in)) dropped[i] = any = true;
    return true;
  });
  // The file is written only when some line goes.
  if (!any) return;
  std::vector<Line> kept;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(doc.lines[i]));
  }
  doc.lines = std::move(kept);
  Write();
}

void TIniFile::EraseSection(const std::string& section) {
  DropLines(section, [](const ParsedLine&, bool in) { return in; });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  DropLines(section, [&](const ParsedLine& p, bool in) { return in && p.kind == Kind::kKey && SameName(p.name, key); });
}

}  // namespace fw
