// Implements KSResourceRequest: what to load and how.
#include "engine/resource/request/KSResourceRequest.h"

#include "engine/kernel/heap/KSHeapManager.h"

namespace KSRS {

namespace {

// Overwrites key material so that it does not linger in freed heap blocks.
void WipeBytes(uint8_t* bytes, size_t count) {
  volatile uint8_t* target = bytes;
  for (size_t i = 0; i < count; ++i)
    target[i] = 0;
}

} // namespace

KSResourceCipherParameters::KSResourceCipherParameters()
    : transformation(KSGetSystemHeapAllocator()), keyType(KSGetSystemHeapAllocator()) {}

KSResourceCipherParameters::KSResourceCipherParameters(const KSResourceCipherParameters& other)
    : transformation(other.transformation), keyType(other.keyType), keyBytes(other.keyBytes),
      keyLength(other.keyLength) {}

KSResourceCipherParameters& KSResourceCipherParameters::operator=(const KSResourceCipherParameters& other) {
  if (this == &other) return *this;
  transformation = other.transformation;
  keyType = other.keyType;
  // Old key bytes are wiped before the vector may give its block back.
  WipeBytes(keyBytes.data(), keyBytes.size());
  keyBytes = other.keyBytes;
  keyLength = other.keyLength;
  return *this;
}

KSResourceCipherParameters::~KSResourceCipherParameters() { Wipe(); }

void KSResourceCipherParameters::Wipe() { WipeBytes(keyBytes.data(), keyBytes.size()); }

KSResourceRequest::KSResourceRequest() : path_(KSGetSystemHeapAllocator()) {}

KSResourceRequest::KSResourceRequest(const char16_t* path, void* owner)
    : owner_(owner), path_(path, KSGetSystemHeapAllocator()) {}

KSResourceRequest::KSResourceRequest(const char* path, void* owner)
    : owner_(owner), path_(path, CS_SHIFT_JIS, KSGetSystemHeapAllocator()) {}

KSResourceRequest::KSResourceRequest(const KSResourceRequest& other)
    : beginOffset_(other.beginOffset_), endOffset_(other.endOffset_), dataSize_(other.dataSize_),
      requestWord_(other.requestWord_), owner_(other.owner_), allocator_(other.allocator_),
      interpreterFactory_(other.interpreterFactory_), alignment_(other.alignment_), typeByte_(other.typeByte_),
      cipherFlag_(other.cipherFlag_), path_(other.path_, KSGetSystemHeapAllocator()), key_(other.key_),
      cipher_(other.cipher_), openCallback_(other.openCallback_) {}

KSResourceRequest& KSResourceRequest::operator=(const KSResourceRequest& other) {
  if (this == &other) return *this;
  beginOffset_ = other.beginOffset_;
  endOffset_ = other.endOffset_;
  dataSize_ = other.dataSize_;
  requestWord_ = other.requestWord_;
  owner_ = other.owner_;
  allocator_ = other.allocator_;
  interpreterFactory_ = other.interpreterFactory_;
  alignment_ = other.alignment_;
  typeByte_ = other.typeByte_;
  cipherFlag_ = other.cipherFlag_;
  path_ = other.path_;
  key_ = other.key_;
  cipher_ = other.cipher_;
  openCallback_ = other.openCallback_;
  return *this;
}

KSResourceRequest::~KSResourceRequest() = default;

void KSResourceRequest::SetPath(const char16_t* path) { path_ = path; }

void KSResourceRequest::SetCipherParameters(const char16_t* transformation, const char16_t* keyType,
                                            const uint8_t* keyBytes, int32_t keyLength) {
  cipher_.transformation = transformation;
  cipher_.keyType = keyType;
  cipher_.Wipe();
  if (!keyBytes || keyLength <= 0) {
    cipher_.keyBytes.clear();
    cipher_.keyLength = 0;
    return;
  }
  cipher_.keyBytes.assign(keyBytes, keyBytes + keyLength);
  cipher_.keyLength = keyLength;
}

bool KSResourceRequest::GetCipherParameters(const char16_t** transformation, const char16_t** keyType,
                                            const uint8_t** keyBytes, int32_t* keyLength) const {
  if (cipher_.keyLength == 0) return false;
  if (transformation) *transformation = cipher_.transformation.c_str();
  if (keyType) *keyType = cipher_.keyType.c_str();
  if (keyBytes) *keyBytes = cipher_.keyBytes.data();
  if (keyLength) *keyLength = cipher_.keyLength;
  return true;
}

} // namespace KSRS
