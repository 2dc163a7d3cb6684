// A 1M-element F32 array item read from and written to memory, unswapped
// against memcpy of the same bytes and swapped against memcpy followed by a
// byte-swap loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/ItemTypes.h"

namespace {

using namespace BWLibBin;

constexpr int32_t kCount = 1 << 20;
constexpr size_t kBytes = sizeof(float) * kCount;

struct ItemDeleter {
  void operator()(CItem* item) const { DestroyItem(item); }
};

std::unique_ptr<CL_ITEM_F32_ARRAY_FIXED, ItemDeleter> MakeArray() {
  std::unique_ptr<CL_ITEM_F32_ARRAY_FIXED, ItemDeleter> item(
      static_cast<CL_ITEM_F32_ARRAY_FIXED*>(CreateItem(CL_ITEM_F32_ARRAY_FIXED::kType)));
  item->SetCount(kCount);
  for (int32_t i = 0; i < kCount; ++i)
    item->SetAt(i, static_cast<float>(i) * 0.5f);
  return item;
}

std::vector<uint8_t> Payload(bool swap) {
  auto item = MakeArray();
  CMemoryStream stream;
  stream.Create(static_cast<int32_t>(kBytes + 16), 0);
  item->Write(stream, swap);
  return std::vector<uint8_t>(stream.GetBlock(), stream.GetBlock() + stream.Tell());
}

void BM_ArrayItemRead(benchmark::State& state) {
  const bool swap = state.range(0) != 0;
  std::vector<uint8_t> payload = Payload(swap);
  auto item = MakeArray();
  CMemoryStream stream;
  stream.Attach(payload.data(), static_cast<int32_t>(payload.size()));
  for (auto _ : state) {
    stream.Seek(0, kSeekBegin);
    if (!item->Read(stream, nullptr, swap)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(item->GetData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ArrayItemRead)->Arg(0)->Arg(1);

void BM_ArrayItemWrite(benchmark::State& state) {
  const bool swap = state.range(0) != 0;
  auto item = MakeArray();
  std::vector<uint8_t> block(kBytes + 16);
  CMemoryStream stream;
  stream.Attach(block.data(), static_cast<int32_t>(block.size()));
  for (auto _ : state) {
    stream.Seek(0, kSeekBegin);
    if (!item->Write(stream, swap)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ArrayItemWrite)->Arg(0)->Arg(1);

void BM_MemcpyBaseline(benchmark::State& state) {
  const bool swap = state.range(0) != 0;
  std::vector<uint32_t> from(kCount, 0x3F800000u);
  std::vector<uint32_t> to(kCount);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    if (swap)
      for (uint32_t& v : to)
        v = __builtin_bswap32(v);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(0)->Arg(1);

} // namespace
