// Implements KSLogLevel: Levels, the process-wide logging switch.
#include "engine/logging/KSLogLevel.h"

namespace KSLG {

const char16_t* const kLogLevelWords[KS_LOG_LEVEL_WORD_COUNT] = {u"NEVER", u"DEBUG", u"INFO", u"NOTICE",
                                                                 u"WARN",  u"ERROR", u"FATAL"};
const KSLogLevel kLogLevelNumbers[KS_LOG_LEVEL_WORD_COUNT] = {
    KS_LOG_LEVEL_NEVER, KS_LOG_LEVEL_DEBUG, KS_LOG_LEVEL_INFO, KS_LOG_LEVEL_NOTICE,
    KS_LOG_LEVEL_WARN,  KS_LOG_LEVEL_ERROR, KS_LOG_LEVEL_FATAL};

std::atomic<uint32_t> KSLogConfigGeneration{1};

const char16_t* KSGetLogLevelName(KSLogLevel level) {
  if (level > 1500000000) return u"FATAL";
  if (level > 1400000000) return u"ERROR";
  if (level > 1300000000) return u"WARN";
  if (level > 1200000000) return u"NOTICE";
  if (level > 1000000000) return u"INFO";
  return u"DEBUG";
}

} // namespace KSLG
