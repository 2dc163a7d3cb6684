#pragma once
// Declares KSBinder4MemoryDataReader: the head of the chain for an archive held in memory.
#include <cstdint>

#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"

namespace KSIO {

// The head of the chain for an archive held in memory: a window over the
// caller's stream, or over a memory block through a stream of its own that
// every range opens afresh.
class KSBinder4MemoryDataReader : public KSBinder4DataReaderBase {
public:
  // The stream is not owned; it must be open whenever a range opens, and
  // closing a range closes it.
  KSBinder4MemoryDataReader(KSSeekableInputStream* stream, KSKR::KSAllocator* allocator);
  // The block is not owned and must outlive the reader.
  KSBinder4MemoryDataReader(const void* data, uint64_t size, KSKR::KSAllocator* allocator);
  ~KSBinder4MemoryDataReader() override;

  KSSeekableInputStream* GetStream() override;
  bool TakesOpenRange() const override { return true; }
  bool TakesCloseRange() const override { return true; }

protected:
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;

private:
  KSSeekableInputStream* source_;
  KSMemoryInputStream ownStream_;
  const void* data_ = nullptr;
  uint64_t size_ = 0;
  bool ownsStream_ = false;
  bool open_ = false;
};

} // namespace KSIO
