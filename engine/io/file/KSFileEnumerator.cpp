// Implements KSFileEnumerator: walks one folder through a device's listing service.
#include "engine/io/file/KSFileEnumerator.h"

#include "engine/io/file/KSFileDevice.h"

namespace KSIO {

KSFileEnumerator::KSFileEnumerator(KSFileEnumeratorSPI* service, const KSTX::KSWString& folder, KSFileDevice* device) {
  Assign(service, folder, device);
}

KSFileEnumerator::~KSFileEnumerator() {
  CloseListing();
  if (heldDevice_) heldDevice_->Release();
}

void KSFileEnumerator::CloseListing() {
  if (started_ && service_) service_->FindClose(handle_);
  started_ = false;
  handle_ = 0;
}

void KSFileEnumerator::Assign(KSFileEnumeratorSPI* service, const KSTX::KSWString& folder, KSFileDevice* device) {
  CloseListing();
  KSFileDevice* held = device && device->IsCounted() ? device : nullptr;
  if (held) held->AddRef();
  if (heldDevice_) heldDevice_->Release();
  heldDevice_ = held;
  service_ = service;
  folder_ = folder;
  if (!folder_.empty() && folder_.back() != u'/' && folder_.back() != u'\\')
    folder_ += folder_.find(u'\\') != KSTX::KSWString::npos ? u'\\' : u'/';
}

bool KSFileEnumerator::Next(KSTX::KSWString& path) {
  if (!service_) {
    path.clear();
    return false;
  }
  KSTX::KSWString name(path.GetAllocator());
  if (!started_) {
    started_ = true;
    if (!service_->FindFirst(folder_, &handle_, &name)) {
      path.clear();
      return false;
    }
  } else if (!service_->FindNext(handle_, &name)) {
    return false;
  }
  path = folder_;
  path += name;
  return true;
}

bool KSFileEnumerator::CollectAll(KSUT::KSVector<KSTX::KSWString>& paths) {
  KSTX::KSWString path(paths.GetAllocator());
  const bool first = Next(path);
  if (first) {
    do
      paths.push_back(path);
    while (Next(path));
  }
  CloseListing();
  return first;
}

} // namespace KSIO
