// This file implements the BND4 forms of the directory-index writer: the
// image is opened with a reader and its names go to the format-neutral writer.
#include "engine/io/archive/bnd4/image/KSBinder4FatWriter.h"

#include <cstring>

#include "engine/io/archive/bnd4/image/KSBinder4NameTable.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

} // namespace

bool BuildBinder4FatTree(KSKR::KSAllocator*, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder) {
  if (!root) return false;
  // A refused image has no entries: the tree keeps only its root.
  KSBinder4Reader reader;
  reader.Open(image, length, acceptAnyByteOrder, nullptr, KS_BINDER4_HASH_OFF);
  return BuildBinderFatTree(root, KSBinder4NameTable(reader));
}

bool GetBinder4FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder) {
  KSBinderFatNode root(OrRuntimeHeap(allocator));
  return BuildBinder4FatTree(allocator, &root, image, length, acceptAnyByteOrder) && GetBinderFatSize(root, size);
}

bool WriteBinder4Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, int32_t byteOrder) {
  KSBinderFatNode root(OrRuntimeHeap(allocator));
  return BuildBinder4FatTree(allocator, &root, image, length, acceptAnyByteOrder) &&
         WriteBinderFat(stream, root, KS_BINDER4_FAT_TAG, false, byteOrder);
}

bool CreateBinder4FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath) {
  if (!indexPath || !containerPath) return false;
  allocator = OrRuntimeHeap(allocator);
  KSFile container(containerPath, KSGetRuntimeHeapAllocator());
  KSFileInputStream input;
  if (!input.Open(&container, false)) return false;
  // The header block's size is recorded in the 64-byte header.
  uint8_t header[64];
  uint64_t size = 0;
  const bool measured =
      input.Read(header, sizeof header) == static_cast<int32_t>(sizeof header) && input.Seek(0, KS_SEEK_BEGIN);
  if (measured) std::memcpy(&size, header + 0x28, sizeof size);
  uint8_t* block = measured ? ReadBinderHeaderBlock(allocator, input, size) : nullptr;
  input.Close();
  if (!block) return false;
  struct Image {
    KSKR::KSAllocator* allocator;
    const uint8_t* block;
    uint64_t size;
  } image{allocator, block, size};
  const bool written = WriteBinderFatFile(
      indexPath,
      [](KSOutputStream* output, void* context) {
        const Image& in = *static_cast<const Image*>(context);
        return WriteBinder4Fat(in.allocator, output, in.block, in.size, false, KS_BYTE_ORDER_HOST);
      },
      &image);
  KSFreeTo(block, 16, allocator);
  return written;
}

} // namespace KSIO
