#pragma once
// The invokers of bound member functions, free functions and constructors.
// Each bound function has one static invoker:
//
//   const KSRF::KSConcreteMethodInvoker<Foo, int32_t, KSUT::KSMakeTypeList<float>> fooScale(&Foo::Scale);
//   const KSRF::KSMethodRegistration<Foo> fooScaleName(&fooScale, "Scale", u"Scale");
//   const KSRF::KSConcreteConstructor<Foo, KSUT::KSMakeTypeList<>> fooNew;
//
// Parameters may be numbers and booleans by value, pointers, references and
// (passed as typed arguments only) trivially copyable class values.
#include <functional>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/reflection/KSInvokeConversion.h"
#include "engine/runtime/reflection/KSMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/reflection/KSTypeList.h"

namespace KSRF {

// The key a pointer to T is named by, in argument slots and signatures alike.
template <class T> KSTypeKey KSPointerKeyOf() { return KSTypeKeys<KSCanonicalType<std::remove_cv_t<T>>>::Pointer(); }

namespace detail {

template <class T> using Bare = KSCanonicalType<std::remove_cv_t<std::remove_reference_t<T>>>;

inline bool IsInstanceOf(const KSTypedArg& argument, KSTypeKey classKey) {
  if (!argument.object || !argument.runtimeClass) return false;
  const KSRuntimeClass* parameterClass = KSRuntimeClass::FindByTypeKey(classKey);
  return parameterClass && argument.runtimeClass->IsDerivedFrom(parameterClass);
}

// How one parameter type is named in signatures, checked and unpacked.
template <class P, class Enable = void> struct Param;

template <class P> struct Param<P, std::enable_if_t<std::is_arithmetic_v<P> && !std::is_reference_v<P>>> {
  using T = Bare<P>;
  static KSTypeKey Exact() { return KSTypeKeys<T>::Value(); }
  static KSTypeKey Storage() { return KSGetNumericStorageKey(); }
  static bool Accepts(const KSAbstractInvokeContext& c, int32_t i) {
    return !(c.GetTypedMask() & (1u << i)) || IsInstanceOf(c.GetTypedArg(i), KSTypeKeys<T>::Type());
  }
  static T Get(const KSAbstractInvokeContext& c, int32_t i) {
    if (c.GetTypedMask() & (1u << i)) return *static_cast<const T*>(c.GetTypedArg(i).object);
    const KSInvokeValue& v = c.GetValue(i);
    if constexpr (std::is_same_v<T, float>)
      return KSInvokeConversion::ToFloat(v.number);
    else if constexpr (std::is_same_v<T, double>)
      return v.number;
    else if constexpr (std::is_same_v<T, bool>)
      return v.integer != 0;
    else if constexpr (std::is_same_v<T, uint64_t>)
      return v.unsignedValue;
    else
      return static_cast<T>(v.integer);
  }
};

// A pointer takes a typed argument, a null argument, or a pointer argument
// tagged with exactly its key. A number is never taken as an address.
template <class P> struct Param<P*, void> {
  using T = Bare<P>;
  static KSTypeKey Exact() { return KSTypeKeys<T>::Pointer(); }
  static KSTypeKey Storage() { return KSTypeKeys<T>::Pointer(); }
  static bool Accepts(const KSAbstractInvokeContext& c, int32_t i) {
    if (c.GetTypedMask() & (1u << i)) return IsInstanceOf(c.GetTypedArg(i), KSTypeKeys<T>::Type());
    const KSInvokeValue& v = c.GetValue(i);
    if (v.kind == 0) return true;
    return (v.kind & KS_INVOKE_VALUE_POINTER) && v.valueKey == Exact();
  }
  static P* Get(const KSAbstractInvokeContext& c, int32_t i) {
    if (c.GetTypedMask() & (1u << i)) return static_cast<P*>(c.GetTypedArg(i).object);
    return reinterpret_cast<P*>(static_cast<uintptr_t>(c.GetValue(i).integer));
  }
};
template <class P> struct Param<P* const, void> : Param<P*, void> {};

// A reference takes a typed argument, or a non-null pointer argument tagged
// with the pointee's pointer key.
template <class P> struct Param<P&, void> {
  using T = Bare<P>;
  static KSTypeKey Exact() { return KSTypeKeys<T&>::Type(); }
  static KSTypeKey Storage() { return KSTypeKeys<T&>::Value(); }
  static bool Accepts(const KSAbstractInvokeContext& c, int32_t i) {
    if (c.GetTypedMask() & (1u << i)) return IsInstanceOf(c.GetTypedArg(i), KSTypeKeys<T>::Type());
    const KSInvokeValue& v = c.GetValue(i);
    return (v.kind & KS_INVOKE_VALUE_POINTER) && v.valueKey == KSTypeKeys<T>::Pointer() && v.integer != 0;
  }
  static P& Get(const KSAbstractInvokeContext& c, int32_t i) {
    if (c.GetTypedMask() & (1u << i)) return *static_cast<P*>(c.GetTypedArg(i).object);
    return *reinterpret_cast<P*>(static_cast<uintptr_t>(c.GetValue(i).integer));
  }
};

// A class value comes only from a typed argument, and is copied.
template <class P> struct Param<P, std::enable_if_t<std::is_class_v<P> && !std::is_reference_v<P>>> {
  using T = Bare<P>;
  static KSTypeKey Exact() { return KSTypeKeys<T>::Value(); }
  static KSTypeKey Storage() { return KSTypeKeys<T>::Value(); }
  static bool Accepts(const KSAbstractInvokeContext& c, int32_t i) {
    return (c.GetTypedMask() & (1u << i)) && IsInstanceOf(c.GetTypedArg(i), KSTypeKeys<T>::Type());
  }
  static const T& Get(const KSAbstractInvokeContext& c, int32_t i) {
    return *static_cast<const T*>(c.GetTypedArg(i).object);
  }
};

template <class... P> struct Signature {
  static constexpr int32_t kArity = static_cast<int32_t>(sizeof...(P));
  static_assert(kArity <= KS_INVOKE_MAX_ARGUMENTS, "an invoker takes at most 15 parameters");

  static void Write(KSSignature& signature, const void* invoker, [[maybe_unused]] bool storage) {
    const KSTypeKey keys[] = {KSTypeKey{0}, (storage ? Param<P>::Storage() : Param<P>::Exact())...};
    for (int32_t i = 0; i < 15; ++i)
      signature.words[i] = i < kArity ? keys[i + 1] : 0;
    signature.words[15] = reinterpret_cast<KSTypeKey>(invoker);
  }

  template <size_t... I>
  static bool AcceptsAll([[maybe_unused]] const KSAbstractInvokeContext& c, std::index_sequence<I...>) {
    return (Param<P>::Accepts(c, static_cast<int32_t>(I)) && ...);
  }
  static bool Accepts(const KSAbstractInvokeContext& c) { return AcceptsAll(c, std::index_sequence_for<P...>()); }
};

template <class R> KSTypeKey ReturnKey() {
  if constexpr (std::is_void_v<R>)
    return KSTypeKeys<void>::Type();
  else if constexpr (std::is_reference_v<R>)
    return KSTypeKeys<Bare<R>&>::Type();
  else
    return KSTypeKeys<Bare<R>>::Type();
}

template <class R, class Call> void CallAndStore(KSInvokeResult& result, Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    result.kind = KS_INVOKE_RESULT_NONE;
    result.key = KSTypeKeys<void>::Value();
  } else if constexpr (std::is_reference_v<R>) {
    R value = call();
    result.pointer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&value));
    result.kind = KS_INVOKE_RESULT_REFERENCE;
    result.key = KSTypeKeys<Bare<R>>::Pointer();
  } else if constexpr (std::is_pointer_v<R>) {
    R value = call();
    result.pointer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    result.kind = KS_INVOKE_RESULT_POINTER;
    result.key = KSTypeKeys<Bare<std::remove_pointer_t<R>>>::Pointer();
  } else if constexpr (std::is_arithmetic_v<R>) {
    const R value = call();
    using T = Bare<R>;
    if constexpr (std::is_floating_point_v<T>)
      result.SetNumber(value, KSInvokeConversion::ToUnsigned(value), KSInvokeConversion::ToSigned(value),
                       KSTypeKeys<T>::Value());
    else
      result.SetNumber(static_cast<double>(value), static_cast<uint64_t>(value), static_cast<int64_t>(value),
                       KSTypeKeys<T>::Value());
  } else {
    using T = Bare<R>;
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 256 && alignof(T) <= 16,
                  "an object result is copied into the context's 256-byte storage");
    const T value = call();
    std::memcpy(result.storage, &value, sizeof(T));
    result.kind = KS_INVOKE_RESULT_OBJECT;
    result.key = KSTypeKeys<T>::Value();
  }
}

template <class X, class R, bool Const, class... P> struct MemberPointer { using type = R (X::*)(P...); };
template <class X, class R, class... P> struct MemberPointer<X, R, true, P...> { using type = R (X::*)(P...) const; };

template <class X, class R, bool Const, class... P>
class MethodInvokerImpl : public KSMethodInvoker<KSMethodInvokeContext> {
public:
  using Method = typename MemberPointer<X, R, Const, P...>::type;
  explicit MethodInvokerImpl(Method method) : method_(method) {}

  bool Invoke(KSMethodInvokeContext* context) const override {
    if (!context || context->GetArgumentCount() != Signature<P...>::kArity) return false;
    const KSTypedArg& target = context->GetTarget();
    // A method is never called on null, whether or not the check was asked.
    if (!target.object) return false;
    if (context->GetTypedMask() & KS_INVOKE_CHECK_TARGET) {
      if (!target.runtimeClass) return false;
      const KSRuntimeClass* own = KSRuntimeClassImpl<X>::GetInstance();
      const KSRuntimeClass* byKey = KSRuntimeClass::FindByTypeKey(own->GetTypeKey());
      if (!target.runtimeClass->IsDerivedFrom(own) && !(byKey && target.runtimeClass->IsDerivedFrom(byKey)))
        return false;
    }
    if (!Signature<P...>::Accepts(*context)) return false;
    context->ClearTargetCheck();
    X* object = static_cast<X*>(target.object);
    Call(context, object, std::index_sequence_for<P...>());
    return true;
  }
  int32_t GetArity() const override { return Signature<P...>::kArity; }
  int32_t GetParamTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, false);
    return 0;
  }
  int32_t GetParamStorageTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, true);
    return 0;
  }
  KSTypeKey GetReturnType() const override { return ReturnKey<R>(); }

private:
  template <size_t... I> void Call(KSMethodInvokeContext* context, X* object, std::index_sequence<I...>) const {
    // std::invoke rather than ->* on the member: GCC's sanitizer builds
    // mis-handle the temporary of a ->* call through a virtual member.
    CallAndStore<R>(context->GetResult(), [&]() -> R {
      return std::invoke(method_, object, Param<P>::Get(*context, static_cast<int32_t>(I))...);
    });
  }

  Method method_;
};

template <class X, class R, bool Const> struct MethodInvokerOf {
  template <class... P> using Type = MethodInvokerImpl<X, R, Const, P...>;
};

template <class R, class... P> class FunctionInvokerImpl : public KSMethodInvoker<KSFunctionInvokeContext> {
public:
  using Function = R (*)(P...);
  explicit FunctionInvokerImpl(Function function) : function_(function) {}

  bool Invoke(KSFunctionInvokeContext* context) const override {
    if (!context || context->GetArgumentCount() != Signature<P...>::kArity) return false;
    if (!Signature<P...>::Accepts(*context)) return false;
    Call(context, std::index_sequence_for<P...>());
    return true;
  }
  int32_t GetArity() const override { return Signature<P...>::kArity; }
  int32_t GetParamTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, false);
    return 0;
  }
  int32_t GetParamStorageTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, true);
    return 0;
  }
  KSTypeKey GetReturnType() const override { return ReturnKey<R>(); }

private:
  template <size_t... I> void Call(KSFunctionInvokeContext* context, std::index_sequence<I...>) const {
    CallAndStore<R>(context->GetResult(),
                    [&]() -> R { return function_(Param<P>::Get(*context, static_cast<int32_t>(I))...); });
  }

  Function function_;
};

template <class R> struct FunctionInvokerOf { template <class... P> using Type = FunctionInvokerImpl<R, P...>; };

template <class T, class... P> class ConstructorImpl : public KSMethodInvoker<KSRuntimeConstructionContext> {
public:
  ConstructorImpl() {
    KSRuntimeClassImpl<T>* runtimeClass = KSRuntimeClassImpl<T>::GetInstance();
    runtimeClass->AddConstructor(this, runtimeClass->GetName(), runtimeClass->GetWideName());
  }

  KSTypedArg Invoke(KSRuntimeConstructionContext* context) const override {
    constexpr int32_t arity = Signature<P...>::kArity;
    if constexpr (arity == 0) {
      if (context && context->GetArgumentCount() != 0) return {};
    } else {
      if (!context || context->GetArgumentCount() != arity || !Signature<P...>::Accepts(*context)) return {};
    }
    KSKR::KSAllocator* allocator =
        context && context->GetAllocator() ? context->GetAllocator() : KSGetRuntimeHeapAllocator();
    constexpr size_t alignment = alignof(T) > 8 ? alignof(T) : 8;
    KSRuntimeClass* runtimeClass = KSRuntimeClassImpl<T>::GetInstance();
    void* block = KSAllocateFrom(sizeof(T), alignment, allocator);
    if (!block) return {runtimeClass, nullptr};
    try {
      T* object = Construct(block, context, std::index_sequence_for<P...>());
      return {runtimeClass, object};
    } catch (...) {
      KSFreeTo(block, alignment, allocator);
      throw;
    }
  }
  int32_t GetArity() const override { return Signature<P...>::kArity; }
  int32_t GetParamTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, false);
    return 0;
  }
  int32_t GetParamStorageTypes(KSSignature& signature) const override {
    Signature<P...>::Write(signature, this, true);
    return 0;
  }
  KSTypeKey GetReturnType() const override { return KSTypeKeys<T>::Type(); }

private:
  template <size_t... I>
  static T* Construct(void* block, [[maybe_unused]] KSRuntimeConstructionContext* context, std::index_sequence<I...>) {
    return new (block) T(Param<P>::Get(*context, static_cast<int32_t>(I))...);
  }
};

template <class T> struct ConstructorOf { template <class... P> using Type = ConstructorImpl<T, P...>; };

} // namespace detail

template <class X, class R, class Params, bool Const = false>
class KSConcreteMethodInvoker final
    : public KSUT::KSApplyTypeList<Params, detail::MethodInvokerOf<X, R, Const>::template Type> {
  using Base = KSUT::KSApplyTypeList<Params, detail::MethodInvokerOf<X, R, Const>::template Type>;

public:
  using Base::Base;
};

template <class R, class Params>
class KSConcreteFunctionInvoker final
    : public KSUT::KSApplyTypeList<Params, detail::FunctionInvokerOf<R>::template Type> {
  using Base = KSUT::KSApplyTypeList<Params, detail::FunctionInvokerOf<R>::template Type>;

public:
  using Base::Base;
};

// Registers itself with T's runtime class when constructed.
template <class T, class Params>
class KSConcreteConstructor final : public KSUT::KSApplyTypeList<Params, detail::ConstructorOf<T>::template Type> {};

// Names a method invoker on X's runtime class.
template <class X> class KSMethodRegistration {
public:
  KSMethodRegistration(KSMethodInvoker<KSMethodInvokeContext>* invoker, const char* name, const char16_t* wideName) {
    KSRuntimeClassImpl<X>::GetInstance()->AddMethod(invoker, name, wideName);
  }
};

} // namespace KSRF
