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
bool ConsumeInjectedFailure(CallKind kind);
inline bool InjectedFailure(CallKind kind) {
  return gHotSwitches.anyFailurePlanned.load(std::memory_order_relaxed) && ConsumeInjectedFailure(kind);
}

inline bool PoisonMappedMemory() { return gHotSwitches.poison.load(std::memory_order_relaxed); }
inline bool CountOnlyDrawLog() { return gHotSwitches.countOnly.load(std::memory_order_relaxed); }
// Whether any program routine is registered; draws look routines up only then.
inline bool AnyProgramRoutine() { return gHotSwitches.routineCount.load(std::memory_order_acquire) != 0; }

} // namespace platform::gpu
