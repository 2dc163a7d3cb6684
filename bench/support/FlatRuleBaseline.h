#pragma once
// The floor the input-mapping benchmarks are measured against: as many rules
// as the mapping under test, each a read of a float or a bit, a comparison and
// a set bit or a merge, over plain arrays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace benchsupport {

inline void RunFlatRuleBaseline(benchmark::State& state, int32_t ruleCount) {
  struct Rule {
    int32_t source, destination;
    float lower, upper;
    bool analog;
  };
  std::vector<Rule> rules;
  for (int32_t i = 0; i < ruleCount; ++i)
    rules.push_back(Rule{i % 128, i % 256, 0.25f, 1.0f, i % 2 == 0});
  float raw[128] = {};
  uint32_t rawBits[8] = {};
  float analog[128] = {};
  uint32_t bits[8] = {};
  int frame = 0;
  for (auto _ : state) {
    for (int k = 0; k < 16; ++k)
      raw[k] = static_cast<float>((frame + k) % 5) * 0.3f - 0.6f;
    rawBits[frame & 7] ^= 0x5555u;
    std::memset(analog, 0, sizeof analog);
    std::memset(bits, 0, sizeof bits);
    for (const Rule& r : rules) {
      if (r.analog) {
        const float v = raw[r.source];
        if (r.lower <= v && v <= r.upper) bits[r.destination >> 5] |= 1u << (r.destination & 31);
      } else if ((rawBits[r.source >> 5] >> (r.source & 31)) & 1u) {
        float& a = analog[r.destination & 127];
        if (r.upper > a) a = r.upper;
      }
    }
    benchmark::DoNotOptimize(bits);
    benchmark::DoNotOptimize(analog);
    benchmark::ClobberMemory();
    ++frame;
  }
  state.counters["rules"] = ruleCount;
}

} // namespace benchsupport
