#pragma once
// The logging service. Log sites hold per-site handles (KSLogHandle.h) that
// build events and post them to the log manager; its strategy delivers each
// event on the thread it chooses to the category repository, which walks the
// event up the tree of dotted category names to the appenders, whose layouts
// format it. Nothing is allocated while "Core.Logging.Enabled" is false.
// Builds on the kernel (heaps, locks, threads), the runtime (strings, printf,
// runtime classes, dates) and io (writers, files, the file system).
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/logging/KSLogLevel.h"

namespace KSLG {

class KSCategoryRepository;
class KSLoggingStrategy;
struct KSLogEvent;

using KSLogMutex = KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>;

struct KSLogManagerSettings {
  // Null: the runtime heap.
  KSKR::KSAllocator* allocator = nullptr;
  // Registered runtime-class names; null or unknown builds the default.
  const char* repositoryClassName = nullptr;
  const char* strategyClassName = nullptr;
  // At least 64.
  uint8_t bufferSize = 0;
  // At least 66560.
  uint32_t messageHeapSize = 0;
  // 0: logging objects come from the base allocator and no heap is made.
  uint32_t heapSize = 0;
  // Replaces the message heap for log events.
  KSKR::KSAllocator* messageAllocator = nullptr;
};

class KSLogManager {
public:
  KSLogManager() = default;
  KSLogManager(const KSLogManager&) = delete;
  KSLogManager& operator=(const KSLogManager&) = delete;

  virtual bool SetAllocator(KSKR::KSAllocator* allocator) = 0;
  virtual KSKR::KSAllocator* GetAllocator() = 0;
  // Brings the service up on first use.
  virtual KSKR::KSAllocator* GetLoggingAllocator() = 0;
  virtual KSKR::KSAllocator* GetMessageAllocator() = 0;
  virtual void Flush() = 0;
  virtual void Finalize() = 0;
  virtual bool Initialize(const KSLogManagerSettings* settings) = 0;
  virtual void GetSettings(KSLogManagerSettings* settings) = 0;
  virtual uint32_t GetHeapSize() = 0;
  virtual bool SetHeapSize(uint32_t size) = 0;
  virtual uint32_t GetMessageHeapSize() = 0;
  virtual bool SetMessageHeapSize(uint32_t size) = 0;
  virtual KSCategoryRepository* GetCategoryRepository() = 0;
  virtual KSLoggingStrategy* GetLoggingStrategy() = 0;
  // Takes the event over.
  virtual void Log(KSLogEvent* event) = 0;
  virtual KSLogMutex* GetOutputMutex() = 0;
  virtual ~KSLogManager() = default;

  // The one manager, in static storage; a new one after the runtime's
  // shutdown destroyed the previous one.
  static KSLogManager* GetInstance();
};

} // namespace KSLG
