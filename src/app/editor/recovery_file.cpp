/*
 * Keeps one GIF snapshot per process in a folder and finds the snapshots that ended processes left
 * there. The process id in the file name joins the two halves: the constructor builds the name
 * from it, and LeftOver parses it back and asks the system whether that process exists. Write goes
 * through a temporary name, so the final name holds either the previous snapshot or the whole new
 * one.
 */
#include "app/editor/recovery_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/errors.h"
#include "platform/stream.h"

namespace fw {

namespace {

constexpr const char* kPrefix = "recovery-";
constexpr const char* kSuffix = ".gif";

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Makes the folder and its missing parents, owner-only where it creates them.
void MakeFolder(const std::string& folder) {
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". EEXIST is the usual
  // answer for parents.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      const std::string part = folder.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) throw EFCreateError(folder);
    }
  }
}

// The process id in a recovery file's name; 0 when the name is no such file.
long PidOfName(const std::string& name) {
  const std::string prefix = kPrefix;
  const std::string suffix = kSuffix;
  // The suffix test also turns away "recovery-12.gif.new" and "recovery-12.gif.unreadable", so
  // unfinished and set-aside files are not offered.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does, but
// under another user.
bool ProcessRuns(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

}  // namespace

std::string RecoveryFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(data)) return std::string(data) + "/framewell";
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home) + "/.local/share/framewell";
  return {};
}

RecoveryFile::RecoveryFile(std::string folder, long pid)
    : folder_(std::move(folder)), path_(folder_ + "/" + kPrefix + std::to_string(pid) + kSuffix) {}

void RecoveryFile::Write(TGIFImage& document) {
  TMemoryStream stream;
  // Encoding into memory first means that an error from the writer leaves the folder and the
  // previous snapshot untouched.
  document.SaveToStream(stream);
  const std::vector<uint8_t>& bytes = stream.Bytes();
  MakeFolder(folder_);
  const std::string temporary = path_ + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError(path_);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // The data must reach the disk before the rename, or a power cut could leave the final name on
  // an incomplete file. Both calls stand left of && so that they run even after a failed write,
  // and the descriptor is closed either way.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw EFCreateError(path_);
  }
}

void RecoveryFile::Remove() { ::unlink(path_.c_str()); }

std::vector<std::string> RecoveryFile::LeftOver(const std::string& folder) {
  std::vector<std::pair<long long, std::string>> found;  // (modification time, path)
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const long pid = PidOfName(entry->d_name);
    if (pid <= 0 || pid == long(::getpid()) || ProcessRuns(pid)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.emplace_back(static_cast<long long>(st.st_mtime), path);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> paths;
  for (auto& item : found) paths.push_back(std::move(item.second));
  return paths;
}

void RecoveryFile::Discard(const std::string& path) { ::unlink(path.c_str()); }

std::string RecoveryFile::SetAside(const std::string& path) {
  const std::string aside = path + ".unreadable";
  if (::rename(path.c_str(), aside.c_str()) != 0) return path;
  return aside;
}

}  // namespace fw
