#pragma once
// Per compressed file, the chunks that arrived before any post-processor
// took the file. The first idle post-processor whose mode suits the file
// takes all of them at once and is named in the transfer's loader word;
// from then on the loaders send that file's chunks straight to it, so one
// file is always decompressed by one post-processor, chunk after chunk.
#include <cstdint>
#include <optional>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/load/DecompressTask.h"
#include "engine/runtime/container/KSList.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

class PostProcessor;
class WorkBufferPool;

class DecompressTaskList {
public:
  DecompressTaskList();
  ~DecompressTaskList();
  DecompressTaskList(const DecompressTaskList&) = delete;
  DecompressTaskList& operator=(const DecompressTaskList&) = delete;

  // Builds the empty list; true.
  bool Initialize(KSKR::KSAllocator* allocator);
  // Frees the list with any groups still in it; their chunks go back to
  // the pool when one is given.
  void Finalize(WorkBufferPool* pool = nullptr);

  // True when the task reached a post-processor or the list (the loader
  // then wakes every post-processor), false when it was dropped.
  bool AddTask(const DecompressTask& task, bool firstChunk);
  // Called by an idle post-processor with its mode lock held: true when a
  // group was assigned to it.
  bool TakeGroup(PostProcessor* postProcessor);

  enum class CancelOutcome {
    // No post-processor has the file: its group was removed and its chunks
    // released, so there is nothing to wait for.
    Withdrawn,
    // The cancel went to the post-processor serving the file; it
    // acknowledges with 18 in the cancel's read status word.
    Sent,
  };
  // A read that failed after chunks of its file were handed on.
  CancelOutcome CancelFile(const DecompressTask& cancel, WorkBufferPool* pool);

  uint64_t GetGroupCount();

private:
  struct Group {
    explicit Group(KSKR::KSAllocator* allocator) : tasks(allocator) {}
    KSUT::KSVector<DecompressTask> tasks;
    PostProcessor** loaderWord = nullptr;
    bool marked = false;
  };
  using GroupList = KSUT::KSList<Group>;

  GroupList::iterator FindGroup(const char16_t* fileKey);

  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSKR::KSAllocator* allocator_ = nullptr;
  std::optional<GroupList> groups_;
};

} // namespace KSRSD
