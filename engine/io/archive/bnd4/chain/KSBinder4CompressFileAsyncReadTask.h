#pragma once
// Declares KSBinder4CompressFileAsyncReadTask: one read of a decompression stream run on a thread of its own.
#include <cstdint>

#include "engine/io/archive/bnd3/KSCompressFileAsyncReadTask.h"
#include "engine/runtime/stream/KSInputStream.h"

namespace KSIO {

// One read of a decompression stream run on a thread of its own: it fills
// the whole size asked, and a stream that fails or ends before that makes
// the result -1, so a waiter never takes a short buffer for a full one.
class KSBinder4CompressFileAsyncReadTask : public KSCompressFileAsyncReadTask {
public:
  static constexpr uint64_t kThreadStackSize = 16384;
  static constexpr const char* kThreadName = "Bnd4FSAsync";

  void Set(KSInputStream* stream, void* buffer, uint64_t size);
  // The size asked until the read is done, then 0.
  uint64_t GetPendingSize() const { return GetRemainingSize(); }

  // Fills size bytes from the stream; -1 when it cannot.
  static int32_t ReadFully(KSInputStream* stream, void* buffer, uint64_t size);
};

} // namespace KSIO
