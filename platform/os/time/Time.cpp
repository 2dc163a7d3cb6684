// Implements Time: wall-clock time and the local time zone.
#include "platform/os/time/Time.h"

#include <time.h>

#include <initializer_list>
#include <mutex>

namespace platform::os {

namespace {

// The C library guards its zone state with locks of its own that the thread
// sanitizer cannot see; one lock of ours around every zone use keeps the
// reports honest and costs nothing that matters next to the zone lookup.
std::mutex& ZoneLock() {
  static std::mutex lock;
  return lock;
}

constexpr int64_t kUnixEpochSeconds = static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
// No zone is further than this from UTC, so every offset that can apply to a
// wall-clock time is in force somewhere within this distance of it.
constexpr int64_t kZoneReachSeconds = 26 * 3600;

// Adds a signed number of seconds; false when the result leaves 0..kFileTimeMax.
bool AddSeconds(uint64_t ticks, int64_t seconds, uint64_t* result) {
  if (ticks > kFileTimeMax) return false;
  int64_t delta = seconds * static_cast<int64_t>(kFileTimeTicksPerSecond);
  int64_t sum;
  if (__builtin_add_overflow(static_cast<int64_t>(ticks), delta, &sum) || sum < 0) return false;
  *result = static_cast<uint64_t>(sum);
  return true;
}

bool OffsetAt(uint64_t utcTicks, int32_t* offsetSeconds) {
  if (utcTicks > kFileTimeMax) return false;
  time_t seconds = static_cast<time_t>(static_cast<int64_t>(utcTicks / kFileTimeTicksPerSecond) - kUnixEpochSeconds);
  tm fields;
  if (localtime_r(&seconds, &fields) == nullptr) return false;
  *offsetSeconds = static_cast<int32_t>(fields.tm_gmtoff);
  return true;
}

} // namespace

bool CurrentUtcFileTime(uint64_t* ticks) {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  int64_t seconds = static_cast<int64_t>(now.tv_sec) + kUnixEpochSeconds;
  if (seconds < 0) return false;
  *ticks = static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond + static_cast<uint64_t>(now.tv_nsec / 100);
  return true;
}

bool CurrentLocalFileTime(uint64_t* ticks) {
  uint64_t utc;
  return CurrentUtcFileTime(&utc) && UtcToLocalFileTime(utc, ticks);
}

bool UtcOffsetSecondsAt(uint64_t utcTicks, int32_t* offsetSeconds) {
  std::lock_guard<std::mutex> hold(ZoneLock());
  tzset();
  return OffsetAt(utcTicks, offsetSeconds);
}

bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t* localTicks) {
  std::lock_guard<std::mutex> hold(ZoneLock());
  tzset();
  int32_t offset;
  return OffsetAt(utcTicks, &offset) && AddSeconds(utcTicks, offset, localTicks);
}

bool LocalToUtcFileTime(uint64_t localTicks, uint64_t* utcTicks) {
  if (localTicks > kFileTimeMax) return false;
  std::lock_guard<std::mutex> hold(ZoneLock());
  tzset();
  // The offsets that can apply are those in force around the wall-clock time
  // read as if it were UTC; each is a solution when it is in force at the
  // instant it gives.
  int32_t candidates[3];
  int candidateCount = 0;
  int32_t offsetBefore = 0;
  bool haveBefore = false;
  for (int64_t probe : {-kZoneReachSeconds, int64_t{0}, kZoneReachSeconds}) {
    uint64_t at;
    int32_t offset;
    if (!AddSeconds(localTicks, probe, &at) || !OffsetAt(at, &offset)) continue;
    if (!haveBefore) {
      offsetBefore = offset;
      haveBefore = true;
    }
    bool seen = false;
    for (int i = 0; i < candidateCount; ++i)
      seen = seen || candidates[i] == offset;
    if (!seen) candidates[candidateCount++] = offset;
  }
  if (!haveBefore) return false;

  bool found = false;
  uint64_t earliest = 0;
  for (int i = 0; i < candidateCount; ++i) {
    uint64_t utc;
    int32_t inForce;
    if (!AddSeconds(localTicks, -static_cast<int64_t>(candidates[i]), &utc) || !OffsetAt(utc, &inForce)) continue;
    if (inForce != candidates[i]) continue;
    if (!found || utc < earliest) earliest = utc;
    found = true;
  }
  if (found) {
    *utcTicks = earliest;
    return true;
  }
  return AddSeconds(localTicks, -static_cast<int64_t>(offsetBefore), utcTicks);
}

} // namespace platform::os
