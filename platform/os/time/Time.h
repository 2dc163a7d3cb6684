#pragma once
// Wall-clock time and the local time zone. Times are file times: unsigned
// counts of 100-nanosecond intervals since 1601-01-01 00:00, either UTC or
// local wall-clock time. The zone is read from the environment (TZ) at every
// call, so a changed zone takes effect at once.
#include <cstdint>

namespace platform::os {

constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
// 1970-01-01 00:00 as a file time.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
// The largest file time any conversion accepts or produces: the top bit is
// never set.
constexpr uint64_t kFileTimeMax = 0x7FFFFFFFFFFFFFFFull;

// False when the clock cannot be read.
bool CurrentUtcFileTime(uint64_t* ticks);
bool CurrentLocalFileTime(uint64_t* ticks);

// Local time minus UTC in seconds (daylight saving included) in force at the
// given UTC instant. False when the instant is out of range.
bool UtcOffsetSecondsAt(uint64_t utcTicks, int32_t* offsetSeconds);

// False when either side falls outside 0..kFileTimeMax.
bool UtcToLocalFileTime(uint64_t utcTicks, uint64_t* localTicks);

// A wall-clock time that occurs twice (clocks turned back) gives the earlier
// instant; one that never occurs (clocks turned forward) is read with the
// offset in force before the change. False out of range.
bool LocalToUtcFileTime(uint64_t localTicks, uint64_t* utcTicks);

} // namespace platform::os
