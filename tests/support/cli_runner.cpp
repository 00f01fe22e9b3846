/*
 * Runs the command-line tool in a forked child whose streams are redirected to files, then gathers
 * those files, the exit status and the resource usage into one result. The parent reads the files
 * only after the child has ended, so their contents are complete. The test fixture names a folder
 * after the running test and uses it both for input files and for the captured output; a second
 * run in the same folder overwrites the first run's capture.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fw::test {

namespace fs = std::filesystem;

fs::path CliPath() { return fs::path(FRAMEWELL_BINARY_DIR) / "src" / "framewell-cli"; }

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CliRun RunCli(const std::vector<std::string>& args, const fs::path& scratch, CliOut out, uint64_t address_space) {
  const fs::path out_path = scratch / "stdout.txt";
  const fs::path err_path = scratch / "stderr.txt";
  std::vector<std::string> argv_text = {CliPath().string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, so it must not change from here until execv, which finds
  // the end of the list by the null entry.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  CliRun run;
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (address_space != 0) {
      const rlimit limit{rlim_t(address_space), rlim_t(address_space)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    switch (out) {
      case CliOut::kKeep: ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1); break;
      case CliOut::kDevFull: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
      case CliOut::kClosed: ::close(1); break;
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  // A child ended by a signal gives -1, the same as a failed fork or wait; a failed execv shows as
  // 127.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kib = usage.ru_maxrss;
  if (out == CliOut::kKeep) run.out = ReadFileText(out_path);
  run.err = ReadFileText(err_path);
  return run;
}

void CliTest::SetUp() {
  ASSERT_TRUE(fs::exists(CliPath())) << CliPath() << " is not built";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = fs::path(::testing::TempDir()) / (std::string(info->test_suite_name()) + "_" + info->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void CliTest::TearDown() { fs::remove_all(dir_); }

fs::path CliTest::Write(const std::string& name, const Bytes& bytes) const {
  const fs::path path = dir_ / name;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

}  // namespace fw::test
