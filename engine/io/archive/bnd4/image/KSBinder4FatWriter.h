#pragma once
// Directory indexes (format in index/KSBinderFat.h) of BND4 images, in
// memory or as index files next to the containers. Same contract as the
// BND3 forms in index/KSBinderFatWriter.h: false on failure, nothing
// logged, a null allocator means the runtime heap, images are untrusted.
#include <cstdint>

#include "engine/io/archive/index/KSBinderFatNode.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSIO {

class KSOutputStream;

// An image that is not acceptable (magic, byte order) gives a tree with the
// root only.
bool BuildBinder4FatTree(KSKR::KSAllocator* allocator, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder);
bool GetBinder4FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder);
bool WriteBinder4Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, int32_t byteOrder);
// Makes an index file from a container file's header region.
bool CreateBinder4FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath);

} // namespace KSIO
