#pragma once
// Runs a test under a given TZ and puts the previous zone back afterwards.
// POSIX rule strings need no zone database, so the tests do not depend on
// what the machine has installed.
#include <cstdlib>
#include <ctime>
#include <string>

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    const char* previous = std::getenv("TZ");
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadPrevious_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  bool hadPrevious_ = false;
  std::string previous_;
};

// Zones the time tests run under: a fixed offset east of UTC, a zone west of
// UTC with daylight saving (clocks forward at 02:00 on the second Sunday of
// March, back at 02:00 on the first Sunday of November), and a half-hour zone.
constexpr const char* kZoneTokyo = "JST-9";
constexpr const char* kZoneNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kZoneIndia = "IST-5:30";
