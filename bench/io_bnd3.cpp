// BND3 lookups: by index and by id through the reader against reading the
// table with raw offset arithmetic (100,000 entries), and by name through a
// directory index against the linear search (10,000 paths).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"

// The benchmark binary links no test support, so the image builder's one
// source file is compiled here.
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.cpp"

namespace {

constexpr uint32_t kLargeCount = 100000;
constexpr uint32_t kPathCount = 10000;

struct LargeImage {
  bnd3test::Bytes image;
  uint32_t stride = 0;
  uint32_t idField = 0;
  std::vector<uint32_t> indexes; // a random visiting order
  std::vector<uint32_t> ids;

  LargeImage() {
    bnd3test::Bnd3Options options;
    options.nameKind = 0;
    options.ids = true;
    options.headerOnly = true;
    bnd3test::Bnd3ImageBuilder builder(options);
    for (uint32_t i = 0; i < kLargeCount; ++i) {
      bnd3test::Bnd3Entry entry;
      entry.id = 1000 + 7 * i;
      entry.data.resize(i % 64);
      builder.Add(entry);
    }
    image = builder.Build();
    stride = builder.GetLayout().stride;
    idField = builder.GetLayout().idField;
    std::mt19937 random(5);
    for (uint32_t i = 0; i < 4096; ++i) {
      indexes.push_back(random() % kLargeCount);
      ids.push_back(1000 + 7 * indexes.back());
    }
  }
};

const LargeImage& Large() {
  static const LargeImage large;
  return large;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void BM_Bnd3RawIndex(benchmark::State& state) {
  const LargeImage& large = Large();
  const uint8_t* table = large.image.data() + 32;
  size_t at = 0;
  for (auto _ : state) {
    const uint32_t index = large.indexes[at++ & 4095];
    benchmark::DoNotOptimize(Load32(table + static_cast<uint64_t>(index) * large.stride + 4));
  }
}
BENCHMARK(BM_Bnd3RawIndex);

void BM_Bnd3ReaderIndex(benchmark::State& state) {
  const LargeImage& large = Large();
  KSIO::KSBinder3Reader reader(large.image.data(), large.image.size());
  size_t at = 0;
  for (auto _ : state) {
    KSIO::KSBinder3EntryInfo entry;
    reader.GetEntryInfo(large.indexes[at++ & 4095], &entry);
    benchmark::DoNotOptimize(entry.GetSize());
  }
}
BENCHMARK(BM_Bnd3ReaderIndex);

// A plain bisection over the id column.
void BM_Bnd3RawId(benchmark::State& state) {
  const LargeImage& large = Large();
  const uint8_t* ids = large.image.data() + 32 + large.idField;
  size_t at = 0;
  for (auto _ : state) {
    const uint32_t id = large.ids[at++ & 4095];
    uint32_t lo = 0;
    uint32_t hi = kLargeCount;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (Load32(ids + static_cast<uint64_t>(mid) * large.stride) < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    benchmark::DoNotOptimize(Load32(large.image.data() + 32 + static_cast<uint64_t>(lo) * large.stride + 4));
  }
}
BENCHMARK(BM_Bnd3RawId);

void BM_Bnd3ReaderId(benchmark::State& state) {
  const LargeImage& large = Large();
  KSIO::KSBinder3Reader reader(large.image.data(), large.image.size());
  size_t at = 0;
  for (auto _ : state) {
    KSIO::KSBinder3EntryInfo entry;
    reader.GetEntryInfoById(large.ids[at++ & 4095], &entry);
    benchmark::DoNotOptimize(entry.GetSize());
  }
}
BENCHMARK(BM_Bnd3ReaderId);

struct PathImage {
  bnd3test::Bytes image;
  std::vector<std::u16string> queries; // random order, so the search start does not help

  PathImage() {
    bnd3test::Bnd3Options options;
    options.nameKind = 3;
    options.wideNames = true;
    options.headerOnly = true;
    bnd3test::Bnd3ImageBuilder builder(options);
    std::vector<std::u16string> paths;
    for (uint32_t i = 0; i < kPathCount; ++i) {
      const std::string path = "\\chr\\c" + std::to_string(i / 1000) + "\\p" + std::to_string((i / 100) % 10) +
                               "\\file" + std::to_string(i) + ".flver";
      paths.emplace_back(path.begin(), path.end());
      builder.Add(paths.back());
    }
    image = builder.Build();
    std::mt19937 random(9);
    for (int i = 0; i < 1024; ++i)
      queries.push_back(paths[random() % kPathCount]);
  }
};

const PathImage& Paths() {
  static const PathImage paths;
  return paths;
}

void NameLookups(benchmark::State& state, bool indexed) {
  const PathImage& paths = Paths();
  KSIO::KSBinder3Reader reader(paths.image.data(), paths.image.size());
  if (indexed && !reader.AttachIndex(nullptr, nullptr, 0)) state.SkipWithError("no index");
  size_t at = 0;
  for (auto _ : state) {
    KSIO::KSBinder3EntryInfo entry;
    benchmark::DoNotOptimize(reader.GetEntryInfoByNameW(paths.queries[at++ & 1023].c_str(), &entry));
  }
}

void BM_Bnd3NameLinear(benchmark::State& state) { NameLookups(state, false); }
BENCHMARK(BM_Bnd3NameLinear);

void BM_Bnd3NameIndexed(benchmark::State& state) { NameLookups(state, true); }
BENCHMARK(BM_Bnd3NameIndexed);

} // namespace
