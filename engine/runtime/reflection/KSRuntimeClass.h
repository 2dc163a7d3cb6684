#pragma once
// Runtime classes: the engine's own run-time identity of classes, independent
// of the compiler's type information. One registry, filled by static
// initialisers before the entry point, finds a class by narrow or wide name or
// by any of its four type keys; base links answer is-a tests; named method
// entries and one constructor entry per class carry what calls by name need.
// Builds on the system heap (the tables and method lists live there) and the
// engine vector. Registration happens on one thread before any other exists;
// lookups may then run on any thread without a lock.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSSharedPtr.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRF {

class KSRuntimeClass;
class KSMethodResolver;
class KSMethodInvokeContext;
class KSFunctionInvokeContext;
class KSRuntimeConstructionContext;
template <class Context> class KSMethodInvoker;

// An opaque pointer-sized value naming one form of one type. Keys are only
// compared; the type-key table orders them as signed 64-bit numbers.
using KSTypeKey = int64_t;

namespace detail {

// The type a key is made for. Const and volatile play no part at any level,
// and the 64-bit integers are one type whatever the compiler calls them:
// int64_t is `long` on this platform, so `long long` maps onto it and the two
// spellings share one runtime class and one set of keys.
template <class T> struct CanonicalType { using type = T; };
template <class T> struct CanonicalType<const T> : CanonicalType<T> {};
template <class T> struct CanonicalType<volatile T> : CanonicalType<T> {};
template <class T> struct CanonicalType<const volatile T> : CanonicalType<T> {};
template <class T> struct CanonicalType<T*> { using type = typename CanonicalType<T>::type*; };
template <class T> struct CanonicalType<T&> { using type = typename CanonicalType<T>::type&; };
template <> struct CanonicalType<long long> { using type = int64_t; };
template <> struct CanonicalType<unsigned long long> { using type = uint64_t; };

// One writable byte per (type, form): writable so that no linker may fold two
// of them into one address.
template <class T, int32_t Form> struct TypeKeyByte { static inline char byte = 0; };

template <class T, int32_t Form> KSTypeKey KeyOf() {
  return reinterpret_cast<KSTypeKey>(&TypeKeyByte<typename CanonicalType<T>::type, Form>::byte);
}

[[noreturn]] void IndexedItemIsNull();
// The "<function>" class, owner of the global function entries.
KSRuntimeClass* FunctionOwnerClass();

} // namespace detail

template <class T> using KSCanonicalType = typename detail::CanonicalType<T>::type;

// The four keys of a type. `Type` is also the key of a type that has no
// runtime class (a pointer to a kernel object, a reference).
template <class T> struct KSTypeKeys {
  static KSTypeKey Type() { return detail::KeyOf<T, 0>(); }
  static KSTypeKey Value() { return detail::KeyOf<T, 1>(); }
  static KSTypeKey Secondary() { return detail::KeyOf<T, 2>(); }
  static KSTypeKey Pointer() { return detail::KeyOf<T, 3>(); }
};

namespace detail {
template <class U>
inline constexpr bool IsPrimitiveScalar =
    std::is_void_v<U> || std::is_same_v<U, int8_t> || std::is_same_v<U, int16_t> || std::is_same_v<U, int32_t> ||
    std::is_same_v<U, int64_t> || std::is_same_v<U, uint8_t> || std::is_same_v<U, uint16_t> ||
    std::is_same_v<U, uint32_t> || std::is_same_v<U, uint64_t> || std::is_same_v<U, char> || std::is_same_v<U, float> ||
    std::is_same_v<U, double> || std::is_same_v<U, bool> || std::is_same_v<U, char16_t>;
template <class U> inline constexpr bool IsPrimitiveType = IsPrimitiveScalar<U>;
template <class U> inline constexpr bool IsPrimitiveType<U**> = IsPrimitiveScalar<U>;
} // namespace detail

// The built-in types that have a primitive runtime class (in their canonical
// spelling; wide text is char16_t here, so the engine's wide character class is
// made for char16_t, not for the 32-bit wchar_t).
template <class T> inline constexpr bool KSIsPrimitiveRuntimeType = detail::IsPrimitiveType<KSCanonicalType<T>>;

// An object named together with the runtime class of its dynamic type.
struct KSTypedArg {
  KSRuntimeClass* runtimeClass = nullptr;
  void* object = nullptr;
};

} // namespace KSRF

// Shared ownership of an object made by name: the pair is kept as it is, and
// the last owner destroys the object through its runtime class, because
// nothing else knows the object's type. Without a pointee allocator the
// object goes back to the heap that owns its address.
template <> class KSSharedPtr<KSRF::KSTypedArg> {
public:
  KSSharedPtr() = default;
  explicit KSSharedPtr(const KSRF::KSTypedArg& pointee, KSKR::KSAllocator* pointeeAllocator = nullptr,
                       KSKR::KSAllocator* blockAllocator = KSGetRuntimeHeapAllocator())
      : pointeeAllocator_(pointeeAllocator), blockAllocator_(blockAllocator) {
    Attach(pointee);
  }
  KSSharedPtr(const KSSharedPtr& other)
      : pointeeAllocator_(other.pointeeAllocator_), blockAllocator_(other.blockAllocator_), block_(other.block_),
        pointee_(other.pointee_) {
    if (block_) KSAtomicIncrement(&block_->strong);
  }
  KSSharedPtr(KSSharedPtr&& other) noexcept
      : pointeeAllocator_(other.pointeeAllocator_), blockAllocator_(other.blockAllocator_),
        block_(std::exchange(other.block_, nullptr)), pointee_(std::exchange(other.pointee_, {})) {}
  ~KSSharedPtr() { Release(); }

  KSSharedPtr& operator=(const KSSharedPtr& other) {
    if (this != &other) {
      KSSharedPtr copy(other);
      Swap(copy);
    }
    return *this;
  }
  KSSharedPtr& operator=(KSSharedPtr&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }

  void Reset(const KSRF::KSTypedArg& pointee = {}, KSKR::KSAllocator* pointeeAllocator = nullptr,
             KSKR::KSAllocator* blockAllocator = KSGetRuntimeHeapAllocator()) {
    Release();
    pointeeAllocator_ = pointeeAllocator;
    blockAllocator_ = blockAllocator;
    Attach(pointee);
  }
  // The shared pointer must be empty. The pair is kept even when its object
  // is null (a failed creation still names its class); only an object gets a
  // sharing block, and an object without a runtime class stops the program,
  // since it could never be destroyed.
  void Attach(const KSRF::KSTypedArg& pointee);
  void Release() noexcept;

  const KSRF::KSTypedArg& Get() const { return pointee_; }
  void* GetObject() const { return pointee_.object; }
  KSRF::KSRuntimeClass* GetRuntimeClass() const { return pointee_.runtimeClass; }
  explicit operator bool() const { return pointee_.object != nullptr; }
  int32_t GetUseCount() const { return block_ ? KSAtomicRead(&block_->strong) : 0; }
  KSKR::KSAllocator* GetPointeeAllocator() const { return pointeeAllocator_; }
  KSKR::KSAllocator* GetBlockAllocator() const { return blockAllocator_; }

  void Swap(KSSharedPtr& other) noexcept {
    std::swap(pointeeAllocator_, other.pointeeAllocator_);
    std::swap(blockAllocator_, other.blockAllocator_);
    std::swap(block_, other.block_);
    std::swap(pointee_, other.pointee_);
  }

private:
  KSKR::KSAllocator* pointeeAllocator_ = nullptr;
  KSKR::KSAllocator* blockAllocator_ = KSGetRuntimeHeapAllocator();
  KSSharedPtrDetail::SharingBlock* block_ = nullptr;
  KSRF::KSTypedArg pointee_;
};

namespace KSRF {

// One entry of a name-ordered table: a class in the class table, a method
// entry in a class's method list. `length` is the narrow name's strlen; the
// wide name has as many characters.
template <class Object> struct KSMethodIndexRecord {
  Object* object;
  const char* name;
  const char16_t* wideName;
  uint64_t length;

  static KSMethodIndexRecord Make(Object* item);
};
static_assert(sizeof(KSMethodIndexRecord<KSRuntimeClass>) == 32);

struct KSTypeKeyRecord {
  KSTypeKey key;
  KSRuntimeClass* runtimeClass;
};

class KSRuntimeClass {
public:
  using MethodIndex = KSMethodIndexRecord<KSMethodResolver>;
  using MethodList = KSUT::KSVector<MethodIndex>;
  using ClassRecord = KSMethodIndexRecord<KSRuntimeClass>;

  // Walks the class table in its order (by name length, equal lengths in
  // registration order). Registration invalidates it.
  class ClassIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = KSRuntimeClass*;
    using difference_type = std::ptrdiff_t;
    using pointer = KSRuntimeClass* const*;
    using reference = KSRuntimeClass*;

    ClassIterator() = default;
    explicit ClassIterator(const ClassRecord* at) : at_(at) {}
    KSRuntimeClass* operator*() const { return at_->object; }
    ClassIterator& operator++() {
      ++at_;
      return *this;
    }
    ClassIterator operator++(int) {
      ClassIterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const ClassIterator& other) const { return at_ == other.at_; }

  private:
    const ClassRecord* at_ = nullptr;
  };

  KSRuntimeClass(const KSRuntimeClass&) = delete;
  KSRuntimeClass& operator=(const KSRuntimeClass&) = delete;
  // Destroys the class's method entries and its constructor entry. Registered
  // classes are never destroyed: the registry keeps pointing at them.
  virtual ~KSRuntimeClass();

  virtual const char* GetName() const = 0;
  virtual const char16_t* GetWideName() const = 0;
  virtual KSTypeKey GetTypeKey() const = 0;
  virtual KSTypeKey GetValueKey() const = 0;
  virtual KSTypeKey GetSecondaryKey() const = 0;
  virtual KSTypeKey GetPointerKey() const = 0;
  virtual bool IsPrimitive() const = 0;
  // Destroys and frees the object when this class is its class or one of its
  // bases; clears the object pointer in every case.
  virtual void DestroyInstance(KSTypedArg& object, KSKR::KSAllocator* allocator) const = 0;
  virtual int32_t GetSize() const = 0;
  virtual void AddConstructor(KSMethodInvoker<KSRuntimeConstructionContext>* invoker, const char* name,
                              const char16_t* wideName);
  // Adds the invoker to the entry of that name found in this class or its
  // bases, or to a new entry of this class.
  virtual void AddMethod(KSMethodInvoker<KSMethodInvokeContext>* invoker, const char* name, const char16_t* wideName);

  KSRuntimeClass* GetBaseClass() const { return base_; }
  KSMethodResolver* GetConstructorEntry() const { return constructorEntry_; }
  const MethodList& GetMethodEntries() const { return methods_; }

  // True when this is `other` or derives from it through the base links.
  bool IsDerivedFrom(const KSRuntimeClass* other) const {
    for (const KSRuntimeClass* at = this; at; at = at->base_)
      if (at == other) return true;
    return false;
  }

  static void Register(KSRuntimeClass* runtimeClass);
  // Stops when the link would close a cycle; a null base makes a root.
  static void SetBaseClass(KSRuntimeClass* runtimeClass, KSRuntimeClass* base);

  // A length of 0 measures the name. The first class registered under the
  // name wins; null when none.
  static KSRuntimeClass* FindByName(const char* name, uint64_t length = 0);
  static KSRuntimeClass* FindByName(const char16_t* name, uint64_t length = 0);
  static KSRuntimeClass* FindByNarrowName(const char* name, uint64_t length = 0) { return FindByName(name, length); }
  static KSRuntimeClass* FindByTypeKey(KSTypeKey key);
  static const char* GetNameByTypeKey(KSTypeKey key);
  static const char16_t* GetWideNameByTypeKey(KSTypeKey key);

  // The entry of that name in the class or, failing that, in its bases.
  static KSMethodResolver* FindMethod(const KSRuntimeClass* runtimeClass, const char* name);
  static KSMethodResolver* FindMethod(const KSRuntimeClass* runtimeClass, const char16_t* name);

  static ClassIterator BeginClasses();
  static ClassIterator EndClasses();

  // Creation by name: {null, null} when the class has no constructors,
  // otherwise what its constructor entry makes of the context.
  KSTypedArg CreateInstance(KSRuntimeConstructionContext* context) const;
  // The same object owned by a shared pointer that destroys it through the
  // context's allocator (the owning heap of its address without a context or
  // allocator); the sharing block comes from that allocator or, failing one,
  // from the runtime heap. A failed creation gives an empty pointer that
  // still names the class the constructor entry reported.
  KSSharedPtr<KSTypedArg> CreateSharedInstance(KSRuntimeConstructionContext* context) const;

protected:
  KSRuntimeClass();

private:
  KSRuntimeClass* base_ = nullptr;
  KSMethodResolver* constructorEntry_ = nullptr;
  MethodList methods_;
};

// Script-callable free functions, one entry per name, owned by "<function>".
// A null name stops the program.
void KSRegisterGlobalFunction(KSMethodInvoker<KSFunctionInvokeContext>* invoker, const char* name,
                              const char16_t* wideName);
KSMethodResolver* KSFindGlobalFunction(const char* name);
KSMethodResolver* KSFindGlobalFunction(const char16_t* name);

// Walks the function table (by name length, equal lengths in registration
// order). Registration invalidates it.
class KSGlobalFunctionIterator {
public:
  using Record = KSMethodIndexRecord<KSMethodResolver>;
  using iterator_category = std::forward_iterator_tag;
  using value_type = KSMethodResolver*;
  using difference_type = std::ptrdiff_t;
  using pointer = KSMethodResolver* const*;
  using reference = KSMethodResolver*;

  KSGlobalFunctionIterator() = default;
  explicit KSGlobalFunctionIterator(const Record* at) : at_(at) {}
  KSMethodResolver* operator*() const { return at_->object; }
  KSGlobalFunctionIterator& operator++() {
    ++at_;
    return *this;
  }
  KSGlobalFunctionIterator operator++(int) {
    KSGlobalFunctionIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const KSGlobalFunctionIterator& other) const { return at_ == other.at_; }

private:
  const Record* at_ = nullptr;
};

KSGlobalFunctionIterator KSBeginGlobalFunctions();
KSGlobalFunctionIterator KSEndGlobalFunctions();

template <class Object> KSMethodIndexRecord<Object> KSMethodIndexRecord<Object>::Make(Object* item) {
  if (!item) detail::IndexedItemIsNull();
  const char* itemName = item->GetName();
  uint64_t itemLength = 0;
  if (itemName)
    while (itemName[itemLength] != '\0')
      ++itemLength;
  return {item, itemName, item->GetWideName(), itemLength};
}

} // namespace KSRF
