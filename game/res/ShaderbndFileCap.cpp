// This file implements the shader-bundle file capsule and the file manager's
// open form for it.
#include "game/res/ShaderbndFileCap.h"

#include <cstring>
#include <string_view>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/res/FileMan.h"
#include "game/res/ShaderProgramMan.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/PyrnFilePath.h"

KS_RUNTIME_CLASS(NS_PYRN::ShaderbndFileCap, "ShaderbndFileCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderbndFileCap, NS_PYRN::FileCap);

namespace NS_PYRN {

namespace {

KSKR::KSAllocator* ShaderbndHeap() { return g_MemoryDomainAllocator[MD_MAIN]; }

// Exactly three letters, compared without regard to A-Z case.
bool IsExtension(std::u16string_view extension, const char* wanted) {
  if (extension.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char16_t unit = extension[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    if (unit != static_cast<char16_t>(wanted[i])) return false;
  }
  return true;
}

ShaderbndFileCap::Record MakeRecord(std::u16string_view extension, const char16_t* stem, const void* bytes,
                                    uint64_t size) {
  if (IsExtension(extension, "vpo") && VpoMan::Exists())
    if (ResCap* program = VpoMan::GetOrCreate(stem, bytes, size)) return {ShaderbndFileCap::kRecordVertex, program};
  if (IsExtension(extension, "fpo") && FpoMan::Exists())
    if (ResCap* program = FpoMan::GetOrCreate(stem, bytes, size)) return {ShaderbndFileCap::kRecordFragment, program};
  if (IsExtension(extension, "cpo") && CpoMan::Exists())
    if (ResCap* program = CpoMan::GetOrCreate(stem, bytes, size)) return {ShaderbndFileCap::kRecordCompute, program};
  return {ShaderbndFileCap::kRecordNone, nullptr};
}

} // namespace

KSRF::KSRuntimeClass* ShaderbndFileCap::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderbndFileCap>::GetInstance();
}

ShaderbndFileCap::~ShaderbndFileCap() { ReleaseRecords(); }

void ShaderbndFileCap::ReleaseRecords() {
  for (int32_t i = 0; i < count_; ++i) {
    Record& record = records_[i];
    switch (record.kind) {
    case kRecordVertex:
      VpoMan::Release(static_cast<VpoResCap*>(record.resource));
      break;
    case kRecordFragment:
      FpoMan::Release(static_cast<FpoResCap*>(record.resource));
      break;
    case kRecordCompute:
      CpoMan::Release(static_cast<CpoResCap*>(record.resource));
      break;
    default:
      break;
    }
    record = {kRecordNone, nullptr};
  }
  if (records_) ShaderbndHeap()->Free(records_);
  records_ = nullptr;
  count_ = 0;
}

void ShaderbndFileCap::OnLoaded() {
  KSRS::KSResourceFileHandle& handle = GetHandle();
  const void* bytes = handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED);
  HandOver(bytes, bytes ? handle.GetBufferSize() : 0);
}

void ShaderbndFileCap::HandOver(const void* image, uint64_t size) {
  ReleaseRecords();
  if (!image || size == 0) return;
  KSIO::KSBinder3Reader reader;
  // A refused image reports no entries; nothing else is examined.
  reader.Open(image, size);
  const uint32_t entries = reader.GetFileCount();
  if (entries == 0 || entries > static_cast<uint32_t>(INT32_MAX) / sizeof(Record)) return;
  auto* records = static_cast<Record*>(ShaderbndHeap()->Allocate(sizeof(Record) * entries));
  if (!records) return;
  std::memset(records, 0, sizeof(Record) * entries);
  records_ = records;
  count_ = static_cast<int32_t>(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    KSIO::KSBinder3EntryInfo entry;
    if (reader.GetEntryInfo(i, &entry) != KSIO::KS_BINDER_OK || !entry.IsValid()) continue;
    const char* name = entry.GetName();
    if (!name) continue;
    const uint64_t offset = entry.GetDataOffset64();
    const uint64_t stored = entry.GetSize();
    // The data must lie wholly inside the image; a bundle that lies about it
    // gives no program for that entry.
    if (offset > size || stored > size - offset) continue;
    const KSTX::KSTemporaryWString wide(name, CS_PLATFORM);
    const std::u16string_view full(wide.data(), wide.size());
    const PyrnTempFileName stem(full);
    const PyrnTempFileExt extension(full);
    records_[i] = MakeRecord(extension.View(), stem.c_str(), static_cast<const uint8_t*>(image) + offset, stored);
  }
}

ShaderbndFileCap* FileMan::OpenShaderbnd(const char16_t* path, FileCapWaiter* waiter) {
  return Open<ShaderbndFileCap>(path, waiter, 0, kOpenCompressed);
}

} // namespace NS_PYRN
