// Shader-name lookup: ShaderMan::FindShaderSetIndex over 142 registered
// shader names, looked up in mixed letter case, against a standard hash map
// keyed by the case-folded name (the query folded per lookup, as a
// case-insensitive lookup must). The bar: at most 1.5 times the map's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/render/ShaderMan.h"

namespace {

constexpr int32_t kNames = 142;

// Names shaped like the material shader names: a family, a lighting model
// and the texture set, unique across the list.
std::vector<std::u16string> ShaderNames() {
  static const char* const kFamilies[] = {"MH_Phn", "MH_Lit", "MH_Water", "MH_Sky", "MH_Fx", "MH_Ghost", "MH_Env"};
  static const char* const kSuffixes[] = {
      "ColDif", "ColDifSpc", "ColDifNrm", "ColDifSpcNrm", "Reflect", "Alpha", "AlphaTest", "Blend", "Edge", "Wind",
      "Fade",   "Snow",      "Mud",       "Lava",         "Ice",     "Moss",  "Blood",     "Glow",  "Mask", "Detail"};
  std::vector<std::u16string> names;
  for (int32_t i = 0; static_cast<int32_t>(names.size()) < kNames; ++i) {
    const std::string narrow = std::string(kFamilies[i % 7]) + "_" + kSuffixes[(i / 7) % 20] +
                               (i >= 140 ? "_" + std::to_string(i) : std::string());
    names.emplace_back(narrow.begin(), narrow.end());
  }
  return names;
}

// Every other query in another letter case.
std::vector<std::u16string> Queries(const std::vector<std::u16string>& names) {
  std::vector<std::u16string> queries = names;
  for (size_t i = 0; i < queries.size(); i += 2)
    for (char16_t& c : queries[i])
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return queries;
}

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

void BM_ShaderManFindShaderSetIndex(benchmark::State& state) {
  const std::vector<std::u16string> names = ShaderNames();
  const std::vector<std::u16string> queries = Queries(names);
  auto man = std::make_unique<NS_PYRN::ShaderMan>(nullptr);
  for (int32_t i = 0; i < kNames; ++i)
    man->RegisterShaderName(names[i].c_str(), 186 + i);
  int64_t sum = 0;
  for (auto _ : state)
    for (const std::u16string& query : queries)
      sum += man->FindShaderSetIndex(query.c_str());
  benchmark::DoNotOptimize(sum);
  if (man->GetRefusals().unknownNames != 0) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_ShaderManFindShaderSetIndex);

void BM_UnorderedMapFoldedLookup(benchmark::State& state) {
  const std::vector<std::u16string> names = ShaderNames();
  const std::vector<std::u16string> queries = Queries(names);
  std::unordered_map<std::u16string, int> map;
  for (int32_t i = 0; i < kNames; ++i) {
    std::u16string folded = names[i];
    for (char16_t& c : folded)
      c = Fold(c);
    map.emplace(std::move(folded), 186 + i);
  }
  std::u16string key;
  key.reserve(64);
  int64_t sum = 0;
  for (auto _ : state) {
    for (const std::u16string& query : queries) {
      key.clear();
      for (char16_t c : query)
        key.push_back(Fold(c));
      const auto found = map.find(key);
      sum += found == map.end() ? 0 : found->second;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedMapFoldedLookup);

} // namespace
