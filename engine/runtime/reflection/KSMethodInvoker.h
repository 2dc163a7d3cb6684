#pragma once
// Invokers: one static object per bound function, which knows the function's
// parameter types, checks a context against them, unpacks the arguments,
// makes the call and stores the result. Invokers have no mutable state and
// may be used from any thread at once. A method entry (KSMethodResolver)
// chooses among the invokers of one name.
#include <cstdint>

#include "engine/runtime/reflection/KSAbstractInvokeContext.h"

namespace KSRF {

enum class KSInvokerKind : int32_t { Method, Function, Constructor };

// What a method entry needs of every invoker, whatever its context type.
class KSInvokerBase {
public:
  KSInvokerBase() = default;
  KSInvokerBase(const KSInvokerBase&) = delete;
  KSInvokerBase& operator=(const KSInvokerBase&) = delete;
  virtual ~KSInvokerBase() = default;

  virtual int32_t GetArity() const = 0;
  // Words 0 to arity-1 the parameters' keys, then 0, word 15 the invoker.
  virtual int32_t GetParamTypes(KSSignature& signature) const = 0;
  virtual int32_t GetParamStorageTypes(KSSignature& signature) const = 0;
  virtual KSTypeKey GetReturnType() const = 0;
  virtual KSInvokerKind GetKind() const = 0;
};

template <class Context> class KSMethodInvoker;

template <> class KSMethodInvoker<KSMethodInvokeContext> : public KSInvokerBase {
public:
  virtual bool Invoke(KSMethodInvokeContext* context) const = 0;
  KSInvokerKind GetKind() const final { return KSInvokerKind::Method; }
};

template <> class KSMethodInvoker<KSFunctionInvokeContext> : public KSInvokerBase {
public:
  virtual bool Invoke(KSFunctionInvokeContext* context) const = 0;
  KSInvokerKind GetKind() const final { return KSInvokerKind::Function; }
};

template <> class KSMethodInvoker<KSRuntimeConstructionContext> : public KSInvokerBase {
public:
  // {class, object}; {null, null} when the checks fail, {class, null} when
  // the allocation fails.
  virtual KSTypedArg Invoke(KSRuntimeConstructionContext* context) const = 0;
  KSInvokerKind GetKind() const final { return KSInvokerKind::Constructor; }
};

} // namespace KSRF
