// Reporting shared by the benchmark programs: the console table, then one line per goal,
// computed from runs measured in the same process.
//
// runBenchmarks() runs every benchmark five times, the runs of all of them shuffled together,
// and the goal lines compare medians (unless the command line sets --benchmark_repetitions):
// on a shared machine, one run of each side could fall into different spells of load.

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tvbench {

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && medians_.count(name) != 0)
        continue;
      if (run.run_type != Run::RT_Iteration && !median)
        continue;
      if (median)
        medians_.insert(name);
      times_[name] = run.GetAdjustedRealTime();
      const auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end())
        throughputs_[name] = bytes->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time of `measured` over that of `floor`, which should be at most `goal`.
  void printTimeRatio(const char* what, const std::string& measured, const std::string& floor,
                      double goal) const {
    const auto m = times_.find(measured), f = times_.find(floor);
    if (m == times_.end() || f == times_.end())
      return;
    const double ratio = m->second / f->second;
    std::printf("ratio %-52s %.2fx (goal at most %.2fx: %s)\n", what, ratio, goal,
                ratio <= goal ? "met" : "NOT met");
  }

  // Time of `measured` over the sum of the times of `floors` (work it must do all of, one part
  // after the other), which should be at most `goal`.
  void printTimeRatioToSum(const char* what, const std::string& measured,
                           const std::vector<std::string>& floors, double goal) const {
    const auto m = times_.find(measured);
    if (m == times_.end())
      return;
    double floor = 0.0;
    for (const std::string& name : floors) {
      const auto f = times_.find(name);
      if (f == times_.end())
        return;
      floor += f->second;
    }
    const double ratio = m->second / floor;
    std::printf("ratio %-52s %.2fx (%.0f vs %.0f µs; goal at most %.2fx: %s)\n", what, ratio,
                m->second / 1000.0, floor / 1000.0, goal, ratio <= goal ? "met" : "NOT met");
  }

  // Throughput of `measured` over that of `floor`, which should be at least `goal`.
  void printThroughputRatio(const char* what, const std::string& measured, const std::string& floor,
                            double goal) const {
    const auto m = throughputs_.find(measured), f = throughputs_.find(floor);
    if (m == throughputs_.end() || f == throughputs_.end())
      return;
    const double ratio = m->second / f->second;
    std::printf("ratio %-52s %.2fx (%.0f vs %.0f MiB/s; goal at least %.2fx: %s)\n", what, ratio,
                m->second / 1048576, f->second / 1048576, goal, ratio >= goal ? "met" : "NOT met");
  }

  // Time per call of `measured` (the benchmark reports nanoseconds), under `goalUs` µs.
  void printTime(const char* what, const std::string& measured, double goalUs) const {
    const auto m = times_.find(measured);
    if (m == times_.end())
      return;
    const double us = m->second / 1000.0;
    std::printf("time  %-52s %.2f µs per call (goal under %.0f µs: %s)\n", what, us, goalUs,
                us < goalUs ? "met" : "NOT met");
  }

 private:
  std::map<std::string, double> times_, throughputs_;
  std::set<std::string> medians_;
};

// Initializes Google Benchmark with five interleaved repetitions unless the command line sets
// its own, runs every benchmark into `reporter`, and returns false on unknown arguments.
inline bool runBenchmarks(int argc, char** argv, GoalReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  const bool repetitionsGiven = std::any_of(args.begin() + 1, args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  });
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  if (!repetitionsGiven)
    args.insert(args.begin() + 1, {repetitions, interleaving, aggregatesOnly});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

}  // namespace tvbench
