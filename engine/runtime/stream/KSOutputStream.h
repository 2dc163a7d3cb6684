#pragma once
// Declares KSOutputStream: the interface of every engine stream that takes bytes.
#include <cstdint>

#include "engine/runtime/stream/KSStreamStatus.h"

namespace KSIO {

class KSOutputStream {
public:
  KSOutputStream() = default;
  KSOutputStream(const KSOutputStream&) = delete;
  KSOutputStream& operator=(const KSOutputStream&) = delete;

  virtual void SetStatus(int32_t status) = 0;
  virtual ~KSOutputStream() = default;
  virtual int32_t GetStatus() = 0;
  // Bytes stored; fewer than size is a short write, reported by the status.
  virtual uint64_t Write(const void* data, uint64_t size) = 0;
  // How much more may be written.
  virtual uint64_t GetWritableSize() = 0;
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual bool IsOpen() = 0;
  virtual uint32_t GetSectorSize() = 0;
  virtual uint32_t GetTransferAlignment() = 0;
  virtual bool WaitAsync(uint64_t* pending, uint64_t* transferred) = 0;
  virtual bool WriteAsync(const void* data, uint64_t size) = 0;
};

} // namespace KSIO
