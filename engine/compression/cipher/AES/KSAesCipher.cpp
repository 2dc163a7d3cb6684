// Implements KSAesCipher: the AES cipher context.
#include "engine/compression/cipher/AES/KSAesCipher.h"

#include <cstring>

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSCipherStatus.h"
#include "engine/runtime/KSPanic.h"

namespace KSCR::AES {

namespace {

KSFeedbackMode* MakeMode(uint16_t number, KSKR::KSAllocator* allocator) {
  switch (number) {
  case KS_FEEDBACK_MODE_NULL:
    return detail::MakeOn<KSNullFeedbackMode>(allocator);
  case KS_FEEDBACK_MODE_CBC:
    return detail::MakeOn<KSCBCMode>(allocator);
  case KS_FEEDBACK_MODE_ECB:
    return detail::MakeOn<KSECBMode>(allocator);
  case KS_FEEDBACK_MODE_CFB:
    return detail::MakeOn<KSCFBMode>(allocator);
  case KS_FEEDBACK_MODE_OFB:
    return detail::MakeOn<KSOFBMode>(allocator);
  case KS_FEEDBACK_MODE_CTR:
    return detail::MakeOn<KSCTRMode>(allocator);
  case KS_FEEDBACK_MODE_CTRNW:
    return detail::MakeOn<KSCTRNWMode>(allocator);
  default:
    return nullptr;
  }
}

KSPaddingMode* MakePadding(uint16_t number, KSKR::KSAllocator* allocator) {
  if (number == KS_PADDING_NULL) return detail::MakeOn<KSNullPaddingMode>(allocator);
  return detail::MakeOn<KSPKCS5PaddingMode>(allocator);
}

KSIVGenerator* MakeIVGenerator(uint16_t number, KSKR::KSAllocator* allocator) {
  if (number == KS_IV_GENERATOR_NULL) return detail::MakeOn<KSNullIVGenerator>(allocator);
  return detail::MakeOn<KSMWCIVGenerator>(allocator);
}

} // namespace

KSAesCipher::KSAesCipher(const KSCipherKey* key, KSFeedbackMode* mode, KSPaddingMode* padding,
                         KSIVGenerator* ivGenerator, KSKR::KSAllocator* allocator)
    : key_(key), mode_(mode), padding_(padding), ivGenerator_(ivGenerator), allocator_(allocator) {
  if (!key || !mode || !padding || !ivGenerator)
    KS_PANIC("AES/KSAesCipher", __LINE__, "internal error. costructor parameter must not be null.");
}

KSAesCipher::~KSAesCipher() {
  detail::DestroyOn(mode_, allocator_);
  detail::DestroyOn(padding_, allocator_);
  detail::DestroyOn(ivGenerator_, allocator_);
  detail::WipeMemory(iv_, sizeof iv_);
  detail::WipeMemory(chain_, sizeof chain_);
}

bool KSAesCipher::AcceptsHeader(const KSCipherHeader* header) {
  return header && header->HasMagic() && header->GetAlgorithm() == KS_CIPHER_ALGORITHM_AES &&
         header->GetFeedbackMode() <= KS_FEEDBACK_MODE_CTRNW && header->GetPadding() <= KS_PADDING_PKCS5 &&
         header->GetIVGenerator() <= KS_IV_GENERATOR_MWC;
}

KSAesCipher* KSAesCipher::Create(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  if (!AcceptsHeader(header) || !key || !allocator) return nullptr;
  KSFeedbackMode* mode = MakeMode(header->GetFeedbackMode(), allocator);
  KSPaddingMode* padding = MakePadding(header->GetPadding(), allocator);
  KSIVGenerator* ivGenerator = MakeIVGenerator(header->GetIVGenerator(), allocator);
  KSAesCipher* context = nullptr;
  // Short memory for a part is a refusal like short memory for the context:
  // the caller gets null, not a stopped program.
  if (mode && padding && ivGenerator)
    context = detail::MakeOn<KSAesCipher>(allocator, key, mode, padding, ivGenerator, allocator);
  if (!context) {
    detail::DestroyOn(mode, allocator);
    detail::DestroyOn(padding, allocator);
    detail::DestroyOn(ivGenerator, allocator);
  }
  return context;
}

void KSAesCipher::Destroy(KSAesCipher* context) {
  if (context) detail::DestroyOn(context, context->allocator_);
}

int32_t KSAesCipher::EncryptBuffer(const void* source, void* destination, uint64_t length, const void* iv,
                                   uint64_t ivSize) {
  if (!source || !destination || length == 0) return KS_CIPHER_INVALID_ARGUMENT;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  uint8_t chain[16];
  if (iv) {
    if (ivSize != 16) return KS_CIPHER_INVALID_ARGUMENT;
    std::memcpy(chain, iv, 16);
  } else {
    // Without an IV the data would be enciphered under a predictable one.
    if (!ivGenerator_->Generate(chain, 16)) return KS_CIPHER_FAILURE;
    std::memcpy(out, chain, 16);
    out += 16;
  }
  const uint64_t whole = length / 16;
  const uint32_t rest = static_cast<uint32_t>(length % 16);
  int32_t result = KS_CIPHER_OK;
  if (whole > 0 && !mode_->EncryptBlocks(in, out, whole, chain, &algorithm_, &encryptSchedule_, key_)) {
    result = KS_CIPHER_FAILURE;
  } else if (rest > 0) {
    uint8_t block[16];
    std::memcpy(block, in + whole * 16, rest);
    padding_->Pad(block + rest, 16 - rest);
    if (!mode_->EncryptBlock(block, block, chain, 16, &algorithm_, &encryptSchedule_, key_))
      result = KS_CIPHER_FAILURE;
    else
      std::memcpy(out + whole * 16, block, 16);
    detail::WipeMemory(block, sizeof block);
  }
  detail::WipeMemory(chain, sizeof chain);
  return result;
}

int32_t KSAesCipher::DecryptBuffer(const void* source, void* destination, uint64_t length, const void* iv,
                                   uint64_t ivSize, uint64_t sourceSize) {
  if (!source || !destination || length == 0) return KS_CIPHER_INVALID_ARGUMENT;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  uint8_t chain[16];
  if (iv) {
    if (ivSize != 16) return KS_CIPHER_INVALID_ARGUMENT;
    std::memcpy(chain, iv, 16);
  } else {
    if (sourceSize < 16) return KS_CIPHER_FAILURE;
    std::memcpy(chain, in, 16);
    in += 16;
    sourceSize -= 16;
  }
  // A torn last block cannot be deciphered; treating it as absent would
  // report a truncated file as good.
  if (sourceSize % 16 != 0) return KS_CIPHER_FAILURE;
  const uint64_t available = sourceSize / 16;
  const uint64_t whole = available < length / 16 ? available : length / 16;
  const uint32_t rest = static_cast<uint32_t>(length % 16);
  int32_t result = KS_CIPHER_OK;
  if (whole > 0 && !mode_->DecryptBlocks(in, out, whole, chain, &algorithm_, &decryptSchedule_, key_)) {
    result = KS_CIPHER_FAILURE;
  } else if (whole < available && rest > 0) {
    uint8_t block[16];
    if (!mode_->DecryptBlock(in + whole * 16, block, chain, 16, &algorithm_, &decryptSchedule_, key_))
      result = KS_CIPHER_FAILURE;
    else
      std::memcpy(out + whole * 16, block, rest);
    detail::WipeMemory(block, sizeof block);
  }
  detail::WipeMemory(chain, sizeof chain);
  return result;
}

void KSAesCipher::RestartIfNeeded() {
  if (!restartChain_) return;
  std::memcpy(chain_, iv_, 16);
  restartChain_ = false;
}

int32_t KSAesCipher::EncryptBlockChained(const uint8_t* in, uint8_t* out, uint32_t room, bool pad, uint32_t used) {
  // The output is always a whole block, whatever `used` says.
  if (!in || !out || room < 16 || used > 16) return KS_CIPHER_INVALID_ARGUMENT;
  RestartIfNeeded();
  uint8_t block[16];
  if (pad) {
    std::memcpy(block, in, used);
    if (used < 16) padding_->Pad(block + used, 16 - used);
  } else {
    std::memcpy(block, in, 16);
  }
  const bool ok = mode_->EncryptBlock(block, block, chain_, 16, &algorithm_, &encryptSchedule_, key_);
  if (ok) std::memcpy(out, block, 16);
  detail::WipeMemory(block, sizeof block);
  return ok ? KS_CIPHER_OK : KS_CIPHER_FAILURE;
}

int32_t KSAesCipher::DecryptBlockChained(const uint8_t* in, uint8_t* out) {
  if (!in || !out) return KS_CIPHER_INVALID_ARGUMENT;
  RestartIfNeeded();
  uint8_t block[16];
  const bool ok = mode_->DecryptBlock(in, block, chain_, 16, &algorithm_, &decryptSchedule_, key_);
  if (ok) std::memcpy(out, block, 16);
  detail::WipeMemory(block, sizeof block);
  return ok ? KS_CIPHER_OK : KS_CIPHER_FAILURE;
}

int32_t KSAesCipher::EncryptBlocksChained(const uint8_t* in, uint8_t* out, uint64_t blockCount) {
  if (!in || !out) return KS_CIPHER_INVALID_ARGUMENT;
  RestartIfNeeded();
  return mode_->EncryptBlocks(in, out, blockCount, chain_, &algorithm_, &encryptSchedule_, key_) ? KS_CIPHER_OK
                                                                                                 : KS_CIPHER_FAILURE;
}

int32_t KSAesCipher::DecryptBlocksChained(const uint8_t* in, uint8_t* out, uint64_t blockCount) {
  if (!in || !out) return KS_CIPHER_INVALID_ARGUMENT;
  RestartIfNeeded();
  return mode_->DecryptBlocks(in, out, blockCount, chain_, &algorithm_, &decryptSchedule_, key_) ? KS_CIPHER_OK
                                                                                                 : KS_CIPHER_FAILURE;
}

bool KSAesCipher::GenerateIV() { return ivGenerator_ && ivGenerator_->Generate(iv_, 16); }

void KSAesCipher::SetIV(const uint8_t* iv) {
  if (iv) std::memcpy(iv_, iv, 16);
}

void KSAesCipher::SetChain(const uint8_t* chain) {
  if (chain) std::memcpy(chain_, chain, 16);
}

const char16_t* KSAesCipher::GetModeName() { return mode_ ? mode_->GetName() : u""; }

} // namespace KSCR::AES
