#pragma once
// Declares CacheWriteRequest: one chunk for the cache writer, copied by value into its queue.
#include <cstdint>

namespace KSKR {
class KSPlainConditionSignal;
}

namespace KSRSD {

class LoaderClient;

// One chunk for the cache writer, copied by value into its queue. Null data
// makes the request a cancel of the file's copy.
struct CacheWriteRequest {
  void* data = nullptr;
  // The transfer's path text: its address identifies the file, its content
  // names the copy.
  const char16_t* fileKey = nullptr;
  uint64_t length = 0;
  // 4 queued for the cache, 11 idle or done, 18 cancel acknowledged.
  int32_t* chunkStatus = nullptr;
  int32_t* requestStatus = nullptr;
  LoaderClient* transferTask = nullptr;
  int32_t patchFlag = 0;
  uint64_t fileSize = 0;
  int32_t groupId = -1;
  uint8_t firstChunk = 0;
  uint8_t lastChunk = 0;
  // Set after a cancel is acknowledged, for a canceller that waits.
  KSKR::KSPlainConditionSignal* acknowledge = nullptr;
};

} // namespace KSRSD
