// Implements KSSystemLog: the logging service's reports about itself.
#include "engine/logging/KSSystemLog.h"

#include <atomic>
#include <iterator>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/logging/KSLogManager.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSLG {

namespace {

std::atomic<int32_t> g_systemLogLevel{0};

struct SinkRecord {
  KSSystemReportSink sink = nullptr;
  void* context = nullptr;
};
// Read and written under the log manager's output lock.
SinkRecord g_sink;

const char16_t* const kMessageTexts[] = {u"Configurated", u"Error_FailedConfigure", u"Error_InvalidConfig"};

bool SameText(const char16_t* a, const char16_t* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

} // namespace

bool KSSetSystemLogLevelByName(const char16_t* word) {
  if (!word) return false;
  for (int32_t index = 0; index < KS_LOG_LEVEL_WORD_COUNT; ++index) {
    if (SameText(word, kLogLevelWords[index])) {
      g_systemLogLevel.store(index, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void KSSetSystemLogLevel(int32_t index) { g_systemLogLevel.store(index, std::memory_order_release); }

int32_t KSGetSystemLogLevel() { return g_systemLogLevel.load(std::memory_order_acquire); }

KSSystemReportSink KSSetSystemReportSink(KSSystemReportSink sink, void* context) {
  KSKR::KSScopedLock output(*KSLogManager::GetInstance()->GetOutputMutex());
  const KSSystemReportSink previous = g_sink.sink;
  g_sink.sink = sink;
  g_sink.context = context;
  return previous;
}

void KSReportSystemTextV(const char16_t* source, const char16_t* format, va_list arguments) {
  KSTX::KSWString message(KSGetRuntimeHeapAllocator());
  if (format) message.FormatV(format, arguments);
  KSKR::KSScopedLock output(*KSLogManager::GetInstance()->GetOutputMutex());
  if (g_sink.sink) g_sink.sink(source ? source : u"", message.c_str(), g_sink.context);
}

void KSReportSystemText(const char16_t* source, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KSReportSystemTextV(source, format, arguments);
  va_end(arguments);
}

void KSReportSystemInfo(int32_t levelIndex, int32_t messageId, const char16_t* format, ...) {
  if (levelIndex > 6) {
    KSReportSystemText(u"Core::Logging", u"%dは不正な情報レベルです。", levelIndex);
    return;
  }
  const int32_t systemLevel = KSGetSystemLogLevel();
  if (systemLevel == 0 || levelIndex < systemLevel || levelIndex < 0) return;
  const bool knownMessage = messageId >= 0 && messageId < static_cast<int32_t>(std::size(kMessageTexts));
  KSTX::KSWString source(KSGetRuntimeHeapAllocator());
  source.Format(u"【Core::Logging SystemInfo:%s】%s", kLogLevelWords[levelIndex],
                knownMessage ? kMessageTexts[messageId] : u"");
  va_list arguments;
  va_start(arguments, format);
  KSReportSystemTextV(source.c_str(), format, arguments);
  va_end(arguments);
}

} // namespace KSLG
