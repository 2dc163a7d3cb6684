#pragma once
// An owning reference to a KSUT::KSReferenceCountObject: holding one is
// holding one reference. Copies add a reference, moves hand it over, and
// destruction or reset drops it.
#include <cstddef>
#include <utility>

#include "engine/runtime/container/KSReferenceCountObject.h"

namespace KSUT {

template <class T> class KSReferencePointer {
public:
  KSReferencePointer() = default;
  KSReferencePointer(std::nullptr_t) {}
  explicit KSReferencePointer(T* object) : object_(object) {
    if (object_) object_->Ref();
  }
  KSReferencePointer(const KSReferencePointer& other) : KSReferencePointer(other.object_) {}
  KSReferencePointer(KSReferencePointer&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  KSReferencePointer(const KSReferencePointer<U>& other) : KSReferencePointer(static_cast<T*>(other.Get())) {}
  ~KSReferencePointer() { Reset(); }

  KSReferencePointer& operator=(const KSReferencePointer& other) {
    Reset(other.object_);
    return *this;
  }
  KSReferencePointer& operator=(KSReferencePointer&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->Unref();
    }
    return *this;
  }

  // Takes a reference to the new object before dropping the old one, so
  // resetting to the object already held never destroys it.
  void Reset(T* object = nullptr) {
    if (object == object_) return;
    if (object) object->Ref();
    T* old = std::exchange(object_, object);
    if (old) old->Unref();
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const KSReferencePointer& other) const { return object_ == other.object_; }
  bool operator==(std::nullptr_t) const { return object_ == nullptr; }

private:
  T* object_ = nullptr;
};

} // namespace KSUT
