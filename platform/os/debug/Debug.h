#pragma once
// The debugger output channel (stderr unless a sink is installed) and the
// crash exit.
#include <cstdint>

namespace platform::os {

using DebugOutputSink = void (*)(const char* text, void* context);

// Writes the text as one piece; pieces from several threads never interleave.
void DebugOutput(const char* text);
// Installs a sink (null restores stderr); returns the previous one.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

[[noreturn]] void AbortWithCoreDump();

} // namespace platform::os
