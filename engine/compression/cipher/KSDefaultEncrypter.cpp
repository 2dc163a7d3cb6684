// Implements KSDefaultEncrypter: whole-buffer encryption through any encryption stream.
#include "engine/compression/cipher/KSDefaultEncrypter.h"

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSCipherStatus.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"

namespace KSCR {

KSDefaultEncrypter::~KSDefaultEncrypter() { detail::DestroyOn(stream_, allocator_); }

int32_t KSDefaultEncrypter::Encrypt(void* destination, uint64_t capacity, const void* source, uint64_t size) {
  if (!source || !destination) return KS_CIPHER_INVALID_ARGUMENT;
  KSIO::KSMemoryOutputStream memory;
  memory.OpenFixed(destination, capacity);
  if (!stream_->Open(&memory)) return KS_CIPHER_FAILURE;
  if (size > 0) stream_->Write(source, size);
  stream_->Close();
  // Output that did not fit is lost; saying so is the caller's only way to
  // know its copy is cut short.
  return stream_->GetOutputSize() > capacity ? KS_CIPHER_DESTINATION_TOO_SMALL : KS_CIPHER_OK;
}

} // namespace KSCR
