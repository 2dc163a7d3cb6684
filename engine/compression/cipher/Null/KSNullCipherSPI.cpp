// Implements KSNullCipherSPI: the pass-through cipher.
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"

#include <new>
#include <type_traits>

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSDefaultDecrypter.h"
#include "engine/compression/cipher/KSDefaultEncrypter.h"
#include "engine/compression/cipher/Null/NullDecryptionStream.h"
#include "engine/compression/cipher/Null/NullEncryptionStream.h"
#include "engine/compression/cipher/Null/NullSeekableDecryptionStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCR {

namespace {

// The allocator to build on, or null when the request is refused.
KSKR::KSAllocator* Accept(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  if (!header || !key || !header->HasMagic() || header->GetAlgorithm() != KS_CIPHER_ALGORITHM_NULL) return nullptr;
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

template <class Stream>
Stream* MakeStream(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  KSKR::KSAllocator* heap = Accept(header, key, allocator);
  return heap ? detail::MakeOn<Stream>(heap, heap) : nullptr;
}

template <class Wrapper, class Stream>
Wrapper* MakeWrapped(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  KSKR::KSAllocator* heap = Accept(header, key, allocator);
  if (!heap) return nullptr;
  Stream* stream = detail::MakeOn<Stream>(heap, heap);
  if (!stream) return nullptr;
  Wrapper* wrapper = detail::MakeOn<Wrapper>(heap, stream, heap);
  if (!wrapper) detail::DestroyOn(stream, heap);
  return wrapper;
}

} // namespace

// The one-shot objects wrap a stream of their own.
struct detail::NullObjects {
  using EncryptionStream = Null::NullEncryptionStream;
  using Encrypter = KSDefaultEncrypter;
  using DecryptionStream = Null::NullDecryptionStream;
  using SeekableDecryptionStream = Null::NullSeekableDecryptionStream;
  using Decrypter = KSDefaultDecrypter;
  template <class T>
  static T* Make(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
    if constexpr (std::is_same_v<T, Encrypter>)
      return MakeWrapped<Encrypter, EncryptionStream>(header, key, allocator);
    else if constexpr (std::is_same_v<T, Decrypter>)
      return MakeWrapped<Decrypter, DecryptionStream>(header, key, allocator);
    else
      return MakeStream<T>(header, key, allocator);
  }
};

template class KSCipherServiceSPI<detail::NullObjects>;

KSNullCipherSPI* KSNullCipherSPI::GetInstance() {
  alignas(KSNullCipherSPI) static unsigned char storage[sizeof(KSNullCipherSPI)];
  static KSNullCipherSPI* const instance = new (storage) KSNullCipherSPI();
  return instance;
}

KSCipherHeader* KSNullCipherSPI::CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) {
  if (!allocator || !IsNullCipherName(transformation)) return nullptr;
  return NewCipherHeader(MakeCipherHeader(KS_CIPHER_ALGORITHM_NULL, 0, 0, 0), allocator);
}

} // namespace KSCR
