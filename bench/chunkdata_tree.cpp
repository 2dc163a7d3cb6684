// Reading chunk trees: 10k mixed items plus one 16 MiB F32 array, from memory
// and from a file; the 16 MiB array alone against a raw read of its bytes
// (memcpy, or fread of the file); and a chunk array of 10k against 100k
// sub-chunks, whose cost should grow no faster than their number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/chunkdata_support.h"
#include "engine/chunkdata/CChunk.h"
#include "engine/chunkdata/CFileStream.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/ItemTypes.h"

namespace {

using namespace BWLibBin;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kLargeCount = 4 << 20; // 16 MiB of F32

template <class T> T* Item() { return static_cast<T*>(CreateItem(T::kType)); }

struct ChunkDeleter {
  void operator()(CChunk* chunk) const { DestroyChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<CChunk, ChunkDeleter>;

void AddLargeArray(CChunk& chunk) {
  auto* large = Item<CL_ITEM_F32_ARRAY_FIXED>();
  large->SetCount(kLargeCount);
  std::memset(large->GetData(), 0x3F, sizeof(float) * kLargeCount);
  chunk.AppendItem(large);
}

ChunkPtr MixedTree(bool withMixed) {
  ChunkPtr root(New<CChunk>(1u, false));
  for (int32_t i = 0; withMixed && i < 10000; ++i) {
    switch (i % 4) {
    case 0: {
      auto* v = Item<CL_ITEM_U32>();
      v->SetValue(static_cast<uint32_t>(i));
      root->AppendItem(v);
      break;
    }
    case 1: {
      auto* v = Item<CL_ITEM_F32x3>();
      v->GetComponents()[0] = static_cast<float>(i);
      root->AppendItem(v);
      break;
    }
    case 2: {
      auto* v = Item<CL_ITEM_TEXT_VARIABLE>();
      v->Assign("parameter", 9);
      root->AppendItem(v);
      break;
    }
    default: {
      auto* v = Item<CL_ITEM_S16_ARRAY_FIXED>();
      const int16_t values[5] = {1, 2, 3, 4, 5};
      v->Assign(values, 5);
      root->AppendItem(v);
      break;
    }
    }
  }
  AddLargeArray(*root);
  return root;
}

ChunkPtr SubChunkTree(int32_t count) {
  ChunkPtr root(New<CChunk>(2u, false));
  auto* array = Item<CL_ITEM_CHUNK_ARRAY_VARIABLE>();
  for (int32_t i = 0; i < count; ++i) {
    auto* leaf = New<CChunk>(static_cast<uint32_t>(i), false);
    auto* v = Item<CL_ITEM_U32>();
    v->SetValue(static_cast<uint32_t>(i));
    leaf->AppendItem(v);
    array->Append(leaf);
  }
  root->AppendItem(array);
  return root;
}

Bytes Written(CChunk& chunk) {
  CMemoryStream stream;
  stream.Create(1 << 20, 1 << 20);
  chunk.Write(stream);
  return Bytes(stream.GetBlock(), stream.GetBlock() + chunk.GetEndOffset());
}

const Bytes& TreeBytes(int which) {
  static const Bytes mixed = Written(*MixedTree(true));
  static const Bytes large = Written(*MixedTree(false));
  static const Bytes sub10k = Written(*SubChunkTree(10000));
  static const Bytes sub100k = Written(*SubChunkTree(100000));
  const Bytes* all[] = {&mixed, &large, &sub10k, &sub100k};
  return *all[which];
}

const chunkbench::ScratchFile& TreeFile(int which) {
  static const chunkbench::ScratchFile mixed(TreeBytes(0));
  static const chunkbench::ScratchFile large(TreeBytes(1));
  return which == 0 ? mixed : large;
}

void ReadFromMemory(benchmark::State& state, int which) {
  Bytes bytes = TreeBytes(which);
  CChunk chunk;
  for (auto _ : state) {
    CMemoryStream stream;
    stream.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!chunk.Read(stream)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ReadFromFile(benchmark::State& state, int which) {
  CChunk chunk;
  for (auto _ : state) {
    CFileStream stream(8192);
    if (!stream.OpenRead(TreeFile(which).Path().c_str()) || !chunk.Read(stream)) state.SkipWithError("read failed");
    stream.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeBytes(which).size()));
}

void BM_MixedTreeFromMemory(benchmark::State& state) { ReadFromMemory(state, 0); }
void BM_MixedTreeFromFile(benchmark::State& state) { ReadFromFile(state, 0); }
void BM_LargeArrayChunkFromMemory(benchmark::State& state) { ReadFromMemory(state, 1); }
void BM_LargeArrayChunkFromFile(benchmark::State& state) { ReadFromFile(state, 1); }
BENCHMARK(BM_MixedTreeFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedTreeFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeArrayChunkFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeArrayChunkFromFile)->Unit(benchmark::kMillisecond);

void BM_RawLargeArrayFromMemory(benchmark::State& state) {
  const Bytes& bytes = TreeBytes(1);
  std::vector<float> to(kLargeCount);
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data() + 24, sizeof(float) * kLargeCount);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawLargeArrayFromMemory)->Unit(benchmark::kMillisecond);

void BM_RawLargeArrayFromFile(benchmark::State& state) {
  std::vector<float> to(kLargeCount);
  for (auto _ : state) {
    FILE* file = std::fopen(TreeFile(1).Path().c_str(), "rb");
    std::fseek(file, 24, SEEK_SET);
    const size_t got = std::fread(to.data(), sizeof(float), kLargeCount, file);
    std::fclose(file);
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TreeBytes(1).size()));
}
BENCHMARK(BM_RawLargeArrayFromFile)->Unit(benchmark::kMillisecond);

void BM_SubChunks(benchmark::State& state) { ReadFromMemory(state, state.range(0) == 10000 ? 2 : 3); }
BENCHMARK(BM_SubChunks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
