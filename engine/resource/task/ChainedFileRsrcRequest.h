#pragma once
#include "engine/resource/request/KSResourceFileRequest.h"

namespace KSRSD {

// A file request as a transfer task keeps it, with the head of a chain of
// further request objects that go back to the pool with the task.
class ChainedFileRsrcRequest : public KSRS::KSResourceFileRequest {
public:
  ChainedFileRsrcRequest() = default;
  ChainedFileRsrcRequest(const ChainedFileRsrcRequest&) = delete;
  ChainedFileRsrcRequest& operator=(const ChainedFileRsrcRequest&) = delete;
  ~ChainedFileRsrcRequest() override = default;

  // Copies the request; an incoming request without an output allocator
  // keeps the allocator this copy already had.
  void Assign(const KSRS::KSResourceFileRequest& request) {
    KSKR::KSAllocator* kept = GetAllocator();
    KSRS::KSResourceFileRequest::operator=(request);
    if (!request.GetAllocator()) SetAllocator(kept);
  }
  // Destroys every chained request and frees it to the allocator.
  void FreeChain(KSKR::KSAllocator* allocator) {
    while (chain_) {
      ChainedFileRsrcRequest* next = chain_->chain_;
      chain_->chain_ = nullptr;
      chain_->~ChainedFileRsrcRequest();
      if (allocator) allocator->Free(chain_);
      chain_ = next;
    }
  }
  void SetChain(ChainedFileRsrcRequest* chain) { chain_ = chain; }
  ChainedFileRsrcRequest* GetChain() const { return chain_; }

private:
  ChainedFileRsrcRequest* chain_ = nullptr;
};

} // namespace KSRSD
