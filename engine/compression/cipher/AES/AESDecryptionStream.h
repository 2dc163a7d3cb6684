#pragma once
// Declares AESDecryptionStream: deciphers an IV and whole blocks read from the source.
#include "engine/compression/cipher/AES/AESBlockReader.h"
#include "engine/compression/cipher/KSDecryptionStream.h"

namespace KSCR::AES {

// Deciphers an IV and whole blocks read from the source. Reads return what
// they delivered; with nothing delivered, the source's own end value (0 or
// negative). A block that fails to decipher closes the stream.
class AESDecryptionStream final : public KSDecryptionStream {
public:
  // Owns the context; never owns the source, but closes it in Close.
  explicit AESDecryptionStream(KSAesCipher* context) : context_(context), reader_(context) {}
  ~AESDecryptionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return source_ ? source_->GetStatus() : -1; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return source_ && (reader_.HasPlain() || (source_->CanRead() && context_)); }
  uint64_t GetRemaining() override { return source_ ? reader_.GetRemaining(*source_) : 0; }
  uint64_t Skip(uint64_t count) override;
  void Close() override;
  bool IsOpen() override { return source_ && source_->IsOpen(); }

  bool Open(KSIO::KSInputStream* source) override;
  const char16_t* GetModeName() override { return context_ ? context_->GetModeName() : u"NULL"; }

private:
  KSAesCipher* context_;
  KSIO::KSInputStream* source_ = nullptr;
  AESBlockReader reader_;
};

} // namespace KSCR::AES
