// Name-table lookups and registrations against std::unordered_map with the
// same folding hash and equality, and the temporary file-name cut against a
// string_view search plus a std::u16string copy. Counters report global
// operator new calls per operation, so the allocation bars can be read off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "game/sys/PyrnFilePath.h"
#include "game/res/ResCap.h"
#include "game/sys/MemoryDomain.h"

// Global operator new calls of the calling thread (gameres_heap.cpp).
uint64_t GameResBenchHeapAllocations();

namespace {

using namespace NS_PYRN;

struct BenchCap : ResCap {};

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

struct FoldHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const {
    uint32_t h = 0;
    for (char16_t c : s)
      h = h * 137u + Fold(c);
    return h;
  }
};
struct FoldEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
  }
};
using BaselineMap = std::unordered_map<std::u16string, ResCap*, FoldHash, FoldEqual>;

KSKR::KSAllocator* Main() { return g_MemoryDomainAllocator[MD_MAIN]; }

// Names in the style of resource stems, registered in one case and looked
// up in another.
std::u16string NameOf(int64_t i, bool capitals, size_t length = 0) {
  std::string ascii = "c" + std::to_string(i % 10000) + "_Param" + std::to_string(i) + "_tex";
  if (length) ascii.resize(length, 'x');
  std::u16string name(ascii.begin(), ascii.end());
  if (capitals)
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return name;
}

void BM_ResCapFind(benchmark::State& state) {
  const int64_t count = state.range(0);
  ResCapHashTable table;
  table.Init(Main(), Main(), 2039, 0);
  std::vector<std::u16string> queries;
  for (int64_t i = 0; i < count; ++i) {
    table.InsertAndAddRef(NameOf(i, false).c_str(), KSNewObject<BenchCap>(Main()));
    queries.push_back(NameOf(i, i % 2 == 0));
  }
  size_t at = 0;
  const uint64_t before = GameResBenchHeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Find(queries[at].c_str()));
    if (++at == queries.size()) at = 0;
  }
  state.counters["allocs_per_op"] =
      static_cast<double>(GameResBenchHeapAllocations() - before) / static_cast<double>(state.iterations());
  for (int64_t i = 0; i < count; ++i) {
    ResCap* c = table.Find(queries[static_cast<size_t>(i)].c_str());
    if (table.Release(c)) KSDeleteObject(c);
  }
}
BENCHMARK(BM_ResCapFind)->Arg(2000)->Arg(20000);

void BM_MapFind(benchmark::State& state) {
  const int64_t count = state.range(0);
  BaselineMap map;
  std::vector<std::u16string> queries;
  for (int64_t i = 0; i < count; ++i) {
    map.emplace(NameOf(i, false), nullptr);
    queries.push_back(NameOf(i, i % 2 == 0));
  }
  size_t at = 0;
  const uint64_t before = GameResBenchHeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(std::u16string_view(queries[at])));
    if (++at == queries.size()) at = 0;
  }
  state.counters["allocs_per_op"] =
      static_cast<double>(GameResBenchHeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MapFind)->Arg(2000)->Arg(20000);

constexpr int64_t kResident = 2000;
constexpr size_t kFresh = 1024;

void BM_ResCapInsertRelease(benchmark::State& state) {
  ResCapHashTable table;
  table.Init(Main(), Main(), 2039, 0);
  for (int64_t i = 0; i < kResident; ++i)
    table.InsertAndAddRef(NameOf(i, false).c_str(), KSNewObject<BenchCap>(Main()));
  std::vector<std::u16string> fresh;
  for (size_t i = 0; i < kFresh; ++i)
    fresh.push_back(NameOf(100000 + static_cast<int64_t>(i), false, 24));
  size_t at = 0;
  for (auto _ : state) {
    BenchCap* c = KSNewObject<BenchCap>(Main());
    ResCap* r = table.InsertAndAddRef(fresh[at].c_str(), c);
    if (table.Release(r)) KSDeleteObject(r);
    if (++at == kFresh) at = 0;
  }
  for (int64_t i = 0; i < kResident; ++i) {
    ResCap* c = table.Find(NameOf(i, false).c_str());
    if (table.Release(c)) KSDeleteObject(c);
  }
}
BENCHMARK(BM_ResCapInsertRelease);

void BM_MapEmplaceErase(benchmark::State& state) {
  BaselineMap map;
  for (int64_t i = 0; i < kResident; ++i)
    map.emplace(NameOf(i, false), nullptr);
  std::vector<std::u16string> fresh;
  for (size_t i = 0; i < kFresh; ++i)
    fresh.push_back(NameOf(100000 + static_cast<int64_t>(i), false, 24));
  size_t at = 0;
  for (auto _ : state) {
    auto it = map.emplace(fresh[at], nullptr).first;
    map.erase(it);
    if (++at == kFresh) at = 0;
  }
}
BENCHMARK(BM_MapEmplaceErase);

const std::u16string kPath64 = u"map:/MapStudio/m10_00_00_00/parts/o2010_0123_resource_name_x.msb";

void BM_PyrnTempFileName(benchmark::State& state) {
  static_assert(sizeof(u"map:/MapStudio/m10_00_00_00/parts/o2010_0123_resource_name_x.msb") / 2 - 1 == 64);
  const uint64_t before = GameResBenchHeapAllocations();
  for (auto _ : state) {
    PyrnTempFileName name(kPath64.c_str());
    benchmark::DoNotOptimize(name.c_str());
  }
  state.counters["operator_new_per_op"] =
      static_cast<double>(GameResBenchHeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PyrnTempFileName);

void BM_StringViewStem(benchmark::State& state) {
  for (auto _ : state) {
    const std::u16string_view path(kPath64);
    const size_t separator = path.find_last_of(u"/\\");
    const size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
    const size_t dot = path.find(u'.', start);
    std::u16string stem(path.substr(start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start));
    benchmark::DoNotOptimize(stem.data());
  }
}
BENCHMARK(BM_StringViewStem);

} // namespace

namespace {

// What one registration costs before any table work: the capsule's and the
// name copy's blocks made and given back through the heap of their address.
void BM_MainBlockPairs(benchmark::State& state) {
  KSKR::KSAllocator* main = g_MemoryDomainAllocator[NS_PYRN::MD_MAIN];
  for (auto _ : state) {
    void* capsule = KSAllocateFrom(48, 8, main);
    void* name = KSAllocateFrom(50, 2, main);
    benchmark::DoNotOptimize(capsule);
    benchmark::DoNotOptimize(name);
    KSDelete(name);
    KSDelete(capsule);
  }
}
BENCHMARK(BM_MainBlockPairs);

} // namespace
