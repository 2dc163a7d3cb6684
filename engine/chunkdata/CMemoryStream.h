#pragma once
// A chunk-data stream over one memory block: a block of its own that grows
// in whole growth steps, or a caller's block of fixed size. Positions below
// the block are refused; on a fixed block nothing is read or written past its
// end. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/CStream.h"

namespace BWLibBin {

class CMemoryStream : public CStream {
public:
  CMemoryStream() = default;
  ~CMemoryStream() override;

  // A block of its own; a growth step of 0 grows by `size` at a time.
  bool Create(int32_t size, int32_t growthStep);
  // The caller's block, fixed in size and left to the caller; false for a
  // null block or a negative size.
  bool Attach(void* block, int32_t size);

  int32_t Read(void* destination, int32_t length) override;
  int32_t Write(const void* source, int32_t length) override;
  bool Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return static_cast<int32_t>(offset_); }
  void Close() override;
  bool IsOpen() override { return block_ != nullptr; }
  void SetSize(int32_t size) override;

  const unsigned char* GetBlock() const { return block_; }
  int32_t GetBlockSize() const { return size_; }

private:
  bool Grow(int64_t extra);

  unsigned char* block_ = nullptr;
  int64_t offset_ = 0;
  int32_t size_ = 0;
  int32_t growthStep_ = 0;
  bool ownsBlock_ = false;
};

} // namespace BWLibBin
