#pragma once
// The binary front end (formats 0 and 2): makes a binary loader or saver and
// its archive. Format 2 sets the bulk flag: byte vectors travel as one buffer
// where the document version allows, and loaded objects go into the
// document's linear heap.
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZD {

class KSBinSerializer : public KSSZ::KSSerializer {
public:
  KSBinSerializer(KSIO::KSReader* reader, KSIO::KSReader* swapSource, KSIO::KSWriter* writer,
                  KSKR::KSAllocator* allocator, bool bulk)
      : KSSerializer(reader, swapSource, writer, allocator), bulk_(bulk) {}

  KSSZ::KSArchive* CreateArchive() override;
  int32_t GetFormat() const override {
    return bulk_ ? KSSZ::KS_SERIALIZE_FORMAT_BINARY_BULK : KSSZ::KS_SERIALIZE_FORMAT_BINARY;
  }

private:
  bool bulk_;
};

} // namespace KSSZD
