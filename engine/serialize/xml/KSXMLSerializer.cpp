// This file implements the XML front end's archive creation.
#include "engine/serialize/xml/KSXMLSerializer.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/serialize/frame/KSArchive.h"
#include "engine/serialize/xml/KSXmlArchiveLoader.h"
#include "engine/serialize/xml/KSXmlArchiveSaver.h"

namespace KSSZD {

KSSZ::KSArchive* KSXMLSerializer::CreateArchive() {
  KSKR::KSAllocator* allocator = GetAllocator();
  if (GetReader()) {
    auto* loader = KSNewObject<KSXmlArchiveLoader>(allocator, GetReader(), this);
    if (!loader) return nullptr;
    auto* archive = KSNewObject<KSSZ::KSIArchive>(allocator, this, loader);
    if (!archive) KSDeleteObject(loader);
    return archive;
  }
  auto* saver = KSNewObject<KSXmlArchiveSaver>(allocator, GetWriter(), this, allocator);
  if (!saver) return nullptr;
  auto* archive = KSNewObject<KSSZ::KSOArchive>(allocator, this, saver);
  if (!archive) KSDeleteObject(saver);
  return archive;
}

} // namespace KSSZD
