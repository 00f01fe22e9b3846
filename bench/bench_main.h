// What every benchmark program's main does: registering workloads in
// milliseconds and running what the command line selects.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace fw::bench {

// Registers family/workload, timed in milliseconds; extra arguments go to fn.
template <typename Fn, typename... Args>
void Register(const std::string& family, const std::string& workload, Fn fn, Args... args) {
  benchmark::RegisterBenchmark((family + "/" + workload).c_str(), fn, args...)->Unit(benchmark::kMillisecond);
}

// Registers family/name and family_giflib/name for every workload name of
// `factories` (a map keyed by name), each function given the name.
template <typename Factories, typename Fn>
void RegisterPairs(const std::string& family, const Factories& factories, Fn ours, Fn giflib) {
  for (const auto& [name, factory] : factories) {
    Register(family, name, ours, name);
    Register(family + "_giflib", name, giflib, name);
  }
}

// Runs the registered benchmarks with the options on the command line.
inline int RunRegistered(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace fw::bench
