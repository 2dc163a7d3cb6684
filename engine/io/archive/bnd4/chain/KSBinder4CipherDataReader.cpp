// Implements KSBinder4CipherDataReader: deciphers an encrypted entry.
#include "engine/io/archive/bnd4/chain/KSBinder4CipherDataReader.h"

#include <algorithm>

#include "engine/compression/cipher/KSCipherHeader.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIO {

namespace {

constexpr KSCR::KSKeyHeader kKeyParameters = KSCR::MakeKeyHeader(KSCR::KS_KEY_TYPE_SERIAL);
constexpr KSCR::KSCipherHeader kStreamParameters = KSCR::MakeCipherHeader(
    KSCR::KS_CIPHER_ALGORITHM_AES, KSCR::KS_FEEDBACK_MODE_CBC, KSCR::KS_PADDING_PKCS5, KSCR::KS_IV_GENERATOR_MWC);

} // namespace

KSBinder4CipherDataReader::KSBinder4CipherDataReader(const void* key, uint32_t keyLength, KSKR::KSAllocator* allocator)
    : KSBinder4DataReaderBase(allocator) {
  if (!key || keyLength == 0) return;
  key_ = KSCR::GenerateKey(&kKeyParameters, key, keyLength, allocator);
  if (key_) stream_ = KSCR::CreateSeekableDecryptionStream(&kStreamParameters, key_, allocator);
}

KSBinder4CipherDataReader::~KSBinder4CipherDataReader() {
  CloseOwnRange();
  // The stream holds the key, so it goes first.
  KSDeleteObject(stream_);
  KSDeleteObject(key_);
}

bool KSBinder4CipherDataReader::OpenOwnRange(int64_t begin, int64_t end, bool) {
  CloseOwnRange();
  KSSeekableInputStream* input = GetPrevious() ? GetPrevious()->GetStream() : nullptr;
  const int64_t size = end - begin;
  if (!stream_ || !input || size < kBlockSize || size % kBlockSize != 0) return false;
  // The decryption stream reads its source from position 0.
  if (begin != 0 || !input->Seek(0, KS_SEEK_BEGIN) || !stream_->Open(input)) return false;
  SetPositionLimit(size - kBlockSize);
  open_ = true;
  return true;
}

void KSBinder4CipherDataReader::CloseOwnRange() {
  if (!open_) return;
  stream_->Close();
  open_ = false;
}

uint64_t KSBinder4CipherDataReader::AsyncLimit(uint64_t size) {
  return open_ ? std::min(size, stream_->GetRemaining()) : 0;
}

} // namespace KSIO
