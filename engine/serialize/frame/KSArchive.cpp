// This file implements the archives' id tables, the deferred list and the
// owned-buffer element.
#include "engine/serialize/frame/KSArchive.h"

#include <utility>

#include "engine/kernel/allocator/KSNew.h"

namespace KSSZ {

namespace {
// The smallest element that names an object: an index and a 32-bit id.
constexpr uint64_t kBytesPerId = 4;
} // namespace

KSArchive::KSArchive(KSSerializer* serializer)
    : serializer_(serializer), allocator_(serializer->GetAllocator()), deferred_(allocator_) {}

void KSArchive::AddDeferredPointer(const KSDeferredPointer& record) {
  if (!KSKR::KSAllocationTransaction::Run([&] { deferred_.push_back(record); })) Fail(KS_SERIALIZE_ERROR_MEMORY);
}

KSOArchive::KSOArchive(KSSerializer* serializer, KSArchiveSaver* saver)
    : KSArchive(serializer), saver_(saver), pointers_(allocator_) {}

KSOArchive::~KSOArchive() { KSDeleteObject(saver_); }

bool KSOArchive::RegisterPointer(const void* object) {
  if (!object) return true;
  if (pointers_.count(object)) return false;
  const uint64_t id = pointers_.size() + 1;
  if (!KSKR::KSAllocationTransaction::Run([&] { pointers_.emplace(object, id); })) Fail(KS_SERIALIZE_ERROR_MEMORY);
  return true;
}

uint64_t KSOArchive::GetPointerId(const void* object) {
  auto found = pointers_.find(object);
  if (found != pointers_.end()) return found->second;
  if (!KSKR::KSAllocationTransaction::Run([&] { pointers_.emplace(object, 0); })) Fail(KS_SERIALIZE_ERROR_MEMORY);
  return 0;
}

KSIArchive::KSIArchive(KSSerializer* serializer, KSArchiveLoader* loader)
    : KSArchive(serializer), loader_(loader), ids_(allocator_), idArray_(allocator_) {}

KSIArchive::~KSIArchive() {
  ReleaseShared();
  KSDeleteObject(loader_);
}

const KSIArchive::Entry* KSIArchive::FindEntry(uint64_t id) const {
  if (!idArray_.empty()) return id < idArray_.size() && idArray_[id].object ? &idArray_[id] : nullptr;
  auto found = ids_.find(id);
  return found == ids_.end() ? nullptr : &found->second;
}

KSIArchive::Entry* KSIArchive::FindEntry(uint64_t id) {
  return const_cast<Entry*>(static_cast<const KSIArchive*>(this)->FindEntry(id));
}

KSSharedHold* KSIArchive::FindShared(uint64_t id) const {
  const Entry* entry = FindEntry(id);
  return entry ? entry->shared : nullptr;
}

void KSIArchive::AttachShared(uint64_t id, KSSharedHold* hold) {
  Entry* entry = FindEntry(id);
  if (!entry || entry->shared) {
    // Not reached by the element conventions; the hold must not leak.
    KSDeleteObject(hold);
    Fail(KS_SERIALIZE_ERROR_OBJECT);
  }
  entry->shared = hold;
}

// The members that took the shared objects keep their own references.
void KSIArchive::ReleaseShared() {
  for (Entry& entry : idArray_)
    KSDeleteObject(std::exchange(entry.shared, nullptr));
  for (auto& [id, entry] : ids_)
    KSDeleteObject(std::exchange(entry.shared, nullptr));
}

void* KSIArchive::FindObject(uint64_t id) const {
  const Entry* entry = FindEntry(id);
  return entry ? entry->object : nullptr;
}

KSRF::KSRuntimeClass* KSIArchive::FindObjectClass(uint64_t id) const {
  const Entry* entry = FindEntry(id);
  return entry ? entry->runtimeClass : nullptr;
}

bool KSIArchive::RegisterObject(uint64_t id, void* object, KSRF::KSRuntimeClass* runtimeClass) {
  if (!object) return true;
  if (declaredIds_ != 0 && id >= declaredIds_) Fail(KS_SERIALIZE_ERROR_OBJECT);
  const Entry entry{object, runtimeClass, nullptr};
  if (!idArray_.empty()) {
    if (idArray_[id].object) return false;
    idArray_[id] = entry;
    return true;
  }
  bool inserted = false;
  if (!KSKR::KSAllocationTransaction::Run([&] { inserted = ids_.emplace(id, entry).second; }))
    Fail(KS_SERIALIZE_ERROR_MEMORY);
  return inserted;
}

void KSIArchive::ReserveObjects(uint64_t count) {
  declaredIds_ = count;
  const uint64_t bound = loader_->GetRemainingBound();
  if (count == 0 || bound == UINT64_MAX || count - 1 > bound / kBytesPerId) return;
  if (!KSKR::KSAllocationTransaction::Run([&] { idArray_.resize(count, Entry{nullptr, nullptr, nullptr}); }))
    Fail(KS_SERIALIZE_ERROR_OBJECT);
}

void KSIArchive::Reset() {
  ReleaseShared();
  ids_.clear();
  idArray_.clear();
  declaredIds_ = 0;
}

void KSIArchive::LoadOwnedBuffer(void** buffer, uint64_t* size) {
  if (*buffer) KSDelete(*buffer);
  *buffer = nullptr;
  loader_->LoadSize(u"buffer", size);
  if (*size > loader_->GetRemainingBound()) Fail(KS_SERIALIZE_ERROR_READ);
  if (*size != 0) {
    *buffer = loader_->GetAllocator()->AllocateAligned(*size, 1);
    if (!*buffer) Fail(KS_SERIALIZE_ERROR_MEMORY);
    loader_->LoadBuffer(*buffer, *size);
  }
  loader_->EndElement(u"buffer");
}

} // namespace KSSZ
