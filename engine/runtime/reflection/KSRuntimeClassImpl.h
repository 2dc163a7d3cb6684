#pragma once
// The runtime class of one C++ type, and the static initialisers that name,
// register and link it.
//
// A class registers itself in exactly one .cpp file:
//
//   KS_RUNTIME_CLASS(NS_PYRN::SysStep, "SysStep");
//   KS_RUNTIME_CLASS_BASE(NS_PYRN::SysStep, NS_PYRN::Step<NS_PYRN::SysStep>);
//
// and answers its runtime class with KSRF::KSRuntimeClassImpl<T>::GetInstance().
// Types whose name contains a comma go through an alias.
#include <new>
#include <type_traits>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"

namespace KSRF {

namespace detail {
[[noreturn]] void PrimitiveInstanceDestroyed();
} // namespace detail

template <class T, bool Primitive = false> class KSRuntimeClassImpl final : public KSRuntimeClass {
  static_assert(std::is_same_v<T, KSCanonicalType<T>>,
                "name the type without const, and the 64-bit integers as int64_t and uint64_t");
  static_assert(Primitive || !KSIsPrimitiveRuntimeType<T>, "built-in types have their primitive runtime class");

public:
  // Built on first use and never destroyed: the registry keeps pointing at it.
  // Its names stay null until its declaration runs.
  static KSRuntimeClassImpl* GetInstance() {
    static KSRuntimeClassImpl* const instance = [] {
      KSGetSingletonCreationMutex();
      alignas(KSRuntimeClassImpl) static unsigned char storage[sizeof(KSRuntimeClassImpl)];
      return new (storage) KSRuntimeClassImpl();
    }();
    return instance;
  }

  // The object as a T when its class is T's or derives from it, else null.
  static T* DynamicCast(const KSTypedArg& object) {
    if (!object.object || !object.runtimeClass || !object.runtimeClass->IsDerivedFrom(GetInstance())) return nullptr;
    return static_cast<T*>(object.object);
  }

  void SetNames(const char* name, const char16_t* wideName) {
    name_ = name;
    wideName_ = wideName;
  }

  const char* GetName() const override { return name_; }
  const char16_t* GetWideName() const override { return wideName_; }
  KSTypeKey GetTypeKey() const override { return KSTypeKeys<T>::Type(); }
  KSTypeKey GetValueKey() const override { return KSTypeKeys<T>::Value(); }
  KSTypeKey GetSecondaryKey() const override { return KSTypeKeys<T>::Secondary(); }
  KSTypeKey GetPointerKey() const override { return KSTypeKeys<T>::Pointer(); }
  bool IsPrimitive() const override { return Primitive; }

  void DestroyInstance(KSTypedArg& object, KSKR::KSAllocator* allocator) const override {
    if constexpr (Primitive) {
      (void)object;
      (void)allocator;
      detail::PrimitiveInstanceDestroyed();
    } else {
      static_assert(std::is_destructible_v<T>, "the runtime class destroys instances through T's destructor");
      if (T* instance = DynamicCast(object)) {
        void* block = object.object;
        KSKR::KSAllocator* owner = allocator ? allocator : KSFindHeapOfAddress(block);
        instance->~T();
        owner->Free(block);
      }
      object.object = nullptr;
    }
  }

  int32_t GetSize() const override {
    if constexpr (std::is_void_v<T>)
      return 0;
    else
      return static_cast<int32_t>(sizeof(T));
  }

private:
  KSRuntimeClassImpl() = default;

  const char* name_ = nullptr;
  const char16_t* wideName_ = nullptr;
};

// The declaration initialiser: names the class and registers it.
template <class T, bool Primitive = false> class KSRuntimeClassDeclaration {
public:
  KSRuntimeClassDeclaration(const char* name, const char16_t* wideName) {
    KSRuntimeClassImpl<T, Primitive>* runtimeClass = KSRuntimeClassImpl<T, Primitive>::GetInstance();
    runtimeClass->SetNames(name, wideName);
    KSRuntimeClass::Register(runtimeClass);
  }
};

// The base-link initialiser. The link is what makes a T handed out as its
// base class castable and destroyable, so it must be a real base of T.
template <class T, class Base> class KSRuntimeClassBaseLink {
  static_assert(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>, "a runtime base is a C++ base class");

public:
  KSRuntimeClassBaseLink() {
    KSRuntimeClass::SetBaseClass(KSRuntimeClassImpl<T>::GetInstance(), KSRuntimeClassImpl<Base>::GetInstance());
  }
};

} // namespace KSRF

#define KS_RUNTIME_CLASS_CONCAT_(a, b) a##b
#define KS_RUNTIME_CLASS_CONCAT(a, b) KS_RUNTIME_CLASS_CONCAT_(a, b)

// Registers T under a string literal, narrow and wide (the wide text is the
// same literal with the UTF-16 prefix).
#define KS_RUNTIME_CLASS(Type, name)                                                                                   \
  static const ::KSRF::KSRuntimeClassDeclaration<Type> KS_RUNTIME_CLASS_CONCAT(ksRuntimeClassDeclaration_,             \
                                                                               __COUNTER__)(name, u"" name)

// Links T's runtime class to that of its base class.
#define KS_RUNTIME_CLASS_BASE(Type, Base)                                                                              \
  static const ::KSRF::KSRuntimeClassBaseLink<Type, Base> KS_RUNTIME_CLASS_CONCAT(ksRuntimeClassBaseLink_, __COUNTER__)
