// Implements KSBinder4CompressFileAsyncReadTask: one read of a decompression stream run on a thread of its own.
#include "engine/io/archive/bnd4/chain/KSBinder4CompressFileAsyncReadTask.h"

#include "engine/runtime/stream/KSStreamStatus.h"

namespace KSIO {

void KSBinder4CompressFileAsyncReadTask::Set(KSInputStream* stream, void* buffer, uint64_t size) {
  KSCompressFileAsyncReadTask::Set([stream](void* target, uint64_t want) { return ReadFully(stream, target, want); },
                                   buffer, size);
}

int32_t KSBinder4CompressFileAsyncReadTask::ReadFully(KSInputStream* stream, void* buffer, uint64_t size) {
  if (!stream || !buffer || size >= KS_IO_TRANSFER_LIMIT) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < size) {
    const int32_t count = stream->Read(bytes + done, size - done);
    if (count <= 0 || static_cast<uint64_t>(count) > size - done) return -1;
    done += static_cast<uint64_t>(count);
  }
  return static_cast<int32_t>(done);
}

} // namespace KSIO
