#pragma once
// Declares KSResourceLoadEvent: what happened to one request: its key, a result code and the request's owner word.
#include <cstdint>

#include "engine/resource/request/KSResourceKey.h"

namespace KSRS {

// Result codes of load events: positive values report progress or success,
// negative ones failures.
constexpr int32_t KS_RESOURCE_RESULT_LOADED = 1;
constexpr int32_t KS_RESOURCE_RESULT_STARTED = 2;
// Finished without data: a cache-only request placed the file in the cache,
// or the request was satisfied by opening the cached copy.
constexpr int32_t KS_RESOURCE_RESULT_NO_DATA = 5;
constexpr int32_t KS_RESOURCE_RESULT_NOTIFICATION = 6;
constexpr int32_t KS_RESOURCE_RESULT_HOOK_VETOED = -245;
constexpr int32_t KS_RESOURCE_RESULT_INTERPRETER_REFUSED = -246;
// The output buffer was refused or could not be allocated; the task retries.
constexpr int32_t KS_RESOURCE_RESULT_BUFFER_REFUSED = -247;
constexpr int32_t KS_RESOURCE_RESULT_NO_RESOURCE_INFO = -248;
constexpr int32_t KS_RESOURCE_RESULT_NO_TRANSFER_TASK = -250;
// The loader reported a stream failure other than a read failure.
constexpr int32_t KS_RESOURCE_RESULT_STREAM_FAILED = -252;
// A read failure, or decompression could not start.
constexpr int32_t KS_RESOURCE_RESULT_READ_FAILED = -253;
constexpr int32_t KS_RESOURCE_RESULT_NOT_OPENED = -254;
constexpr int32_t KS_RESOURCE_RESULT_CANCELLED_VARIANT = -255;
// Terminated, cancelled, or closed with bytes missing.
constexpr int32_t KS_RESOURCE_RESULT_TERMINATED = -256;

// What happened to one request: its key, a result code and the request's
// owner word.
class KSResourceLoadEvent {
public:
  KSResourceLoadEvent() = default;
  KSResourceLoadEvent(const KSResourceKey& key, int32_t result, void* owner)
      : key_(key), result_(result), owner_(owner) {}
  KSResourceLoadEvent(const KSResourceLoadEvent&) = default;
  KSResourceLoadEvent& operator=(const KSResourceLoadEvent&) = default;
  virtual ~KSResourceLoadEvent() = default;

  void GetKey(KSResourceKey* key) const {
    if (key) *key = key_;
  }
  const KSResourceKey& GetKey() const { return key_; }
  int32_t GetResult() const { return result_; }
  void* GetOwner() const { return owner_; }

private:
  KSResourceKey key_;
  int32_t result_ = 0;
  void* owner_ = nullptr;
};

} // namespace KSRS

namespace KSRS {

// What a client does with a load event's code. Every client of the pipeline
// classes codes through this one table so that no final code can leave a
// request waiting for an event that never comes.
enum class KSLoadResultClass : uint8_t {
  Progress,         // more events follow: 2, 6, -247 (the task retries)
  Refused,          // no record was made for the request: -248
  Retry,            // the request may be made again: -250, -252, -253
  Loaded,           // the bytes (or the cached copy) are there: 1, 5
  EndedWithoutData, // final, nothing to hand over: -245, -246, -254, -255, -256
  Unknown,          // no code the pipeline produces
};

constexpr KSLoadResultClass KSClassifyLoadResult(int32_t result) {
  switch (result) {
  case KS_RESOURCE_RESULT_STARTED:
  case KS_RESOURCE_RESULT_NOTIFICATION:
  case KS_RESOURCE_RESULT_BUFFER_REFUSED:
    return KSLoadResultClass::Progress;
  case KS_RESOURCE_RESULT_NO_RESOURCE_INFO:
    return KSLoadResultClass::Refused;
  case KS_RESOURCE_RESULT_NO_TRANSFER_TASK:
  case KS_RESOURCE_RESULT_STREAM_FAILED:
  case KS_RESOURCE_RESULT_READ_FAILED:
    return KSLoadResultClass::Retry;
  case KS_RESOURCE_RESULT_LOADED:
  case KS_RESOURCE_RESULT_NO_DATA:
    return KSLoadResultClass::Loaded;
  case KS_RESOURCE_RESULT_HOOK_VETOED:
  case KS_RESOURCE_RESULT_INTERPRETER_REFUSED:
  case KS_RESOURCE_RESULT_NOT_OPENED:
  case KS_RESOURCE_RESULT_CANCELLED_VARIANT:
  case KS_RESOURCE_RESULT_TERMINATED:
    return KSLoadResultClass::EndedWithoutData;
  default:
    return KSLoadResultClass::Unknown;
  }
}

} // namespace KSRS
