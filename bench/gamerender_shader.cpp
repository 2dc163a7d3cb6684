// Shader-name lookup: ShaderMan::FindShaderSetIndex over the 142 built-in
// shader names (registered as the loading step registers them), looked up
// in mixed letter case, against a standard hash map keyed by the case-folded
// name (the query folded per lookup, as a case-insensitive lookup must). The
// bar: at most 1.5 times the map's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/render/ShaderMan.h"
#include "game/render/ShaderTables.h"

namespace {

struct Name {
  std::u16string text;
  int32_t setIndex;
};

// The built-in names in registration order.
std::vector<Name> ShaderNames() {
  std::vector<Name> names;
  NS_PYRN::VisitShaderSetNames(
      [](void* context, const char16_t* name, int32_t setIndex) {
        static_cast<std::vector<Name>*>(context)->push_back({name, setIndex});
      },
      &names);
  return names;
}

// Every other query in another letter case.
std::vector<std::u16string> Queries(const std::vector<Name>& names) {
  std::vector<std::u16string> queries;
  for (const Name& name : names)
    queries.push_back(name.text);
  for (size_t i = 0; i < queries.size(); i += 2)
    for (char16_t& c : queries[i])
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return queries;
}

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

void BM_ShaderManFindShaderSetIndex(benchmark::State& state) {
  const std::vector<Name> names = ShaderNames();
  const std::vector<std::u16string> queries = Queries(names);
  auto man = std::make_unique<NS_PYRN::ShaderMan>(nullptr);
  for (const Name& name : names)
    man->RegisterShaderName(name.text.c_str(), name.setIndex);
  int64_t sum = 0;
  for (auto _ : state)
    for (const std::u16string& query : queries)
      sum += man->FindShaderSetIndex(query.c_str());
  benchmark::DoNotOptimize(sum);
  if (man->GetRefusals().unknownNames != 0) state.SkipWithError("a name was not found");
  if (names.size() != NS_PYRN::kBuiltInShaderSetNameCount) state.SkipWithError("not the built-in name table");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_ShaderManFindShaderSetIndex);

void BM_UnorderedMapFoldedLookup(benchmark::State& state) {
  const std::vector<Name> names = ShaderNames();
  const std::vector<std::u16string> queries = Queries(names);
  std::unordered_map<std::u16string, int> map;
  for (const Name& name : names) {
    std::u16string folded = name.text;
    for (char16_t& c : folded)
      c = Fold(c);
    map.emplace(std::move(folded), name.setIndex);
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
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_UnorderedMapFoldedLookup);

} // namespace
