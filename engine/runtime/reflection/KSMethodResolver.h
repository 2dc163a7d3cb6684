#pragma once
// A method entry: every invoker registered under one name of one class (or as
// the class's constructors, or as a global function), in registration order,
// and the choice among them at call time. The entry's signature cache is
// built at the first call, once, and published whole: a thread either finds
// no cache and builds or waits for it under the entry's lock, or sees the
// finished cache. Invokers are static objects the entry only refers to.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/reflection/KSMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRF {

class KSMethodResolver {
public:
  // An invoker as registered, with the way to reach its common interface.
  // The interface is reached only when the entry is first called.
  struct RegisteredInvoker {
    void* invoker;
    KSInvokerBase* (*toBase)(void* invoker);
    KSInvokerBase* GetBase() const { return toBase(invoker); }
  };
  using InvokerList = KSUT::KSVector<RegisteredInvoker>;

  KSMethodResolver(KSRuntimeClass* owner, const char* name, const char16_t* wideName);
  ~KSMethodResolver();
  KSMethodResolver(const KSMethodResolver&) = delete;
  KSMethodResolver& operator=(const KSMethodResolver&) = delete;

  // Appends; the same invoker may come twice. A null invoker stops the
  // program. Invokers added after the first call are never chosen.
  template <class Context> void AddInvoker(KSMethodInvoker<Context>* invoker) {
    AppendInvoker({static_cast<void*>(invoker), [](void* registered) -> KSInvokerBase* {
                     return static_cast<KSMethodInvoker<Context>*>(registered);
                   }});
  }

  // True when an invoker accepted the context and made the call. Exact types
  // in registration order first, then storage types (any number for any
  // arithmetic parameter).
  bool Invoke(KSMethodInvokeContext* context);
  bool Invoke(KSFunctionInvokeContext* context);
  // The new object and its class; a null object when no constructor
  // produced one. A null context asks for a constructor without parameters.
  KSTypedArg Construct(KSRuntimeConstructionContext* context);

  KSRuntimeClass* GetOwner() const { return owner_; }
  const char* GetName() const { return name_; }
  const char16_t* GetWideName() const { return wideName_; }

  uint64_t GetInvokerCount() const { return invokers_.size(); }
  template <class Context> KSMethodInvoker<Context>* GetInvoker(uint64_t index) const {
    return static_cast<KSMethodInvoker<Context>*>(invokers_[index].invoker);
  }
  InvokerList::const_iterator BeginInvokers() const { return invokers_.begin(); }
  InvokerList::const_iterator EndInvokers() const { return invokers_.end(); }

  // How many times a cache was built (once at most); for tests.
  uint32_t GetCacheBuildCount() const { return cacheBuilds_.load(std::memory_order_relaxed); }

private:
  struct Cache {
    uint64_t count; // invokers in the cache; records 0..count-1 exact, count..2count-1 storage
    KSSignature* records;
    KSInvokerBase** invokers;
  };

  void AppendInvoker(const RegisteredInvoker& invoker);
  const Cache* GetCache();
  template <class Context, class Try> bool Resolve(Context* context, KSInvokerKind kind, Try&& attempt);

  KSRuntimeClass* owner_;
  const char* name_;
  const char16_t* wideName_;
  InvokerList invokers_;
  std::atomic<const Cache*> cache_{nullptr};
  Cache cacheStorage_{0, nullptr, nullptr};
  std::atomic<uint32_t> cacheBuilds_{0};
  KSUT::KSLifecycleAdapter<KSKR::KSPlainMutex> lock_;
};

} // namespace KSRF
