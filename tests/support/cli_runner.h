// framewell-cli run as a user runs it: a child process of its own, its
// standard output and error kept, its exit status and peak memory taken.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gif_builder.h"

namespace fw::test {

// The tool in the build tree.
std::filesystem::path CliPath();

struct CliRun {
  int status = -1;     // the exit status; -1 when the tool did not exit
  std::string out;     // standard output (empty unless kept)
  std::string err;     // standard error
  long peak_kib = 0;   // the child's peak resident set
};

// Where the child's standard output goes.
enum class CliOut { kKeep, kDevFull, kClosed };

// Runs the tool with `args` (no shell: any byte may stand in an argument).
// Output and error pass through files in `scratch`. wait4 gives the peak
// memory of that child alone. With `address_space` set, the child may map
// no more than that many bytes (RLIMIT_AS): an allocation past it fails.
CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
              CliOut out = CliOut::kKeep, uint64_t address_space = 0);

std::string ReadFileText(const std::filesystem::path& path);

// A folder of the test's own, emptied before and removed after each test,
// and the tool run in it.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;
  CliRun Cli(const std::vector<std::string>& args, CliOut out = CliOut::kKeep) const {
    return RunCli(args, dir_, out);
  }

  std::filesystem::path dir_;
};

}  // namespace fw::test
