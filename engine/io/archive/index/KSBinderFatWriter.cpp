// Implements KSBinderFatWriter: building and writing directory indexes (format in KSBinderFat.h) from BND3.
#include "engine/io/archive/index/KSBinderFatWriter.h"

#include <bit>
#include <cstring>

#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderNameText.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/runtime/stream/KSEndianOutputStreamWriter.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

using namespace BinderFat;

namespace {

static_assert(std::endian::native == std::endian::little, "index records are written as they lie in memory");

KSKR::KSAllocator* FatWriterHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

bool InsertName(KSBinderFatNode* root, const char16_t* wide, const char* narrow, uint32_t index) {
  if (wide) return root->Insert(wide, index);
  BinderText::WideName converted;
  return converted.Convert(narrow) && root->Insert(converted.data(), converted.size(), index);
}

uint64_t NameBytes(const KSTX::KSWString& name) { return 2 * (static_cast<uint64_t>(name.size()) + 1); }

// Bytes of a directory's records: its own, its files' and its subtrees'.
uint64_t SubtreeBytes(const KSBinderFatNode& node) {
  uint64_t bytes = kDirectoryRecordSize + kFileRecordSize * static_cast<uint64_t>(node.GetFiles().size());
  for (const KSBinderFatNode& child : node.GetSubdirectories())
    bytes += SubtreeBytes(child);
  return bytes;
}

bool AddSize(const KSBinderFatNode& node, uint64_t* size) {
  *size += kDirectoryRecordSize + NameBytes(node.GetName());
  for (const KSBinderFatFileItem& file : node.GetFiles()) {
    if (file.name.empty()) return false;
    *size += kFileRecordSize + NameBytes(file.name);
  }
  for (const KSBinderFatNode& child : node.GetSubdirectories())
    if (!AddSize(child, size)) return false;
  return true;
}

class IndexOutput {
public:
  IndexOutput(KSOutputStream* stream, int32_t byteOrder) : stream_(stream), names_(stream, byteOrder) {}

  bool Put(const void* data, uint64_t size) {
    return stream_->Write(data, size) == size && stream_->GetStatus() == KS_IO_OK;
  }

  bool PutName(const KSTX::KSWString& name) {
    for (char16_t unit : name)
      if (names_.WriteWideChar(unit) != sizeof unit) return false;
    return names_.WriteWideChar(0) == sizeof(char16_t) && stream_->GetStatus() == KS_IO_OK;
  }

  // Records in pre-order; tree is the running tree position, name the
  // running string-table offset.
  bool PutDirectory(const KSBinderFatNode& node, uint32_t* tree, uint32_t* name, bool hasNextSibling) {
    const uint32_t at = *tree;
    const uint32_t fileCount = static_cast<uint32_t>(node.GetFiles().size());
    const uint32_t subdirectoryCount = static_cast<uint32_t>(node.GetSubdirectories().size());
    const DirectoryRecord record{kKindDirectory,
                                 *name,
                                 hasNextSibling ? static_cast<uint32_t>(at + SubtreeBytes(node)) : 0,
                                 fileCount ? at + kDirectoryRecordSize : 0,
                                 fileCount,
                                 subdirectoryCount ? at + kDirectoryRecordSize + kFileRecordSize * fileCount : 0,
                                 subdirectoryCount,
                                 0};
    if (!Put(&record, sizeof record)) return false;
    *name += static_cast<uint32_t>(NameBytes(node.GetName()));
    *tree += kDirectoryRecordSize;
    for (uint32_t i = 0; i < fileCount; ++i) {
      const KSBinderFatFileItem& item = node.GetFiles()[i];
      const bool last = i + 1 == fileCount && subdirectoryCount == 0;
      const FileRecord file{kKindFile, *name, item.entryIndex, last ? 0 : *tree + kFileRecordSize};
      if (!Put(&file, sizeof file)) return false;
      *name += static_cast<uint32_t>(NameBytes(item.name));
      *tree += kFileRecordSize;
    }
    for (uint32_t i = 0; i < subdirectoryCount; ++i)
      if (!PutDirectory(node.GetSubdirectories()[i], tree, name, i + 1 < subdirectoryCount)) return false;
    return true;
  }

  bool PutNames(const KSBinderFatNode& node) {
    if (!PutName(node.GetName())) return false;
    for (const KSBinderFatFileItem& file : node.GetFiles())
      if (!PutName(file.name)) return false;
    for (const KSBinderFatNode& child : node.GetSubdirectories())
      if (!PutNames(child)) return false;
    return true;
  }

private:
  KSOutputStream* stream_;
  KSEndianOutputStreamWriter names_;
};

} // namespace

bool BuildBinder3FatTree(KSKR::KSAllocator*, KSBinderFatNode* root, const void* image, uint64_t length,
                         bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options) {
  if (!root) return false;
  KSBinder3Reader reader;
  const int32_t opened = (options && options->mode != 0)
                             ? reader.Open(const_cast<void*>(image), length, acceptAnyByteOrder, options)
                             : reader.Open(image, length, acceptAnyByteOrder);
  if (opened != KS_BINDER_OK) return false;
  const bool wide = reader.HasWideNames();
  for (uint32_t i = 0; i < reader.GetFileCount(); ++i) {
    KSBinder3EntryInfo entry;
    if (reader.GetEntryInfo(i, &entry) != KS_BINDER_OK) return false;
    const char16_t* wideName = wide ? entry.GetNameW() : nullptr;
    const char* narrowName = wide ? nullptr : entry.GetName();
    if (!wideName && !narrowName) return false;
    if (!InsertName(root, wideName, narrowName, i)) return false;
  }
  return true;
}

bool BuildBinderFatTree(KSBinderFatNode* root, const KSBinderNameTable& names) {
  if (!root) return false;
  for (uint32_t i = 0; i < names.GetNameCount(); ++i) {
    const char16_t* wideName = nullptr;
    const char* narrowName = nullptr;
    if (!names.GetName(i, &wideName, &narrowName) || (!wideName && !narrowName)) return false;
    if (!InsertName(root, wideName, narrowName, i)) return false;
  }
  return true;
}

bool GetBinderFatSize(const KSBinderFatNode& root, uint32_t* size) {
  uint64_t total = kHeaderSize;
  if (!size || !AddSize(root, &total) || total > UINT32_MAX) return false;
  *size = static_cast<uint32_t>(total);
  return true;
}

bool GetBinder3FatSize(KSKR::KSAllocator* allocator, uint32_t* size, const void* image, uint64_t length,
                       bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options) {
  KSBinderFatNode root(FatWriterHeap(allocator));
  return BuildBinder3FatTree(allocator, &root, image, length, acceptAnyByteOrder, options) &&
         GetBinderFatSize(root, size);
}

bool WriteBinderFat(KSOutputStream* stream, const KSBinderFatNode& root, const uint8_t (&tag)[4], bool recordTotalSize,
                    int32_t byteOrder) {
  uint32_t total = 0;
  if (!stream || !GetBinderFatSize(root, &total)) return false;
  // Every offset follows from the tree, so the index is written front to
  // back in one pass, header first.
  const uint32_t stringTable = kHeaderSize + static_cast<uint32_t>(SubtreeBytes(root));
  uint32_t header[5] = {0, kHeaderSize, stringTable, recordTotalSize ? total : 0, 0};
  std::memcpy(&header[0], tag, sizeof tag);
  IndexOutput output(stream, byteOrder);
  uint32_t tree = 0;
  uint32_t name = 0;
  return output.Put(header, sizeof header) && output.PutDirectory(root, &tree, &name, false) && output.PutNames(root);
}

bool WriteBinder3Fat(KSKR::KSAllocator* allocator, KSOutputStream* stream, const void* image, uint64_t length,
                     bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options, int32_t byteOrder) {
  KSBinderFatNode root(FatWriterHeap(allocator));
  return BuildBinder3FatTree(allocator, &root, image, length, acceptAnyByteOrder, options) &&
         WriteBinderFat(stream, root, KS_BINDER3_FAT_TAG, true, byteOrder);
}

uint8_t* ReadBinderHeaderBlock(KSKR::KSAllocator* allocator, KSFileInputStream& stream, uint64_t size) {
  if (size == 0 || size >= KS_IO_TRANSFER_LIMIT) return nullptr;
  allocator = FatWriterHeap(allocator);
  auto* block = static_cast<uint8_t*>(KSAllocateFrom(size, 16, allocator));
  if (!block) return nullptr;
  uint64_t done = 0;
  while (done < size) {
    const int32_t got = stream.Read(block + done, size - done);
    if (got <= 0) {
      KSFreeTo(block, 16, allocator);
      return nullptr;
    }
    done += static_cast<uint64_t>(got);
  }
  return block;
}

bool WriteBinderFatFile(const char16_t* indexPath, bool (*write)(KSOutputStream* output, void* context),
                        void* context) {
  KSFile file(indexPath, KSGetRuntimeHeapAllocator());
  KSFileOutputStream output;
  if (!output.Open(&file, false, false, true, false)) return false;
  const bool written = write(&output, context) && output.GetStatus() == KS_IO_OK;
  output.Close();
  return written;
}

bool CreateBinder3FatFile(KSKR::KSAllocator* allocator, const char16_t* indexPath, const char16_t* containerPath) {
  if (!indexPath || !containerPath) return false;
  allocator = FatWriterHeap(allocator);
  KSFile container(containerPath, KSGetRuntimeHeapAllocator());
  KSFileInputStream input;
  if (!input.Open(&container, false)) return false;
  const uint64_t size = KSBinder3Reader::GetHeaderSize(&input);
  uint8_t* block = ReadBinderHeaderBlock(allocator, input, size);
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
        return WriteBinder3Fat(in.allocator, output, in.block, in.size, false, nullptr, KS_BYTE_ORDER_HOST);
      },
      &image);
  KSFreeTo(block, 16, allocator);
  return written;
}

} // namespace KSIO
