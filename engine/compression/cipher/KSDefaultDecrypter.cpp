// Implements KSDefaultDecrypter, declared in KSDefaultDecrypter.h.
#include "engine/compression/cipher/KSDefaultDecrypter.h"

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSCipherStatus.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"

namespace KSCR {

KSDefaultDecrypter::~KSDefaultDecrypter() { detail::DestroyOn(stream_, allocator_); }

int32_t KSDefaultDecrypter::Decrypt(void* destination, uint64_t size, const void* source, uint64_t sourceSize) {
  if (!source || !destination) return KS_CIPHER_INVALID_ARGUMENT;
  // The memory stream takes no more than one transfer.
  if (sourceSize >= KSIO::KS_IO_TRANSFER_LIMIT) return KS_CIPHER_INVALID_ARGUMENT;
  KSIO::KSMemoryInputStream memory;
  memory.Open(source, sourceSize);
  if (!stream_->Open(&memory)) return KS_CIPHER_FAILURE;
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t done = 0;
  while (done < size) {
    const int32_t got = stream_->Read(out + done, size - done);
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  stream_->Close();
  return KS_CIPHER_OK;
}

} // namespace KSCR
