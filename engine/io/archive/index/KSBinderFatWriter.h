#pragma once
// Building and writing directory indexes (format in KSBinderFat.h) from
// BND3 and BND4 container images, in memory or as index files next to the
// containers. Every operation answers false on failure and logs nothing; a
// null allocator means the runtime heap.
//
// Images are untrusted: each takes the image's length, and an entry whose
// record or name does not lie inside the image fails the build, as does an
// entry with no name, an empty name, a name that does not convert exactly
// to UTF-16, or a path nested deeper than KSBinderFatNode::kMaxDepth.
#include <cstdint>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFatNode.h"
#include "engine/io/stream/KSOutputStream.h"

namespace KSIO {

// The tag of an index of each container kind.
constexpr uint8_t KS_BINDER3_FAT_TAG[4] = {0x00, 0x01, 0x01, 0x00};
constexpr uint8_t KS_BINDER4_FAT_TAG[4] = {0x00, 0x00, 0x01, 0x00};

// Inserts every entry of the image into the tree. With conversion options
// (mode other than 0) the image must be writable: a raw-layout image is
// converted in place. A BND4 image that is not acceptable (magic, byte
// order) gives a tree with the root only.
bool BuildBinder3FatTree(KSKR::KSAllocator* allocator, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options);
bool BuildBinder4FatTree(KSKR::KSAllocator* allocator, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder);

// The exact size of the index of an image.
bool GetBinder3FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options);
bool GetBinder4FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder);
// The size of the index of a built tree; false when a file name is empty.
bool GetBinderFatSize(const KSBinderFatNode& root, uint32_t* size);

// Writes the index sequentially from the stream's position (0 for a
// complete index). byteOrder is the endian writer's setting for the names
// (1: this machine's order, little-endian). A failed write leaves an
// incomplete index in the stream.
bool WriteBinder3Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options, int32_t byteOrder);
bool WriteBinder4Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, int32_t byteOrder);
// The index of a built tree; recordTotalSize stores the index's size in
// its header (BND3 indexes) instead of 0 (BND4 indexes).
bool WriteBinderFat(KSOutputStream* stream, const KSBinderFatNode& root, const uint8_t (&tag)[4], bool recordTotalSize,
                    int32_t byteOrder);

// Makes an index file from a container file's header region.
bool CreateBinder3FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath);
bool CreateBinder4FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath);

} // namespace KSIO
