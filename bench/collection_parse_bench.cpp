// Reading a collection file's text into a document, measured side by side in one run.
//
//   - a 2 MB file holding one object of 200,000 members, which no collection OBS writes holds:
//     the reader refuses it once the object passes its bound, having spent time linear in what
//     it read;
//   - a file of the same size made of small objects, the shape of a real collection, read by
//     the restore's reader and, as the floor, by nlohmann's own reader.
// Prints the two ratios and the refusal's time with their goals after the table.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "bench/goal_reporter.h"
#include "installer/restore/collection_file.h"

namespace {

constexpr std::size_t kWideMembers = 200000;

std::string wideObject() {
  std::string text = "{\"sources\":[],\"wide\":{";
  for (std::size_t i = 0; i < kWideMembers; ++i)
    text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  return text + "}}";
}

// Objects of eight members each, as many as make `bytes`.
std::string smallObjects(std::size_t bytes) {
  std::string text = "{\"sources\":[";
  for (std::size_t i = 0; text.size() < bytes; ++i)
    text += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) +
            "\",\"id\":\"browser_source\",\"x\":1,\"y\":2.5,\"on\":true,\"n\":null,\"a\":[],"
            "\"o\":{}}";
  return text + "]}";
}

const std::string& wide() {
  static const std::string text = wideObject();
  return text;
}

const std::string& small() {
  static const std::string text = smallObjects(wide().size());
  return text;
}

void BM_RefuseWideObject(benchmark::State& state) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(actions::parseCollection(wide()));
      state.SkipWithError("the wide object was accepted");
      return;
    } catch (const std::runtime_error&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wide().size()));
}
BENCHMARK(BM_RefuseWideObject)->UseRealTime();

void BM_ReadSmallObjects(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(actions::parseCollection(small()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(small().size()));
}
BENCHMARK(BM_ReadSmallObjects)->UseRealTime();

void BM_LibraryReadSmallObjects(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(actions::Json::parse(small()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(small().size()));
}
BENCHMARK(BM_LibraryReadSmallObjects)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::printf("wide object: %zu bytes; small objects: %zu bytes\n", wide().size(), small().size());
  tvbench::GoalReporter reporter;
  if (!tvbench::runBenchmarks(argc, argv, reporter))
    return 1;
  reporter.printTime("refusal of one object of 200,000 members (2 MB)",
                     "BM_RefuseWideObject/real_time", 1000000);
  reporter.printTimeRatio("refusal of the wide object / library read, same size",
                          "BM_RefuseWideObject/real_time", "BM_LibraryReadSmallObjects/real_time",
                          1.0);
  reporter.printTimeRatio("restore's read / library read, small objects",
                          "BM_ReadSmallObjects/real_time", "BM_LibraryReadSmallObjects/real_time",
                          1.5);
  benchmark::Shutdown();
  return 0;
}
