#pragma once
// The words through which loader and post-processor threads report to
// transfer tasks, which poll them from their own thread. Status words are
// exchanged atomically; the one-byte I/O-pending flag and the loader word
// are stored atomically too, so that the polling side never reads a torn or
// stale value without an ordering edge.
#include <cstdint>

#include "engine/kernel/thread/KSAtomic.h"

namespace KSRSD {

class PostProcessor;

// Read status values.
constexpr int32_t kReadQueued = 3;
constexpr int32_t kReadQueuedForDecryption = 5;
constexpr int32_t kReadQueuedForDecompression = 6;
constexpr int32_t kReadChunkArrived = 7;
constexpr int32_t kReadDecrypting = 9;
constexpr int32_t kReadDecompressing = 10;
constexpr int32_t kReadFinished = 11;
constexpr int32_t kCancelAcknowledged = 18;
// Open status values.
constexpr int32_t kOpenQueued = 1;
constexpr int32_t kCloseQueued = 2;
constexpr int32_t kOpened = 12;
constexpr int32_t kClosed = 13;
// Request status values.
constexpr int32_t kRequestPending = 14;
constexpr int32_t kRequestFileAbsent = 15;
constexpr int32_t kRequestReadError = 16;
constexpr int32_t kRequestOtherError = 17;
constexpr int32_t kRequestTerminated = 18;
// Chunk status values (cache writes).
constexpr int32_t kChunkQueuedForCache = 4;
constexpr int32_t kChunkIdle = 11;

inline void ExchangeStatus(int32_t* word, int32_t value) {
  if (word) KSAtomicExchange(word, value);
}

// Marks a chunk as queued unless its file has ended already (a consumer
// that failed or finished the file early wrote 11): a finished file never
// looks busy again.
inline void MarkQueuedUnlessFinished(int32_t* word, int32_t value) {
  if (!word) return;
  int32_t current = KSAtomicRead(word);
  while (current != 11) {
    const int32_t seen = KSAtomicCompareExchange(word, value, current);
    if (seen == current) return;
    current = seen;
  }
}

inline int32_t ReadStatus(const int32_t* word) { return word ? KSAtomicRead(word) : 0; }

inline void ClearIoPending(uint8_t* flag) {
  if (flag) __atomic_store_n(flag, uint8_t(0), __ATOMIC_RELEASE);
}

inline PostProcessor* LoadLoaderWord(PostProcessor* const* word) {
  return word ? __atomic_load_n(word, __ATOMIC_ACQUIRE) : nullptr;
}

inline void StoreLoaderWord(PostProcessor** word, PostProcessor* value) {
  if (word) __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

} // namespace KSRSD
