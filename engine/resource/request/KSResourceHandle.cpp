// Implements KSResourceHandle: a counted reference to a resource info, held by clients and events.
#include "engine/resource/request/KSResourceHandle.h"

namespace KSRS {

KSResourceHandle::KSResourceHandle(KSResourceInfo* info) : info_(info) {
  if (info_) info_->AddRef();
}

KSResourceHandle::KSResourceHandle(const KSResourceHandle& other) : info_(other.info_) {
  if (info_) info_->AddRef();
}

KSResourceHandle& KSResourceHandle::operator=(const KSResourceHandle& other) {
  if (info_ == other.info_) return *this;
  KSResourceInfo* old = info_;
  info_ = other.info_;
  if (info_) info_->AddRef();
  if (old) old->Release();
  return *this;
}

KSResourceHandle::~KSResourceHandle() { Drop(); }

void KSResourceHandle::Drop() {
  KSResourceInfo* info = info_;
  info_ = nullptr;
  if (info) info->Release();
}

void KSResourceHandle::Adopt(KSResourceInfo* info) {
  KSResourceInfo* old = info_;
  info_ = info;
  if (old) old->Release();
}

void* KSResourceHandle::GetBuffer(int32_t mode) {
  if (!info_) return nullptr;
  if (mode == KS_RESOURCE_BUFFER_IF_LOADED) {
    if (!info_->IsLoaded()) return nullptr;
  } else if (mode != KS_RESOURCE_BUFFER_ANY) {
    if (!info_->IsLoaded()) info_->WaitDone();
  }
  return info_->LockData();
}

void KSResourceHandle::ReleaseBuffer() {
  if (info_) info_->UnlockData();
}

uint64_t KSResourceHandle::GetBufferSize() const { return info_ ? info_->GetSize() : 0; }

KSResourceKey KSResourceHandle::GetKey() const { return info_ ? info_->GetKey() : KSResourceKey{}; }

uint8_t KSResourceHandle::GetTypeByte() const { return info_ ? info_->GetTypeByte() : 0; }

bool KSResourceHandle::HasData() const { return info_ && info_->GetData() != nullptr; }

void KSResourceHandle::Cancel() {
  if (info_) info_->Cancel();
}

} // namespace KSRS
