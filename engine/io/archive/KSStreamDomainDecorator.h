#pragma once
// A window onto part of another seekable stream: the bytes from a head offset
// up to an end offset of the source, with positions, sizes, reads and seeks
// relative to the head. Archive operators lay one over their data source per
// opened entry so that an entry's reader never sees its neighbours' bytes.
// The decorator never owns its source.
#include <cstdint>

#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace KSIO {

class KSStreamDomainDecorator : public KSSeekableInputStream {
public:
  KSStreamDomainDecorator() = default;
  // An empty range (head equal to end) stops the program.
  KSStreamDomainDecorator(KSSeekableInputStream* source, int64_t head, int64_t end);
  ~KSStreamDomainDecorator() override = default;

  // Position 0; answers true. An empty range stops the program.
  bool Attach(KSSeekableInputStream* source, int64_t head, int64_t end);

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override;
  // Never more than the bytes left in the range, from wherever the source
  // stands (the caller seeks first or reads on after a seek).
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override;
  uint64_t GetRemaining() override;
  // Moves at most to the end of the range; answers the bytes skipped.
  uint64_t Skip(uint64_t count) override;
  // Closes the source and detaches.
  void Close() override;
  // Detaches without touching the source.
  void Detach();
  bool IsOpen() override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  // A finished transfer moves the position by what it transferred.
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  // Starts a transfer of at most the bytes left in the range.
  bool ReadAsync(void* buffer, uint64_t size) override;
  // The position is held within 0 and the size of the range.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return static_cast<uint64_t>(position_); }
  bool IsEOF() override { return position_ >= GetSize(); }

  KSSeekableInputStream* GetSource() const { return source_; }
  int64_t GetHead() const { return head_; }
  int64_t GetEnd() const { return end_; }
  int64_t GetSize() const { return end_ - head_; }

private:
  uint64_t BytesLeft() const;
  // Brings the source to head plus position.
  bool PlaceSource();

  KSSeekableInputStream* source_ = nullptr;
  int64_t head_ = 0;
  int64_t end_ = 0;
  int64_t position_ = 0;
  bool asyncPending_ = false;
};

} // namespace KSIO
