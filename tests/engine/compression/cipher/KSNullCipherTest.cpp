#include <gtest/gtest.h>

#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"

using namespace KSCR;
using namespace cipher_test;

namespace {

constexpr KSCipherHeader kNull = MakeCipherHeader(KS_CIPHER_ALGORITHM_NULL, 0, 0, 0);

class CipherNullTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(allocator.liveBlocks, 0u); }
  KSNullCipherSPI* spi = KSNullCipherSPI::GetInstance();
  TestAllocator allocator;
  FixedKey key{Bytes(16, 0)};
};

TEST_F(CipherNullTest, AcceptsAnyNullHeaderButNeedsAKey) {
  KSCipherHeader header = kNull;
  header.feedbackMode[1] = 3;
  header.ivGenerator[1] = 9;
  KSDecrypter* decrypter = spi->CreateDecrypter(&header, &key, &allocator);
  ASSERT_NE(decrypter, nullptr);
  DestroyOn(decrypter, allocator);
  EXPECT_EQ(spi->CreateDecrypter(&kNull, nullptr, &allocator), nullptr);
  const KSCipherHeader aes = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 1, 1, 1);
  EXPECT_EQ(spi->CreateDecryptionStream(&aes, &key, &allocator), nullptr);
  EXPECT_EQ(allocator.allocations, 1u + 1u);
}

TEST_F(CipherNullTest, WrapperThatCannotBeHadLeavesNothing) {
  for (size_t budget = 0; budget < 512; budget += 8) {
    TestAllocator tight;
    tight.budget = budget;
    KSEncrypter* encrypter = spi->CreateEncrypter(&kNull, &key, &tight);
    if (encrypter) {
      DestroyOn(encrypter, tight);
      EXPECT_EQ(tight.liveBlocks, 0u);
      return;
    }
    EXPECT_EQ(tight.liveBlocks, 0u) << budget;
  }
  FAIL() << "never built";
}

TEST_F(CipherNullTest, DefaultEncrypterCopiesAndReportsWhatDidNotFit) {
  KSEncrypter* encrypter = spi->CreateEncrypter(&kNull, &key, &allocator);
  const Bytes plain = Sequence(10, 1);
  Bytes out(10, 0xEE);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 10, plain.data(), 10), KS_CIPHER_OK);
  EXPECT_EQ(out, plain);
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 4, plain.data(), 10), KS_CIPHER_DESTINATION_TOO_SMALL);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(plain.begin(), plain.begin() + 4));
  EXPECT_EQ(out[4], 0xEE);
  EXPECT_EQ(encrypter->GetEncryptedSize(), 10u);
  EXPECT_EQ(encrypter->EncryptWithIV(out.data(), 10, plain.data(), 10, nullptr, 3), KS_CIPHER_OK);
  EXPECT_EQ(encrypter->Encrypt(nullptr, 10, plain.data(), 10), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 10, nullptr, 10), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(encrypter->Encrypt(out.data(), 0, plain.data(), 10), KS_CIPHER_FAILURE) << "no memory stream";
  DestroyOn(encrypter, allocator);
}

TEST_F(CipherNullTest, DefaultDecrypterCopiesWhatTheSourceHolds) {
  KSDecrypter* decrypter = spi->CreateDecrypter(&kNull, &key, &allocator);
  const Bytes source = Sequence(6, 2);
  Bytes out(10, 0xEE);
  EXPECT_EQ(decrypter->Decrypt(out.data(), 10, source.data(), 6), KS_CIPHER_OK);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), source);
  EXPECT_EQ(out[6], 0xEE);
  EXPECT_EQ(decrypter->DecryptWithIV(out.data(), 3, source.data(), 6, nullptr, 0), KS_CIPHER_OK);
  EXPECT_EQ(decrypter->Decrypt(out.data(), 10, nullptr, 6), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(decrypter->Decrypt(nullptr, 10, source.data(), 6), KS_CIPHER_INVALID_ARGUMENT);
  EXPECT_EQ(Narrow(decrypter->GetModeName()), "NULL");
  DestroyOn(decrypter, allocator);
}

TEST_F(CipherNullTest, EncryptionStreamPassesThroughAndOnlyFlushesOnClose) {
  KSEncryptionStream* stream = spi->CreateEncryptionStream(&kNull, &key, &allocator);
  Sink sink;
  EXPECT_EQ(stream->Write("ab", 2), 0u);
  EXPECT_EQ(stream->GetStatus(), -1);
  ASSERT_TRUE(stream->Open(&sink));
  EXPECT_FALSE(stream->Open(&sink));
  EXPECT_EQ(stream->Write("abc", 3), 3u);
  sink.acceptLimit = 1;
  EXPECT_EQ(stream->Write("de", 2), 1u);
  EXPECT_EQ(stream->GetStatus(), -12);
  EXPECT_EQ(stream->GetOutputSize(), 5u);
  stream->Close();
  EXPECT_EQ(sink.flushes, 1u);
  EXPECT_FALSE(sink.closed);
  EXPECT_EQ(sink.data, Bytes({'a', 'b', 'c', 'd'}));
  EXPECT_EQ(Narrow(stream->GetModeName()), "NULL");
  DestroyOn(stream, allocator);
}

TEST_F(CipherNullTest, DecryptionStreamsPassThroughAndLeaveTheSourceOpen) {
  KSDecryptionStream* stream = spi->CreateDecryptionStream(&kNull, &key, &allocator);
  PieceSource source(Sequence(20, 3));
  uint8_t buffer[8];
  EXPECT_EQ(stream->Read(buffer, 8), -1);
  ASSERT_TRUE(stream->Open(&source));
  EXPECT_EQ(stream->Read(buffer, 8), 8);
  EXPECT_EQ(buffer[1], Sequence(20, 3)[1]);
  EXPECT_EQ(stream->Skip(4), 4u);
  EXPECT_EQ(stream->GetRemaining(), 8u);
  stream->Close();
  EXPECT_FALSE(source.closed);
  EXPECT_EQ(stream->Read(buffer, 8), -1);
  DestroyOn(stream, allocator);

  KSSeekableDecryptionStream* seekable = spi->CreateSeekableDecryptionStream(&kNull, &key, &allocator);
  EXPECT_TRUE(seekable->IsEOF());
  EXPECT_FALSE(seekable->Seek(0, 0));
  ASSERT_TRUE(seekable->Open(&source));
  ASSERT_TRUE(seekable->Seek(5, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(seekable->Tell(), 5u);
  EXPECT_EQ(seekable->Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], Sequence(20, 3)[5]);
  DestroyOn(seekable, allocator);
  EXPECT_FALSE(source.closed);
}

} // namespace
