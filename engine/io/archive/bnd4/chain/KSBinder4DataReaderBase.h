#pragma once
// One stage of the chain that turns a BND4 entry's stored bytes into what a
// caller reads: a head reaches the stored bytes (disk or memory), then the
// digest, cipher and decompression stages peel their layers in that order.
// Each stage offers one stream; a stage reads the stream of the stage before
// it. Operations start at the head and travel down the chain to the serving
// stage: the first stage opened raw, else the last one.
//
// Every size comes from an untrusted image, so each stage checks its input
// size when its range opens and never reads past its output's end.
#include <cstdint>

#include "engine/io/archive/KSStreamDomainDecorator.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DataReadTaskManager.h"
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSIO {

class KSBinder4DataReaderBase {
public:
  static constexpr uint32_t kFlagEnd = 0x1;
  static constexpr uint32_t kFlagRaw = 0x2;

  // A null allocator stops the program.
  explicit KSBinder4DataReaderBase(KSKR::KSAllocator* allocator);
  KSBinder4DataReaderBase(const KSBinder4DataReaderBase&) = delete;
  KSBinder4DataReaderBase& operator=(const KSBinder4DataReaderBase&) = delete;

  virtual ~KSBinder4DataReaderBase();
  // Clears the end flag and the position.
  virtual int32_t Reset();
  // The entry view must outlive the entry's use; false when a later stage
  // refuses it.
  virtual bool OpenEntry(const KSBinder4EntryInfo* entry);
  virtual void CloseEntry();
  virtual KSSeekableInputStream* GetStream() { return nullptr; }
  // Opens this stage over [begin, end) of its input and, unless raw, the
  // rest of the chain over this stage's output. On failure nothing stays
  // open.
  virtual bool OpenRange(int64_t begin, int64_t end, bool asynchronous, bool raw);
  virtual void CloseRange();
  // Bytes delivered; -1 on failure. Never reads past the serving stage's
  // output; at its end the end flag is set and reads deliver 0.
  virtual int32_t Read(void* buffer, uint64_t size);
  // Starts a read on the manager's worker; false when refused.
  virtual bool ReadAsync(KSBinder4DataReadTaskManager* manager, void* buffer, uint64_t size);
  // False when the read failed or no read was started.
  virtual bool PollAsync(uint64_t* remaining, uint64_t* done);
  // True when the stored digest disagrees with the data (or cannot agree
  // with it); false when it matches or the entry has none.
  virtual bool VerifyDigest();
  virtual bool TakesOpenRange() const { return false; }
  virtual bool TakesCloseRange() const { return false; }
  virtual bool TakesRead() const { return true; }
  virtual bool TakesAsync() const { return true; }
  virtual bool IsDigestStage() const { return false; }

  void SetNext(KSBinder4DataReaderBase* next);
  KSBinder4DataReaderBase* GetNext() const { return next_; }
  KSBinder4DataReaderBase* GetPrevious() const { return previous_; }
  const KSBinder4EntryInfo* GetEntry() const { return entry_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsEnd() const { return (flags_ & kFlagEnd) != 0; }
  bool IsRaw() const { return (flags_ & kFlagRaw) != 0; }
  int64_t GetPosition() const { return position_; }
  // The size of this stage's output while its range is open.
  int64_t GetPositionLimit() const { return limit_; }

  // The stage that does the work for calls made on this one.
  KSBinder4DataReaderBase* GetServingStage();
  // Moves the serving stage's position (origins 0, 1, 2); the streams follow
  // at the next read.
  bool SeekServing(int64_t offset, int32_t whence);

protected:
  // Opens this stage's own stream over [begin, end) of its input and sets
  // the output size; false when the input cannot be what the entry says.
  virtual bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) = 0;
  virtual void CloseOwnRange() = 0;
  // The most a single asynchronous request of this stage may ask for.
  virtual uint64_t AsyncLimit(uint64_t size) { return size; }
  // Whether the stage's output ended where it had to; the decompression
  // stage checks that nothing is left beyond the declared size.
  virtual bool EndIsConsistent() { return true; }
  // True when the stored digest differs from the data.
  virtual bool CheckDigest() { return false; }

  // Whether [begin, end) lies inside the source, and spans exactly the
  // entry's stored size when an entry is open.
  static bool RangeFitsSource(KSSeekableInputStream& source, int64_t begin, int64_t end);
  bool RangeMatchesEntry(int64_t begin, int64_t end) const;
  void SetPositionLimit(int64_t limit) { limit_ = limit; }
  bool NextTakes(bool (KSBinder4DataReaderBase::*query)() const) const { return next_ && (next_->*query)(); }
  void SetPosition(int64_t position);
  void ReleaseTask();

  KSStreamDomainDecorator range_;

private:
  bool PlaceStream();

  KSKR::KSAllocator* allocator_;
  KSBinder4DataReaderBase* next_ = nullptr;
  KSBinder4DataReaderBase* previous_ = nullptr;
  const KSBinder4EntryInfo* entry_ = nullptr;
  uint32_t flags_ = 0;
  int64_t position_ = 0;
  int64_t limit_ = 0;
  KSBinder4DataReadTaskManager::Handle task_;
  KSBinder4DataReadTaskManager* taskManager_ = nullptr;
  int64_t taskStart_ = 0;
  uint64_t taskDone_ = 0;
  bool taskFinished_ = false;
  bool failed_ = false;
  bool rangeOpen_ = false;
};

} // namespace KSIO
