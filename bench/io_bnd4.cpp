// BND4 reader lookups over a 100000-entry image against the plain offset
// arithmetic they wrap: an entry by index against reading the record at
// 64 + index x stride, an entry by id against a bare bisection over the id
// fields. Name lookups through the hash table and the name index are listed
// for scale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"
// The bench target builds from bench/ only; the image builder is test code.
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.cpp"

namespace {

constexpr uint32_t kEntries = 100000;

struct Fixture {
  bnd4test::Bytes image;
  std::vector<uint32_t> order;
  std::vector<std::u16string> names;
  Fixture() {
    bnd4test::Bnd4Options options;
    options.ids = true;
    options.hashTable = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    char name[64];
    for (uint32_t i = 0; i < kEntries; ++i) {
      std::snprintf(name, sizeof name, "\\data\\d%03u\\entry%06u.bin", i % 211, i);
      names.emplace_back(name, name + std::strlen(name));
      builder.Add(names.back(), "x");
    }
    image = builder.Build();
    // A fixed scattered visiting order, the same for every run.
    uint32_t x = 12345;
    for (uint32_t i = 0; i < 4096; ++i) {
      x = x * 1664525u + 1013904223u;
      order.push_back(x % kEntries);
    }
  }
};

const Fixture& GetFixture() {
  static const Fixture fixture;
  return fixture;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void BM_Bnd4RawRecordByIndex(benchmark::State& state) {
  const Fixture& f = GetFixture();
  const uint8_t* image = f.image.data();
  const uint64_t stride = Load64(image + 0x20);
  size_t k = 0;
  // A running sum: handed the record's bytes themselves, DoNotOptimize could
  // take their address and the record would never be read.
  uint64_t sum = 0;
  for (auto _ : state) {
    const uint32_t index = f.order[k++ & 4095];
    sum += Load64(image + 64 + index * stride + 8);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Bnd4RawRecordByIndex);

void BM_Bnd4GetEntryInfo(benchmark::State& state) {
  const Fixture& f = GetFixture();
  KSIO::KSBinder4Reader reader(f.image.data(), f.image.size(), false, KSIO::KS_BINDER4_HASH_ON);
  KSIO::KSBinder4EntryInfo view;
  size_t k = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    reader.GetEntryInfo(f.order[k++ & 4095], &view);
    sum += view.GetSize();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Bnd4GetEntryInfo);

// The entry view alone, as GetEntryInfo makes it: what the reader adds is the
// difference to BM_Bnd4GetEntryInfo.
void BM_Bnd4EntryViewOnly(benchmark::State& state) {
  const Fixture& f = GetFixture();
  size_t k = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const KSIO::KSBinder4EntryInfo view(f.image.data(), f.image.size(), f.order[k++ & 4095]);
    sum += view.GetSize();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Bnd4EntryViewOnly);

void BM_Bnd4RawBisectionById(benchmark::State& state) {
  const Fixture& f = GetFixture();
  const uint8_t* image = f.image.data();
  const uint64_t stride = Load64(image + 0x20);
  const uint64_t idField = 16 + 4;
  size_t k = 0;
  for (auto _ : state) {
    const uint32_t id = 10 + 3 * f.order[k++ & 4095];
    uint32_t lo = 0, hi = kEntries;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (Load32(image + 64 + mid * stride + idField) < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    benchmark::DoNotOptimize(Load64(image + 64 + lo * stride + 8));
  }
}
BENCHMARK(BM_Bnd4RawBisectionById);

void BM_Bnd4FindById(benchmark::State& state) {
  const Fixture& f = GetFixture();
  KSIO::KSBinder4Reader reader(f.image.data(), f.image.size(), false, KSIO::KS_BINDER4_HASH_ON);
  KSIO::KSBinder4EntryInfo view;
  size_t k = 0;
  for (auto _ : state) {
    reader.FindById(10 + 3 * f.order[k++ & 4095], &view);
    benchmark::DoNotOptimize(view.GetSize());
  }
}
BENCHMARK(BM_Bnd4FindById);

void BM_Bnd4FindByNameHashed(benchmark::State& state) {
  const Fixture& f = GetFixture();
  KSIO::KSBinder4Reader reader(f.image.data(), f.image.size(), false, KSIO::KS_BINDER4_HASH_ON);
  uint32_t index;
  size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(reader.FindIndexByName(f.names[f.order[k++ & 4095]].c_str(), &index));
}
BENCHMARK(BM_Bnd4FindByNameHashed);

void BM_Bnd4FindByNameIndexed(benchmark::State& state) {
  const Fixture& f = GetFixture();
  KSIO::KSBinder4Reader reader(f.image.data(), f.image.size(), false, KSIO::KS_BINDER4_HASH_OFF);
  if (!reader.BuildNameIndex(nullptr)) state.SkipWithError("no name index");
  uint32_t index;
  size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(reader.FindIndexByName(f.names[f.order[k++ & 4095]].c_str(), &index));
}
BENCHMARK(BM_Bnd4FindByNameIndexed);

} // namespace
