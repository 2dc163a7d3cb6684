#pragma once
// The intrusive reference-counted base of shared engine objects. The count
// starts at 0; the holder that releases the last reference destroys the
// object through its first virtual operation. Counts change atomically, so
// references may be taken and dropped on any thread.
#include <cstdint>

namespace KSUT {

class KSReferenceCountObject {
public:
  // Runs when the last reference goes. The default finds the heap that owns
  // the object's address, runs the destructor and frees the block there;
  // classes that keep their own allocator free through it instead.
  virtual void Destroy();
  virtual ~KSReferenceCountObject() = default;

  // Both answer the count after the change. Releasing a reference that was
  // never taken stops the program.
  int32_t Ref();
  int32_t Unref();
  int32_t GetRefCount() const;

protected:
  KSReferenceCountObject() = default;
  // A copy is a new object: nobody holds a reference to it yet.
  KSReferenceCountObject(const KSReferenceCountObject&) {}
  KSReferenceCountObject& operator=(const KSReferenceCountObject&) { return *this; }

private:
  int32_t refCount_ = 0;
};

} // namespace KSUT
