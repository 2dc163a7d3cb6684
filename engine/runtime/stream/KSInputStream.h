#pragma once
// The engine's byte streams: every byte the engine reads goes through
// KSIO::KSInputStream and every byte it writes through KSIO::KSOutputStream.
// Streams report through their status (KSStreamStatus.h), counts and truth
// values, never by exceptions, and carry no lock: one stream belongs to one
// thread at a time. Memory, buffered and pipe streams live here; file streams
// sit on the file system above the runtime. Builds on the kernel's allocators.
#include <cstdint>

#include "engine/runtime/stream/KSStreamStatus.h"

namespace KSIO {

class KSInputStream {
public:
  KSInputStream() = default;
  KSInputStream(const KSInputStream&) = delete;
  KSInputStream& operator=(const KSInputStream&) = delete;

  virtual void SetStatus(int32_t status) = 0;
  virtual ~KSInputStream() = default;
  virtual int32_t GetStatus() = 0;
  // Bytes copied, at most size; -1 when nothing could be read (closed, at the
  // end, failure).
  virtual int32_t Read(void* buffer, uint64_t size) = 0;
  // Open and at least one byte left.
  virtual bool CanRead() = 0;
  virtual uint64_t GetRemaining() = 0;
  virtual uint64_t Skip(uint64_t count) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  // Alignment asynchronous transfers need for buffers and positions; 1 when none.
  virtual uint32_t GetSectorSize() = 0;
  virtual uint32_t GetTransferAlignment() = 0;
  // Polls the asynchronous read: false on failure; otherwise *pending gets the
  // bytes still outstanding and *transferred, when given, what the read moved.
  virtual bool WaitAsync(uint64_t* pending, uint64_t* transferred) = 0;
  virtual bool ReadAsync(void* buffer, uint64_t size) = 0;
  // The bytes the next reads would deliver, when the stream already holds
  // them in one piece of memory (*size gets their count); null otherwise.
  // Reading nothing, it lets a decoder take a whole input at once.
  virtual const void* PeekContiguous(uint64_t* size) {
    *size = 0;
    return nullptr;
  }

  bool IsReadable() { return CanRead(); }
};

} // namespace KSIO
