// This file implements the selector and item buffers of a plan execution.
#include "engine/graphics/draw/HGDrawEntityBuffers.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawEntitySelectorBuffer, "HGDrawEntitySelectorBuffer");
KS_RUNTIME_CLASS(KSHG::HGDrawEntityItemBuffer, "HGDrawEntityItemBuffer");

namespace KSHG {

HGDrawEntitySelectorBuffer::HGDrawEntitySelectorBuffer(KSKR::KSAllocator* allocator)
    : allocator_(allocator), chunks_(KSKR::KSStdAllocator<void*>(allocator)) {
  AddChunk();
}

HGDrawEntitySelectorBuffer::~HGDrawEntitySelectorBuffer() {
  for (void* chunk : chunks_)
    KSFreeTo(chunk, kPlacement, allocator_);
}

KSRF::KSRuntimeClass* HGDrawEntitySelectorBuffer::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntitySelectorBuffer>::GetInstance();
}

bool HGDrawEntitySelectorBuffer::AddChunk() {
  void* chunk = KSAllocateFrom(kChunkSize, kPlacement, allocator_);
  if (!chunk) return false;
  chunks_.push_front(chunk);
  used_ = 0;
  return true;
}

void* HGDrawEntitySelectorBuffer::Allocate(size_t size) {
  if (size > kChunkSize)
    KS_PANIC("HGDrawEntitySelectorBuffer", __LINE__, "a request of %llu bytes exceeds the %llu-byte chunk",
             static_cast<unsigned long long>(size), static_cast<unsigned long long>(kChunkSize));
  size_t at = (used_ + kPlacement - 1) & ~(kPlacement - 1);
  if (at + size > kChunkSize) {
    if (!AddChunk()) return nullptr;
    at = 0;
  }
  used_ = at + size;
  return static_cast<uint8_t*>(chunks_.front()) + at;
}

KSRF::KSRuntimeClass* HGDrawEntityItemBuffer::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityItemBuffer>::GetInstance();
}

} // namespace KSHG
