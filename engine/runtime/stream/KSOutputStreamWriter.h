#pragma once
// Declares KSOutputStreamWriter: sends a writer's bytes to an output stream.
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/runtime/stream/KSWriter.h"

namespace KSIO {

// Sends a writer's bytes to an output stream. The stream must outlive the
// writer; destroying the writer neither flushes nor closes it. A short write
// shows in the stream's status.
class KSOutputStreamWriter : public KSWriter {
public:
  explicit KSOutputStreamWriter(KSOutputStream* stream) : stream_(stream) {}
  // Over the other writer's stream.
  KSOutputStreamWriter(const KSOutputStreamWriter& other) : KSWriter(), stream_(other.stream_) {}

  uint64_t WriteBytes(const void* data, uint64_t size) override { return stream_->Write(data, size); }
  uint64_t WriteZeros(uint64_t count) override { return WriteZerosInPieces(count, 128); }
  void Flush() override { stream_->Flush(); }
  void Close() override { stream_->Close(); }
  bool IsOpen() override { return stream_->IsOpen(); }

  KSOutputStream* GetStream() const { return stream_; }

private:
  KSOutputStream* stream_;
};

} // namespace KSIO
