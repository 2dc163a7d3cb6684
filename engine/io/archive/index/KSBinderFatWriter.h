#pragma once
// Building and writing directory indexes (format in KSBinderFat.h) from
// BND3 container images or from any container's name table, in memory or as
// index files next to the containers. Every operation answers false on
// failure and logs nothing; a null allocator means the runtime heap. A
// container reader that wants an index of its own hands its names in as a
// KSBinderNameTable, so the writer never reads that container format itself
// (the BND4 forms are in bnd4/image/KSBinder4FatWriter.h).
//
// Images are untrusted: each takes the image's length, and an entry whose
// record or name does not lie inside the image fails the build, as does an
// entry with no name, an empty name, a name that does not convert exactly
// to UTF-16, or a path nested deeper than KSBinderFatNode::kMaxDepth.
#include <cstdint>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFatNode.h"
#include "engine/runtime/stream/KSOutputStream.h"

namespace KSIO {

class KSFileInputStream;

// The entry names of one container image, in entry order.
class KSBinderNameTable {
public:
  virtual uint32_t GetNameCount() const = 0;
  // Sets exactly one of wide and narrow to entry index's name (the other to
  // null); false when the entry cannot be read or has no name.
  virtual bool GetName(uint32_t index, const char16_t** wide, const char** narrow) const = 0;

protected:
  ~KSBinderNameTable() = default;
};

// The tag of an index of each container kind.
constexpr uint8_t KS_BINDER3_FAT_TAG[4] = {0x00, 0x01, 0x01, 0x00};
constexpr uint8_t KS_BINDER4_FAT_TAG[4] = {0x00, 0x00, 0x01, 0x00};

// Inserts every entry of the image into the tree. With conversion options
// (mode other than 0) the image must be writable: a raw-layout image is
// converted in place. A BND4 image that is not acceptable (magic, byte
// order) gives a tree with the root only.
bool BuildBinder3FatTree(KSKR::KSAllocator* allocator, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options);
// Inserts every name of the table, each under its entry index.
bool BuildBinderFatTree(KSBinderFatNode* root, const KSBinderNameTable& names);

// The exact size of the index of an image.
bool GetBinder3FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options);
// The size of the index of a built tree; false when a file name is empty.
bool GetBinderFatSize(const KSBinderFatNode& root, uint32_t* size);

// Writes the index sequentially from the stream's position (0 for a
// complete index). byteOrder is the endian writer's setting for the names
// (1: this machine's order, little-endian). A failed write leaves an
// incomplete index in the stream.
bool WriteBinder3Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options, int32_t byteOrder);
// The index of a built tree; recordTotalSize stores the index's size in
// its header (BND3 indexes) instead of 0 (BND4 indexes).
bool WriteBinderFat(KSOutputStream* stream, const KSBinderFatNode& root, const uint8_t (&tag)[4], bool recordTotalSize,
                    int32_t byteOrder);

// Makes an index file from a container file's header region.
bool CreateBinder3FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath);

// The pieces every index file maker shares: the container's header region
// read whole into a block of the allocator (16-byte aligned, freed with
// KSFreeTo; null when size is 0, too large or the read falls short), and an
// index file created (emptied when it exists) and then filled by write.
uint8_t* ReadBinderHeaderBlock(KSKR::KSAllocator* allocator, KSFileInputStream& stream, uint64_t size);
bool WriteBinderFatFile(const char16_t* indexPath, bool (*write)(KSOutputStream* output, void* context), void* context);

} // namespace KSIO
