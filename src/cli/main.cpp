// framewell-cli: scriptable access to the Framewell core (no GUI library).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "framewell_version.h"
#include "platform/errors.h"

namespace fw::cli {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

Registrar::Registrar(Command command) { Registry().push_back(command); }

const std::vector<Command>& Commands() { return Registry(); }

std::vector<std::string> Operands(const std::vector<std::string>& args) {
  std::vector<std::string> operands = args;
  const auto end = std::find(operands.begin(), operands.end(), kEndOfOptions);
  if (end != operands.end()) operands.erase(end);
  return operands;
}

std::vector<std::string> OperandsAndOptions(const std::vector<std::string>& args,
                                            const std::function<bool(size_t& i)>& take_option) {
  std::vector<std::string> operands;
  bool operands_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!operands_only && arg == kEndOfOptions) {
      operands_only = true;
    } else if (operands_only || arg.size() <= 1 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (!take_option(i)) {
      throw UsageError("unknown option " + arg);
    }
  }
  return operands;
}

}  // namespace fw::cli

namespace {

void PrintUsage(FILE* out) {
  std::vector<fw::cli::Command> commands = fw::cli::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  std::fprintf(out, "usage: framewell-cli COMMAND ARGS...\n\ncommands:\n");
  for (const auto& c : commands) std::fprintf(out, "  %-60s %s\n", c.usage, c.summary);
  std::fprintf(out, "\noptions:\n");
  std::fprintf(out, "  %-60s %s\n", "-h, --help", "prints this list of commands");
  std::fprintf(out, "  %-60s %s\n", "--version", "prints the version");
  std::fprintf(out, "\n\"--\" ends the options: the arguments after it are names, even those starting with \"-\".\n");
}

// A standard stream that is not open at all would be taken by the next file
// the command opens, and text meant for the terminal would go into that file.
// Its number is taken by /dev/null opened for reading instead, so writing to
// it fails (and the command reports the failure) while files get numbers of
// their own.
void ReserveClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int taken = ::open("/dev/null", O_RDONLY);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

// Output that could not be written is a failure, whatever the command
// returned: a script reading a listing must not take a cut one for whole.
int FinishOutput(int status) {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  std::fprintf(stderr, "framewell-cli: cannot write the standard output\n");
  return status == fw::cli::kExitOk ? fw::cli::kExitFailure : status;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return fw::cli::kExitUsage;
  }
  std::string name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    PrintUsage(stdout);
    return fw::cli::kExitOk;
  }
  if (name == "--version") {
    std::printf("framewell-cli " FRAMEWELL_VERSION "\n");
    return fw::cli::kExitOk;
  }
  const auto& commands = fw::cli::Commands();
  auto it = std::find_if(commands.begin(), commands.end(),
                         [&](const fw::cli::Command& c) { return name == c.name; });
  if (it == commands.end()) {
    std::fprintf(stderr, "framewell-cli: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return fw::cli::kExitUsage;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return it->run(args);
  } catch (const fw::cli::UsageError& e) {
    std::fprintf(stderr, "framewell-cli %s: %s\nusage: framewell-cli %s\n", it->name, e.what(),
                 it->usage);
    return fw::cli::kExitUsage;
  } catch (const fw::EAbort&) {
    return fw::cli::kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Out of memory\n");
    return fw::cli::kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return fw::cli::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ReserveClosedStandardStreams();
  return FinishOutput(Run(argc, argv));
}
