#pragma once
// Declares KSResourceRequest: what to load and how.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/request/KSResourceKey.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRS {

class KSInterpreterFactory;

// Load options of the request's type byte. The byte 255 means "no options":
// every option test answers false for it.
constexpr uint8_t KS_RESOURCE_TYPE_NONE = 0xFF;
// The default interpreter factory hands out the DCX interpreter.
constexpr uint8_t KS_RESOURCE_TYPE_DCX = 0x80;
// Never use the cache.
constexpr uint8_t KS_RESOURCE_TYPE_NO_CACHE = 0x08;
// The delivered buffer belongs to the caller; the resource never frees it.
constexpr uint8_t KS_RESOURCE_TYPE_NOT_OWNED = 0x04;
// Skip the patch route; choose the loader without the first alias-rule list.
constexpr uint8_t KS_RESOURCE_TYPE_NO_PATCH = 0x02;
// Reads bypass the cache.
constexpr uint8_t KS_RESOURCE_TYPE_CACHE_BYPASS = 0x01;

// Bit 0 of the cipher flag: decrypt with the request's cipher parameters.
constexpr uint8_t KS_RESOURCE_CIPHER_ENABLED = 0x01;

// The alignment a request of alignment 0 gets.
constexpr uint64_t KS_RESOURCE_DEFAULT_ALIGNMENT = 128;

// Called on a loader thread, with the request's owner word, right after the
// file has been opened.
using KSResourceOpenCallback = void (*)(void* owner);

// What a post-processor needs to decrypt a file. A key length of 0 means
// there are no parameters. The key material is the caller's, copied per
// request; nothing here keeps a key beyond the request's life.
struct KSResourceCipherParameters {
  KSTX::KSWString transformation;
  KSTX::KSWString keyType;
  KSUT::KSVector<uint8_t> keyBytes;
  int32_t keyLength = 0;

  KSResourceCipherParameters();
  KSResourceCipherParameters(const KSResourceCipherParameters& other);
  KSResourceCipherParameters& operator=(const KSResourceCipherParameters& other);
  // Key bytes are overwritten before their memory goes back.
  ~KSResourceCipherParameters();
  void Wipe();
};

// What to load and how. A request is a plain value: the queue copies it when
// it is issued and the transfer task copies it again, so the caller's object
// may go as soon as the issuing call returns. Copies are deep (path, cipher
// texts, key bytes).
class KSResourceRequest {
public:
  // Empty path on the system heap, every field at its default.
  KSResourceRequest();
  KSResourceRequest(const char16_t* path, void* owner);
  // The path is code page 932 text.
  KSResourceRequest(const char* path, void* owner);
  KSResourceRequest(const KSResourceRequest& other);
  KSResourceRequest& operator=(const KSResourceRequest& other);
  virtual ~KSResourceRequest();

  virtual bool IsValid() const = 0;

  // Whether the type byte carries the option; always false for 255.
  bool HasTypeOption(uint8_t option) const { return typeByte_ != KS_RESOURCE_TYPE_NONE && (typeByte_ & option) != 0; }

  uint64_t GetBeginOffset() const { return beginOffset_; }
  void SetBeginOffset(uint64_t offset) { beginOffset_ = offset; }
  // 0 means the whole file (the begin offset then counts as 0).
  uint64_t GetEndOffset() const { return endOffset_; }
  void SetEndOffset(uint64_t offset) { endOffset_ = offset; }
  // 0 means end minus begin.
  uint64_t GetDataSize() const { return dataSize_; }
  void SetDataSize(uint64_t size) { dataSize_ = size; }
  // The cache group of the file; -1 for none.
  int32_t GetRequestWord() const { return requestWord_; }
  void SetRequestWord(int32_t word) { requestWord_ = word; }
  void* GetOwner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }
  // Null means the resource manager's main allocator.
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  void SetAllocator(KSKR::KSAllocator* allocator) { allocator_ = allocator; }
  KSInterpreterFactory* GetInterpreterFactory() const { return interpreterFactory_; }
  void SetInterpreterFactory(KSInterpreterFactory* factory) { interpreterFactory_ = factory; }
  // 0 means KS_RESOURCE_DEFAULT_ALIGNMENT.
  uint64_t GetAlignment() const { return alignment_; }
  uint64_t GetEffectiveAlignment() const { return alignment_ ? alignment_ : KS_RESOURCE_DEFAULT_ALIGNMENT; }
  void SetAlignment(uint64_t alignment) { alignment_ = alignment; }
  uint8_t GetTypeByte() const { return typeByte_; }
  void SetTypeByte(uint8_t typeByte) { typeByte_ = typeByte; }
  uint8_t GetCipherFlag() const { return cipherFlag_; }
  void SetCipherFlag(uint8_t flag) { cipherFlag_ = flag; }
  const KSTX::KSWString& GetPath() const { return path_; }
  const char16_t* GetPathText() const { return path_.c_str(); }
  void SetPath(const char16_t* path);
  const KSResourceKey& GetKey() const { return key_; }
  void SetKey(const KSResourceKey& key) { key_ = key; }
  KSResourceOpenCallback GetOpenCallback() const { return openCallback_; }
  void SetOpenCallback(KSResourceOpenCallback callback) { openCallback_ = callback; }

  // Stores both texts and keyLength bytes of the key (none for a null key or
  // a length of 0 or less, which clears the parameters).
  void SetCipherParameters(const char16_t* transformation, const char16_t* keyType, const uint8_t* keyBytes,
                           int32_t keyLength);
  // False, with the outputs untouched, when there are no parameters;
  // otherwise pointers to the stored texts and bytes, valid while the
  // request lives unchanged.
  bool GetCipherParameters(const char16_t** transformation, const char16_t** keyType, const uint8_t** keyBytes,
                           int32_t* keyLength) const;

private:
  uint64_t beginOffset_ = 0;
  uint64_t endOffset_ = 0;
  uint64_t dataSize_ = 0;
  int32_t requestWord_ = -1;
  void* owner_ = nullptr;
  KSKR::KSAllocator* allocator_ = nullptr;
  KSInterpreterFactory* interpreterFactory_ = nullptr;
  uint64_t alignment_ = 0;
  uint8_t typeByte_ = KS_RESOURCE_TYPE_NONE;
  uint8_t cipherFlag_ = 0;
  KSTX::KSWString path_;
  KSResourceKey key_;
  KSResourceCipherParameters cipher_;
  KSResourceOpenCallback openCallback_ = nullptr;
};

} // namespace KSRS
