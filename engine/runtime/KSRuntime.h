#pragma once
// The runtime object: the engine's root for the whole process. It starts the
// engine from the command line (settings, panic mode, trace, logging, alias
// rules, the real-time service manager), owns the settings table, the
// assertion event manager and the standard streams, and keeps the shutdown
// lists into which engine singletons put their destroy callbacks. Everything
// reaches it through KSSY::KSRuntime::GetInstance. Builds on the kernel, the
// property table, assertions and trace, the standard stream adapters and the
// start-up file-system hook.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSSY {

class KSAssertEventManager;
class KSPropertyTable;
class KSRealtimeServiceManager;
class KSStdInputStream;
class KSStdOutputStream;

class KSExitEventListener {
public:
  virtual void OnExit() = 0;
  virtual ~KSExitEventListener() = default;
};

using KSExitFunction = void (*)();

// One shutdown callback: a listener object or a plain function.
struct KSExitCallback {
  union {
    KSExitEventListener* listener;
    KSExitFunction function;
  };
  bool isObject;

  bool operator==(const KSExitCallback& other) const {
    if (isObject != other.isObject) return false;
    return isObject ? listener == other.listener : function == other.function;
  }
};

// Shutdown lists: kind 0 runs first, then kind 1, each from its last entry to
// its first. Kind 2 is accepted and never run, so what registers there lives
// until the process ends.
constexpr int32_t KS_EXIT_KIND_FIRST = 0;
constexpr int32_t KS_EXIT_KIND_SECOND = 1;
constexpr int32_t KS_EXIT_KIND_NEVER = 2;

class KSRuntime {
public:
  KSRuntime() = default;
  KSRuntime(const KSRuntime&) = delete;
  KSRuntime& operator=(const KSRuntime&) = delete;

  // Appended to the kind's list unless an equal entry is there already. Other
  // kinds than 0, 1 and 2 stop the program.
  virtual bool AddExitEventListener(KSExitEventListener* listener, int32_t kind) = 0;
  virtual bool AddExitFunction(KSExitFunction function, int32_t kind) = 0;
  // Created on first use on the system heap.
  virtual KSAssertEventManager* GetAssertEventManager() = 0;
  // Exists from the end of start-up to shutdown; asking outside that stops
  // the program.
  virtual KSRealtimeServiceManager* GetRealtimeServiceManager() = 0;
  // The settings table, created on first use on the system heap.
  virtual KSPropertyTable* GetPropertyTable() = 0;
  virtual const char16_t* GetVersionString() = 0;
  virtual KSStdOutputStream* GetStdOut() = 0;
  virtual KSStdOutputStream* GetStdErr() = 0;
  virtual KSStdInputStream* GetStdIn() = 0;
  // Ends the process with the code.
  [[noreturn]] virtual void Exit(int8_t code) = 0;
  // The heap of the engine's short-lived settings strings; null puts the
  // runtime heap back.
  virtual void SetStringAllocator(KSKR::KSAllocator* allocator) = 0;
  virtual bool AutoMountInstall(int32_t value) = 0;
  // Mounting the cache is what permits the resource pipeline to keep copies
  // of loaded files there: until then (and it is never taken back) the
  // pipeline caches nothing, whatever "Core.Resource.UseSystemCache" says.
  virtual bool AutoMountCache(bool clearOnMount) = 0;
  virtual bool IsCacheMounted() = 0;
  // Asked by loops that wait on something outside the engine, so that they
  // can give up when the process is being ended.
  virtual bool IsExitRequested() = 0;
  virtual ~KSRuntime() = default;

  // Created on first use, never destroyed.
  static KSRuntime* GetInstance();
};

// Ticks per second of the performance counter, read once by the runtime.
int64_t KSGetPerformanceFrequency();
// The same frequency under the name the graphics layer uses.
inline uint64_t KSPerformanceCounterFrequency() { return static_cast<uint64_t>(KSGetPerformanceFrequency()); }

} // namespace KSSY

// Starts the runtime with the process's own arguments (program path first).
void KSStartRuntimeFromCommandLine();
// Starts with the given arguments: narrow ones are code page 932 text.
void KSStartRuntime(int32_t count, const char* const* arguments);
void KSStartRuntime(int32_t count, const char16_t* const* arguments);
// Runs the shutdown lists once; later calls do nothing until the next start.
void KSShutdownRuntime();
