// This file implements the element conventions that need no type: nested
// objects, strings, arrays, buffers, pointers and the deferred lists.
#include "engine/serialize/frame/KSArchiveElements.h"

#include <algorithm>

#include "engine/runtime/reflection/KSAbstractInvokeContext.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSMethodResolver.h"

namespace KSSZ {

namespace {

constexpr char16_t kSerializeMethod[] = u"_Serialize";
constexpr uint64_t kArrayLength = 16;
// Without a known input length a block grows by this much per read.
constexpr uint64_t kGrowStep = 64 * 1024;
// Loaded objects are made at alignments up to this one, so the document heap
// reserves for it; a smaller figure leaves the heap short by the padding.
constexpr uint64_t kObjectAlignment = 16;

// A class named by the document that the declared class cannot hold would be
// used as the wrong type.
void CheckCompatible(KSIArchive& archive, const KSRF::KSRuntimeClass* named, const KSRF::KSRuntimeClass* declared) {
  if (named && declared && !named->IsDerivedFrom(declared)) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
}

// Creation by the runtime class: with the serializer's allocator as the one
// argument, failing that without arguments.
void* CreateByClass(KSRF::KSRuntimeClass* runtimeClass, KSKR::KSAllocator* in, KSKR::KSAllocator* argument) {
  if (!runtimeClass) return nullptr;
  KSRF::KSRuntimeConstructionContext withAllocator(in);
  withAllocator.SetPointer(0, argument, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
  if (void* object = runtimeClass->CreateInstance(&withAllocator).object) return object;
  KSRF::KSRuntimeConstructionContext plain(in);
  return runtimeClass->CreateInstance(&plain).object;
}

template <class Archive>
void InvokeSerialize(Archive& archive, KSRF::KSRuntimeClass* runtimeClass, void* object, int32_t version) {
  KSRF::KSMethodResolver* method = KSRF::KSRuntimeClass::FindMethod(runtimeClass, kSerializeMethod);
  if (!method) return;
  KSRF::KSMethodInvokeContext call(false);
  call.SetTarget({runtimeClass, object});
  call.SetPointer(0, &archive, KSRF::KSPointerKeyOf<Archive>());
  call.SetInt(1, version);
  method->Invoke(&call);
}

struct PointerElement {
  uint32_t typeIndex;
  uint64_t id;
  const char16_t* typeName;
};

PointerElement ReadPointerElement(KSIArchive& archive, char16_t (&name)[KS_POINTER_NAME_UNITS]) {
  KSArchiveLoader* loader = archive.GetLoader();
  name[0] = 0;
  PointerElement element{};
  element.typeIndex = loader->LoadPointer(name, &element.id);
  element.typeName = element.typeIndex != 0 ? loader->GetTypeName(element.typeIndex) : name;
  if (!element.typeName) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
  return element;
}

KSRF::KSRuntimeClass* NamedClass(KSIArchive& archive, const PointerElement& element) {
  return element.typeIndex != 0 ? archive.GetLoader()->GetRuntimeClass(element.typeIndex)
                                : KSRF::KSRuntimeClass::FindByName(element.typeName);
}

// An object loaded before under the id must be of a class the pointer holds,
// and not one that shared pointers own.
void* KnownObject(KSIArchive& archive, uint64_t id, const KSRF::KSRuntimeClass* declared) {
  void* object = archive.FindObject(id);
  if (object) {
    if (archive.FindShared(id)) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
    CheckCompatible(archive, archive.FindObjectClass(id), declared);
  }
  return object;
}

struct Pointee {
  void* object;
  KSRF::KSRuntimeClass* runtimeClass;
};

// A new object for a pointer element: of the named class, made by its runtime
// class, failing that of the declared class made directly.
Pointee CreatePointee(KSIArchive& archive, const detail::PointerTraits& traits, const PointerElement& element) {
  KSArchiveLoader* loader = archive.GetLoader();
  Pointee made{nullptr, NamedClass(archive, element)};
  CheckCompatible(archive, made.runtimeClass, traits.declared);
  made.object = CreateByClass(made.runtimeClass, loader->GetAllocator(), archive.GetAllocator());
  if (!made.object) {
    made.runtimeClass = traits.declared;
    made.object = traits.construct(loader->GetAllocator());
  }
  if (!made.object) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
  return made;
}

} // namespace

void LoadObject(KSIArchive& archive, KSSerializable& object, const char16_t* name) {
  KSArchiveLoader* loader = archive.GetLoader();
  int32_t version = 0;
  loader->BeginObject(name, &version);
  object.Load(archive, version);
  loader->EndObject(name, version);
}

void SaveObject(KSOArchive& archive, KSSerializable& object, const char16_t* name) {
  KSArchiveSaver* saver = archive.GetSaver();
  int32_t version = 0;
  object.GetVersion(&version);
  saver->BeginObject(name, version);
  object.Save(archive, version);
  saver->EndObject(name, version);
}

void LoadWideString(KSIArchive& archive, KSTX::KSWString& string) {
  archive.GetLoader()->LoadWideString(u"KSString", string);
  archive.GetLoader()->EndElement(u"KSString");
}

void SaveWideString(KSOArchive& archive, const KSTX::KSWString& string) {
  archive.GetSaver()->SaveWideString(u"KSString", string.data(), string.size());
  archive.GetSaver()->EndElement(u"KSString");
}

void LoadArray16(KSIArchive& archive, char (&values)[16]) {
  KSArchiveLoader* loader = archive.GetLoader();
  uint64_t count = 0;
  loader->LoadSize(u"array", &count);
  if (count != kArrayLength) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
  for (uint64_t i = 0; i < kArrayLength; ++i) {
    if (i != 0) loader->NextElement();
    loader->Load(values[i]);
  }
  loader->EndElement(u"array");
}

void SaveArray16(KSOArchive& archive, const char (&values)[16]) {
  KSArchiveSaver* saver = archive.GetSaver();
  saver->SaveSize(u"array", kArrayLength);
  for (uint64_t i = 0; i < kArrayLength; ++i) {
    if (i != 0) saver->NextElement();
    saver->Save(&values[i]);
  }
  saver->EndElement(u"array");
}

void SaveOwnedBuffer(KSOArchive& archive, const void* buffer, uint64_t size) {
  KSArchiveSaver* saver = archive.GetSaver();
  // The loader carves the buffer from the document heap too.
  saver->ReserveHeap(size, 1);
  saver->SaveSize(u"buffer", size);
  saver->SaveBuffer(buffer, size);
  saver->EndElement(u"buffer");
}

namespace detail {

void LoadByteBlock(KSIArchive& archive, uint64_t count, void* (*grow)(void* vector, uint64_t size), void* vector) {
  KSArchiveLoader* loader = archive.GetLoader();
  const bool known = loader->GetRemainingBound() != UINT64_MAX;
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = known ? count - done : std::min(kGrowStep, count - done);
    auto* data = static_cast<uint8_t*>(grow(vector, done + piece));
    if (!data) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
    loader->LoadBuffer(data + done, piece);
    done += piece;
  }
}

void LoadPointer(KSIArchive& archive, const PointerTraits& traits, void* pointer) {
  KSArchiveLoader* loader = archive.GetLoader();
  char16_t name[KS_POINTER_NAME_UNITS];
  const PointerElement element = ReadPointerElement(archive, name);
  void* object = nullptr;
  if (element.id != 0) {
    object = KnownObject(archive, element.id, traits.declared);
    if (!object) {
      const Pointee made = CreatePointee(archive, traits, element);
      object = made.object;
      // From here the caller's pointer owns the object (see the header).
      traits.store(pointer, object);
      archive.RegisterObject(element.id, object, made.runtimeClass);
      LoadObject(archive, *traits.serializable(object), element.typeName);
    }
  }
  traits.store(pointer, object);
  loader->EndElement(element.typeName);
}

void LoadSharedPointer(KSIArchive& archive, const PointerTraits& traits, const SharedTraits& shared, void* member) {
  char16_t name[KS_POINTER_NAME_UNITS];
  const PointerElement element = ReadPointerElement(archive, name);
  if (element.id != 0) {
    if (archive.FindObject(element.id)) {
      KSSharedHold* hold = archive.FindShared(element.id);
      // The block is typed by the declared class: another class cannot share it.
      if (!hold || hold->declared != traits.declared) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
      shared.share(member, hold);
    } else {
      const Pointee made = CreatePointee(archive, traits, element);
      // From here the member owns the object; the archive's reference follows.
      shared.adopt(member, made.object);
      archive.RegisterObject(element.id, made.object, made.runtimeClass);
      KSSharedHold* hold = shared.hold(member, archive.GetAllocator());
      if (!hold) archive.Fail(KS_SERIALIZE_ERROR_MEMORY);
      archive.AttachShared(element.id, hold);
      LoadObject(archive, *traits.serializable(made.object), element.typeName);
    }
  }
  archive.GetLoader()->EndElement(element.typeName);
}

void SavePointer(KSOArchive& archive, KSSerializable* object, KSRF::KSRuntimeClass* declared) {
  KSArchiveSaver* saver = archive.GetSaver();
  KSRF::KSRuntimeClass* runtimeClass = object ? object->GetRuntimeClass() : declared;
  const char16_t* name = runtimeClass->GetWideName();
  const bool isNew = archive.RegisterPointer(object);
  const uint64_t id = archive.GetPointerId(object);
  saver->SavePointer(name, id);
  if (isNew && object) {
    saver->ReserveHeap(static_cast<uint64_t>(runtimeClass->GetSize()), kObjectAlignment);
    SaveObject(archive, *object, name);
  }
  saver->EndElement(u"pointer");
}

} // namespace detail

void LoadDeferredPointers(KSIArchive& archive) {
  KSArchiveLoader* loader = archive.GetLoader();
  auto& records = archive.GetDeferredPointers();
  for (size_t i = 0; i < records.size(); ++i) {
    const KSDeferredPointer record = records[i];
    char16_t name[KS_POINTER_NAME_UNITS];
    const PointerElement element = ReadPointerElement(archive, name);
    void* object = nullptr;
    if (element.id != 0) {
      object = KnownObject(archive, element.id, record.runtimeClass);
      if (!object) {
        int32_t version = 0;
        loader->BeginObject(element.typeName, &version);
        KSRF::KSRuntimeClass* runtimeClass = NamedClass(archive, element);
        if (!runtimeClass) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
        CheckCompatible(archive, runtimeClass, record.runtimeClass);
        object = CreateByClass(runtimeClass, loader->GetAllocator(), archive.GetAllocator());
        if (!object) archive.Fail(KS_SERIALIZE_ERROR_OBJECT);
        *record.target = object;
        archive.RegisterObject(element.id, object, runtimeClass);
        InvokeSerialize(archive, runtimeClass, object, version);
        loader->EndObject(element.typeName, version);
      }
    }
    loader->EndElement(element.typeName);
    *record.target = object;
  }
}

void SaveDeferredPointers(KSOArchive& archive) {
  KSArchiveSaver* saver = archive.GetSaver();
  auto& records = archive.GetDeferredPointers();
  for (size_t i = 0; i < records.size(); ++i) {
    const KSDeferredPointer record = records[i];
    const char16_t* name = record.runtimeClass->GetWideName();
    const bool isNew = archive.RegisterPointer(record.object);
    const uint64_t id = archive.GetPointerId(record.object);
    if (isNew) saver->ReserveHeap(record.size, std::max(record.alignment, kObjectAlignment));
    saver->SavePointer(name, id);
    if (isNew && record.object) {
      const auto version = static_cast<int32_t>(record.version);
      saver->BeginObject(name, version);
      InvokeSerialize(archive, record.runtimeClass, record.object, version);
      saver->EndObject(name, version);
    }
    saver->EndElement(u"pointer");
  }
}

} // namespace KSSZ
