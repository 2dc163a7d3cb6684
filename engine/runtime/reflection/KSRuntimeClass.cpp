// Implements KSRuntimeClass: runtime classes.
#include "engine/runtime/reflection/KSRuntimeClass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/reflection/KSMethodResolver.h"
#include "engine/runtime/KSPanic.h"

namespace KSRF {

namespace {

constexpr const char* kSource = "KSRuntimeClass";

using ClassRecord = KSRuntimeClass::ClassRecord;
using ClassTable = KSUT::KSVector<ClassRecord>;
using TypeKeyTable = KSUT::KSVector<KSTypeKeyRecord>;

// Registrations from any translation unit may come first, so each table is
// built by whichever call reaches it first, and it is never destroyed: lookups
// stay valid in exit-time code.
template <class Table> Table* BuildTable() {
  KSGetSingletonCreationMutex();
  alignas(Table) static unsigned char storage[sizeof(Table)];
  return new (storage) Table(KSGetSystemHeapAllocator());
}

ClassTable& Classes() {
  static ClassTable* const table = BuildTable<ClassTable>();
  return *table;
}

TypeKeyTable& TypeKeys() {
  static TypeKeyTable* const table = BuildTable<TypeKeyTable>();
  return *table;
}

using FunctionTable = KSUT::KSVector<KSRuntimeClass::MethodIndex>;

FunctionTable& Functions() {
  static FunctionTable* const table = BuildTable<FunctionTable>();
  return *table;
}

template <class Char> uint64_t LengthOf(const Char* text) { return std::char_traits<Char>::length(text); }

template <class Char, class Object> const Char* NameOf(const KSMethodIndexRecord<Object>& record) {
  if constexpr (sizeof(Char) == 1)
    return record.name;
  else
    return record.wideName;
}

// Equal-length names in one family often share a long prefix ("PyrnMenuDlg...",
// "HGEntity..."), so the last word settles most mismatches before the full
// comparison runs.
inline bool SameBytes(const void* a, const void* b, uint64_t size) {
  if (size >= 8) {
    uint64_t tailA, tailB;
    std::memcpy(&tailA, static_cast<const char*>(a) + size - 8, 8);
    std::memcpy(&tailB, static_cast<const char*>(b) + size - 8, 8);
    if (tailA != tailB) return false;
  }
  return std::memcmp(a, b, size) == 0;
}

// The first record of that length or, when `after` is set, the first longer one.
template <class Object>
const KSMethodIndexRecord<Object>* BoundOfLength(const KSMethodIndexRecord<Object>* first,
                                                 const KSMethodIndexRecord<Object>* last, uint64_t length, bool after) {
  size_t count = static_cast<size_t>(last - first);
  while (count > 0) {
    const size_t half = count / 2;
    const auto* middle = first + half;
    if (middle->length < length || (after && middle->length == length)) {
      first = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

// Scans the records of exactly that length from the first one on; the earliest
// match wins.
template <class Char, class Object>
Object* ScanEqualLength(const KSMethodIndexRecord<Object>* at, const KSMethodIndexRecord<Object>* last,
                        const Char* name, uint64_t length) {
  for (; at != last && at->length == length; ++at) {
    const Char* candidate = NameOf<Char>(*at);
    if (candidate && SameBytes(candidate, name, length * sizeof(Char))) return at->object;
  }
  return nullptr;
}

template <class Char> KSRuntimeClass* FindClass(const Char* name, uint64_t length) {
  if (!name) return nullptr;
  if (length == 0) length = LengthOf(name);
  const ClassTable& table = Classes();
  const ClassRecord* first = table.data();
  const ClassRecord* last = first + table.size();
  return ScanEqualLength(BoundOfLength(first, last, length, false), last, name, length);
}

// A method list is short and ordered by length: scan it from the start, stop
// at the first longer name.
template <class Char> KSMethodResolver* FindMethodInChain(const KSRuntimeClass* runtimeClass, const Char* name) {
  if (!name) return nullptr;
  const uint64_t length = LengthOf(name);
  for (; runtimeClass; runtimeClass = runtimeClass->GetBaseClass()) {
    const KSRuntimeClass::MethodList& methods = runtimeClass->GetMethodEntries();
    const KSRuntimeClass::MethodIndex* at = methods.data();
    const KSRuntimeClass::MethodIndex* last = at + methods.size();
    while (at != last && at->length < length)
      ++at;
    if (KSMethodResolver* entry = ScanEqualLength(at, last, name, length)) return entry;
  }
  return nullptr;
}

KSMethodResolver* NewEntry(KSRuntimeClass* owner, const char* name, const char16_t* wideName, int32_t line) {
  KSKR::KSAllocator* allocator = KSGetSystemHeapAllocator();
  void* block = KSAllocateFrom(sizeof(KSMethodResolver), 8, allocator);
  if (!block) KS_PANIC(kSource, line, "Out of memory: Failed to allocate memory for method");
  try {
    return new (block) KSMethodResolver(owner, name, wideName);
  } catch (...) {
    KSFreeTo(block, 8, allocator);
    throw;
  }
}

void DeleteEntry(KSMethodResolver* entry) {
  if (!entry) return;
  entry->~KSMethodResolver();
  KSFreeTo(entry, 8, KSGetSystemHeapAllocator());
}

void InsertTypeKey(TypeKeyTable& table, KSTypeKey key, KSRuntimeClass* runtimeClass) {
  const auto at = std::upper_bound(table.begin(), table.end(), key,
                                   [](KSTypeKey k, const KSTypeKeyRecord& record) { return k < record.key; });
  table.insert(at, KSTypeKeyRecord{key, runtimeClass});
}

template <class Char> KSMethodResolver* FindFunction(const Char* name) {
  if (!name) return nullptr;
  const uint64_t length = LengthOf(name);
  const FunctionTable& table = Functions();
  const KSRuntimeClass::MethodIndex* first = table.data();
  const KSRuntimeClass::MethodIndex* last = first + table.size();
  return ScanEqualLength(BoundOfLength(first, last, length, false), last, name, length);
}

} // namespace

namespace detail {
void IndexedItemIsNull() { KS_PANIC(kSource, 96, "Programming Error. Given item is NULL."); }
} // namespace detail

KSRuntimeClass::KSRuntimeClass() : methods_(KSGetSystemHeapAllocator()) {}

KSRuntimeClass::~KSRuntimeClass() {
  for (const MethodIndex& record : methods_)
    DeleteEntry(record.object);
  DeleteEntry(constructorEntry_);
}

void KSRuntimeClass::AddConstructor(KSMethodInvoker<KSRuntimeConstructionContext>* invoker, const char* name,
                                    const char16_t* wideName) {
  if (!constructorEntry_) constructorEntry_ = NewEntry(this, name, wideName, 507);
  constructorEntry_->AddInvoker(invoker);
}

void KSRuntimeClass::AddMethod(KSMethodInvoker<KSMethodInvokeContext>* invoker, const char* name,
                               const char16_t* wideName) {
  KSMethodResolver* entry = FindMethod(this, name);
  if (!entry) {
    if (!name) KS_PANIC(kSource, 425, "Logical error: Given method name is NULL.");
    if (methods_.empty() && methods_.capacity() < 4) methods_.reserve(4);
    entry = NewEntry(this, name, wideName, 443);
    try {
      const MethodIndex record = MethodIndex::Make(entry);
      const MethodIndex* at = BoundOfLength(methods_.data(), methods_.data() + methods_.size(), record.length, true);
      methods_.insert(methods_.begin() + (at - methods_.data()), record);
    } catch (...) {
      DeleteEntry(entry);
      throw;
    }
  }
  entry->AddInvoker(invoker);
}

void KSRuntimeClass::Register(KSRuntimeClass* runtimeClass) {
  if (!runtimeClass) KS_PANIC(kSource, 593, "Programming Error. Given runtime class is NULL.");
  ClassTable& classes = Classes();
  const ClassRecord record = ClassRecord::Make(runtimeClass);
  if (classes.empty() && classes.capacity() < 512) classes.reserve(512);
  const ClassRecord* at = BoundOfLength(classes.data(), classes.data() + classes.size(), record.length, true);
  classes.insert(classes.begin() + (at - classes.data()), record);

  TypeKeyTable& keys = TypeKeys();
  if (keys.empty() && keys.capacity() < 512) keys.reserve(512);
  // Inserting each key at its place keeps the table sorted as a sort after
  // appending all four would.
  InsertTypeKey(keys, runtimeClass->GetTypeKey(), runtimeClass);
  InsertTypeKey(keys, runtimeClass->GetValueKey(), runtimeClass);
  InsertTypeKey(keys, runtimeClass->GetSecondaryKey(), runtimeClass);
  InsertTypeKey(keys, runtimeClass->GetPointerKey(), runtimeClass);
}

void KSRuntimeClass::SetBaseClass(KSRuntimeClass* runtimeClass, KSRuntimeClass* base) {
  if (!runtimeClass) KS_PANIC(kSource, 593, "Programming Error. Given runtime class is NULL.");
  for (const KSRuntimeClass* at = base; at; at = at->base_)
    if (at == runtimeClass) KS_PANIC(kSource, 402, "継承関係が循環しています");
  runtimeClass->base_ = base;
}

KSRuntimeClass* KSRuntimeClass::FindByName(const char* name, uint64_t length) { return FindClass(name, length); }

KSRuntimeClass* KSRuntimeClass::FindByName(const char16_t* name, uint64_t length) { return FindClass(name, length); }

KSRuntimeClass* KSRuntimeClass::FindByTypeKey(KSTypeKey key) {
  const TypeKeyTable& table = TypeKeys();
  const auto at = std::lower_bound(table.begin(), table.end(), key,
                                   [](const KSTypeKeyRecord& record, KSTypeKey k) { return record.key < k; });
  if (at != table.end() && at->key == key) return at->runtimeClass;
  return nullptr;
}

const char* KSRuntimeClass::GetNameByTypeKey(KSTypeKey key) {
  const KSRuntimeClass* runtimeClass = FindByTypeKey(key);
  return runtimeClass ? runtimeClass->GetName() : nullptr;
}

const char16_t* KSRuntimeClass::GetWideNameByTypeKey(KSTypeKey key) {
  const KSRuntimeClass* runtimeClass = FindByTypeKey(key);
  return runtimeClass ? runtimeClass->GetWideName() : nullptr;
}

KSMethodResolver* KSRuntimeClass::FindMethod(const KSRuntimeClass* runtimeClass, const char* name) {
  return FindMethodInChain(runtimeClass, name);
}

KSMethodResolver* KSRuntimeClass::FindMethod(const KSRuntimeClass* runtimeClass, const char16_t* name) {
  return FindMethodInChain(runtimeClass, name);
}

KSRuntimeClass::ClassIterator KSRuntimeClass::BeginClasses() { return ClassIterator(Classes().data()); }

KSRuntimeClass::ClassIterator KSRuntimeClass::EndClasses() {
  const ClassTable& table = Classes();
  return ClassIterator(table.data() + table.size());
}

KSTypedArg KSRuntimeClass::CreateInstance(KSRuntimeConstructionContext* context) const {
  if (!constructorEntry_) return {};
  return constructorEntry_->Construct(context);
}

KSSharedPtr<KSTypedArg> KSRuntimeClass::CreateSharedInstance(KSRuntimeConstructionContext* context) const {
  const KSTypedArg made = CreateInstance(context);
  KSKR::KSAllocator* pointeeAllocator = context ? context->GetAllocator() : nullptr;
  KSKR::KSAllocator* blockAllocator = pointeeAllocator ? pointeeAllocator : KSGetRuntimeHeapAllocator();
  try {
    return KSSharedPtr<KSTypedArg>(made, pointeeAllocator, blockAllocator);
  } catch (...) {
    // No sharing block could be had (a panic in throw mode): the object must
    // not be lost with it.
    KSTypedArg orphan = made;
    if (orphan.object && orphan.runtimeClass) orphan.runtimeClass->DestroyInstance(orphan, pointeeAllocator);
    throw;
  }
}

void KSRegisterGlobalFunction(KSMethodInvoker<KSFunctionInvokeContext>* invoker, const char* name,
                              const char16_t* wideName) {
  if (!name) KS_PANIC(kSource, 359, "Logical error: Given function name is NULL.");
  KSMethodResolver* entry = KSFindGlobalFunction(name);
  if (!entry) {
    KSKR::KSAllocator* allocator = KSGetSystemHeapAllocator();
    void* block = KSAllocateFrom(sizeof(KSMethodResolver), 8, allocator);
    if (!block) KS_PANIC(kSource, 365, "Out of memory: Failed to allocate memory for function.");
    try {
      entry = new (block) KSMethodResolver(detail::FunctionOwnerClass(), name, wideName);
    } catch (...) {
      KSFreeTo(block, 8, allocator);
      throw;
    }
    FunctionTable& table = Functions();
    if (table.empty() && table.capacity() < 64) table.reserve(64);
    const KSRuntimeClass::MethodIndex record = KSRuntimeClass::MethodIndex::Make(entry);
    const KSRuntimeClass::MethodIndex* at =
        BoundOfLength(table.data(), table.data() + table.size(), record.length, true);
    table.insert(table.begin() + (at - table.data()), record);
  }
  entry->AddInvoker(invoker);
}

KSMethodResolver* KSFindGlobalFunction(const char* name) { return FindFunction(name); }

KSMethodResolver* KSFindGlobalFunction(const char16_t* name) { return FindFunction(name); }

KSGlobalFunctionIterator KSBeginGlobalFunctions() { return KSGlobalFunctionIterator(Functions().data()); }

KSGlobalFunctionIterator KSEndGlobalFunctions() {
  const FunctionTable& table = Functions();
  return KSGlobalFunctionIterator(table.data() + table.size());
}

} // namespace KSRF

void KSSharedPtr<KSRF::KSTypedArg>::Attach(const KSRF::KSTypedArg& pointee) {
  if (block_) KSSharedPtrDetail::SharingBlockNotNull();
  if (pointee.object && !pointee.runtimeClass)
    KS_PANIC(KSRF::kSource, __LINE__, "logical error. shared object has no runtime class.");
  if (pointee.object) block_ = KSSharedPtrDetail::CreateSharingBlock(blockAllocator_);
  pointee_ = pointee;
}

void KSSharedPtr<KSRF::KSTypedArg>::Release() noexcept {
  KSSharedPtrDetail::SharingBlock* block = std::exchange(block_, nullptr);
  KSRF::KSTypedArg pointee = std::exchange(pointee_, {});
  if (!block) return;
  if (KSAtomicDecrement(&block->strong) != 1) return;
  pointee.runtimeClass->DestroyInstance(pointee, pointeeAllocator_);
  if (KSAtomicRead(&block->weak) == 0) blockAllocator_->Free(block);
}
