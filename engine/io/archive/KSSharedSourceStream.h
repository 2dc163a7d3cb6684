#pragma once
// A private cursor on a stream that several readers share (one data file
// kept open for a whole archive): every read places the shared stream at
// this cursor and reads under the owner's lock, so readers on different
// threads never move each other's bytes. The shared stream stays open when
// a cursor closes; its owner closes it.
#include <cstdint>

#include "engine/runtime/stream/KSSeekableInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSIO {

class KSSharedSourceStream : public KSSeekableInputStream {
public:
  KSSharedSourceStream() = default;
  // The source must stay open and the lock initialised while the cursor is
  // bound; a source that is not open leaves the cursor closed.
  KSSharedSourceStream(KSSeekableInputStream* source, KSKR::KSPlainLightMutex* lock) { Bind(source, lock); }

  void Bind(KSSeekableInputStream* source, KSKR::KSPlainLightMutex* lock);

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return open_ && position_ < size_; }
  uint64_t GetRemaining() override { return open_ ? size_ - position_ : 0; }
  uint64_t Skip(uint64_t count) override;
  // Rewinds; the cursor stays usable.
  void Close() override { position_ = 0; }
  bool IsOpen() override { return open_; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  // Transfers go through Read only.
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool ReadAsync(void*, uint64_t) override { return false; }
  // Held within 0 and the source's size.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return position_; }
  bool IsEOF() override { return !open_ || position_ >= size_; }

private:
  KSSeekableInputStream* source_ = nullptr;
  KSKR::KSPlainLightMutex* lock_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  int32_t status_ = KS_IO_NOT_OPEN;
  bool open_ = false;
};

} // namespace KSIO
