#pragma once
// The XML front end (format 1): makes an XML loader over the reader or an XML
// saver over the writer, and its archive.
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZD {

class KSXMLSerializer : public KSSZ::KSSerializer {
public:
  KSXMLSerializer(KSIO::KSReader* reader, KSIO::KSWriter* writer, KSKR::KSAllocator* allocator)
      : KSSerializer(reader, nullptr, writer, allocator) {}

  KSSZ::KSArchive* CreateArchive() override;
  int32_t GetFormat() const override { return KSSZ::KS_SERIALIZE_FORMAT_XML; }
};

} // namespace KSSZD
