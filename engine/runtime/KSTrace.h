#pragma once
// Trace output: formatted text for the debugger output, switched on and off by
// the setting "Core.System.KSTrace.Enabled" (on until start-up applies it) and
// filterable by category. One lock serialises every trace call, so the pieces
// of one call are never mixed with another's. Formatting uses the engine's
// printf into a 2048-byte buffer; longer text is cut. Builds on the engine
// printf, the sync objects and the platform's debug output.
#include <cstdarg>
#include <cstdint>

#include "engine/runtime/text/KSFormat.h"

namespace KSTraceDetail {
void Trace(const char* category, const char* format, const KSFormatDetail::Argument* arguments, uint32_t count);
void Print(bool force, const char* format, const KSFormatDetail::Argument* arguments, uint32_t count);
} // namespace KSTraceDetail

// "[TRACE] ", the text and a line end, when tracing is enabled. A null format
// writes nothing.
template <class... Args> void KSTrace(const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  KSTraceDetail::Trace(nullptr, format, recorded, sizeof...(Args));
}

// As KSTrace with "<category> " after the prefix; nothing when the category
// is suppressed. A null category writes the line without the category part.
template <class... Args> void KSTraceCategory(const char* category, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  KSTraceDetail::Trace(category, format, recorded, sizeof...(Args));
}

// The formatted text alone (no prefix, no line end), when forced or when
// tracing is enabled.
template <class... Args> void KSTracePrint(bool force, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  KSTraceDetail::Print(force, format, recorded, sizeof...(Args));
}
void KSTracePrintV(bool force, const char* format, va_list arguments);

void KSSetTraceEnabled(bool enabled);
bool KSIsTraceEnabled();

// The category's text is copied; equal texts are listed once.
void KSSuppressTraceCategory(const char* category);
void KSUnsuppressTraceCategory(const char* category);
void KSClearSuppressedTraceCategories();
