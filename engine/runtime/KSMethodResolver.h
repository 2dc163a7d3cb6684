#pragma once
// A method entry: every invoker registered under one name of one class (or as
// the class's constructors), in registration order. The registry creates the
// entries and hands them out by name; invokers are static objects that the
// entry only refers to and never owns.
#include <cstdint>

#include "engine/runtime/KSRuntimeClass.h"
#include "engine/runtime/KSVector.h"

namespace KSRF {

class KSMethodResolver {
public:
  KSMethodResolver(KSRuntimeClass* owner, const char* name, const char16_t* wideName);
  ~KSMethodResolver() = default;
  KSMethodResolver(const KSMethodResolver&) = delete;
  KSMethodResolver& operator=(const KSMethodResolver&) = delete;

  // Appends; the same invoker may come twice. A null invoker stops the program.
  template <class Context> void AddInvoker(KSMethodInvoker<Context>* invoker) { AppendInvoker(invoker); }

  KSRuntimeClass* GetOwner() const { return owner_; }
  const char* GetName() const { return name_; }
  const char16_t* GetWideName() const { return wideName_; }

  // An entry holds invokers of one context type only: method invokers, or
  // constructors for a constructor entry.
  uint64_t GetInvokerCount() const { return invokers_.size(); }
  template <class Context> KSMethodInvoker<Context>* GetInvoker(uint64_t index) const {
    return static_cast<KSMethodInvoker<Context>*>(invokers_[index]);
  }

private:
  void AppendInvoker(void* invoker);

  KSRuntimeClass* owner_;
  const char* name_;
  const char16_t* wideName_;
  KSUT::KSVector<void*> invokers_;
};

} // namespace KSRF
