// Implements AESEncryptionStream: enciphers what is written into the destination.
#include "engine/compression/cipher/AES/AESEncryptionStream.h"

#include <cstring>

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSCipherStatus.h"

namespace KSCR::AES {

namespace {
// Whole blocks enciphered per destination write.
constexpr uint64_t kBatchBlocks = 256;
} // namespace

AESEncryptionStream::~AESEncryptionStream() {
  Close();
  KSAesCipher::Destroy(context_);
  detail::WipeMemory(block_, sizeof block_);
}

bool AESEncryptionStream::Open(KSIO::KSOutputStream* destination) {
  if (destination_ || !context_ || !destination || !destination->IsOpen()) return false;
  destination_ = destination;
  ivPending_ = true;
  context_->SetRestartChain(true);
  buffered_ = 0;
  outputSize_ = 0;
  ClearAsyncCount();
  return true;
}

uint64_t AESEncryptionStream::Write(const void* data, uint64_t size) {
  if (!destination_ || !data || size == 0) return 0;
  uint64_t ivBytes = 0;
  if (ivPending_) {
    if (!context_ || !context_->CanEncrypt() || !context_->GenerateIV()) return 0;
    if (destination_->Write(context_->GetIV(), 16) != 16) return 0;
    ivPending_ = false;
    ivBytes = 16;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  uint64_t left = size;
  if (buffered_ > 0) {
    const uint64_t take = left < 16 - buffered_ ? left : 16 - buffered_;
    std::memcpy(block_ + buffered_, in, static_cast<size_t>(take));
    buffered_ += static_cast<uint32_t>(take);
    in += take;
    left -= take;
    if (buffered_ == 16) {
      if (context_->EncryptBlockChained(block_, block_, 16, false, 16) != KS_CIPHER_OK) return 0;
      destination_->Write(block_, 16);
      buffered_ = 0;
    }
  }
  alignas(16) uint8_t out[kBatchBlocks * 16];
  while (left >= 16) {
    const uint64_t blocks = left / 16 < kBatchBlocks ? left / 16 : kBatchBlocks;
    if (context_->EncryptBlocksChained(in, out, blocks) != KS_CIPHER_OK) return 0;
    destination_->Write(out, blocks * 16);
    in += blocks * 16;
    left -= blocks * 16;
  }
  if (left > 0) {
    std::memcpy(block_, in, static_cast<size_t>(left));
    buffered_ = static_cast<uint32_t>(left);
  }
  outputSize_ += size + ivBytes;
  return size;
}

void AESEncryptionStream::Flush() {
  if (!destination_) return;
  if (buffered_ > 0) {
    if (context_->EncryptBlockChained(block_, block_, 16, true, buffered_) == KS_CIPHER_OK) {
      destination_->Write(block_, 16);
      outputSize_ += 16 - buffered_;
    }
    buffered_ = 0;
    detail::WipeMemory(block_, sizeof block_);
  }
  destination_->Flush();
}

void AESEncryptionStream::Close() {
  if (!destination_) return;
  Flush();
  destination_->Close();
  destination_ = nullptr;
}

} // namespace KSCR::AES
