#pragma once
// Declares KSBinder4DecompressionDataReader: inflates a compressed entry (one deflate stream).
#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/io/archive/bnd4/chain/KSBinder4CompressFileAsyncReadTask.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"
#include "engine/kernel/thread/KSThread.h"

namespace KSIO {

// Inflates a compressed entry (one deflate stream) to exactly the
// uncompressed size the entry declares: data that ends early, goes on past
// that size or does not decode is an error.
//
// Asynchronous reads go to the task manager given; without one the stage
// runs the read on a thread of its own ("Bnd4FSAsync"), which a poll that
// sees it done, the next read, closing the entry or WaitAndDestroyTask
// joins.
class KSBinder4DecompressionDataReader : public KSBinder4DataReaderBase {
public:
  explicit KSBinder4DecompressionDataReader(KSKR::KSAllocator* allocator) : KSBinder4DataReaderBase(allocator) {}
  ~KSBinder4DecompressionDataReader() override;

  // Makes the decompression stream for a compressed entry.
  bool OpenEntry(const KSBinder4EntryInfo* entry) override;
  void CloseEntry() override;
  KSSeekableInputStream* GetStream() override { return open_ ? stream_ : nullptr; }
  bool TakesOpenRange() const override { return true; }
  bool TakesCloseRange() const override { return true; }
  // Waits for a read of the stage's own thread first: both use the stream.
  int32_t Read(void* buffer, uint64_t size) override;
  bool ReadAsync(KSBinder4DataReadTaskManager* manager, void* buffer, uint64_t size) override;
  bool PollAsync(uint64_t* remaining, uint64_t* done) override;

  // Joins and destroys the stage's own read thread, if any.
  void WaitAndDestroyTask();
  bool HasTaskThread() const { return taskThread_ != nullptr; }
  const KSBinder4CompressFileAsyncReadTask& GetTask() const { return task_; }

protected:
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;
  bool EndIsConsistent() override;

private:
  void DestroyStream();

  KSCM::KSSeekableDecompressionStream* stream_ = nullptr;
  bool open_ = false;
  KSKR::KSThread* taskThread_ = nullptr;
  KSBinder4CompressFileAsyncReadTask task_;
  // A read of the stage's own thread was started and not yet reported done.
  bool taskActive_ = false;
  // Its outcome has been taken in.
  bool taskSettled_ = false;
  bool taskFailed_ = false;
  int64_t taskStart_ = 0;
  uint64_t taskSize_ = 0;
  uint64_t taskDone_ = 0;
};

} // namespace KSIO
