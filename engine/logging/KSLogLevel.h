#pragma once
// Levels, the process-wide logging switch and the configuration generation
// that log handles compare to know when their cached category is stale.
#include <atomic>
#include <cstdint>

#include "engine/runtime/KSSystemProperties.h"

namespace KSLG {

// Higher is more severe; any number is a valid level. A category at 0 or
// below is switched off.
using KSLogLevel = int32_t;

constexpr KSLogLevel KS_LOG_LEVEL_NEVER = 0;
constexpr KSLogLevel KS_LOG_LEVEL_DEBUG = 200000001;
constexpr KSLogLevel KS_LOG_LEVEL_INFO = 1000000001;
constexpr KSLogLevel KS_LOG_LEVEL_NOTICE = 1200000001;
constexpr KSLogLevel KS_LOG_LEVEL_WARN = 1300000001;
constexpr KSLogLevel KS_LOG_LEVEL_ERROR = 1400000001;
constexpr KSLogLevel KS_LOG_LEVEL_FATAL = 1500000001;

// The seven level words in index order ("NEVER" is index 0, "FATAL" 6) and
// their numbers.
constexpr int32_t KS_LOG_LEVEL_WORD_COUNT = 7;
extern const char16_t* const kLogLevelWords[KS_LOG_LEVEL_WORD_COUNT];
extern const KSLogLevel kLogLevelNumbers[KS_LOG_LEVEL_WORD_COUNT];

// The runtime owns the switch; the logging service only reads it.
using ::KSLoggingEnabled;

// Starts at 1 and only ever holds odd values, so a handle's generation 0
// never matches.
extern std::atomic<uint32_t> KSLogConfigGeneration;

// Every change that can alter what a handle resolves to calls this.
inline void KSAdvanceLogConfigGeneration() { KSLogConfigGeneration.fetch_add(2, std::memory_order_acq_rel); }

// The word shown for a level, by ranges: every number below INFO's is "DEBUG".
const char16_t* KSGetLogLevelName(KSLogLevel level);

} // namespace KSLG
