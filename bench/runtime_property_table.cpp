// Reading integer settings: KSSY::KSPropertyTable::GetInt over 500 dotted keys
// against a std::map of UTF-16 strings doing the same lookup and conversion.
// Each iteration reads every key once, in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/text/KSNumberParse.h"
#include "engine/runtime/KSPropertyTable.h"

namespace {

constexpr int kKeyCount = 500;

struct Settings {
  std::vector<std::pair<std::u16string, std::u16string>> entries; // key, value
  std::vector<std::u16string> lookups;                            // every key once, shuffled
};

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const Settings& MakeSettings() {
  static const Settings settings = [] {
    static const char* const kModules[] = {"Core.System", "Core.IO", "Core.Resource", "Game.Render", "Game.Sound"};
    Settings s;
    for (int i = 0; i < kKeyCount; ++i) {
      const std::string key =
          std::string(kModules[i % 5]) + ".Group" + std::to_string(i / 5 % 10) + ".Setting" + std::to_string(i);
      s.entries.emplace_back(Ascii(key), Ascii(std::to_string(i * 7919 % 100000)));
      s.lookups.push_back(Ascii(key));
    }
    std::shuffle(s.lookups.begin(), s.lookups.end(), std::mt19937(42));
    return s;
  }();
  return settings;
}

void BM_GetInt_KSPropertyTable(benchmark::State& state) {
  const Settings& settings = MakeSettings();
  KSSY::KSPropertyTable table(KSGetRuntimeHeapAllocator());
  for (const auto& [key, value] : settings.entries)
    table.SetString(key, value);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::u16string& key : settings.lookups)
      sum += table.GetInt(key, -1);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeyCount);
}

void BM_GetInt_StdMap(benchmark::State& state) {
  const Settings& settings = MakeSettings();
  std::map<std::u16string, std::u16string> table;
  for (const auto& [key, value] : settings.entries)
    table.emplace(key, value);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::u16string& key : settings.lookups) {
      auto it = table.find(key);
      sum += it == table.end() ? -1 : KSWideTextToInt32(it->second.c_str());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeyCount);
}

} // namespace

BENCHMARK(BM_GetInt_KSPropertyTable)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetInt_StdMap)->Repetitions(5)->ReportAggregatesOnly(true);
