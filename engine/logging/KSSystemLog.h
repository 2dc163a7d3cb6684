#pragma once
// The logging service's reports about itself, filtered by one process-wide
// system log level (an index into the level words, 0 "NEVER" to 6 "FATAL").
#include <cstdarg>
#include <cstdint>

namespace KSLG {

constexpr int32_t KS_SYSTEM_INFO_CONFIGURATED = 0;
constexpr int32_t KS_SYSTEM_INFO_ERROR_FAILED_CONFIGURE = 1;
constexpr int32_t KS_SYSTEM_INFO_ERROR_INVALID_CONFIG = 2;

// The whole word, case-sensitive; false (and nothing changed) otherwise.
bool KSSetSystemLogLevelByName(const char16_t* word);
void KSSetSystemLogLevel(int32_t index);
int32_t KSGetSystemLogLevel();

// A report of the given level index and message id. An index above 6 is
// itself reported; otherwise nothing happens while the system log level is
// 0 or above the index.
void KSReportSystemInfo(int32_t levelIndex, int32_t messageId, const char16_t* format, ...);
void KSReportSystemText(const char16_t* source, const char16_t* format, ...);
void KSReportSystemTextV(const char16_t* source, const char16_t* format, va_list arguments);

// Where reports go: nowhere until a sink is set. The texts are UTF-16; the
// sink runs under the log manager's output lock. Returns the previous sink.
using KSSystemReportSink = void (*)(const char16_t* source, const char16_t* message, void* context);
KSSystemReportSink KSSetSystemReportSink(KSSystemReportSink sink, void* context);

} // namespace KSLG
