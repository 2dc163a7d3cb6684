#pragma once
// The front end of logging: a log site holds a handle naming its category
// and calls the level functions with a printf-style format. The handle
// caches the category its name resolves to and that category's level, for
// as long as the configuration generation stays the same, so a call below
// the level costs two comparisons and nothing is built or formatted.
//
//   static KSLG::KSLogHandle g_log(u"Game.Field");
//   KSLG::Warn(g_log, u"%d objects left", count);
//
// Arguments are type-checked as in KSSNWPrintf. The narrow forms read their
// format and text as code page 932.
#include <atomic>
#include <cstdint>

#include "engine/logging/KSLogEvent.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/text/KSFormat.h"

namespace KSLG {

class KSCategory;

struct KSLogHandle {
  constexpr explicit KSLogHandle(const char16_t* categoryName) : name(categoryName) {}
  KSLogHandle(const KSLogHandle&) = delete;
  KSLogHandle& operator=(const KSLogHandle&) = delete;

  // Resolves the name again when the generation changed; false while
  // logging is disabled or there is no repository.
  static bool Refresh(KSLogHandle& handle);

  // Must stay valid while the handle is used.
  const char16_t* name;
  std::atomic<KSCategory*> category{nullptr};
  std::atomic<KSLogLevel> level{0};
  // 0 for a handle never resolved; stored last.
  std::atomic<uint32_t> generation{0};
};

namespace detail {

inline bool Accepts(KSLogHandle& handle, KSLogLevel level) {
  if (handle.generation.load(std::memory_order_acquire) != KSLogConfigGeneration.load(std::memory_order_relaxed) &&
      !KSLogHandle::Refresh(handle))
    return false;
  const KSLogLevel cached = handle.level.load(std::memory_order_relaxed);
  return cached > 0 && cached <= level;
}

KSLogEvent* MakeWide(KSLogHandle& handle, KSLogLevel level, const char16_t* format,
                     const KSFormatDetail::Argument* arguments, uint32_t count);
KSLogEvent* MakeNarrow(KSLogHandle& handle, KSLogLevel level, KSCharacterCode encoding, const char* format,
                       const KSFormatDetail::Argument* arguments, uint32_t count);
void Post(KSLogEvent* event);

template <class... Args>
KSLogEvent* Make(KSLogHandle& handle, KSLogLevel level, const char16_t* format, const Args&... args) {
  if (!Accepts(handle, level)) return nullptr;
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return MakeWide(handle, level, format, recorded, sizeof...(Args));
}

template <class... Args>
KSLogEvent* MakeA(KSLogHandle& handle, KSLogLevel level, KSCharacterCode encoding, const char* format,
                  const Args&... args) {
  if (!Accepts(handle, level)) return nullptr;
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return MakeNarrow(handle, level, encoding, format, recorded, sizeof...(Args));
}

inline KSCharacterCode CharsetOf(const KSCharacterCode* charset) { return charset ? *charset : CS_SHIFT_JIS; }

} // namespace detail

// Posting, wide.
template <class... Args> void Log(KSLogHandle& h, KSLogLevel level, const char16_t* format, const Args&... args) {
  if (detail::Accepts(h, level)) detail::Post(detail::Make(h, level, format, args...));
}
template <class... Args> void Debug(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_DEBUG, format, args...);
}
template <class... Args> void Info(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_INFO, format, args...);
}
template <class... Args> void Notice(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_NOTICE, format, args...);
}
template <class... Args> void Warn(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_WARN, format, args...);
}
template <class... Args> void Error(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_ERROR, format, args...);
}
template <class... Args> void Fatal(KSLogHandle& h, const char16_t* format, const Args&... args) {
  Log(h, KS_LOG_LEVEL_FATAL, format, args...);
}

// Building, wide: the caller owns the event (post it with the log manager's
// Log, or destroy it with KSDestroyLogEvent). Null where posting would do
// nothing.
template <class... Args>
KSLogEvent* MakeEvent(KSLogHandle& h, KSLogLevel level, const char16_t* format, const Args&... args) {
  return detail::Make(h, level, format, args...);
}
template <class... Args> KSLogEvent* MakeDebugEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_DEBUG, format, args...);
}
template <class... Args> KSLogEvent* MakeInfoEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_INFO, format, args...);
}
template <class... Args> KSLogEvent* MakeNoticeEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_NOTICE, format, args...);
}
template <class... Args> KSLogEvent* MakeWarnEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_WARN, format, args...);
}
template <class... Args> KSLogEvent* MakeErrorEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_ERROR, format, args...);
}
template <class... Args> KSLogEvent* MakeFatalEvent(KSLogHandle& h, const char16_t* format, const Args&... args) {
  return detail::Make(h, KS_LOG_LEVEL_FATAL, format, args...);
}

// Posting, narrow (code page 932).
template <class... Args> void LogA(KSLogHandle& h, KSLogLevel level, const char* format, const Args&... args) {
  if (detail::Accepts(h, level)) detail::Post(detail::MakeA(h, level, CS_SHIFT_JIS, format, args...));
}
template <class... Args> void DebugA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_DEBUG, format, args...);
}
template <class... Args> void InfoA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_INFO, format, args...);
}
template <class... Args> void NoticeA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_NOTICE, format, args...);
}
template <class... Args> void WarnA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_WARN, format, args...);
}
template <class... Args> void ErrorA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_ERROR, format, args...);
}
template <class... Args> void FatalA(KSLogHandle& h, const char* format, const Args&... args) {
  LogA(h, KS_LOG_LEVEL_FATAL, format, args...);
}

// Building, narrow.
template <class... Args>
KSLogEvent* MakeEventA(KSLogHandle& h, KSLogLevel level, const char* format, const Args&... args) {
  return detail::MakeA(h, level, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeDebugEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_DEBUG, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeInfoEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_INFO, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeNoticeEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_NOTICE, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeWarnEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_WARN, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeErrorEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_ERROR, CS_SHIFT_JIS, format, args...);
}
template <class... Args> KSLogEvent* MakeFatalEventA(KSLogHandle& h, const char* format, const Args&... args) {
  return detail::MakeA(h, KS_LOG_LEVEL_FATAL, CS_SHIFT_JIS, format, args...);
}

// Posting, narrow in the given character set: CS_UTF8 reads the text as
// UTF-8; every other code (and null) as code page 932.
template <class... Args>
void LogAWithCharset(KSLogHandle& h, KSLogLevel level, const KSCharacterCode* charset, const char* format,
                     const Args&... args) {
  if (detail::Accepts(h, level)) detail::Post(detail::MakeA(h, level, detail::CharsetOf(charset), format, args...));
}
template <class... Args>
void DebugAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_DEBUG, charset, format, args...);
}
template <class... Args>
void InfoAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_INFO, charset, format, args...);
}
template <class... Args>
void NoticeAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_NOTICE, charset, format, args...);
}
template <class... Args>
void WarnAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_WARN, charset, format, args...);
}
template <class... Args>
void ErrorAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_ERROR, charset, format, args...);
}
template <class... Args>
void FatalAWithCharset(KSLogHandle& h, const KSCharacterCode* charset, const char* format, const Args&... args) {
  LogAWithCharset(h, KS_LOG_LEVEL_FATAL, charset, format, args...);
}

} // namespace KSLG
