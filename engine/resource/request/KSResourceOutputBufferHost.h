#pragma once
// Declares KSResourceOutputBufferHost: owner of the buffers a stream transfer delivers into an info; they go back.

namespace KSRS {

// Owner of the buffers a stream transfer delivers into an info; they go back
// to it when the info is done with them.
class KSResourceOutputBufferHost {
public:
  virtual ~KSResourceOutputBufferHost() = default;
  virtual void ReturnStreamBuffer(void* buffer) = 0;
};

} // namespace KSRS
