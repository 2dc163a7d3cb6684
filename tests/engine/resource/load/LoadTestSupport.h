#pragma once
// Shared pieces of the loader and post-processor tests: a transfer task
// stand-in whose Update wakes the test, the status words one transfer owns,
// container and cipher fixtures made by the engine's own writers, and a
// bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "tests/engine/compression/support/DcxTestSupport.h"

namespace loadtest {

using Bytes = std::vector<uint8_t>;
using dcxtest::Compose;
using dcxtest::Random;
using dcxtest::Text;

constexpr auto kGenerousTimeout = std::chrono::seconds(30);

inline void SetProperty(const char16_t* key, const char16_t* value) {
  KSSY::KSRuntime::GetInstance()->GetPropertyTable()->SetString(key, value);
}
inline void EraseProperty(const char16_t* key) { KSSY::KSRuntime::GetInstance()->GetPropertyTable()->Erase(key); }

// Waits for a condition that other threads make true; gives up after a
// generous limit so that a fault shows as a failure, not a hang.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The status words of one transfer, as a transfer task holds them.
struct TaskWords {
  int32_t read = 0;
  int32_t request = KSRSD::kRequestPending;
  int32_t open = 0;
  int32_t chunk = KSRSD::kChunkIdle;
  uint8_t ioPending = 1;
  KSRSD::PostProcessor* loaderWord = nullptr;

  int32_t Read() const { return KSAtomicRead(&read); }
  int32_t Request() const { return KSAtomicRead(&request); }
  int32_t Open() const { return KSAtomicRead(&open); }
  bool Pending() const { return __atomic_load_n(&ioPending, __ATOMIC_ACQUIRE) != 0; }
};

// A transfer task as far as the worker threads see it. Update records the
// call and wakes whoever waits for it.
class FakeTask : public KSRSD::LoaderClient {
public:
  bool Update() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++updates_;
    if (onUpdate) onUpdate();
    changed_.notify_all();
    return true;
  }
  int32_t GetState() override { return state.load(); }
  void NotifyFileOpened() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
    changed_.notify_all();
  }
  KSRSD::LoadHookObserver* GetHookObserver() override { return observer; }

  // Waits until Update has run at least `count` times in all.
  bool WaitForUpdates(int32_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousTimeout, [&] { return updates_ >= count; });
  }
  bool WaitForOpens(int32_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousTimeout, [&] { return opens_ >= count; });
  }
  int32_t Updates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return updates_;
  }

  std::atomic<int32_t> state{6};
  KSRSD::LoadHookObserver* observer = nullptr;
  // Runs under the task's lock inside Update.
  std::function<void()> onUpdate;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t updates_ = 0;
  int32_t opens_ = 0;
};

constexpr char kDeflate[] = "algorithm=deflate;level=6";
constexpr char16_t kCipher[] = u"AES/CBC/Null/Null";
constexpr char16_t kKeyKind[] = u"Serial";

inline Bytes CipherKey() {
  Bytes key(16);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(0x30 + i * 7);
  return key;
}

// IV and ciphertext of the plain bytes, whose length is a multiple of 16.
inline Bytes Encipher(const Bytes& plain) {
  const Bytes keyBytes = CipherKey();
  KSCR::KSCipherKey* key = KSCR::GenerateKeyByName(kKeyKind, keyBytes.data(), 16, nullptr);
  EXPECT_NE(key, nullptr);
  KSCR::KSEncryptionStream* stream = KSCR::CreateEncryptionStream(kCipher, key, KSGetRuntimeHeapAllocator());
  EXPECT_NE(stream, nullptr);
  // Closing the cipher stream closes its destination too: a fixed buffer
  // keeps the bytes.
  Bytes out(plain.size() + 64);
  KSIO::KSMemoryOutputStream output;
  EXPECT_TRUE(output.OpenFixed(out.data(), out.size()));
  EXPECT_TRUE(stream->Open(&output));
  EXPECT_EQ(stream->Write(plain.data(), plain.size()), plain.size());
  stream->Close();
  out.resize(stream->GetOutputSize());
  KSDeleteObject(stream);
  KSDeleteObject(key);
  return out;
}

// Splits a length into chunks: a fixed size, or (size 0) a random mix
// from 1 byte to 64 KiB, mostly small.
inline std::vector<uint64_t> ChunkPlan(uint64_t total, uint64_t size, uint32_t seed = 7) {
  std::vector<uint64_t> plan;
  uint32_t state = seed;
  for (uint64_t at = 0; at < total;) {
    uint64_t n = size;
    if (n == 0) {
      state = state * 1103515245u + 12345u;
      const uint32_t pick = (state >> 16) % 4;
      n = pick == 0 ? 1 + (state >> 8) % 16 : pick == 1 ? 1 + (state >> 4) % 700 : pick == 2 ? 4096 : 65536;
    }
    n = std::min(n, total - at);
    plan.push_back(n);
    at += n;
  }
  return plan;
}

} // namespace loadtest
