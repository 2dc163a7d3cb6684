#pragma once
// How the stand-in stops on a broken contract, and its failure injection.
#include "platform/gpu/GpuConfig.h"

namespace platform::gpu {

// Writes "gpu contract: <message>" to the debugger output and ends the process.
[[noreturn]] void ContractStop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a refusal reason to the debugger output (the real device's debug
// layer does the same) and answers the given result.
void ReportRefusal(const char* reason);
template <class R> R Refuse(R result, const char* reason) {
  ReportRefusal(reason);
  return result;
}

// Consumes one call of the kind from its failure plan: true when it fails.
bool InjectedFailure(CallKind kind);

// Cached switches read on hot paths.
bool PoisonMappedMemory();
bool CountOnlyDrawLog();

} // namespace platform::gpu
