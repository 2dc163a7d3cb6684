#pragma once
// The debugger-output appender, and the repository's default appender. Its
// writer collects an event's UTF-16 text and hands it to the platform's
// debugger output (as UTF-8) in pieces of at most 511 characters, under the
// log manager's output lock.
#include <cstdint>

#include "engine/runtime/stream/KSWriter.h"
#include "engine/logging/appender/KSWriterAppender.h"

namespace KSLG {

class KSConsoleAppender : public KSWriterAppender {
public:
  class ConsoleWriter : public KSIO::KSWriter {
  public:
    static constexpr uint64_t kBufferBytes = 1024;
    static constexpr uint64_t kTextBytes = kBufferBytes - 2;

    // A leading byte-order mark is skipped; answers the bytes taken.
    uint64_t WriteBytes(const void* data, uint64_t size) override;
    void Flush() override;
    void Close() override;
    bool IsOpen() override { return open_; }

    uint32_t GetChannel() const { return channel_; }
    void SetChannel(uint32_t channel) { channel_ = channel; }

  private:
    unsigned char buffer_[kBufferBytes];
    bool open_ = true;
    uint64_t count_ = 0;
    uint32_t channel_ = 0;
  };

  KSConsoleAppender() = default;
  ~KSConsoleAppender() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSIO::KSWriter* OpenWriter() override { return &writer_; }
  void CloseWriter() override { writer_.Close(); }

  uint32_t GetChannel() const { return writer_.GetChannel(); }
  void SetChannel(uint32_t channel) { writer_.SetChannel(channel); }

private:
  ConsoleWriter writer_;
};

} // namespace KSLG
