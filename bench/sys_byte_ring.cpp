// Byte ring: 2 KiB framed records from a producer thread to a consumer thread
// against a single-thread memcpy of the same bytes, the bandwidth bound.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "game/sys/ring/ByteRing.h"

namespace {

// Spins a little before giving the processor away: a record usually arrives
// (or room frees up) within a copy's time.
template <class Try> void Wait(Try&& attempt) {
  for (uint32_t spins = 0; !attempt(); ++spins)
    if (spins >= 256) std::this_thread::yield();
}

constexpr uint32_t kRecordSize = 2048;
constexpr uint32_t kRecordsPerBatch = 4096;
constexpr uint32_t kRingSize = 65536;

void BM_ByteRingTwoThreads(benchmark::State& state) {
  std::vector<uint8_t> storage(kRingSize);
  NS_PYRN::ByteRing ring;
  ring.Attach(storage.data(), kRingSize);
  std::vector<uint8_t> source(kRecordSize, 0x5A);
  std::vector<uint8_t> sink(kRecordSize);
  for (auto _ : state) {
    std::thread producer([&] {
      for (uint32_t i = 0; i < kRecordsPerBatch; ++i)
        while (!ring.PushRecord(i, source.data(), kRecordSize))
          std::this_thread::yield();
    });
    for (uint32_t i = 0; i < kRecordsPerBatch; ++i) {
      uint32_t type, length;
      while (!ring.PopRecord(&type, sink.data(), kRecordSize, &length))
        std::this_thread::yield();
    }
    producer.join();
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRecordsPerBatch * kRecordSize);
}
BENCHMARK(BM_ByteRingTwoThreads)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> source(kRecordSize, 0x5A);
  std::vector<uint8_t> sink(kRecordSize);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRecordsPerBatch; ++i) {
      std::memcpy(sink.data(), source.data(), kRecordSize);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRecordsPerBatch * kRecordSize);
}
BENCHMARK(BM_MemcpySameBytes)->UseRealTime();

} // namespace
