#pragma once
// The engine's calendar time stamp: a file time (100-nanosecond ticks since
// 1601-01-01 00:00, UTC or local) with its calendar fields already unpacked
// into one word, so callers read a field with a shift and a mask. The
// calendar arithmetic is the engine's own; only the clock and the time zone
// come from platform/os.
#include <cstdint>

// Ticks per millisecond, shared with the code that turns ticks into
// milliseconds.
int32_t ReturnTenThousand();

class KSDateTime {
public:
  // Layout of the packed word; bits 52 to 63 belong to nobody here and are
  // kept as they are.
  static constexpr uint32_t kYearShift = 0;
  static constexpr uint64_t kYearMask = 0xFFF;
  static constexpr uint32_t kMillisecondShift = 12;
  static constexpr uint64_t kMillisecondMask = 0x3FF;
  static constexpr uint32_t kMonthShift = 22;
  static constexpr uint64_t kMonthMask = 0xF;
  static constexpr uint32_t kDayOfWeekShift = 26;
  static constexpr uint64_t kDayOfWeekMask = 0x7;
  static constexpr uint32_t kDayShift = 29;
  static constexpr uint64_t kDayMask = 0x1F;
  static constexpr uint32_t kHourShift = 34;
  static constexpr uint64_t kHourMask = 0x1F;
  static constexpr uint32_t kMinuteShift = 39;
  static constexpr uint64_t kMinuteMask = 0x3F;
  static constexpr uint32_t kSecondShift = 45;
  static constexpr uint64_t kSecondMask = 0x3F;
  static constexpr uint32_t kUtcShift = 51;
  static constexpr uint64_t kUtcFlag = uint64_t{1} << kUtcShift;
  static constexpr uint64_t kFieldBits = kUtcFlag - 1; // bits 0 to 50

  static constexpr int32_t kMaxYear = 4095;

  // Takes the ticks and unpacks them; the UTC flag and bits 52 to 63 stay.
  // False, with nothing changed, when the ticks lie beyond year 4095.
  bool SetFileTime(uint64_t fileTime);
  bool SetFromFileTime(uint64_t fileTime) { return SetFileTime(fileTime); }

  // From calendar fields; the UTC flag and bits 52 to 63 stay. Without
  // `normalize` every field must be in its range. With it the month is first
  // carried into the year, then the day (from the first of the month), hour,
  // minute, second and millisecond are added as signed amounts, so any of
  // them may overflow or be negative. False, with nothing changed, when the
  // result is not a time from 1601 to 4095.
  bool Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
           bool normalize);
  bool SetFromFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t millisecond, bool normalize) {
    return Set(year, month, day, hour, minute, second, millisecond, normalize);
  }

  // The ticks with the given kind; zero ticks, or ticks that cannot be
  // unpacked, give the unset (all-zero) value.
  KSDateTime& Assign(uint64_t fileTime, bool utc);

  // Write the stamp converted to the other kind into `out` (which may be this
  // stamp) and return it; a stamp already of that kind is copied as it is.
  // A conversion that fails gives the unset value.
  KSDateTime& ToLocalTime(KSDateTime& out) const;
  KSDateTime& ToUniversalTime(KSDateTime& out) const;

  // The current local time to the millisecond; the unset value when the
  // clock cannot be read.
  KSDateTime& GetCurrentLocal();

  bool IsUtc() const { return (packed & kUtcFlag) != 0; }
  bool IsSet() const { return ticks != 0 || packed != 0; }
  int32_t GetYear() const { return Field(kYearShift, kYearMask); }
  int32_t GetMonth() const { return Field(kMonthShift, kMonthMask); }
  int32_t GetDay() const { return Field(kDayShift, kDayMask); }
  int32_t GetDayOfWeek() const { return Field(kDayOfWeekShift, kDayOfWeekMask); }
  int32_t GetHour() const { return Field(kHourShift, kHourMask); }
  int32_t GetMinute() const { return Field(kMinuteShift, kMinuteMask); }
  int32_t GetSecond() const { return Field(kSecondShift, kSecondMask); }
  int32_t GetMillisecond() const { return Field(kMillisecondShift, kMillisecondMask); }

  uint64_t ticks = 0;
  uint64_t packed = 0;

private:
  int32_t Field(uint32_t shift, uint64_t mask) const { return static_cast<int32_t>((packed >> shift) & mask); }
};

static_assert(sizeof(KSDateTime) == 16, "ticks and one packed word");
