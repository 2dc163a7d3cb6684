#pragma once
// Declares AESSeekableDecryptionStream: AES decryption that can be repositioned by plaintext offset.
#include "engine/compression/cipher/AES/AESBlockReader.h"
#include "engine/compression/cipher/KSSeekableDecryptionStream.h"

namespace KSCR::AES {

// A decryption stream over a seekable source that can be repositioned by
// plaintext offset. Plaintext offset P lies in the ciphertext block at source
// offset P - P % 16 + 16; a seek loads the block before it (or the IV) as the
// chain register, which is what CBC and CFB need to continue in the middle.
// Only seeks from the beginning land on the plaintext offset asked for: other
// origins are handed to the source as they are.
class AESSeekableDecryptionStream final : public KSSeekableDecryptionStream {
public:
  // Owns the context; never owns the source, but closes it in Close.
  explicit AESSeekableDecryptionStream(KSAesCipher* context) : context_(context), reader_(context) {}
  ~AESSeekableDecryptionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return source_ ? source_->GetStatus() : -1; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return source_ && source_->CanRead() && context_; }
  uint64_t GetRemaining() override { return source_ ? reader_.GetRemaining(*source_) : 0; }
  uint64_t Skip(uint64_t count) override;
  void Close() override;
  bool IsOpen() override { return source_ && source_->IsOpen(); }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return source_ ? position_ : 0; }
  bool IsEOF() override { return source_ ? atEnd_ : true; }

  bool Open(KSIO::KSSeekableInputStream* source) override;
  const char16_t* GetModeName() { return context_ ? context_->GetModeName() : u"NULL"; }

private:
  uint64_t SkipThroughGaps(uint64_t count);

  KSAesCipher* context_;
  KSIO::KSSeekableInputStream* source_ = nullptr;
  AESBlockReader reader_;
  bool atEnd_ = false;
  uint64_t position_ = 0; // plaintext offset of the next byte handed out
  int32_t lastAsyncCount_ = 0;
};

} // namespace KSCR::AES
