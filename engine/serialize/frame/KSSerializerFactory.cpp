// This file implements the serializer factories: the format number picks the
// binary or the XML front end.
#include <new>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/serialize/binary/KSBinSerializer.h"
#include "engine/serialize/xml/KSXMLSerializer.h"

namespace KSSZ {

namespace {

constexpr size_t kFrontEndAlignment = 16;

KSSerializer* Create(int32_t format, KSIO::KSReader* reader, KSIO::KSReader* swapSource, KSIO::KSWriter* writer,
                     KSKR::KSAllocator* allocator) {
  if (format == KS_SERIALIZE_FORMAT_XML) {
    void* block = KSAllocateFrom(sizeof(KSSZD::KSXMLSerializer), kFrontEndAlignment, allocator);
    if (!block) return nullptr;
    return new (block) KSSZD::KSXMLSerializer(reader, writer, allocator);
  }
  if (format != KS_SERIALIZE_FORMAT_BINARY && format != KS_SERIALIZE_FORMAT_BINARY_BULK) return nullptr;
  void* block = KSAllocateFrom(sizeof(KSSZD::KSBinSerializer), kFrontEndAlignment, allocator);
  if (!block) return nullptr;
  return new (block)
      KSSZD::KSBinSerializer(reader, swapSource, writer, allocator, format == KS_SERIALIZE_FORMAT_BINARY_BULK);
}

} // namespace

KSSerializer* KSCreateLoadSerializer(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator) {
  return Create(format, reader, reader, nullptr, allocator);
}

KSSerializer* KSCreateLoadSerializerNative(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator) {
  return Create(format, reader, nullptr, nullptr, allocator);
}

KSSerializer* KSCreateSaveSerializer(int32_t format, KSIO::KSWriter* writer, KSKR::KSAllocator* allocator) {
  return Create(format, nullptr, nullptr, writer, allocator);
}

} // namespace KSSZ
