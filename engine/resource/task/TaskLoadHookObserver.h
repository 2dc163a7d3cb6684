#pragma once
// The optional load hook: a factory that the resource manager holds and that
// gives every transfer task an observer of its file. The observer sees the
// chunks as the loaders read them, may veto the result and may transform the
// finished buffer in place.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/load/LoaderClient.h"

namespace KSRSD {

class TaskLoadHookObserver : public LoadHookObserver {
public:
  // An inactive observer has no say in the result.
  virtual bool IsActive() = 0;
  // Told once the file has been read; false vetoes the result.
  virtual bool Finish() = 0;
  // May rewrite the delivered buffer in place; the new data size, or 0 when
  // the data is unchanged.
  virtual uint64_t Transform(void* buffer, uint64_t size) = 0;
};

class LoadHookFactory {
public:
  LoadHookFactory() = default;
  LoadHookFactory(const LoadHookFactory&) = delete;
  LoadHookFactory& operator=(const LoadHookFactory&) = delete;
  virtual ~LoadHookFactory() = default;
  // Null: no observer for this path.
  virtual TaskLoadHookObserver* CreateObserver(const char16_t* path, KSKR::KSAllocator* allocator) = 0;
  virtual void DestroyObserver(TaskLoadHookObserver* observer) = 0;
};

} // namespace KSRSD
