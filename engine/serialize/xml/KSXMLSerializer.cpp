// This file implements the XML front end's archive creation.
#include "engine/serialize/xml/KSXMLSerializer.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/serialize/frame/KSArchive.h"
#include "engine/serialize/xml/KSXmlArchiveSaver.h"

namespace KSSZD {

KSSZ::KSArchive* KSXMLSerializer::CreateArchive() {
  KSKR::KSAllocator* allocator = GetAllocator();
  if (GetReader()) return nullptr;
  auto* saver = KSNewObject<KSXmlArchiveSaver>(allocator, GetWriter(), this, allocator);
  if (!saver) return nullptr;
  auto* archive = KSNewObject<KSSZ::KSOArchive>(allocator, this, saver);
  if (!archive) KSDeleteObject(saver);
  return archive;
}

} // namespace KSSZD
