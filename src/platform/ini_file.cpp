#include "platform/ini_file.h"

#include <sys/stat.h>

#include <string_view>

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

struct Parsed {
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

// Sections are "[name]" lines; keys are "key=value" lines with a non-empty
// key. Everything else (comments starting with ";", blank lines, lines
// without "=") is kept but means nothing.
Parsed Classify(const Line& line, bool first) {
  std::string_view s = line.text;
  if (first && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);  // UTF-8 byte order mark
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  Parsed p;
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
      const Parsed p = Classify(lines[i], i == 0);
      if (p.kind == Kind::kSection) in_section = SameName(p.name, section);
      if (!f(i, p, in_section)) return;
    }
  }

  // Index of the first line holding the key in the section, or npos.
  size_t FindKey(const std::string& section, const std::string& key) const {
    size_t found = std::string::npos;
    Walk(section, [&](size_t i, const Parsed& p, bool in) {
      if (in && p.kind == Kind::kKey && SameName(p.name, key)) {
        found = i;
        return false;
      }
      return true;
    });
    return found;
  }
};

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// For reading: a missing or unreadable file reads as empty.
Document LoadForRead(const std::string& path) {
  Document doc;
  try {
    doc.Parse(ReadFileSnapshot(path));
  } catch (const Exception&) {
    doc.lines.clear();
  }
  return doc;
}

// For writing: a missing file starts empty, but a file that exists and
// cannot be read is never replaced (its contents would be lost).
Document LoadForWrite(const std::string& path) {
  Document doc;
  if (!PathExists(path)) return doc;
  try {
    doc.Parse(ReadFileSnapshot(path));
  } catch (const Exception&) {
    throw EIniFileException(path);
  }
  return doc;
}

void Store(const std::string& path, const Document& doc) {
  try {
    WriteFileAtomic(path, doc.Serialize());
  } catch (const Exception&) {
    throw EIniFileException(path);
  }
}

// Removes the lines of the section for which drop(parsed line, inside the
// section) is true; the file is written only when some line goes.
template <typename Drop>
void DropLines(const std::string& path, const std::string& section, Drop drop) {
  Document doc = LoadForWrite(path);
  std::vector<bool> dropped(doc.lines.size(), false);
  bool any = false;
  doc.Walk(section, [&](size_t i, const Parsed& p, bool in) {
    if (drop(p, in)) dropped[i] = any = true;
    return true;
  });
  if (!any) return;
  std::vector<Line> kept;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(doc.lines[i]));
  }
  doc.lines = std::move(kept);
  Store(path, doc);
}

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
  const Document doc = LoadForRead(path_);
  const size_t i = doc.FindKey(section, key);
  if (i == std::string::npos) return def;
  return Truncated(Classify(doc.lines[i], i == 0).value);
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
  Document doc = LoadForWrite(path_);
  const std::string text = key + "=" + OneLine(value);
  const size_t existing = doc.FindKey(section, key);
  if (existing != std::string::npos) {
    doc.lines[existing].text = text;
    Store(path_, doc);
    return;
  }
  // A new key goes after the last non-blank line of the first section of that
  // name, so the blank lines that part sections stay in front of the next one.
  size_t header = std::string::npos, last = std::string::npos;
  bool first_done = false;
  doc.Walk(section, [&](size_t i, const Parsed& p, bool in) {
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
  Store(path_, doc);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  const Document doc = LoadForRead(path_);
  bool found = false;
  doc.Walk(section, [&](size_t, const Parsed& p, bool in) {
    found = p.kind == Kind::kSection && in;
    return !found;
  });
  return found;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return LoadForRead(path_).FindKey(section, key) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  const Document doc = LoadForRead(path_);
  std::vector<std::string> keys;
  doc.Walk(section, [&](size_t, const Parsed& p, bool in) {
    if (in && p.kind == Kind::kKey) {
      bool seen = false;
      for (const auto& k : keys) seen = seen || SameName(k, p.name);
      if (!seen) keys.emplace_back(p.name);
    }
    return true;
  });
  return keys;
}

void TIniFile::EraseSection(const std::string& section) {
  DropLines(path_, section, [](const Parsed&, bool in) { return in; });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  DropLines(path_, section, [&](const Parsed& p, bool in) { return in && p.kind == Kind::kKey && SameName(p.name, key); });
}

}  // namespace fw
