#pragma once
// Declares AESEncryptionStream: enciphers what is written into the destination.
#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/compression/cipher/KSEncryptionStream.h"

namespace KSCR::AES {

// Enciphers what is written into the destination: the IV on the first write
// after Open, then every completed 16-byte block. Bytes short of a block wait
// for more data or for Flush, which pads them into a last block (so a Flush
// in the middle leaves padding inside the plaintext a reader sees). A stream
// that never received data writes nothing, not even the IV.
class AESEncryptionStream final : public KSEncryptionStream {
public:
  // Owns the context; never owns the destination, but closes it in Close.
  explicit AESEncryptionStream(KSAesCipher* context) : context_(context) {}
  ~AESEncryptionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return destination_ ? destination_->GetStatus() : -1; }
  // Accepts all bytes (returns size) once the IV is out; 0 when the key does
  // not suit the cipher, when the IV could not be had or written (the next
  // write tries again) or when a block failed.
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return destination_ ? 16 - buffered_ : 0; }
  void Close() override;
  void Flush() override;
  bool IsOpen() override { return destination_ && destination_->IsOpen(); }

  bool Open(KSIO::KSOutputStream* destination) override;
  // IV, plaintext accepted and padding written since Open.
  uint64_t GetOutputSize() override { return outputSize_; }
  const char16_t* GetModeName() override { return context_ ? context_->GetModeName() : u"NULL"; }

private:
  KSAesCipher* context_;
  KSIO::KSOutputStream* destination_ = nullptr;
  uint8_t block_[16] = {};
  uint32_t buffered_ = 0;
  bool ivPending_ = false;
  uint64_t outputSize_ = 0;
};

} // namespace KSCR::AES
