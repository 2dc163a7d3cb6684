// Implements DecompressTaskList: per compressed file, the chunks that arrived before any post-processor took the file.
#include "engine/resource/load/DecompressTaskList.h"

#include <cstring>

#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {

// The algorithm tag of the profile chunk of a DCX container sits at bytes
// 40 to 43; post-processors can be set to take only such files or only
// others.
bool IsMarked(const DecompressTask& task) {
  static constexpr char kTag[4] = {'P', 'S', '4', 'D'};
  return task.inputChunk && task.chunkLength >= 44 &&
         std::memcmp(static_cast<const uint8_t*>(task.inputChunk) + 40, kTag, 4) == 0;
}

} // namespace

DecompressTaskList::DecompressTaskList() = default;

DecompressTaskList::~DecompressTaskList() { Finalize(); }

bool DecompressTaskList::Initialize(KSKR::KSAllocator* allocator) {
  KSKR::KSScopedLock lock(lock_);
  if (!groups_) {
    allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
    groups_.emplace(allocator_);
  }
  return true;
}

void DecompressTaskList::Finalize(WorkBufferPool* pool) {
  KSKR::KSScopedLock lock(lock_);
  if (!groups_) return;
  if (pool) {
    for (Group& group : *groups_)
      for (const DecompressTask& task : group.tasks)
        pool->ReleaseWorkBuffer(task.inputChunk);
  }
  groups_.reset();
}

DecompressTaskList::GroupList::iterator DecompressTaskList::FindGroup(const char16_t* fileKey) {
  for (auto it = groups_->begin(); it != groups_->end(); ++it)
    if (!it->tasks.empty() && it->tasks.front().fileKey == fileKey) return it;
  return groups_->end();
}

bool DecompressTaskList::AddTask(const DecompressTask& task, bool firstChunk) {
  if (!task.fileKey) KS_PANIC("FileLoader", 0, "Decompressor task path is NULL");
  KSKR::KSScopedLock lock(lock_);
  if (PostProcessor* serving = LoadLoaderWord(task.loaderWord)) return serving->PushDecompressTask(task);
  if (!groups_) return false;
  if (firstChunk) {
    ExchangeStatus(task.readStatus, kReadQueuedForDecompression);
    Group& group = groups_->emplace_back(allocator_);
    group.tasks.reserve(4);
    group.tasks.push_back(task);
    group.loaderWord = task.loaderWord;
    group.marked = IsMarked(task);
    return true;
  }
  auto it = FindGroup(task.fileKey);
  if (it == groups_->end()) {
    ClearIoPending(task.ioPending);
    return false;
  }
  MarkQueuedUnlessFinished(task.readStatus, kReadQueuedForDecompression);
  it->tasks.push_back(task);
  return true;
}

bool DecompressTaskList::TakeGroup(PostProcessor* postProcessor) {
  KSKR::KSScopedLock lock(lock_);
  if (!groups_) return false;
  const int32_t mode = postProcessor->GetMode();
  for (auto it = groups_->begin(); it != groups_->end(); ++it) {
    const bool suits = it->marked ? (mode == PostProcessor::kModeMarked || mode == PostProcessor::kModeAll)
                                  : (mode == PostProcessor::kModeUnmarked || mode == PostProcessor::kModeAll);
    if (!suits) continue;
    postProcessor->AssignDecompressTasks(it->tasks);
    // Named in the same step that removes the group, so a chunk that comes
    // later finds either the group or its post-processor.
    StoreLoaderWord(it->loaderWord, postProcessor);
    groups_->erase(it);
    return true;
  }
  return false;
}

DecompressTaskList::CancelOutcome DecompressTaskList::CancelFile(const DecompressTask& cancel, WorkBufferPool* pool) {
  KSKR::KSScopedLock lock(lock_);
  if (PostProcessor* serving = LoadLoaderWord(cancel.loaderWord)) {
    serving->PushDecompressTask(cancel);
    return CancelOutcome::Sent;
  }
  if (groups_) {
    auto it = FindGroup(cancel.fileKey);
    if (it != groups_->end()) {
      if (pool)
        for (const DecompressTask& task : it->tasks)
          pool->ReleaseWorkBuffer(task.inputChunk);
      groups_->erase(it);
    }
  }
  return CancelOutcome::Withdrawn;
}

uint64_t DecompressTaskList::GetGroupCount() {
  KSKR::KSScopedLock lock(lock_);
  return groups_ ? groups_->size() : 0;
}

} // namespace KSRSD
