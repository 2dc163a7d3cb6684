// Implements KSBinderFatNode: the in-memory tree a directory index is written from.
#include "engine/io/archive/index/KSBinderFatNode.h"

#include "engine/io/archive/index/KSBinderNameText.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

bool SameName(const KSTX::KSWString& stored, const char16_t* name, size_t length) {
  if (stored.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (BinderText::FoldCase(stored[i]) != BinderText::FoldCase(name[i])) return false;
  return true;
}

// One step along a path: the component at the cursor (leading backslashes
// skipped) and where the next one begins (the backslashes after it
// skipped).
struct Step {
  const char16_t* component;
  size_t length;
  const char16_t* next;
};

Step TakeComponent(const char16_t* cursor, const char16_t* end) {
  while (cursor < end && *cursor == u'\\')
    ++cursor;
  const char16_t* component = cursor;
  while (cursor < end && *cursor != u'\\')
    ++cursor;
  Step step{component, static_cast<size_t>(cursor - component), cursor};
  while (step.next < end && *step.next == u'\\')
    ++step.next;
  return step;
}

size_t Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

} // namespace

KSBinderFatNode::KSBinderFatNode(KSKR::KSAllocator* allocator)
    : allocator_(OrRuntimeHeap(allocator)), name_(allocator_), path_(allocator_), files_(allocator_),
      subdirectories_(allocator_) {}

KSBinderFatNode::KSBinderFatNode(KSKR::KSAllocator* allocator, const char16_t* name, size_t length,
                                 const KSTX::KSWString& parentPath)
    : allocator_(OrRuntimeHeap(allocator)), name_(name, length, allocator_), path_(parentPath, allocator_),
      files_(allocator_), subdirectories_(allocator_) {
  path_.push_back(u'\\');
  path_.append(name_);
}

bool KSBinderFatNode::Insert(const char16_t* path, uint32_t entryIndex) {
  return path && Insert(path, Length(path), entryIndex);
}

bool KSBinderFatNode::Insert(const char16_t* path, size_t length, uint32_t entryIndex) {
  if (!path) length = 0;
  const char16_t* const end = path + length;
  KSBinderFatNode* node = this;
  const char16_t* rest = path;
  for (uint32_t depth = 0;; ++depth) {
    const Step step = TakeComponent(rest, end);
    if (step.next == end) {
      // The last component: a file, named by the rest of the path.
      const char16_t* name = (rest < end && *rest == u'\\') ? rest + 1 : rest;
      node->files_.push_back(
          KSBinderFatFileItem{KSTX::KSWString(name, static_cast<size_t>(end - name), allocator_), entryIndex});
      return true;
    }
    if (depth == kMaxDepth) return false;
    const int64_t position = node->FindSubdirectoryPosition(step.component, step.length);
    if (position >= 0) {
      node = &node->subdirectories_[static_cast<size_t>(position)];
    } else {
      node->subdirectories_.emplace_back(allocator_, step.component, step.length, node->path_);
      node = &node->subdirectories_.back();
    }
    rest = step.next;
  }
}

int64_t KSBinderFatNode::FindSubdirectoryPosition(const char16_t* name, size_t length) const {
  for (size_t i = 0; i < subdirectories_.size(); ++i)
    if (SameName(subdirectories_[i].name_, name, length)) return static_cast<int64_t>(i);
  return -1;
}

const KSBinderFatNode* KSBinderFatNode::FindDirectory(const char16_t* path, size_t length) const {
  const char16_t* const end = path + length;
  const KSBinderFatNode* node = this;
  for (const char16_t* rest = path; node;) {
    const Step step = TakeComponent(rest, end);
    if (step.length == 0) return node;
    const int64_t position = node->FindSubdirectoryPosition(step.component, step.length);
    node = position < 0 ? nullptr : &node->subdirectories_[static_cast<size_t>(position)];
    rest = step.next;
  }
  return nullptr;
}

const KSBinderFatFileItem* KSBinderFatNode::FindFile(const char16_t* path, size_t length) const {
  const char16_t* const end = path + length;
  const KSBinderFatNode* node = this;
  for (const char16_t* rest = path;;) {
    const Step step = TakeComponent(rest, end);
    if (step.next == end) {
      const char16_t* name = (rest < end && *rest == u'\\') ? rest + 1 : rest;
      for (const KSBinderFatFileItem& file : node->files_)
        if (SameName(file.name, name, static_cast<size_t>(end - name))) return &file;
      return nullptr;
    }
    const int64_t position = node->FindSubdirectoryPosition(step.component, step.length);
    if (position < 0) return nullptr;
    node = &node->subdirectories_[static_cast<size_t>(position)];
    rest = step.next;
  }
}

} // namespace KSIO
