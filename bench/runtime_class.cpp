// Class lookup by name in a registry of 900 classes named like the game's
// (families sharing long prefixes and suffixes, lengths 6 to 40), against a
// std::unordered_map keyed by string views over the same names. Each
// iteration looks up all 900 names in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/runtime/reflection/KSRuntimeClass.h"

namespace {

class BenchClass final : public KSRF::KSRuntimeClass {
public:
  BenchClass(const std::string* name, const std::u16string* wideName) : name_(name), wideName_(wideName) {}
  const char* GetName() const override { return name_->c_str(); }
  const char16_t* GetWideName() const override { return wideName_->c_str(); }
  KSRF::KSTypeKey GetTypeKey() const override { return reinterpret_cast<KSRF::KSTypeKey>(&keys_[0]); }
  KSRF::KSTypeKey GetValueKey() const override { return reinterpret_cast<KSRF::KSTypeKey>(&keys_[1]); }
  KSRF::KSTypeKey GetSecondaryKey() const override { return reinterpret_cast<KSRF::KSTypeKey>(&keys_[2]); }
  KSRF::KSTypeKey GetPointerKey() const override { return reinterpret_cast<KSRF::KSTypeKey>(&keys_[3]); }
  bool IsPrimitive() const override { return false; }
  void DestroyInstance(KSRF::KSTypedArg& object, KSKR::KSAllocator*) const override { object.object = nullptr; }
  int32_t GetSize() const override { return 8; }

private:
  const std::string* name_;
  const std::u16string* wideName_;
  char keys_[4] = {};
};

struct Fixture {
  std::deque<std::string> names;
  std::deque<std::u16string> wideNames;
  std::deque<BenchClass> classes;
  std::vector<const char*> queries;
  std::vector<const char16_t*> wideQueries;
  std::unordered_map<std::string_view, KSRF::KSRuntimeClass*> map;
  std::unordered_map<std::u16string_view, KSRF::KSRuntimeClass*> wideMap;
  bool consistent = true;
};

std::vector<std::string> MakeNames(size_t count) {
  const char* const prefixes[] = {"PyrnMenuDlg", "HG",  "Pyrn",    "Chr",  "Obj",   "Map",  "Shader", "Param", "Step<",
                                  "KS",          "Bfx", "KyState", "Goal", "World", "Remo", "Net",    "Sfx",   "Menu"};
  const char* const words[] = {"Arena",  "Matchmaking", "Equip",  "Item",   "Draw",    "Vertex", "Bank",
                               "Model",  "Scene",       "Light",  "Point",  "Talk",    "Event",  "Block",
                               "Navi",   "Gate",        "Sound",  "Effect", "Texture", "Font",   "Buffer",
                               "Layout", "Pattern",     "Status", "Shop",   "Option"};
  const char* const suffixes[] = {"Entity", "EntitySeed", "ResCap", "FileCap", "Manager",
                                  "Ins",    "Step",       "",       "Context", "Proxy"};
  std::mt19937 random(1234);
  std::vector<std::string> names;
  std::unordered_map<std::string, bool> seen;
  while (names.size() < count) {
    std::string name = prefixes[random() % std::size(prefixes)];
    const size_t wordCount = 1 + random() % 3;
    for (size_t i = 0; i < wordCount; ++i)
      name += words[random() % std::size(words)];
    name += suffixes[random() % std::size(suffixes)];
    if (name.compare(0, 5, "Step<") == 0) name += ">";
    if (name.size() > 40 || seen.count(name)) continue;
    seen[name] = true;
    names.push_back(name);
  }
  return names;
}

Fixture& GetFixture() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    for (const std::string& name : MakeNames(900)) {
      f->names.push_back(name);
      f->wideNames.emplace_back(name.begin(), name.end());
      f->classes.emplace_back(&f->names.back(), &f->wideNames.back());
      KSRF::KSRuntimeClass::Register(&f->classes.back());
      f->map.emplace(f->names.back(), &f->classes.back());
      f->wideMap.emplace(f->wideNames.back(), &f->classes.back());
    }
    for (size_t i = 0; i < f->names.size(); ++i)
      f->consistent = f->consistent && KSRF::KSRuntimeClass::FindByName(f->names[i].c_str()) == &f->classes[i] &&
                      KSRF::KSRuntimeClass::FindByName(f->wideNames[i].c_str()) == &f->classes[i];
    std::vector<size_t> order(f->names.size());
    for (size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(99));
    for (size_t i : order) {
      f->queries.push_back(f->names[i].c_str());
      f->wideQueries.push_back(f->wideNames[i].c_str());
    }
    return f;
  }();
  return *fixture;
}

void BM_FindByName(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!f.consistent) state.SkipWithError("a registered name was not found");
  for (auto _ : state)
    for (const char* query : f.queries)
      benchmark::DoNotOptimize(KSRF::KSRuntimeClass::FindByName(query));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.queries.size()));
}
BENCHMARK(BM_FindByName);

void BM_UnorderedMapFind(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state)
    for (const char* query : f.queries)
      benchmark::DoNotOptimize(f.map.find(std::string_view(query))->second);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.queries.size()));
}
BENCHMARK(BM_UnorderedMapFind);

void BM_FindByWideName(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!f.consistent) state.SkipWithError("a registered name was not found");
  for (auto _ : state)
    for (const char16_t* query : f.wideQueries)
      benchmark::DoNotOptimize(KSRF::KSRuntimeClass::FindByName(query));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.wideQueries.size()));
}
BENCHMARK(BM_FindByWideName);

void BM_UnorderedMapFindWide(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state)
    for (const char16_t* query : f.wideQueries)
      benchmark::DoNotOptimize(f.wideMap.find(std::u16string_view(query))->second);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.wideQueries.size()));
}
BENCHMARK(BM_UnorderedMapFindWide);

} // namespace
