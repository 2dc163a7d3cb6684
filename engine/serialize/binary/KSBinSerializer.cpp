// This file implements the binary front end's archive creation.
#include "engine/serialize/binary/KSBinSerializer.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/serialize/binary/KSBinArchiveLoader.h"
#include "engine/serialize/binary/KSBinArchiveSaver.h"
#include "engine/serialize/frame/KSArchive.h"

namespace KSSZD {

KSSZ::KSArchive* KSBinSerializer::CreateArchive() {
  KSKR::KSAllocator* allocator = GetAllocator();
  if (GetReader()) {
    auto* loader = KSNewObject<KSBinArchiveLoader>(allocator, GetReader(), this, bulk_, GetSwapSource());
    if (!loader) return nullptr;
    auto* archive = KSNewObject<KSSZ::KSIArchive>(allocator, this, loader);
    if (!archive) KSDeleteObject(loader);
    return archive;
  }
  auto* saver = KSNewObject<KSBinArchiveSaver>(allocator, GetWriter(), this, bulk_, KSGetRuntimeHeapAllocator());
  if (!saver) return nullptr;
  auto* archive = KSNewObject<KSSZ::KSOArchive>(allocator, this, saver);
  if (!archive) KSDeleteObject(saver);
  return archive;
}

} // namespace KSSZD
