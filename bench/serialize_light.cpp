// Loading a 1 MiB light image from memory, as it is, byte-swapped and
// converted to another layout, against the floor: reading the same bytes
// into one block.
#include <benchmark/benchmark.h>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/support/serialize/LightTestSchema.h"

namespace {

constexpr uint32_t kNodes = 30000;
constexpr uint32_t kValues = 40000;

// A root, a chain of nodes and a value array: about 1 MiB.
std::vector<uint8_t> MegabyteImage(bool bigEndian) {
  sztest::LightImageWriter::Options options;
  options.bigEndian = bigEndian;
  sztest::LightImageWriter w(options);
  const size_t rootClass = w.AddClass(sztest::kRootSize1, 8);
  w.AddClass(8, 4);
  const size_t nodeClass = w.AddClass(sztest::kNodeSize1, 8);
  const auto root = w.AddObject(rootClass);
  std::vector<sztest::LightImageWriter::Ref> nodes;
  for (uint32_t i = 0; i < kNodes; ++i)
    nodes.push_back(w.AddObject(nodeClass));
  const auto values = w.AddTail(2 * kValues, 2);
  w.Set(root, 0, kNodes, 4);
  w.Set(root, 4, kValues, 4);
  w.SetPointer(root, 8, nodes[0]);
  w.SetPointer(root, 16, values);
  w.SetNull(root, 40);
  for (uint32_t i = 0; i < kNodes; ++i) {
    w.Set(nodes[i], 0, i, 4);
    if (i + 1 < kNodes)
      w.SetPointer(nodes[i], 8, nodes[i + 1]);
    else
      w.SetNull(nodes[i], 8);
  }
  w.SetRegion(0, values, 0, kValues);
  return w.Build();
}

void LoadImage(benchmark::State& state, bool bigEndian, int readerVersion) {
  const std::vector<uint8_t> bytes = MegabyteImage(bigEndian);
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSSL::KSSerializeLightLoader loader(heap, readerVersion, 1, 4);
  sztest::RegisterLightSchema(loader, readerVersion);
  for (auto _ : state) {
    KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
    void* root = loader.Load(heap, &sztest::kRootKey, &stream);
    if (!root) state.SkipWithError("refused");
    benchmark::DoNotOptimize(root);
    heap->Free(root);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_LightLoadSameVersion(benchmark::State& state) { LoadImage(state, false, 1); }
void BM_LightLoadSwapped(benchmark::State& state) { LoadImage(state, true, 1); }
void BM_LightLoadConverted(benchmark::State& state) { LoadImage(state, false, 2); }
BENCHMARK(BM_LightLoadSameVersion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightLoadSwapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightLoadConverted)->Unit(benchmark::kMicrosecond);

void BM_PlainReadIntoOneBlock(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MegabyteImage(false);
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  for (auto _ : state) {
    KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
    void* block = heap->AllocateAligned(bytes.size(), 8);
    stream.Read(block, bytes.size());
    benchmark::DoNotOptimize(block);
    heap->Free(block);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainReadIntoOneBlock)->Unit(benchmark::kMicrosecond);

} // namespace
