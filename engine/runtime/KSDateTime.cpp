// Implements KSDateTime: the engine's calendar time stamp.
#include "engine/runtime/KSDateTime.h"

#include "platform/os/time/Time.h"

int32_t ReturnTenThousand() { return 10000; }

namespace {

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;

// The largest tick count a calendar conversion accepts: the top bit is never
// set, as for the platform's file-time conversions.
constexpr uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFull;

// Years the field conversion accepts at all; stamps are further limited to
// KSDateTime::kMaxYear by the packed year field.
constexpr int64_t kFirstYear = 1601;
constexpr int64_t kLastYear = 30827;

struct CalendarFields {
  int64_t year;
  int32_t month;
  int32_t day;
  int32_t dayOfWeek;
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t millisecond;
};

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int64_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
// Counting from March puts the leap day last in the counted year, so the
// month lengths follow one formula.
int64_t DaysFrom1601(int64_t year, int32_t month, int32_t day) {
  int64_t y = (month <= 2 ? year - 1 : year) - 1600; // 1600 starts a 400-year cycle
  int64_t era = y / 400;                             // y >= 0 for the years accepted here
  int64_t yearOfEra = y - era * 400;
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1600-03-01 is day 0 of the count above; 1601-01-01 is 306 days later.
  return era * 146097 + dayOfEra - 306;
}

CalendarFields FieldsFromTicks(uint64_t ticks) {
  CalendarFields f;
  int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
  int64_t rest = static_cast<int64_t>(ticks % kTicksPerDay);
  f.hour = static_cast<int32_t>(rest / kTicksPerHour);
  f.minute = static_cast<int32_t>(rest / kTicksPerMinute % 60);
  f.second = static_cast<int32_t>(rest / kTicksPerSecond % 60);
  f.millisecond = static_cast<int32_t>(rest / kTicksPerMillisecond % 1000);
  f.dayOfWeek = static_cast<int32_t>((days + 1) % 7); // 1601-01-01 was a Monday

  int64_t z = days + 306; // from 1600-03-01
  int64_t era = z / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  f.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  f.month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  f.year = 1600 + era * 400 + yearOfEra + (f.month <= 2 ? 1 : 0);
  return f;
}

// Every field must be in its range; the day of the week is not asked for.
// Wide types throughout, so no out-of-range input can wrap into a valid one.
bool TicksFromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                     int64_t millisecond, uint64_t* ticks) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, static_cast<int32_t>(month))) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return false;
  }
  int64_t days = DaysFrom1601(year, static_cast<int32_t>(month), static_cast<int32_t>(day));
  *ticks = static_cast<uint64_t>(days * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute +
                                 second * kTicksPerSecond + millisecond * kTicksPerMillisecond);
  return true;
}

// ticks += amount * unit, false when the product or the sum leaves the
// signed 64-bit range.
bool AddScaled(int64_t* ticks, int64_t amount, int64_t unit) {
  int64_t scaled;
  return !__builtin_mul_overflow(amount, unit, &scaled) && !__builtin_add_overflow(*ticks, scaled, ticks);
}

uint64_t Pack(const CalendarFields& f) {
  return static_cast<uint64_t>(f.year) << KSDateTime::kYearShift |
         static_cast<uint64_t>(f.millisecond) << KSDateTime::kMillisecondShift |
         static_cast<uint64_t>(f.month) << KSDateTime::kMonthShift |
         static_cast<uint64_t>(f.dayOfWeek) << KSDateTime::kDayOfWeekShift |
         static_cast<uint64_t>(f.day) << KSDateTime::kDayShift |
         static_cast<uint64_t>(f.hour) << KSDateTime::kHourShift |
         static_cast<uint64_t>(f.minute) << KSDateTime::kMinuteShift |
         static_cast<uint64_t>(f.second) << KSDateTime::kSecondShift;
}

} // namespace

bool KSDateTime::SetFileTime(uint64_t newTicks) {
  if (newTicks > kMaxTicks) return false;
  CalendarFields fields = FieldsFromTicks(newTicks);
  if (fields.year > kMaxYear) return false;
  ticks = newTicks;
  packed = (packed & ~kFieldBits) | Pack(fields);
  return true;
}

bool KSDateTime::Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t millisecond, bool normalize) {
  uint64_t result;
  if (!normalize) {
    if (!TicksFromFields(year, month, day, hour, minute, second, millisecond, &result)) return false;
    return SetFileTime(result);
  }

  int64_t wideYear = year;
  int64_t wideMonth = month;
  int64_t monthIndex = wideMonth - 1;
  if (monthIndex >= 12 || monthIndex <= -12) {
    wideYear += monthIndex / 12;
    wideMonth = monthIndex % 12 + 1;
  }
  if (wideMonth - 1 < 0) {
    wideYear -= 1;
    wideMonth += 12;
  }
  uint64_t monthStart;
  if (!TicksFromFields(wideYear, wideMonth, 1, 0, 0, 0, 0, &monthStart)) return false;

  int64_t sum = static_cast<int64_t>(monthStart);
  if (!AddScaled(&sum, int64_t{day} - 1, kTicksPerDay) || !AddScaled(&sum, hour, kTicksPerHour) ||
      !AddScaled(&sum, minute, kTicksPerMinute) || !AddScaled(&sum, second, kTicksPerSecond) ||
      !AddScaled(&sum, millisecond, kTicksPerMillisecond) || sum < 0) {
    return false;
  }
  return SetFileTime(static_cast<uint64_t>(sum));
}

KSDateTime& KSDateTime::Assign(uint64_t newTicks, bool utc) {
  packed = (packed & ~kUtcFlag) | (utc ? kUtcFlag : 0);
  ticks = 0;
  if (newTicks == 0 || !SetFileTime(newTicks)) {
    ticks = 0;
    packed = 0;
  }
  return *this;
}

KSDateTime& KSDateTime::ToLocalTime(KSDateTime& out) const {
  if (!IsUtc()) {
    out = *this;
    return out;
  }
  uint64_t local = 0;
  if (!platform::os::UtcToLocalFileTime(ticks, &local)) local = 0;
  out = *this;
  return out.Assign(local, false);
}

KSDateTime& KSDateTime::ToUniversalTime(KSDateTime& out) const {
  if (IsUtc()) {
    out = *this;
    return out;
  }
  uint64_t utc = 0;
  if (!platform::os::LocalToUtcFileTime(ticks, &utc)) utc = 0;
  out = *this;
  return out.Assign(utc, true);
}

KSDateTime& KSDateTime::GetCurrentLocal() {
  packed &= ~kUtcFlag;
  uint64_t now = 0;
  // The local clock is read to the millisecond, as calendar fields are.
  if (!platform::os::CurrentLocalFileTime(&now) || !SetFileTime(now - now % kTicksPerMillisecond)) {
    ticks = 0;
    packed = 0;
  }
  return *this;
}
