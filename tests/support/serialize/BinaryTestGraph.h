#pragma once
// A small object graph that uses every element convention of the archives:
// primitives of all thirteen kinds, engine vectors (of integers, bytes, bools,
// objects and pointers), a wide string, a 16-byte array, an owned buffer,
// owned pointers (two to one object among them), a null pointer, a nested
// object, a derived class behind a base pointer and a reflectively served
// deferred pointer; and, in a root of their own, shared pointers.
// Their runtime classes are registered by BinaryTestGraphRegistration.h,
// which exactly one source file of a program includes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/serialize/frame/KSArchiveElements.h"

namespace sztest {

using KSSZ::KSIArchive;
using KSSZ::KSOArchive;

struct Leaf : KSSZ::KSSerializable {
  int32_t value = 0;
  KSTX::KSWString label;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Leaf>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 2;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override {
    KSSZ::SaveValue(a, value);
    KSSZ::SaveValue(a, label);
  }
  void Load(KSIArchive& a, int32_t) override {
    KSSZ::LoadValue(a, value);
    KSSZ::LoadValue(a, label);
  }
};

inline void DisposeLeaves(std::vector<Leaf*> roots);

struct BigLeaf : Leaf {
  uint64_t extra = 0;
  Leaf* child = nullptr;
  ~BigLeaf() override { DisposeLeaves({std::exchange(child, nullptr)}); }

  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<BigLeaf>::GetInstance(); }
  void Save(KSOArchive& a, int32_t version) override {
    Leaf::Save(a, version);
    KSSZ::SaveValue(a, extra);
    KSSZ::SavePointer(a, child);
  }
  void Load(KSIArchive& a, int32_t version) override {
    Leaf::Load(a, version);
    KSSZ::LoadValue(a, extra);
    KSSZ::LoadPointer(a, child);
  }
};

// A loaded graph may share any object between any pointers of fitting class,
// and may close cycles: objects are gathered once each, unlinked, then freed.
inline void GatherLeaf(Leaf* leaf, std::vector<Leaf*>& seen) {
  while (leaf && std::find(seen.begin(), seen.end(), leaf) == seen.end()) {
    seen.push_back(leaf);
    auto* big = dynamic_cast<BigLeaf*>(leaf);
    leaf = big ? big->child : nullptr;
  }
}
inline void DisposeLeaves(std::vector<Leaf*> roots) {
  std::vector<Leaf*> seen;
  for (Leaf* leaf : roots)
    GatherLeaf(leaf, seen);
  for (Leaf* leaf : seen)
    if (auto* big = dynamic_cast<BigLeaf*>(leaf)) big->child = nullptr;
  for (Leaf* leaf : seen)
    KSDeleteObject(leaf);
}

// Served through "_Serialize"; constructed with the serializer's allocator.
// Its link is deferred from inside a deferred object, so the list grows
// while it is processed.
struct Reflected {
  explicit Reflected(KSKR::KSAllocator* allocator) : made(allocator) {}
  KSKR::KSAllocator* made;
  int32_t number = 0;
  Reflected* link = nullptr;
  void SerializeIn(KSIArchive* a, int32_t) {
    KSSZ::LoadValue(*a, number);
    KSSZ::LoadDeferredPointer(*a, link);
  }
  void SerializeOut(KSOArchive* a, int32_t) {
    KSSZ::SaveValue(*a, number);
    KSSZ::SaveDeferredPointer(*a, link, 3);
  }
};

// Frees every object reachable through the links once, cycles included.
inline void DisposeReflected(std::vector<Reflected*> roots) {
  std::vector<Reflected*> seen;
  for (Reflected* r : roots)
    for (; r && std::find(seen.begin(), seen.end(), r) == seen.end(); r = r->link)
      seen.push_back(r);
  for (Reflected* r : seen) {
    r->~Reflected();
    KSDelete(r);
  }
}

struct Root : KSSZ::KSSerializable {
  bool flag = false;
  char16_t wide = 0;
  double f64 = 0;
  float f32 = 0;
  char c = 0;
  uint64_t u64 = 0;
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  uint8_t u8 = 0;
  int64_t i64 = 0;
  int32_t i32 = 0;
  int16_t i16 = 0;
  int8_t i8 = 0;
  KSUT::KSVector<int32_t> ints;
  KSUT::KSVector<uint8_t> bytes;
  KSUT::KSVector<bool> bools;
  KSTX::KSWString text;
  char array[16] = {};
  void* buffer = nullptr;
  uint64_t bufferSize = 0;
  Leaf nested;
  Leaf* owned = nullptr;
  Leaf* alias = nullptr; // the same object as owned, or null
  Leaf* none = nullptr;
  Leaf* derived = nullptr;
  KSUT::KSVector<Leaf*> leaves;
  Reflected* deferred = nullptr;
  Reflected* deferredAlias = nullptr;

  ~Root() override {
    std::vector<Leaf*> all{owned, alias, none, derived};
    all.insert(all.end(), leaves.begin(), leaves.end());
    DisposeLeaves(all);
    if (buffer) KSDelete(buffer);
    DisposeReflected({deferred, deferredAlias});
  }

  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Root>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 7;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override {
    using namespace KSSZ;
    SaveValue(a, flag), SaveValue(a, wide), SaveValue(a, f64), SaveValue(a, f32), SaveValue(a, c);
    SaveValue(a, u64), SaveValue(a, u32), SaveValue(a, u16), SaveValue(a, u8);
    SaveValue(a, i64), SaveValue(a, i32), SaveValue(a, i16), SaveValue(a, i8);
    SaveVector(a, ints), SaveVector(a, bytes), SaveVector(a, bools), SaveValue(a, text);
    SaveArray16(a, array);
    SaveOwnedBuffer(a, buffer, bufferSize);
    SaveObject(a, nested, u"Leaf");
    SavePointer(a, owned), SavePointer(a, alias), SavePointer(a, none), SavePointer(a, derived);
    SaveVector(a, leaves);
    SaveDeferredPointer(a, deferred, 3);
    SaveDeferredPointer(a, deferredAlias, 3);
  }
  void Load(KSIArchive& a, int32_t) override {
    using namespace KSSZ;
    LoadValue(a, flag), LoadValue(a, wide), LoadValue(a, f64), LoadValue(a, f32), LoadValue(a, c);
    LoadValue(a, u64), LoadValue(a, u32), LoadValue(a, u16), LoadValue(a, u8);
    LoadValue(a, i64), LoadValue(a, i32), LoadValue(a, i16), LoadValue(a, i8);
    LoadVector(a, ints), LoadVector(a, bytes), LoadVector(a, bools), LoadValue(a, text);
    LoadArray16(a, array);
    LoadOwnedBuffer(a, &buffer, &bufferSize);
    LoadObject(a, nested, u"Leaf");
    LoadPointer(a, owned), LoadPointer(a, alias), LoadPointer(a, none), LoadPointer(a, derived);
    LoadVector(a, leaves);
    LoadDeferredPointer(a, deferred);
    LoadDeferredPointer(a, deferredAlias);
  }
};

// A vector of pointers as the root (the implicit pointer types of 2.0).
struct Shelf : KSSZ::KSSerializable {
  KSUT::KSVector<Leaf*> leaves;
  ~Shelf() override { DisposeLeaves(std::vector<Leaf*>(leaves.begin(), leaves.end())); }
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Shelf>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override { KSSZ::SaveVector(a, leaves); }
  void Load(KSIArchive& a, int32_t) override { KSSZ::LoadVector(a, leaves); }
};

// A byte vector as the root (one buffer under the bulk flag from 2.3 on).
struct Blob : KSSZ::KSSerializable {
  KSUT::KSVector<uint8_t> bytes;
  KSUT::KSVector<int32_t> words;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Blob>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override {
    KSSZ::SaveVector(a, bytes);
    KSSZ::SaveVector(a, words);
  }
  void Load(KSIArchive& a, int32_t) override {
    KSSZ::LoadVector(a, bytes);
    KSSZ::LoadVector(a, words);
  }
};

// A fixed 16-byte array as the root.
struct Tag : KSSZ::KSSerializable {
  char array[16] = {};
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Tag>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override { KSSZ::SaveArray16(a, array); }
  void Load(KSIArchive& a, int32_t) override { KSSZ::LoadArray16(a, array); }
};

// Objects nested through pointers as deep as a test likes.
struct Chain : KSSZ::KSSerializable {
  Chain* next = nullptr;
  ~Chain() override {
    // Iteratively, so that a long chain does not recurse here, and once per
    // link, so that a cycle ends.
    std::vector<Chain*> links;
    for (Chain* at = next; at && std::find(links.begin(), links.end(), at) == links.end(); at = at->next)
      links.push_back(at);
    for (Chain* link : links)
      link->next = nullptr;
    for (Chain* link : links)
      KSDeleteObject(link);
  }
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Chain>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override { KSSZ::SavePointer(a, next); }
  void Load(KSIArchive& a, int32_t) override { KSSZ::LoadPointer(a, next); }
};

// Held by shared pointers; no pointers of its own, so shared notes never
// close a cycle.
struct Note : KSSZ::KSSerializable {
  int32_t value = 0;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Note>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override { KSSZ::SaveValue(a, value); }
  void Load(KSIArchive& a, int32_t) override { KSSZ::LoadValue(a, value); }
};

// Shared pointers as members and in a vector, beside one plain pointer that
// the pool owns.
struct Pool : KSSZ::KSSerializable {
  KSSharedPtr<Note> first;
  KSSharedPtr<Note> second;
  KSSharedPtr<Note> none;
  KSUT::KSVector<KSSharedPtr<Note>> notes;
  Note* plain = nullptr;
  ~Pool() override { KSDeleteObject(plain); }
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Pool>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSOArchive& a, int32_t) override {
    KSSZ::SaveValue(a, first), KSSZ::SaveValue(a, second), KSSZ::SaveValue(a, none);
    KSSZ::SaveVector(a, notes);
    KSSZ::SavePointer(a, plain);
  }
  void Load(KSIArchive& a, int32_t) override {
    KSSZ::LoadValue(a, first), KSSZ::LoadValue(a, second), KSSZ::LoadValue(a, none);
    KSSZ::LoadVector(a, notes);
    KSSZ::LoadPointer(a, plain);
  }
};

// Two notes shared between the members and the vector, and a plain one.
inline void FillPool(Pool& pool, KSKR::KSAllocator* allocator) {
  pool.first.Reset(KSNewObject<Note>(allocator));
  pool.first->value = 71;
  pool.second = pool.first;
  KSSharedPtr<Note> other(KSNewObject<Note>(allocator));
  other->value = 72;
  pool.notes.push_back(other);
  pool.notes.push_back(pool.first);
  pool.notes.push_back(KSSharedPtr<Note>());
  pool.notes.push_back(other);
  pool.plain = KSNewObject<Note>(allocator);
  pool.plain->value = 73;
}

// Fills a root with a value in every field; the objects come from the
// allocator.
inline void FillRoot(Root& root, KSKR::KSAllocator* allocator) {
  root.flag = true, root.wide = u'\u30C6', root.f64 = -2.5, root.f32 = 0.25f, root.c = 'q';
  root.u64 = 0x0102030405060708u, root.u32 = 0xA0B0C0D0u, root.u16 = 0xBEEF, root.u8 = 0xFE;
  root.i64 = -5, root.i32 = -70000, root.i16 = -300, root.i8 = -7;
  root.ints = KSUT::KSVector<int32_t>(allocator);
  for (int32_t v : {1, -2, 3, 0x7FFFFFFF})
    root.ints.push_back(v);
  for (uint8_t v : {0, 1, 2, 0xFF, 0x80})
    root.bytes.push_back(v);
  for (bool v : {true, false, true})
    root.bools.push_back(v);
  root.text = u"\u30C6\u30B9\u30C8 text";
  std::memcpy(root.array, "0123456789abcdef", 16);
  root.bufferSize = 5;
  root.buffer = allocator->AllocateAligned(5, 1);
  std::memcpy(root.buffer, "\x01\x02\x03\x04\x05", 5);
  root.nested.value = 11, root.nested.label = u"nested";
  root.owned = KSNewObject<Leaf>(allocator);
  root.owned->value = 21, root.owned->label = u"owned";
  root.alias = root.owned;
  auto* big = KSNewObject<BigLeaf>(allocator);
  big->value = 31, big->label = u"big", big->extra = 99;
  big->child = KSNewObject<Leaf>(allocator);
  big->child->value = 41;
  root.derived = big;
  root.leaves.push_back(KSNewObject<Leaf>(allocator));
  root.leaves.back()->value = 51;
  root.leaves.push_back(nullptr);
  root.leaves.push_back(root.leaves.front());
  root.deferred = KSNewObject<Reflected>(allocator, allocator);
  root.deferred->number = 61;
  root.deferred->link = KSNewObject<Reflected>(allocator, allocator);
  root.deferred->link->number = 62;
  root.deferredAlias = root.deferred;
}

// The root a fuzz input's selector byte names (its three low bits): a graph
// of every convention, a shelf of pointers, a blob of vectors, a chain (also
// 5 to 7) or a pool of shared pointers.
inline std::unique_ptr<KSSZ::KSSerializable> MakeRootOfKind(uint8_t kind) {
  switch (kind & 7) {
  case 0:
    return std::make_unique<Root>();
  case 1:
    return std::make_unique<Shelf>();
  case 2:
    return std::make_unique<Blob>();
  case 4:
    return std::make_unique<Pool>();
  default:
    return std::make_unique<Chain>();
  }
}

} // namespace sztest
