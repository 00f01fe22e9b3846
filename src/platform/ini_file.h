// TIniFile: a settings file of [sections] and key=value lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

// Reads go to the file as it stands on disk: it is read and parsed once, and
// again only when it has changed since (another size, time or file), so a
// large file costs one read, not one a key. Every write rewrites the file
// at once. Lines and sections the caller does not touch are kept as they
// were (comments, unknown keys, unknown sections, their order). Section and
// key names compare without regard to ASCII case. Values are read up to
// 2047 characters. A write that cannot be made raises EIniFileException
// "Unable to write to %s" with the file's path.
// Blanks (spaces, tabs) around names and values are trimmed. Lines may end
// in CRLF or LF; lines written take the file's own line end (that of its
// first line), LF in a new file. A value is cut at its first line break.
class TIniFile {
 public:
  explicit TIniFile(std::string path);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // The value converted with the integer rule of StrToInt, after a "0x"
  // prefix is turned into "$"; the default when it is absent or does not convert.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // A value read as integer: 0 is false, any other number true; the
  // default when it does not convert.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1"/"0"

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

 private:
  struct Parsed;
  // The file as it stands, parsed; for writing, raises EIniFileException
  // when it exists and cannot be read.
  Parsed& Current(bool for_write) const;
  // After a write: the parsed lines are the file's now (or, when the write
  // failed, forgotten).
  void Stored(bool ok) const;
  // Writes the parsed lines over the file (EIniFileException on failure).
  void Write() const;
  // Removes the lines of the section for which drop(line, inside the
  // section) is true.
  template <typename Drop>
  void DropLines(const std::string& section, Drop drop);

  std::string path_;
  mutable std::unique_ptr<Parsed> parsed_;
};

}  // namespace fw
