#pragma once
// Declares KSResourceStreamRequest: a request for a file, or a range of it.
#include <cstdint>

#include "engine/resource/request/KSResourceRequest.h"

namespace KSRS {

// A request for a file, or a range of it, delivered piece by piece into the
// stream buffers of a stream queue. The stream word travels with the
// request; its low byte is the loop flag.
class KSResourceStreamRequest : public KSResourceRequest {
public:
  using KSResourceRequest::KSResourceRequest;
  KSResourceStreamRequest() = default;
  KSResourceStreamRequest(const KSResourceStreamRequest&) = default;
  KSResourceStreamRequest& operator=(const KSResourceStreamRequest&) = default;
  ~KSResourceStreamRequest() override = default;

  bool IsValid() const override { return !GetPath().empty(); }

  uint64_t GetStreamWord() const { return streamWord_; }
  void SetStreamWord(uint64_t word) { streamWord_ = word; }
  // Start the range again whenever its end is reached.
  bool GetLoop() const { return (streamWord_ & 0xFF) != 0; }
  void SetLoop(bool loop) { streamWord_ = (streamWord_ & ~uint64_t{0xFF}) | (loop ? 1u : 0u); }

private:
  uint64_t streamWord_ = 0;
};

} // namespace KSRS
