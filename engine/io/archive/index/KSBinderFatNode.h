#pragma once
// The in-memory tree a directory index is written from: one node per
// directory, holding its files (name and entry index, in insertion order)
// and its subdirectories. It lives for one build only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

struct KSBinderFatFileItem {
  KSTX::KSWString name;
  uint32_t entryIndex;
};

class KSBinderFatNode {
public:
  // Paths nest at most this deep; a deeper entry path cannot be indexed
  // (the tree, its writer and its destruction recurse once per level).
  static constexpr uint32_t kMaxDepth = 256;

  // The root; a null allocator means the runtime heap.
  explicit KSBinderFatNode(KSKR::KSAllocator* allocator);
  KSBinderFatNode(KSKR::KSAllocator* allocator, const char16_t* name, size_t length, const KSTX::KSWString& parentPath);

  // Adds an entry path: every component but the last names a directory
  // (matched ignoring letter case, the first spelling kept); the rest, with
  // at most one leading backslash removed, is a file. False only for a path
  // nested deeper than kMaxDepth.
  bool Insert(const char16_t* path, size_t length, uint32_t entryIndex);
  bool Insert(const char16_t* path, uint32_t entryIndex);

  // Lookups by path below this node, ignoring letter case.
  const KSBinderFatFileItem* FindFile(const char16_t* path, size_t length) const;
  // The position of the subdirectory among this node's, or -1.
  int64_t FindSubdirectoryPosition(const char16_t* name, size_t length) const;
  const KSBinderFatNode* FindDirectory(const char16_t* path, size_t length) const;

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  const KSTX::KSWString& GetName() const { return name_; }
  const KSTX::KSWString& GetPath() const { return path_; }
  const std::vector<KSBinderFatFileItem, KSKR::KSStdAllocator<KSBinderFatFileItem>>& GetFiles() const { return files_; }
  const std::vector<KSBinderFatNode, KSKR::KSStdAllocator<KSBinderFatNode>>& GetSubdirectories() const {
    return subdirectories_;
  }

private:
  KSKR::KSAllocator* allocator_;
  KSTX::KSWString name_;
  KSTX::KSWString path_;
  std::vector<KSBinderFatFileItem, KSKR::KSStdAllocator<KSBinderFatFileItem>> files_;
  std::vector<KSBinderFatNode, KSKR::KSStdAllocator<KSBinderFatNode>> subdirectories_;
};

} // namespace KSIO
