#pragma once
// Declares ChainedRsrcRequest: a request as a transfer task keeps it, with the head of a chain.
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSRSD {

// A request as a transfer task keeps it, with the head of a chain of further
// request objects that go back to the pool with the task.
template <class Request> class ChainedRsrcRequest : public Request {
public:
  ChainedRsrcRequest() = default;
  ChainedRsrcRequest(const ChainedRsrcRequest&) = delete;
  ChainedRsrcRequest& operator=(const ChainedRsrcRequest&) = delete;
  ~ChainedRsrcRequest() override = default;

  // Copies the request; an incoming request without an output allocator
  // keeps the allocator this copy already had.
  void Assign(const Request& request) {
    KSKR::KSAllocator* kept = this->GetAllocator();
    Request::operator=(request);
    if (!request.GetAllocator()) this->SetAllocator(kept);
  }
  // Destroys every chained request and frees it to the allocator.
  void FreeChain(KSKR::KSAllocator* allocator) {
    while (chain_) {
      ChainedRsrcRequest* next = chain_->chain_;
      chain_->chain_ = nullptr;
      chain_->~ChainedRsrcRequest();
      if (allocator) allocator->Free(chain_);
      chain_ = next;
    }
  }
  void SetChain(ChainedRsrcRequest* chain) { chain_ = chain; }
  ChainedRsrcRequest* GetChain() const { return chain_; }

private:
  ChainedRsrcRequest* chain_ = nullptr;
};

} // namespace KSRSD
