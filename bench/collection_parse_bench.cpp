// Reading a collection file's text into a document, measured side by side in one run.
//
//   - a 2 MB file holding one object of 200,000 members, which no collection OBS writes holds:
//     the reader refuses it once the object passes its bound, having spent time linear in what
//     it read;
//   - a file of the same size made of small objects, the shape of a real collection, read by
//     the restore's reader and, as the floor, by nlohmann's own reader;
//   - eight objects of 8,192 members whose keys all fall into one bucket of a std::hash table
//     of the size such an object needs (tools/fixtures/colliding_keys.h), read by the restore's
//     reader beside the same objects of as many ordinary keys of the same length.
// Prints the three ratios and the refusal's time with their goals after the table.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/goal_reporter.h"
#include "installer/restore/collection_file.h"
#include "tools/fixtures/colliding_keys.h"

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

constexpr std::size_t kKeyedObjects = 8;
constexpr std::size_t kKeyedMembers = 8192;

// kKeyedObjects objects, each of the members `keys` with the value 0.
std::string keyedObjects(const std::vector<std::string>& keys) {
  std::string text = "{\"sources\":[]";
  for (std::size_t o = 0; o < kKeyedObjects; ++o) {
    text += ",\"o" + std::to_string(o) + "\":{";
    for (std::size_t i = 0; i < keys.size(); ++i)
      text += (i ? ",\"" : "\"") + keys[i] + "\":0";
    text += "}";
  }
  return text + "}";
}

// Keys that share one bucket of a table of string keys reserved for 32 and grown to hold them.
const std::string& colliding() {
  static const std::string text = keyedObjects(
      tvfixtures::collidingKeys(kKeyedMembers, tvfixtures::bucketsHolding(kKeyedMembers, 32)));
  return text;
}

const std::string& ordinary() {
  static const std::string text = keyedObjects(tvfixtures::ordinaryKeys(kKeyedMembers));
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

void BM_ReadCollidingKeys(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(actions::parseCollection(colliding()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(colliding().size()));
}
BENCHMARK(BM_ReadCollidingKeys)->UseRealTime();

void BM_ReadOrdinaryKeys(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(actions::parseCollection(ordinary()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ordinary().size()));
}
BENCHMARK(BM_ReadOrdinaryKeys)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::printf("wide object: %zu bytes; small objects: %zu bytes\n", wide().size(), small().size());
  std::printf("colliding keys: %zu bytes; ordinary keys: %zu bytes\n", colliding().size(),
              ordinary().size());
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
  reporter.printTimeRatio("restore's read, colliding keys / ordinary keys",
                          "BM_ReadCollidingKeys/real_time", "BM_ReadOrdinaryKeys/real_time", 1.5);
  benchmark::Shutdown();
  return 0;
}
