#include <gtest/gtest.h>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

using namespace KSCR;
using namespace cipher_test;

namespace {

class CipherAesEncrypterTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(allocator.liveBlocks, 0u); }

  KSEncrypter* Encrypter(uint16_t mode, uint16_t padding = KS_PADDING_PKCS5, uint16_t iv = KS_IV_GENERATOR_NULL) {
    const KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, mode, padding, iv);
    return KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &key, &allocator);
  }
  KSDecrypter* Decrypter(uint16_t mode, uint16_t padding = KS_PADDING_PKCS5) {
    const KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, mode, padding, KS_IV_GENERATOR_NULL);
    return KSAESCipherSPI::GetInstance()->CreateDecrypter(&header, &key, &allocator);
  }

  TestAllocator allocator;
  FixedKey key{Hex("2b7e151628aed2a6abf7158809cf4f3c")};
};

TEST_F(CipherAesEncrypterTest, OutputIsIVThenPaddedBlocks) {
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC);
  ASSERT_NE(encrypter, nullptr);
  EXPECT_EQ(Narrow(encrypter->GetModeName()), "CBC");
  const Bytes plain = Sequence(17);

  Bytes out(48, 0xEE);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 47, plain.data(), 17), KS_CIPHER_DESTINATION_TOO_SMALL);
  EXPECT_EQ(out, Bytes(48, 0xEE)) << "nothing written on a refusal";
  ASSERT_EQ(encrypter->Encrypt(out.data(), 48, plain.data(), 17), KS_CIPHER_OK);
  EXPECT_EQ(encrypter->GetEncryptedSize(), 48u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(16, 0)) << "the Null generator's IV";

  // The same as CBC by hand: PKCS5 fills the 15-byte tail with 15.
  Bytes padded = plain;
  padded.resize(32, 15);
  Bytes byHand(48);
  KSEncrypter* ecb = Encrypter(KS_FEEDBACK_MODE_ECB);
  Bytes block(16), chain(16, 0);
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 16; ++k)
      chain[k] ^= padded[i * 16 + k];
    Bytes once(32);
    ASSERT_EQ(ecb->Encrypt(once.data(), 32, chain.data(), 16), KS_CIPHER_OK);
    chain.assign(once.begin() + 16, once.end());
    std::copy(chain.begin(), chain.end(), byHand.begin() + 16 + i * 16);
  }
  EXPECT_EQ(out, byHand);

  Bytes exact(48);
  ASSERT_EQ(encrypter->Encrypt(exact.data(), 48, Sequence(32).data(), 32), KS_CIPHER_OK);
  EXPECT_EQ(encrypter->GetEncryptedSize(), 48u) << "a whole number of blocks gets no padding block";
  DestroyOn(ecb, allocator);
  DestroyOn(encrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, EveryModeRoundTripsAnyLength) {
  for (uint16_t mode = 0; mode <= KS_FEEDBACK_MODE_CTRNW; ++mode) {
    for (uint16_t padding : {KS_PADDING_NULL, KS_PADDING_PKCS5}) {
      KSEncrypter* encrypter = Encrypter(mode, padding, KS_IV_GENERATOR_MWC);
      KSDecrypter* decrypter = Decrypter(mode, padding);
      ASSERT_NE(encrypter, nullptr);
      ASSERT_NE(decrypter, nullptr);
      for (uint64_t length : {1u, 15u, 16u, 17u, 100u, 4096u + 5u}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << " padding " << padding << " length " << length);
        const Bytes plain = Sequence(length, uint8_t(mode));
        Bytes sealed((length + 15) / 16 * 16 + 16);
        ASSERT_EQ(encrypter->Encrypt(sealed.data(), sealed.size(), plain.data(), length), KS_CIPHER_OK);
        Bytes back(length);
        ASSERT_EQ(decrypter->Decrypt(back.data(), length, sealed.data(), sealed.size()), KS_CIPHER_OK);
        EXPECT_EQ(back, plain);
      }
      DestroyOn(encrypter, allocator);
      DestroyOn(decrypter, allocator);
    }
  }
}

TEST_F(CipherAesEncrypterTest, DestinationIsFilledOnlyAsFarAsTheDataGoes) {
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC);
  KSDecrypter* decrypter = Decrypter(KS_FEEDBACK_MODE_CBC);
  const Bytes plain = Sequence(32);
  Bytes sealed(48);
  ASSERT_EQ(encrypter->Encrypt(sealed.data(), 48, plain.data(), 32), KS_CIPHER_OK);

  Bytes out(20, 0xEE);
  ASSERT_EQ(decrypter->Decrypt(out.data(), 20, sealed.data(), 48), KS_CIPHER_OK);
  EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + 20));

  std::fill(out.begin(), out.end(), 0xEE);
  ASSERT_EQ(decrypter->Decrypt(out.data(), 20, sealed.data(), 32), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(4, 0xEE));

  // Deciphering in place over the buffer that holds the IV.
  Bytes inPlace = sealed;
  ASSERT_EQ(decrypter->Decrypt(inPlace.data(), 32, inPlace.data(), 48), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(inPlace.begin(), inPlace.begin() + 32), plain);
  DestroyOn(encrypter, allocator);
  DestroyOn(decrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, ArgumentErrors) {
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC);
  KSDecrypter* decrypter = Decrypter(KS_FEEDBACK_MODE_CBC);
  Bytes buffer(64);
  const Bytes iv8(8);
  EXPECT_EQ(encrypter->Encrypt(nullptr, 64, buffer.data(), 16), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->Encrypt(buffer.data(), 64, nullptr, 16), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->Encrypt(buffer.data(), 0, buffer.data(), 16), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->Encrypt(buffer.data(), 64, buffer.data(), 0), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->EncryptWithIV(buffer.data(), 64, buffer.data(), 16, iv8.data(), 8), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(decrypter->Decrypt(nullptr, 16, buffer.data(), 32), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(decrypter->Decrypt(buffer.data(), 0, buffer.data(), 32), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(decrypter->Decrypt(buffer.data(), 16, buffer.data(), 0), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(decrypter->DecryptWithIV(buffer.data(), 16, buffer.data(), 32, iv8.data(), 8), KS_CIPHER_INVALID_ARGUMENT);
  DestroyOn(encrypter, allocator);
  DestroyOn(decrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, KeyOfUnsupportedLengthFailsTheCipher) {
  FixedKey badKey(Bytes(20, 1));
  const KSCipherHeader header =
      MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_NULL);
  KSEncrypter* encrypter = KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &badKey, &allocator);
  KSDecrypter* decrypter = KSAESCipherSPI::GetInstance()->CreateDecrypter(&header, &badKey, &allocator);
  ASSERT_NE(encrypter, nullptr);
  Bytes buffer(64);
  EXPECT_EQ(encrypter->Encrypt(buffer.data(), 64, buffer.data() + 32, 16), KS_CIPHER_FAILURE);
  EXPECT_EQ(encrypter->GetEncryptedSize(), 0u);
  EXPECT_EQ(decrypter->Decrypt(buffer.data(), 16, buffer.data() + 16, 32), KS_CIPHER_FAILURE);
  DestroyOn(encrypter, allocator);
  DestroyOn(decrypter, allocator);
}

// Sizes near the 32- and 64-bit limits must not wrap into a capacity that
// seems large enough: the refusal comes before a single byte is touched.
TEST_F(CipherAesEncrypterTest, CapacityCheckDoesNotWrapNearTheLimits) {
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC);
  uint8_t small[32] = {};
  const uint64_t sizes[] = {0xFFFFFFF8u, 0xFFFFFFF0u, 0x100000000u, UINT64_MAX - 7, UINT64_MAX};
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(encrypter->Encrypt(small, 32, small, size), KS_CIPHER_DESTINATION_TOO_SMALL);
    EXPECT_EQ(encrypter->EncryptWithIV(small, 32, small, size, small, 16), KS_CIPHER_DESTINATION_TOO_SMALL);
  }
  DestroyOn(encrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, MalformedCiphertextIsRefusedNotOverRead) {
  KSDecrypter* decrypter = Decrypter(KS_FEEDBACK_MODE_CBC);
  Bytes sealed(48, 0x5A);
  Bytes out(64, 0xEE);
  for (uint64_t size : {1u, 15u, 17u, 40u, 47u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(decrypter->Decrypt(out.data(), 64, sealed.data(), size), KS_CIPHER_FAILURE);
  }
  EXPECT_EQ(decrypter->DecryptWithIV(out.data(), 64, sealed.data(), 40, sealed.data(), 16), KS_CIPHER_FAILURE);
  EXPECT_EQ(out, Bytes(64, 0xEE));
  EXPECT_EQ(decrypter->Decrypt(out.data(), 64, sealed.data(), 16), KS_CIPHER_OK) << "an IV and no blocks";
  EXPECT_EQ(out, Bytes(64, 0xEE));
  DestroyOn(decrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, CallerIVReplacesTheWrittenOne) {
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_MWC);
  KSDecrypter* decrypter = Decrypter(KS_FEEDBACK_MODE_CBC);
  const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172a");
  Bytes out(16);
  ASSERT_EQ(encrypter->EncryptWithIV(out.data(), 16, plain.data(), 16, iv.data(), 16), KS_CIPHER_OK);
  EXPECT_EQ(out, Hex("7649abac8119b246cee98e9b12e9197d"));
  EXPECT_EQ(encrypter->GetEncryptedSize(), 16u);
  Bytes back(16);
  ASSERT_EQ(decrypter->DecryptWithIV(back.data(), 16, out.data(), 16, iv.data(), 16), KS_CIPHER_OK);
  EXPECT_EQ(back, plain);
  DestroyOn(encrypter, allocator);
  DestroyOn(decrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, IVGeneratorsDecideWhetherEqualInputsLookEqual) {
  const Bytes plain = Sequence(40);
  auto twice = [&](uint16_t generator) {
    KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, generator);
    Bytes a(64), b(64);
    EXPECT_EQ(encrypter->Encrypt(a.data(), 64, plain.data(), 40), KS_CIPHER_OK);
    EXPECT_EQ(encrypter->Encrypt(b.data(), 64, plain.data(), 40), KS_CIPHER_OK);
    DestroyOn(encrypter, allocator);
    return a == b;
  };
  EXPECT_TRUE(twice(KS_IV_GENERATOR_NULL));
  EXPECT_FALSE(twice(KS_IV_GENERATOR_MWC)) << "back-to-back encryptions get fresh IVs";

  ScopedCountingRandom failing(true);
  KSEncrypter* encrypter = Encrypter(KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_MWC);
  Bytes out(64, 0xEE);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 64, plain.data(), 40), KS_CIPHER_FAILURE)
      << "no IV, no encryption under a predictable one";
  EXPECT_EQ(out, Bytes(64, 0xEE));
  DestroyOn(encrypter, allocator);
}

TEST_F(CipherAesEncrypterTest, RefusedHeadersAndShortMemoryLeaveNothingBehind) {
  KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 7, KS_PADDING_PKCS5, KS_IV_GENERATOR_MWC);
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &key, &allocator), nullptr);
  EXPECT_EQ(allocator.allocations, 0u);
  header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 1, 1, 1);
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, nullptr, &allocator), nullptr);
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &key, nullptr), nullptr);
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateEncrypter(nullptr, &key, &allocator), nullptr);

  // Every budget short of a whole object fails cleanly, whichever part it hits.
  KSEncrypter* whole = KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &key, &allocator);
  ASSERT_NE(whole, nullptr);
  const size_t blocks = allocator.liveBlocks;
  DestroyOn(whole, allocator);
  for (size_t budget = 0; budget < 4096; budget += 8) {
    TestAllocator tight;
    tight.budget = budget;
    KSDecryptionStream* stream = KSAESCipherSPI::GetInstance()->CreateDecryptionStream(&header, &key, &tight);
    if (stream) {
      EXPECT_EQ(tight.liveBlocks, blocks);
      DestroyOn(stream, tight);
      break;
    }
    EXPECT_EQ(tight.liveBlocks, 0u) << "budget " << budget;
  }
}

TEST_F(CipherAesEncrypterTest, ChainedBlocksRestartFromTheIVAndNeverWriteBeyondTheirRoom) {
  const KSCipherHeader header =
      MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_NULL);
  AES::KSAesCipher* context = AES::KSAesCipher::Create(&header, &key, &allocator);
  ASSERT_NE(context, nullptr);
  const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  context->SetIV(iv.data());
  context->SetRestartChain(true);
  uint8_t out[32];
  ASSERT_EQ(context->EncryptBlockChained(plain.data(), out, 16, false, 16), KS_CIPHER_OK);
  ASSERT_EQ(context->EncryptBlockChained(plain.data() + 16, out + 16, 16, false, 16), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(out, out + 32), Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));

  context->SetRestartChain(true);
  uint8_t back[16];
  ASSERT_EQ(context->DecryptBlockChained(out, back), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(back, back + 16), Bytes(plain.begin(), plain.begin() + 16));
  context->SetChain(out); // continue in the middle, as a seek does
  ASSERT_EQ(context->DecryptBlockChained(out + 16, back), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(back, back + 16), Bytes(plain.begin() + 16, plain.end()));

  // A block is 16 bytes whatever is used of it: less room is refused.
  uint8_t room[16];
  EXPECT_EQ(context->EncryptBlockChained(plain.data(), room, 8, true, 4), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(context->EncryptBlockChained(plain.data(), room, 0, true, 0), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(context->EncryptBlockChained(plain.data(), room, 16, true, 17), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(Narrow(context->GetModeName()), "CBC");
  EXPECT_EQ(context->GetIVSize(), 16u);
  AES::KSAesCipher::Destroy(context);
}

TEST_F(CipherAesEncrypterTest, ContextWithoutItsPartsStopsTheProgram) {
  AES::KSCBCMode mode;
  AES::KSNullPaddingMode padding;
  EXPECT_EQ(PanicMessageOf([&] { AES::KSAesCipher context(&key, &mode, &padding, nullptr, &allocator); }),
            "internal error. costructor parameter must not be null.");
}

} // namespace
