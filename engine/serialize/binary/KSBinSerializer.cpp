// This file implements the binary front end's archive creation and the
// serializer factories.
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

namespace KSSZ {

namespace {

constexpr size_t kFrontEndAlignment = 16;

KSSerializer* CreateBinary(int32_t format, KSIO::KSReader* reader, KSIO::KSReader* swapSource, KSIO::KSWriter* writer,
                           KSKR::KSAllocator* allocator) {
  if (format != KS_SERIALIZE_FORMAT_BINARY && format != KS_SERIALIZE_FORMAT_BINARY_BULK) return nullptr;
  void* block = KSAllocateFrom(sizeof(KSSZD::KSBinSerializer), kFrontEndAlignment, allocator);
  if (!block) return nullptr;
  return new (block)
      KSSZD::KSBinSerializer(reader, swapSource, writer, allocator, format == KS_SERIALIZE_FORMAT_BINARY_BULK);
}

} // namespace

KSSerializer* KSCreateLoadSerializer(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator) {
  return CreateBinary(format, reader, reader, nullptr, allocator);
}

KSSerializer* KSCreateLoadSerializerNative(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator) {
  return CreateBinary(format, reader, nullptr, nullptr, allocator);
}

KSSerializer* KSCreateSaveSerializer(int32_t format, KSIO::KSWriter* writer, KSKR::KSAllocator* allocator) {
  return CreateBinary(format, nullptr, nullptr, writer, allocator);
}

} // namespace KSSZ
