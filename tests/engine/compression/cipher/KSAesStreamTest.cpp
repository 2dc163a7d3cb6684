#include <gtest/gtest.h>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"

using namespace KSCR;
using namespace cipher_test;

namespace {

constexpr KSCipherHeader kCbcNullIV =
    MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_NULL);
constexpr KSCipherHeader kCbcRandomIV =
    MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_MWC);

class CipherAesStreamTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(allocator.liveBlocks, 0u); }

  // IV and whole blocks, as the whole-buffer encrypter makes them.
  Bytes Seal(const Bytes& plain, const KSCipherHeader& header = kCbcRandomIV) {
    KSEncrypter* encrypter = KSAESCipherSPI::GetInstance()->CreateEncrypter(&header, &key, &allocator);
    Bytes sealed((plain.size() + 15) / 16 * 16 + 16);
    EXPECT_EQ(encrypter->Encrypt(sealed.data(), sealed.size(), plain.data(), plain.size()), KS_CIPHER_OK);
    DestroyOn(encrypter, allocator);
    return sealed;
  }
  KSEncryptionStream* Encryption(const KSCipherHeader& header = kCbcNullIV) {
    return KSAESCipherSPI::GetInstance()->CreateEncryptionStream(&header, &key, &allocator);
  }
  KSDecryptionStream* Decryption(const KSCipherHeader& header = kCbcNullIV) {
    return KSAESCipherSPI::GetInstance()->CreateDecryptionStream(&header, &key, &allocator);
  }
  KSSeekableDecryptionStream* Seekable(const KSCipherHeader& header = kCbcNullIV) {
    return KSAESCipherSPI::GetInstance()->CreateSeekableDecryptionStream(&header, &key, &allocator);
  }

  // Reads until the source's end value; gaps (0) are read through.
  static Bytes Drain(KSIO::KSInputStream& stream, uint64_t readSize) {
    Bytes out, buffer(readSize);
    for (int guard = 0; guard < 100000; ++guard) {
      const int32_t got = stream.Read(buffer.data(), readSize);
      if (got < 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
  }

  TestAllocator allocator;
  FixedKey key{Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")};
};

// Encryption stream -------------------------------------------------------------

TEST_F(CipherAesStreamTest, FiveBytesGiveAnIVAndOnePaddedBlock) {
  KSEncryptionStream* stream = Encryption();
  Sink sink;
  ASSERT_TRUE(stream->Open(&sink));
  EXPECT_EQ(stream->Write(Sequence(5).data(), 5), 5u);
  EXPECT_EQ(stream->GetWritableSize(), 11u);
  stream->Close();
  EXPECT_EQ(sink.data.size(), 32u);
  EXPECT_EQ(stream->GetOutputSize(), 32u);
  EXPECT_TRUE(sink.closed);
  EXPECT_EQ(sink.data, Seal(Sequence(5), kCbcNullIV));
  EXPECT_EQ(stream->Write("x", 1), 0u);
  EXPECT_EQ(stream->GetStatus(), -1);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, ChunkedWritesMatchTheWholeBufferEncrypter) {
  const Bytes plain = Sequence(5000, 9);
  const Bytes expected = Seal(plain, kCbcNullIV);
  for (uint64_t chunk : {3u, 16u, 17u, 1000u, 5000u}) {
    SCOPED_TRACE(chunk);
    KSEncryptionStream* stream = Encryption();
    Sink sink;
    ASSERT_TRUE(stream->Open(&sink));
    for (uint64_t at = 0; at < plain.size(); at += chunk) {
      const uint64_t n = std::min<uint64_t>(chunk, plain.size() - at);
      ASSERT_EQ(stream->Write(plain.data() + at, n), n);
    }
    stream->Close();
    EXPECT_EQ(sink.data, expected);
    EXPECT_EQ(stream->GetOutputSize(), expected.size());
    EXPECT_EQ(sink.writes.front(), 16u) << "the IV goes out alone";
    DestroyOn(stream, allocator);
  }
  // 32 bytes in threes: no padding block.
  KSEncryptionStream* stream = Encryption();
  Sink sink;
  ASSERT_TRUE(stream->Open(&sink));
  const Bytes thirtyTwo = Sequence(32);
  for (int at = 0; at < 32; at += 3)
    stream->Write(thirtyTwo.data() + at, std::min(3, 32 - at));
  stream->Close();
  EXPECT_EQ(sink.data, Seal(thirtyTwo, kCbcNullIV));
  EXPECT_EQ(sink.data.size(), 48u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, NothingWrittenMeansNoOutputAtAll) {
  KSEncryptionStream* stream = Encryption();
  Sink sink;
  ASSERT_TRUE(stream->Open(&sink));
  stream->Flush();
  stream->Close();
  EXPECT_TRUE(sink.data.empty());
  EXPECT_EQ(stream->GetOutputSize(), 0u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, FlushInTheMiddleLeavesPaddingInsideThePlaintext) {
  KSEncryptionStream* stream = Encryption();
  Sink sink;
  ASSERT_TRUE(stream->Open(&sink));
  stream->Write("abcde", 5);
  stream->Flush();
  stream->Write("fghij", 5);
  stream->Close();
  EXPECT_EQ(stream->GetOutputSize(), 48u);
  ASSERT_EQ(sink.data.size(), 48u);
  KSDecrypter* decrypter = KSAESCipherSPI::GetInstance()->CreateDecrypter(&kCbcNullIV, &key, &allocator);
  Bytes plain(32);
  ASSERT_EQ(decrypter->Decrypt(plain.data(), 32, sink.data.data(), 48), KS_CIPHER_OK);
  Bytes expected = {'a', 'b', 'c', 'd', 'e'};
  expected.resize(16, 11);
  expected.insert(expected.end(), {'f', 'g', 'h', 'i', 'j'});
  expected.resize(32, 11);
  EXPECT_EQ(plain, expected);
  DestroyOn(decrypter, allocator);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, IVThatDoesNotGoOutIsTriedAgain) {
  ScopedCountingRandom random;
  KSEncryptionStream* stream = Encryption(kCbcRandomIV);
  Sink sink;
  sink.acceptLimit = 8;
  ASSERT_TRUE(stream->Open(&sink));
  EXPECT_EQ(stream->Write("abc", 3), 0u);
  EXPECT_EQ(stream->GetOutputSize(), 0u);
  EXPECT_EQ(stream->GetStatus(), -12) << "the destination's status shows through";
  sink.acceptLimit = UINT64_MAX;
  sink.data.clear();
  EXPECT_EQ(stream->Write("abc", 3), 3u);
  stream->Close();
  ASSERT_EQ(sink.data.size(), 32u);
  KSDecrypter* decrypter = KSAESCipherSPI::GetInstance()->CreateDecrypter(&kCbcRandomIV, &key, &allocator);
  Bytes plain(3);
  ASSERT_EQ(decrypter->Decrypt(plain.data(), 3, sink.data.data(), 32), KS_CIPHER_OK);
  EXPECT_EQ(plain, Bytes({'a', 'b', 'c'}));
  DestroyOn(decrypter, allocator);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, EncryptionFailuresAcceptNothing) {
  {
    ScopedCountingRandom failing(true);
    KSEncryptionStream* stream = Encryption(kCbcRandomIV);
    Sink sink;
    ASSERT_TRUE(stream->Open(&sink));
    EXPECT_EQ(stream->Write("abc", 3), 0u);
    EXPECT_TRUE(sink.data.empty()) << "no IV, nothing written";
    DestroyOn(stream, allocator);
  }
  FixedKey badKey(Bytes(20, 1));
  KSEncryptionStream* stream = KSAESCipherSPI::GetInstance()->CreateEncryptionStream(&kCbcNullIV, &badKey, &allocator);
  Sink sink;
  ASSERT_TRUE(stream->Open(&sink));
  EXPECT_EQ(stream->Write(Sequence(5).data(), 5), 0u) << "not even bytes short of a block are taken";
  EXPECT_EQ(stream->Write(Sequence(40).data(), 40), 0u);
  stream->Close();
  EXPECT_TRUE(sink.data.empty());
  EXPECT_EQ(stream->GetOutputSize(), 0u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, OpenRulesAndEachOpeningStartsANewIV) {
  ScopedCountingRandom random;
  KSEncryptionStream* stream = Encryption(kCbcRandomIV);
  Sink closedSink;
  closedSink.closed = true;
  EXPECT_FALSE(stream->Open(&closedSink));
  EXPECT_FALSE(stream->Open(nullptr));
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_EQ(stream->GetWritableSize(), 0u);
  Sink first, second;
  ASSERT_TRUE(stream->Open(&first));
  EXPECT_FALSE(stream->Open(&second));
  EXPECT_TRUE(stream->IsOpen());
  stream->Write("same", 4);
  stream->Close();
  ASSERT_TRUE(stream->Open(&second));
  stream->Write("same", 4);
  DestroyOn(stream, allocator); // destruction flushes and closes
  EXPECT_TRUE(second.closed);
  ASSERT_EQ(second.data.size(), 32u);
  EXPECT_NE(Bytes(first.data.begin(), first.data.begin() + 16), Bytes(second.data.begin(), second.data.begin() + 16));
  EXPECT_NE(first.data, second.data);
}

// Decryption stream -------------------------------------------------------------

TEST_F(CipherAesStreamTest, SmallReadsHandOutBufferedPlaintext) {
  const Bytes plain = Sequence(20);
  const Bytes sealed = Seal(plain);
  ASSERT_EQ(sealed.size(), 48u);
  for (int32_t endValue : {-1, 0}) {
    KSDecryptionStream* stream = Decryption();
    PieceSource source(sealed);
    source.endValue = endValue;
    ASSERT_TRUE(stream->Open(&source));
    EXPECT_EQ(stream->GetRemaining(), 32u);
    Bytes got;
    std::vector<int32_t> counts;
    uint8_t buffer[7];
    for (int i = 0; i < 6; ++i) {
      const int32_t n = stream->Read(buffer, 7);
      counts.push_back(n);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{7, 7, 7, 7, 4, endValue}));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 20), plain);
    EXPECT_EQ(Bytes(got.begin() + 20, got.end()), Bytes(12, 12)) << "the padding is data to the stream";
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, RemainingCountsBufferedAndCollectedBytes) {
  const Bytes sealed = Seal(Sequence(64));
  KSDecryptionStream* stream = Decryption();
  PieceSource source(sealed, 5);
  ASSERT_TRUE(stream->Open(&source));
  EXPECT_EQ(stream->GetRemaining(), 64u);
  uint8_t buffer[64];
  EXPECT_EQ(stream->Read(buffer, 64), 0) << "a gap before any plaintext";
  EXPECT_EQ(stream->GetRemaining(), 64u) << "collected bytes still count";
  Bytes got;
  while (got.size() < 3) {
    const int32_t n = stream->Read(buffer, 3);
    ASSERT_GE(n, 0);
    got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(stream->GetRemaining(), 61u);
  DestroyOn(stream, allocator);
}

// Every mix of read size and source piece size gives the same plaintext;
// large reads go straight into the caller's buffer.
TEST_F(CipherAesStreamTest, AnyReadSizeOverAnySourcePiecesGivesThePlaintext) {
  const Bytes plain = Sequence(70000, 1);
  const Bytes sealed = Seal(plain);
  for (uint64_t readSize : {1u, 7u, 16u, 100u, 4096u, 65536u, 200000u}) {
    for (uint64_t piece : {3u, 16u, 17u, 1000u, 65536u, 1000000u}) {
      if (readSize < 16 && piece < 100) continue; // the slowest pairs add nothing
      SCOPED_TRACE(::testing::Message() << "read " << readSize << " piece " << piece);
      KSDecryptionStream* stream = Decryption();
      PieceSource source(sealed, piece);
      ASSERT_TRUE(stream->Open(&source));
      const Bytes got = Drain(*stream, readSize);
      ASSERT_EQ(got.size(), sealed.size() - 16);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), got.begin()));
      DestroyOn(stream, allocator);
    }
  }
}

TEST_F(CipherAesStreamTest, GapsShortenAReadOnlyWhenABlockCannotBeCompleted) {
  const Bytes plain = Sequence(160, 14);
  const Bytes sealed = Seal(plain);
  {
    // At least a block per source read: every read is served in full.
    KSDecryptionStream* stream = Decryption();
    PieceSource source(sealed, 20);
    ASSERT_TRUE(stream->Open(&source));
    Bytes got(64);
    EXPECT_EQ(stream->Read(got.data(), 64), 64);
    EXPECT_EQ(stream->Read(got.data(), 64), 64);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + 64));
    DestroyOn(stream, allocator);
  }
  {
    // Five bytes per source read: a read stops at the first block it cannot
    // complete, with what it delivered before (0 when nothing).
    KSDecryptionStream* stream = Decryption();
    PieceSource source(sealed, 5);
    ASSERT_TRUE(stream->Open(&source));
    Bytes got(64);
    std::vector<int32_t> counts;
    for (int i = 0; i < 6; ++i)
      counts.push_back(stream->Read(got.data(), 64));
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0, 0, 0, 16}));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, plain.begin()));
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, ARefilledSourceContinuesATornBlock) {
  const Bytes plain = Sequence(64, 4);
  const Bytes sealed = Seal(plain);
  KSDecryptionStream* stream = Decryption();
  PieceSource source(Bytes(sealed.begin(), sealed.begin() + 40));
  ASSERT_TRUE(stream->Open(&source));
  Bytes got(200);
  EXPECT_EQ(stream->Read(got.data(), 200), 16);
  EXPECT_EQ(stream->Read(got.data() + 16, 200), -1) << "end of this window; 8 bytes held";
  source.Append(Bytes(sealed.begin() + 40, sealed.end()));
  EXPECT_EQ(stream->Read(got.data() + 16, 200), 48);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 64), plain);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, SourceHoldingOnlyTheIVDeliversNothing) {
  const Bytes iv(16, 3);
  for (int32_t endValue : {-1, 0}) {
    KSDecryptionStream* stream = Decryption();
    PieceSource source(iv);
    source.endValue = endValue;
    ASSERT_TRUE(stream->Open(&source));
    EXPECT_EQ(stream->GetRemaining(), 0u);
    uint8_t buffer[16];
    EXPECT_EQ(stream->Read(buffer, 16), endValue);
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, SourceErrorMidBlockDeliversOnlyWholeBlocks) {
  const Bytes plain = Sequence(48, 2);
  const Bytes sealed = Seal(plain);
  for (uint64_t readSize : {7u, 48u, 4096u}) {
    SCOPED_TRACE(readSize);
    KSDecryptionStream* stream = Decryption();
    PieceSource source(sealed);
    source.failAt = 40; // 8 bytes into the second block
    ASSERT_TRUE(stream->Open(&source));
    Bytes got, buffer(readSize, 0xEE);
    int32_t last = 0;
    for (int i = 0; i < 10; ++i) {
      last = stream->Read(buffer.data(), readSize);
      if (last < 0) break;
      got.insert(got.end(), buffer.begin(), buffer.begin() + last);
    }
    EXPECT_EQ(last, -21);
    EXPECT_EQ(got, Bytes(plain.begin(), plain.begin() + 16));
    EXPECT_EQ(stream->GetStatus(), -21);
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, ASourceThatOverstatesItsCountIsAFailure) {
  const Bytes sealed = Seal(Sequence(64));
  for (uint64_t readSize : {8u, 64u}) {
    KSDecryptionStream* stream = Decryption();
    PieceSource source(sealed);
    source.overstate = 5;
    ASSERT_TRUE(stream->Open(&source));
    Bytes buffer(readSize);
    EXPECT_EQ(stream->Read(buffer.data(), readSize), 0);
    EXPECT_TRUE(source.closed);
    EXPECT_EQ(stream->Read(buffer.data(), readSize), -1);
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, ReadCountsStayExactForSizesBeyond32Bits) {
  const Bytes plain = Sequence(48);
  const Bytes sealed = Seal(plain);
  KSDecryptionStream* stream = Decryption();
  PieceSource source(sealed);
  ASSERT_TRUE(stream->Open(&source));
  Bytes buffer(64);
  // Only 48 bytes exist, so only 48 are written; the size must not be cut
  // to its low 32 bits (which would be 16).
  EXPECT_EQ(stream->Read(buffer.data(), 0x100000010ull), 48);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 48), plain);
  EXPECT_LE(source.largestAsk, 0x7FFFFFFFull);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, BlockFailureClosesTheStream) {
  FixedKey badKey(Bytes(20, 1));
  KSDecryptionStream* stream = KSAESCipherSPI::GetInstance()->CreateDecryptionStream(&kCbcNullIV, &badKey, &allocator);
  PieceSource source(Bytes(48, 1));
  ASSERT_TRUE(stream->Open(&source));
  uint8_t buffer[32];
  EXPECT_EQ(stream->Read(buffer, 32), 0);
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_TRUE(source.closed);
  EXPECT_EQ(stream->Read(buffer, 32), -1);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, SkipDeciphersAndDrops) {
  const Bytes plain = Sequence(10000, 5);
  KSDecryptionStream* stream = Decryption();
  PieceSource source(Seal(plain));
  ASSERT_TRUE(stream->Open(&source));
  EXPECT_EQ(stream->Skip(5), 5u);
  uint8_t byte = 0;
  ASSERT_EQ(stream->Read(&byte, 1), 1);
  EXPECT_EQ(byte, plain[5]);
  EXPECT_EQ(stream->Skip(9000), 9000u);
  ASSERT_EQ(stream->Read(&byte, 1), 1);
  EXPECT_EQ(byte, plain[9006]);
  EXPECT_EQ(stream->Skip(100000), 10000u - 9007u);
  EXPECT_EQ(stream->Skip(1), 0u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, DetachedDecryptionStreamAnswers) {
  KSDecryptionStream* stream = Decryption();
  uint8_t buffer[4];
  EXPECT_EQ(stream->Read(buffer, 4), -1);
  EXPECT_EQ(stream->Skip(4), 0u);
  EXPECT_EQ(stream->GetStatus(), -1);
  EXPECT_EQ(stream->GetRemaining(), 0u);
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_FALSE(stream->CanRead());
  EXPECT_EQ(Narrow(stream->GetModeName()), "CBC");
  PieceSource closed(Bytes(32));
  closed.closed = true;
  EXPECT_FALSE(stream->Open(&closed));
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, StreamsAgreeWithEachOtherInEveryMode) {
  const Bytes plain = Sequence(1000, 8);
  for (uint16_t mode = 0; mode <= KS_FEEDBACK_MODE_CTRNW; ++mode) {
    SCOPED_TRACE(mode);
    const KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, mode, KS_PADDING_NULL, KS_IV_GENERATOR_MWC);
    KSEncryptionStream* encryption = Encryption(header);
    Sink sink;
    ASSERT_TRUE(encryption->Open(&sink));
    for (size_t at = 0; at < plain.size(); at += 77)
      encryption->Write(plain.data() + at, std::min<size_t>(77, plain.size() - at));
    encryption->Close();
    KSDecryptionStream* decryption = Decryption(header);
    PieceSource source(sink.data, 33);
    ASSERT_TRUE(decryption->Open(&source));
    const Bytes got = Drain(*decryption, 100);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), got.begin()));
    DestroyOn(encryption, allocator);
    DestroyOn(decryption, allocator);
  }
}

// Seekable decryption stream ------------------------------------------------------

TEST_F(CipherAesStreamTest, SeeksFromTheBeginningLandOnThePlaintextOffset) {
  const Bytes plain = Sequence(100, 11);
  const Bytes sealed = Seal(plain);
  for (int64_t target : {0, 5, 16, 31, 37, 64, 99}) {
    SCOPED_TRACE(target);
    KSSeekableDecryptionStream* stream = Seekable();
    PieceSource source(sealed);
    ASSERT_TRUE(stream->Open(&source));
    ASSERT_TRUE(stream->Seek(target, KSIO::KS_SEEK_BEGIN));
    EXPECT_EQ(stream->Tell(), uint64_t(target));
    uint8_t byte = 0;
    ASSERT_EQ(stream->Read(&byte, 1), 1);
    EXPECT_EQ(byte, plain[target]);
    // And again after reading elsewhere.
    Bytes some(40);
    stream->Read(some.data(), 40);
    ASSERT_TRUE(stream->Seek(target, KSIO::KS_SEEK_BEGIN));
    ASSERT_EQ(stream->Read(&byte, 1), 1);
    EXPECT_EQ(byte, plain[target]);
    DestroyOn(stream, allocator);
  }
}

TEST_F(CipherAesStreamTest, SeekInsideTheBufferedBlockNeedsNoSource) {
  const Bytes plain = Sequence(64, 6);
  KSSeekableDecryptionStream* stream = Seekable();
  PieceSource source(Seal(plain));
  ASSERT_TRUE(stream->Open(&source));
  uint8_t buffer[4];
  ASSERT_EQ(stream->Read(buffer, 4), 4);
  const uint32_t reads = source.reads;
  const uint64_t sourceAt = source.Position();
  ASSERT_TRUE(stream->Seek(6, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream->Tell(), 6u);
  ASSERT_TRUE(stream->Seek(-3, KSIO::KS_SEEK_CURRENT));
  EXPECT_EQ(stream->Tell(), 3u);
  ASSERT_EQ(stream->Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], plain[3]);
  ASSERT_TRUE(stream->Seek(16, KSIO::KS_SEEK_BEGIN)) << "the end of the buffered block";
  EXPECT_EQ(source.reads, reads);
  EXPECT_EQ(source.Position(), sourceAt);
  ASSERT_EQ(stream->Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], plain[16]);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, SeekDropsATornBlockFromTheOldPosition) {
  const Bytes plain = Sequence(4000, 12);
  KSSeekableDecryptionStream* stream = Seekable();
  PieceSource source(Seal(plain), 5);
  ASSERT_TRUE(stream->Open(&source));
  uint8_t buffer[64];
  for (int i = 0; i < 9; ++i)
    stream->Read(buffer, 64); // leaves part of a block collected
  ASSERT_TRUE(stream->Seek(1000, KSIO::KS_SEEK_BEGIN));
  const Bytes got = Drain(*stream, 300);
  ASSERT_EQ(got.size(), 3000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + 1000));
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_EQ(stream->Tell(), 4000u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, SeekThatCannotLoadThePrecedingBlockCloses) {
  KSSeekableDecryptionStream* stream = Seekable();
  PieceSource source(Seal(Sequence(100)));
  source.failAt = 24;
  ASSERT_TRUE(stream->Open(&source));
  EXPECT_FALSE(stream->Seek(40, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_TRUE(source.closed);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, SeekableReadsTrackPositionEndAndAsyncCounts) {
  const Bytes plain = Sequence(40, 13);
  KSSeekableDecryptionStream* stream = Seekable();
  EXPECT_EQ(stream->Tell(), 0u);
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_FALSE(stream->Seek(0, KSIO::KS_SEEK_BEGIN));
  PieceSource source(Seal(plain));
  ASSERT_TRUE(stream->Open(&source));
  Bytes buffer(48);
  ASSERT_TRUE(stream->ReadAsync(buffer.data(), 10));
  uint64_t pending = 99, transferred = 0;
  ASSERT_TRUE(stream->WaitAsync(&pending, &transferred));
  EXPECT_EQ(transferred, 10u);
  EXPECT_EQ(stream->Tell(), 10u);
  EXPECT_FALSE(stream->IsEOF());
  EXPECT_EQ(stream->Read(buffer.data(), 48), 38) << "the rest, the padding included";
  EXPECT_TRUE(stream->IsEOF()) << "the source reported its end during that read";
  EXPECT_EQ(stream->Read(buffer.data(), 48), -1);
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_EQ(stream->Tell(), 48u);
  DestroyOn(stream, allocator);
}

TEST_F(CipherAesStreamTest, DestroyingAnAttachedStreamClosesItsSource) {
  KSDecryptionStream* stream = Decryption();
  KSSeekableDecryptionStream* seekable = Seekable();
  PieceSource a(Bytes(32)), b(Bytes(32));
  ASSERT_TRUE(stream->Open(&a));
  ASSERT_TRUE(seekable->Open(&b));
  DestroyOn(stream, allocator);
  DestroyOn(seekable, allocator);
  EXPECT_TRUE(a.closed);
  EXPECT_TRUE(b.closed);
}

} // namespace
