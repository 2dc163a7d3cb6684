// Implements KSCipherRegistry: the cipher framework.
#include "engine/compression/cipher/KSCipherRegistry.h"

#include <algorithm>
#include <new>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/KSSerialKeyGeneratorSPI.h"
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSCR {

KSCipherRegistry::KSCipherRegistry()
    : keyGenerators_(KSGetSystemHeapAllocator()), ciphers_(KSGetSystemHeapAllocator()) {
  keyGenerators_.reserve(2);
  ciphers_.reserve(2);
  RegisterKeyGenerator(KSSerialKeyGeneratorSPI::GetInstance());
  RegisterCipher(KSAESCipherSPI::GetInstance());
  RegisterCipher(KSNullCipherSPI::GetInstance());
}

KSCipherRegistry& KSCipherRegistry::GetInstance() {
  static KSCipherRegistry* const instance = [] {
    KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
    alignas(KSCipherRegistry) static unsigned char storage[sizeof(KSCipherRegistry)];
    return new (storage) KSCipherRegistry();
  }();
  return *instance;
}

namespace {

template <class T> bool Append(KSUT::KSVector<T*>& list, T* entry) {
  if (!entry || std::find(list.begin(), list.end(), entry) != list.end()) return false;
  list.push_back(entry);
  return true;
}

template <class T> bool Remove(KSUT::KSVector<T*>& list, T* entry) {
  auto it = std::find(list.begin(), list.end(), entry);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

template <class R, class Make>
R* ByHeader(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator, Make make) {
  if (!header || !key) return nullptr;
  KSKR::KSAllocator* heap = OrRuntimeHeap(allocator);
  for (KSCipherSPI* cipher : KSCipherRegistry::GetInstance().GetCiphers())
    if (R* object = make(cipher, heap)) return object;
  return nullptr;
}

template <class R, class Make>
R* ByText(const char* text, const KSCipherKey* key, KSKR::KSAllocator* allocator, Make make) {
  if (!text || !key || !allocator) return nullptr;
  for (KSCipherSPI* cipher : KSCipherRegistry::GetInstance().GetCiphers()) {
    KSCipherHeader* header = cipher->CreateHeader(text, allocator);
    if (!header) continue;
    R* object = make(cipher, header, allocator);
    KSFreeTo(header, allocator);
    return object;
  }
  return nullptr;
}

// Runs `use` on the narrow form of a UTF-16 text, made on the calling
// thread's temporary heap.
template <class R, class Use> R* WithNarrow(const char16_t* text, Use use) {
  if (!text) return nullptr;
  KSTX::KSTemporaryString narrow;
  KSTX::AppendConvertedText(narrow, text, KSTX::KSTemporaryString::npos, &KSPlatformCharacterCode);
  return use(narrow.c_str());
}

} // namespace

bool KSCipherRegistry::RegisterCipher(KSCipherSPI* cipher) { return Append(ciphers_, cipher); }
bool KSCipherRegistry::RegisterKeyGenerator(KSKeyGeneratorSPI* generator) { return Append(keyGenerators_, generator); }
bool KSCipherRegistry::UnregisterCipher(KSCipherSPI* cipher) { return Remove(ciphers_, cipher); }
bool KSCipherRegistry::UnregisterKeyGenerator(KSKeyGeneratorSPI* generator) {
  return Remove(keyGenerators_, generator);
}

bool RegisterCipher(KSCipherSPI* cipher) { return KSCipherRegistry::GetInstance().RegisterCipher(cipher); }
bool UnregisterCipher(KSCipherSPI* cipher) { return KSCipherRegistry::GetInstance().UnregisterCipher(cipher); }
bool RegisterKeyGenerator(KSKeyGeneratorSPI* generator) {
  return KSCipherRegistry::GetInstance().RegisterKeyGenerator(generator);
}
bool UnregisterKeyGenerator(KSKeyGeneratorSPI* generator) {
  return KSCipherRegistry::GetInstance().UnregisterKeyGenerator(generator);
}

// By header ---------------------------------------------------------------------

KSEncryptionStream* CreateEncryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return ByHeader<KSEncryptionStream>(header, key, allocator, [&](KSCipherSPI* c, KSKR::KSAllocator* a) {
    return c->CreateEncryptionStream(header, key, a);
  });
}

KSEncrypter* CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return ByHeader<KSEncrypter>(
      header, key, allocator, [&](KSCipherSPI* c, KSKR::KSAllocator* a) { return c->CreateEncrypter(header, key, a); });
}

KSDecryptionStream* CreateDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return ByHeader<KSDecryptionStream>(header, key, allocator, [&](KSCipherSPI* c, KSKR::KSAllocator* a) {
    return c->CreateDecryptionStream(header, key, a);
  });
}

KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator) {
  return ByHeader<KSSeekableDecryptionStream>(header, key, allocator, [&](KSCipherSPI* c, KSKR::KSAllocator* a) {
    return c->CreateSeekableDecryptionStream(header, key, a);
  });
}

KSDecrypter* CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return ByHeader<KSDecrypter>(
      header, key, allocator, [&](KSCipherSPI* c, KSKR::KSAllocator* a) { return c->CreateDecrypter(header, key, a); });
}

// By narrow text ----------------------------------------------------------------

KSEncryptionStream* CreateEncryptionStream(const char* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return ByText<KSEncryptionStream>(transformation, key, allocator,
                                    [&](KSCipherSPI* c, const KSCipherHeader* h, KSKR::KSAllocator* a) {
                                      return c->CreateEncryptionStream(h, key, a);
                                    });
}

KSEncrypter* CreateEncrypter(const char* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return ByText<KSEncrypter>(
      transformation, key, allocator,
      [&](KSCipherSPI* c, const KSCipherHeader* h, KSKR::KSAllocator* a) { return c->CreateEncrypter(h, key, a); });
}

KSDecryptionStream* CreateDecryptionStream(const char* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return ByText<KSDecryptionStream>(transformation, key, allocator,
                                    [&](KSCipherSPI* c, const KSCipherHeader* h, KSKR::KSAllocator* a) {
                                      return c->CreateDecryptionStream(h, key, a);
                                    });
}

KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const char* transformation, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator) {
  return ByText<KSSeekableDecryptionStream>(transformation, key, allocator,
                                            [&](KSCipherSPI* c, const KSCipherHeader* h, KSKR::KSAllocator* a) {
                                              return c->CreateSeekableDecryptionStream(h, key, a);
                                            });
}

KSDecrypter* CreateDecrypter(const char* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return ByText<KSDecrypter>(
      transformation, key, allocator,
      [&](KSCipherSPI* c, const KSCipherHeader* h, KSKR::KSAllocator* a) { return c->CreateDecrypter(h, key, a); });
}

// By wide text ------------------------------------------------------------------

KSEncryptionStream* CreateEncryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return WithNarrow<KSEncryptionStream>(transformation,
                                        [&](const char* t) { return CreateEncryptionStream(t, key, allocator); });
}

KSEncrypter* CreateEncrypter(const char16_t* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return WithNarrow<KSEncrypter>(transformation, [&](const char* t) { return CreateEncrypter(t, key, allocator); });
}

KSDecryptionStream* CreateDecryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator) {
  return WithNarrow<KSDecryptionStream>(transformation,
                                        [&](const char* t) { return CreateDecryptionStream(t, key, allocator); });
}

KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator) {
  return WithNarrow<KSSeekableDecryptionStream>(
      transformation, [&](const char* t) { return CreateSeekableDecryptionStream(t, key, allocator); });
}

KSDecrypter* CreateDecrypter(const char16_t* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  return WithNarrow<KSDecrypter>(transformation, [&](const char* t) { return CreateDecrypter(t, key, allocator); });
}

// Keys --------------------------------------------------------------------------

KSCipherKey* GenerateKey(const KSKeyHeader* header, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator) {
  KSKR::KSAllocator* heap = OrRuntimeHeap(allocator);
  for (KSKeyGeneratorSPI* generator : KSCipherRegistry::GetInstance().GetKeyGenerators())
    if (KSCipherKey* key = generator->GenerateKey(header, bytes, count, heap)) return key;
  return nullptr;
}

KSCipherKey* GenerateKeyByName(const char* name, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator) {
  KSKR::KSAllocator* heap = OrRuntimeHeap(allocator);
  for (KSKeyGeneratorSPI* generator : KSCipherRegistry::GetInstance().GetKeyGenerators())
    if (KSCipherKey* key = generator->GenerateKeyByName(name, bytes, count, heap)) return key;
  return nullptr;
}

KSCipherKey* GenerateKeyByName(const char16_t* name, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator) {
  return WithNarrow<KSCipherKey>(name, [&](const char* n) { return GenerateKeyByName(n, bytes, count, allocator); });
}

} // namespace KSCR
