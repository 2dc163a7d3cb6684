#pragma once
// The element conventions shared by every archive format: how a nested
// object, an engine vector, an engine wide string, a 16-byte array, a byte
// block, a pointer to a serializable object and a deferred (reflectively
// served) pointer are laid out as elements. Each convention is one function
// pair here; object code calls these rather than the back ends.
//
// Loading: a pointer's object is made in the loader's allocator and stored
// into the pointer before its members are read, so a failure part-way leaves
// it with the pointer's owner. A class named by the document is used only
// when it is the pointer's declared class or derives from it; otherwise the
// document fails with KS_SERIALIZE_ERROR_OBJECT.
//
// Shared pointers (KSSharedPtr) travel as pointer elements too. On loading,
// all shared pointers to one id share one sharing block. An id is held either
// by plain pointers or by shared pointers of one declared class: a document
// that mixes them would give an object two owners that do not know of each
// other, and fails with KS_SERIALIZE_ERROR_OBJECT.
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/container/KSSharedPtr.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/serialize/frame/KSArchive.h"

namespace KSSZ {

// Nested objects, written under the given name with their version.
void LoadObject(KSIArchive& archive, KSSerializable& object, const char16_t* name);
void SaveObject(KSOArchive& archive, KSSerializable& object, const char16_t* name);

void LoadWideString(KSIArchive& archive, KSTX::KSWString& string);
void SaveWideString(KSOArchive& archive, const KSTX::KSWString& string);

// Exactly 16 values of 8-bit characters; another stored count fails the
// document with KS_SERIALIZE_ERROR_OBJECT.
void LoadArray16(KSIArchive& archive, char (&values)[16]);
void SaveArray16(KSOArchive& archive, const char (&values)[16]);

inline void LoadOwnedBuffer(KSIArchive& archive, void** buffer, uint64_t* size) {
  archive.LoadOwnedBuffer(buffer, size);
}
void SaveOwnedBuffer(KSOArchive& archive, const void* buffer, uint64_t size);

// The deferred lists, processed after the root object while they grow.
void LoadDeferredPointers(KSIArchive& archive);
void SaveDeferredPointers(KSOArchive& archive);

namespace detail {

// How a pointer convention makes and views objects of its declared class.
struct PointerTraits {
  KSRF::KSRuntimeClass* declared;
  void* (*construct)(KSKR::KSAllocator* allocator); // null when it cannot be made directly
  KSSerializable* (*serializable)(void* object);
  void (*store)(void* pointer, void* object); // pointer: the address of a declared-class pointer
};

void LoadPointer(KSIArchive& archive, const PointerTraits& traits, void* pointer);
void SavePointer(KSOArchive& archive, KSSerializable* object, KSRF::KSRuntimeClass* declared);

// How the shared convention fills a KSSharedPtr member of the declared class.
struct SharedTraits {
  void (*adopt)(void* member, void* object); // the member becomes the object's first owner
  KSSharedHold* (*hold)(const void* member, KSKR::KSAllocator* allocator); // the archive's reference; null: no memory
  void (*share)(void* member, KSSharedHold* hold);                         // the member becomes one more owner
};

void LoadSharedPointer(KSIArchive& archive, const PointerTraits& traits, const SharedTraits& shared, void* member);

template <class T> struct SharedHoldOf final : KSSharedHold {
  explicit SharedHoldOf(const KSSharedPtr<T>& held)
      : KSSharedHold(KSRF::KSRuntimeClassImpl<T>::GetInstance()), pointer(held) {}
  KSSharedPtr<T> pointer;
};

template <class T> SharedTraits SharedTraitsOf() {
  return {[](void* member, void* object) { static_cast<KSSharedPtr<T>*>(member)->Reset(static_cast<T*>(object)); },
          [](const void* member, KSKR::KSAllocator* allocator) -> KSSharedHold* {
            return KSNewObject<SharedHoldOf<T>>(allocator, *static_cast<const KSSharedPtr<T>*>(member));
          },
          [](void* member, KSSharedHold* hold) {
            *static_cast<KSSharedPtr<T>*>(member) = static_cast<SharedHoldOf<T>*>(hold)->pointer;
          }};
}

// Reads 8-bit values in one raw buffer, growing the block as data arrives.
void LoadByteBlock(KSIArchive& archive, uint64_t count, void* (*grow)(void* vector, uint64_t size), void* vector);

template <class T>
inline constexpr bool kIsPrimitive =
    std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, double> || std::is_same_v<T, float> ||
    std::is_same_v<T, char> || std::is_same_v<T, uint64_t> || std::is_same_v<T, uint32_t> ||
    std::is_same_v<T, uint16_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int64_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int8_t>;

template <class T> struct IsVector : std::false_type {};
template <class T, class Traits> struct IsVector<KSUT::KSVector<T, Traits>> : std::true_type {};
template <class T> struct IsShared : std::false_type {};
template <class T> struct IsShared<KSSharedPtr<T>> : std::true_type {};

template <class T> void* ConstructDirect(KSKR::KSAllocator* allocator) {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    return KSNewObject<T>(allocator);
  else
    return nullptr;
}

template <class T> PointerTraits PointerTraitsOf() {
  return {KSRF::KSRuntimeClassImpl<T>::GetInstance(), &ConstructDirect<T>,
          [](void* object) -> KSSerializable* { return static_cast<T*>(object); },
          [](void* pointer, void* object) { *static_cast<T**>(pointer) = static_cast<T*>(object); }};
}

} // namespace detail

template <class T> void LoadPointer(KSIArchive& archive, T*& pointer) {
  static_assert(std::is_base_of_v<KSSerializable, T>, "pointers of the archives lead to serializable objects");
  pointer = nullptr;
  detail::LoadPointer(archive, detail::PointerTraitsOf<T>(), &pointer);
}

template <class T> void SavePointer(KSOArchive& archive, T* pointer) {
  static_assert(std::is_base_of_v<KSSerializable, T>, "pointers of the archives lead to serializable objects");
  detail::SavePointer(archive, pointer, KSRF::KSRuntimeClassImpl<T>::GetInstance());
}

// The object goes to the heap that owns its address when the last shared
// pointer lets go; the sharing block lives on the runtime heap.
template <class T> void LoadSharedPointer(KSIArchive& archive, KSSharedPtr<T>& pointer) {
  static_assert(std::is_base_of_v<KSSerializable, T>, "pointers of the archives lead to serializable objects");
  pointer.Reset();
  detail::LoadSharedPointer(archive, detail::PointerTraitsOf<T>(), detail::SharedTraitsOf<T>(), &pointer);
}

template <class T> void SaveSharedPointer(KSOArchive& archive, const KSSharedPtr<T>& pointer) {
  static_assert(std::is_base_of_v<KSSerializable, T>, "pointers of the archives lead to serializable objects");
  detail::SavePointer(archive, pointer.Get(), KSRF::KSRuntimeClassImpl<T>::GetInstance());
}

// A pointer to an object of a class served by its "_Serialize" method: queued
// now, written or filled after the root object.
template <class T> void LoadDeferredPointer(KSIArchive& archive, T*& pointer) {
  pointer = nullptr;
  archive.AddDeferredPointer({reinterpret_cast<void**>(&pointer), KSRF::KSRuntimeClassImpl<T>::GetInstance(), nullptr,
                              0, sizeof(T), alignof(T)});
}
template <class T> void SaveDeferredPointer(KSOArchive& archive, T* pointer, int32_t version) {
  archive.AddDeferredPointer({nullptr, KSRF::KSRuntimeClassImpl<T>::GetInstance(), pointer,
                              static_cast<uint32_t>(version), sizeof(T), alignof(T)});
}

template <class T> void LoadValue(KSIArchive& archive, T& value);
template <class T> void SaveValue(KSOArchive& archive, const T& value);

template <class T, class Traits> void LoadVector(KSIArchive& archive, KSUT::KSVector<T, Traits>& vector) {
  KSArchiveLoader* loader = archive.GetLoader();
  uint64_t count = 0;
  loader->LoadSize(u"KSVector", &count);
  vector.clear();
  // Every element takes a byte of input at least.
  const uint64_t bound = loader->GetRemainingBound();
  if (bound != UINT64_MAX && count > bound) archive.Fail(KS_SERIALIZE_ERROR_READ);
  if constexpr (sizeof(T) == 1 && !std::is_same_v<T, bool>) {
    if (loader->IsBufferedArray()) {
      detail::LoadByteBlock(
          archive, count,
          [](void* v, uint64_t size) -> void* {
            auto& target = *static_cast<KSUT::KSVector<T, Traits>*>(v);
            if (!KSKR::KSAllocationTransaction::Run([&] { target.resize(size); })) return nullptr;
            return target.data();
          },
          &vector);
      loader->EndElement(u"KSVector");
      return;
    }
  }
  if (bound != UINT64_MAX && !KSKR::KSAllocationTransaction::Run([&] { vector.reserve(count); }))
    archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
  for (uint64_t i = 0; i < count; ++i) {
    if (i != 0) loader->NextElement();
    if (!KSKR::KSAllocationTransaction::Run([&] { vector.emplace_back(); })) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
    if constexpr (std::is_same_v<T, bool>) {
      bool element = false;
      LoadValue(archive, element);
      vector.back() = element;
    } else {
      LoadValue(archive, vector.back());
    }
  }
  loader->EndElement(u"KSVector");
}

template <class T, class Traits> void SaveVector(KSOArchive& archive, const KSUT::KSVector<T, Traits>& vector) {
  KSArchiveSaver* saver = archive.GetSaver();
  saver->SaveSize(u"KSVector", vector.size());
  if constexpr (sizeof(T) == 1 && !std::is_same_v<T, bool>) {
    if (saver->IsBufferedArray()) {
      saver->SaveBuffer(vector.data(), vector.size());
      saver->EndElement(u"KSVector");
      return;
    }
  }
  for (size_t i = 0; i < vector.size(); ++i) {
    if (i != 0) saver->NextElement();
    const T element = vector[i];
    SaveValue(archive, element);
  }
  saver->EndElement(u"KSVector");
}

template <class T> void LoadValue(KSIArchive& archive, T& value) {
  if constexpr (detail::kIsPrimitive<T>)
    archive.GetLoader()->Load(value);
  else if constexpr (std::is_same_v<T, KSTX::KSWString>)
    LoadWideString(archive, value);
  else if constexpr (detail::IsVector<T>::value)
    LoadVector(archive, value);
  else if constexpr (std::is_pointer_v<T>)
    LoadPointer(archive, value);
  else if constexpr (detail::IsShared<T>::value)
    LoadSharedPointer(archive, value);
  else if constexpr (std::is_base_of_v<KSSerializable, T>)
    LoadObject(archive, value, value.GetRuntimeClass()->GetWideName());
  else
    static_assert(sizeof(T) == 0, "no element convention for this type");
}

template <class T> void SaveValue(KSOArchive& archive, const T& value) {
  if constexpr (detail::kIsPrimitive<T>)
    archive.GetSaver()->Save(&value);
  else if constexpr (std::is_same_v<T, KSTX::KSWString>)
    SaveWideString(archive, value);
  else if constexpr (detail::IsVector<T>::value)
    SaveVector(archive, value);
  else if constexpr (std::is_pointer_v<T>)
    SavePointer(archive, value);
  else if constexpr (detail::IsShared<T>::value)
    SaveSharedPointer(archive, value);
  else if constexpr (std::is_base_of_v<KSSerializable, T>)
    SaveObject(archive, const_cast<T&>(value), value.GetRuntimeClass()->GetWideName());
  else
    static_assert(sizeof(T) == 0, "no element convention for this type");
}

} // namespace KSSZ
