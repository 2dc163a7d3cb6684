// Implements KSSerialKeyGeneratorSPI: the key generator for key type 0 ("Serial"): the key is the bytes given.
#include "engine/compression/cipher/KSSerialKeyGeneratorSPI.h"

#include <cstring>
#include <new>

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSSerialCipherKey.h"

namespace KSCR {

namespace {

KSCipherKey* MakeSerialKey(const void* bytes, uint32_t count, KSKR::KSAllocator* allocator) {
  if (!bytes || count == 0 || !allocator) return nullptr;
  auto* key = detail::MakeOn<KSSerialCipherKey>(allocator, bytes, count, allocator);
  if (key && !key->IsValid()) {
    detail::DestroyOn(key, allocator);
    return nullptr;
  }
  return key;
}

} // namespace

KSSerialKeyGeneratorSPI* KSSerialKeyGeneratorSPI::GetInstance() {
  // Stateless and never destroyed: the registry points at it until the end.
  alignas(KSSerialKeyGeneratorSPI) static unsigned char storage[sizeof(KSSerialKeyGeneratorSPI)];
  static KSSerialKeyGeneratorSPI* const instance = new (storage) KSSerialKeyGeneratorSPI();
  return instance;
}

KSCipherKey* KSSerialKeyGeneratorSPI::GenerateKey(const KSKeyHeader* header, const void* bytes, uint32_t count,
                                                  KSKR::KSAllocator* allocator) {
  if (!header || header->GetKeyType() != KS_KEY_TYPE_SERIAL) return nullptr;
  return MakeSerialKey(bytes, count, allocator);
}

KSCipherKey* KSSerialKeyGeneratorSPI::GenerateKeyByName(const char* name, const void* bytes, uint32_t count,
                                                        KSKR::KSAllocator* allocator) {
  if (!name || std::strcmp(name, "Serial") != 0) return nullptr;
  return MakeSerialKey(bytes, count, allocator);
}

} // namespace KSCR
