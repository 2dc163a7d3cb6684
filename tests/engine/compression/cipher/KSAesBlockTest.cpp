#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/compression/cipher/AES/KSFeedbackMode.h"
#include "engine/compression/cipher/AES/KSIVGenerator.h"
#include "engine/compression/cipher/AES/KSPaddingMode.h"
#include "engine/compression/cipher/AES/KSRijndaelAlgorithm.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"

using namespace KSCR::AES;
using namespace cipher_test;

namespace {

const char* const kSp80038aKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kSp80038aIV = "000102030405060708090a0b0c0d0e0f";
const char* const kSp80038aPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(CipherRijndaelTest, Fips197AppendixCVectorsForEveryKeySize) {
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  struct Case {
    const char* key;
    const char* cipher;
    int32_t rounds;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  KSRijndaelAlgorithm aes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    FixedKey key(Hex(c.key));
    KSKeySchedule encrypt, decrypt;
    uint8_t out[16], back[16];
    ASSERT_TRUE(aes.EncryptBlock(plain.data(), out, 16, &encrypt, &key));
    EXPECT_EQ(Bytes(out, out + 16), Hex(c.cipher));
    EXPECT_EQ(encrypt.GetRounds(), c.rounds);
    ASSERT_TRUE(aes.DecryptBlock(out, back, 16, &decrypt, &key));
    EXPECT_EQ(Bytes(back, back + 16), plain);
  }
}

TEST(CipherRijndaelTest, KeySizesInBitsTakeTheLeadingBytes) {
  Bytes long128 = Hex("000102030405060708090a0b0c0d0e0f");
  long128.resize(128, 0xEE);
  FixedKey key(long128);
  KSRijndaelAlgorithm aes;
  KSKeySchedule schedule;
  uint8_t out[16];
  ASSERT_TRUE(aes.EncryptBlock(Hex("00112233445566778899aabbccddeeff").data(), out, 16, &schedule, &key));
  EXPECT_EQ(Bytes(out, out + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(CipherRijndaelTest, UnsupportedKeysAndArgumentsFail) {
  KSRijndaelAlgorithm aes;
  uint8_t block[16] = {};
  for (size_t size : {0, 1, 15, 17, 20, 31, 33, 64, 129}) {
    SCOPED_TRACE(size);
    FixedKey key(Bytes(size, 1));
    KSKeySchedule schedule;
    EXPECT_FALSE(aes.EncryptBlock(block, block, 16, &schedule, &key));
    EXPECT_FALSE(aes.DecryptBlock(block, block, 16, &schedule, &key));
    EXPECT_EQ(schedule.GetRounds(), 0);
  }
  FixedKey key(Bytes(16, 1));
  KSKeySchedule schedule;
  EXPECT_FALSE(aes.EncryptBlock(block, block, 0, &schedule, &key));
  EXPECT_FALSE(aes.EncryptBlock(nullptr, block, 16, &schedule, &key));
  EXPECT_FALSE(aes.EncryptBlock(block, block, 16, nullptr, &key));
  EXPECT_FALSE(aes.EncryptBlock(block, block, 16, &schedule, nullptr));
}

TEST(CipherRijndaelTest, OneScheduleFollowsTheKeyAndDirectionItIsGiven) {
  FixedKey first(Hex("000102030405060708090a0b0c0d0e0f"));
  FixedKey second(Hex(kSp80038aKey));
  KSRijndaelAlgorithm aes;
  KSKeySchedule schedule;
  const Bytes plain = Hex(kSp80038aPlain);
  uint8_t out[16];
  ASSERT_TRUE(aes.EncryptBlock(Hex("00112233445566778899aabbccddeeff").data(), out, 16, &schedule, &first));
  ASSERT_TRUE(aes.EncryptBlock(plain.data(), out, 16, &schedule, &second));
  EXPECT_EQ(Bytes(out, out + 16), Hex("3ad77bb40d7a3660a89ecaf32466ef97"));
  ASSERT_TRUE(aes.DecryptBlock(out, out, 16, &schedule, &second));
  EXPECT_EQ(Bytes(out, out + 16), Bytes(plain.begin(), plain.begin() + 16));
}

struct ModeCase {
  const char* name;
  std::unique_ptr<KSFeedbackMode> (*make)();
  const char* key;
  const char* iv;
  const char* cipher;
};

template <class T> std::unique_ptr<KSFeedbackMode> Make() { return std::make_unique<T>(); }

const ModeCase kSp80038aCases[] = {
    {"ECB", Make<KSECBMode>, kSp80038aKey, kSp80038aIV,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"CBC", Make<KSCBCMode>, kSp80038aKey, kSp80038aIV,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CBC", Make<KSCBCMode>, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kSp80038aIV,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"CBC", Make<KSCBCMode>, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kSp80038aIV,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"CFB", Make<KSCFBMode>, kSp80038aKey, kSp80038aIV,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"OFB", Make<KSOFBMode>, kSp80038aKey, kSp80038aIV,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {"CTR", Make<KSCTRMode>, kSp80038aKey, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
};

TEST(CipherFeedbackModeTest, Sp80038aVectorsBlockByBlockAndInOneBatch) {
  const Bytes plain = Hex(kSp80038aPlain);
  KSRijndaelAlgorithm aes;
  for (const ModeCase& c : kSp80038aCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key);
    auto mode = c.make();
    EXPECT_EQ(Narrow(mode->GetName()), c.name);
    FixedKey key(Hex(c.key));
    KSKeySchedule encrypt, decrypt;

    Bytes single(64), batch(64), back(64);
    Bytes chain = Hex(c.iv);
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(mode->EncryptBlock(&plain[i * 16], &single[i * 16], chain.data(), 16, &aes, &encrypt, &key));
    EXPECT_EQ(single, Hex(c.cipher));

    chain = Hex(c.iv);
    ASSERT_TRUE(mode->EncryptBlocks(plain.data(), batch.data(), 4, chain.data(), &aes, &encrypt, &key));
    EXPECT_EQ(batch, Hex(c.cipher));

    chain = Hex(c.iv);
    ASSERT_TRUE(mode->DecryptBlocks(batch.data(), back.data(), 4, chain.data(), &aes, &decrypt, &key));
    EXPECT_EQ(back, plain);
  }
}

// Long runs cross the batching boundaries; every mode must give what
// block-by-block calls give, in place, into a separate buffer, and with the
// output one block behind the input (a buffer that holds its IV in front of
// the ciphertext).
TEST(CipherFeedbackModeTest, LongRunsInPlaceAndShiftedMatchBlockByBlock) {
  const std::unique_ptr<KSFeedbackMode> modes[] = {
      Make<KSNullFeedbackMode>(), Make<KSCBCMode>(), Make<KSECBMode>(),   Make<KSCFBMode>(),
      Make<KSOFBMode>(),          Make<KSCTRMode>(), Make<KSCTRNWMode>(),
  };
  KSRijndaelAlgorithm aes;
  FixedKey key(Hex(kSp80038aKey));
  const uint64_t blocks = 4200;
  const Bytes plain = Sequence(blocks * 16, 3);
  const Bytes iv = Hex("fffefdfcfbfaf9f8f7f6f5f4f3f2f1ff");
  for (const auto& mode : modes) {
    SCOPED_TRACE(Narrow(mode->GetName()));
    KSKeySchedule encrypt, decrypt;
    Bytes expected(plain.size());
    Bytes chain = iv;
    for (uint64_t i = 0; i < blocks; ++i)
      ASSERT_TRUE(mode->EncryptBlock(&plain[i * 16], &expected[i * 16], chain.data(), 16, &aes, &encrypt, &key));
    const Bytes expectedChain = chain;

    Bytes inPlace = plain;
    chain = iv;
    ASSERT_TRUE(mode->EncryptBlocks(inPlace.data(), inPlace.data(), blocks, chain.data(), &aes, &encrypt, &key));
    EXPECT_EQ(inPlace, expected);
    EXPECT_EQ(chain, expectedChain);

    chain = iv;
    ASSERT_TRUE(mode->DecryptBlocks(inPlace.data(), inPlace.data(), blocks, chain.data(), &aes, &decrypt, &key));
    EXPECT_EQ(inPlace, plain);

    Bytes decryptChain = iv;
    Bytes oneByOne(plain.size());
    for (uint64_t i = 0; i < blocks; ++i)
      ASSERT_TRUE(
          mode->DecryptBlock(&expected[i * 16], &oneByOne[i * 16], decryptChain.data(), 16, &aes, &decrypt, &key));
    ASSERT_EQ(oneByOne, plain);
    Bytes apart(plain.size());
    chain = iv;
    ASSERT_TRUE(mode->DecryptBlocks(expected.data(), apart.data(), blocks, chain.data(), &aes, &decrypt, &key));
    EXPECT_EQ(apart, plain);
    EXPECT_EQ(chain, decryptChain);

    Bytes shifted(16);
    shifted.insert(shifted.end(), expected.begin(), expected.end());
    chain = iv;
    ASSERT_TRUE(mode->DecryptBlocks(shifted.data() + 16, shifted.data(), blocks, chain.data(), &aes, &decrypt, &key));
    EXPECT_EQ(Bytes(shifted.begin(), shifted.begin() + plain.size()), plain);
  }
}

// Runs of every length up to a few rounds of the wide chaining pass, and
// each length one past a batch, decipher into a separate buffer exactly as
// block by block: a slip in the pass's tail or pairing shows in one block.
TEST(CipherFeedbackModeTest, CbcRunsOfEveryShortLengthDecipherApartLikeBlockByBlock) {
  KSRijndaelAlgorithm aes;
  FixedKey key(Hex(kSp80038aKey));
  KSCBCMode cbc;
  KSKeySchedule encrypt, decrypt;
  std::vector<uint64_t> lengths;
  for (uint64_t n = 1; n <= 33; ++n)
    lengths.push_back(n);
  lengths.insert(lengths.end(), {2047, 2048, 2049, 2056, 4097});
  for (const uint64_t blocks : lengths) {
    SCOPED_TRACE(blocks);
    const Bytes plain = Sequence(blocks * 16, uint8_t(blocks));
    const Bytes iv = Sequence(16, 0x5A);
    Bytes sealed(plain.size()), chain = iv;
    ASSERT_TRUE(cbc.EncryptBlocks(plain.data(), sealed.data(), blocks, chain.data(), &aes, &encrypt, &key));
    Bytes expected(plain.size()), expectedChain = iv;
    for (uint64_t i = 0; i < blocks; ++i)
      ASSERT_TRUE(cbc.DecryptBlock(&sealed[i * 16], &expected[i * 16], expectedChain.data(), 16, &aes, &decrypt, &key));
    ASSERT_EQ(expected, plain);
    Bytes apart(plain.size());
    chain = iv;
    ASSERT_TRUE(cbc.DecryptBlocks(sealed.data(), apart.data(), blocks, chain.data(), &aes, &decrypt, &key));
    EXPECT_EQ(apart, plain);
    EXPECT_EQ(chain, expectedChain);
  }
}

TEST(CipherFeedbackModeTest, ChainingShowsInEqualPlaintextBlocks) {
  KSRijndaelAlgorithm aes;
  FixedKey key(Hex(kSp80038aKey));
  const Bytes plain(32, 0x42);
  Bytes out(32), chain = Hex(kSp80038aIV);
  KSKeySchedule schedule;
  KSCBCMode cbc;
  ASSERT_TRUE(cbc.EncryptBlocks(plain.data(), out.data(), 2, chain.data(), &aes, &schedule, &key));
  EXPECT_NE(Bytes(out.begin(), out.begin() + 16), Bytes(out.begin() + 16, out.end()));

  KSECBMode ecb;
  Bytes ecbOut(32), ecbChain = Hex(kSp80038aIV);
  ASSERT_TRUE(ecb.EncryptBlocks(plain.data(), ecbOut.data(), 2, ecbChain.data(), &aes, &schedule, &key));
  EXPECT_EQ(Bytes(ecbOut.begin(), ecbOut.begin() + 16), Bytes(ecbOut.begin() + 16, ecbOut.end()));
  EXPECT_EQ(ecbChain, Hex(kSp80038aIV));

  // The Null mode enciphers like ECB but carries the last output as chain.
  KSNullFeedbackMode null;
  Bytes nullOut(32), nullChain = Hex(kSp80038aIV);
  ASSERT_TRUE(null.EncryptBlocks(plain.data(), nullOut.data(), 2, nullChain.data(), &aes, &schedule, &key));
  EXPECT_EQ(nullOut, ecbOut);
  EXPECT_EQ(nullChain, Bytes(ecbOut.begin() + 16, ecbOut.end()));
}

// The counter blocks show as the key stream of an all-zero plaintext.
Bytes CounterBlocks(KSFeedbackMode& mode, const Bytes& iv, uint64_t blocks, Bytes* chainAfter) {
  KSRijndaelAlgorithm aes;
  FixedKey key(Hex(kSp80038aKey));
  KSKeySchedule schedule, decrypt;
  Bytes stream(blocks * 16), chain = iv;
  EXPECT_TRUE(
      mode.EncryptBlocks(Bytes(blocks * 16).data(), stream.data(), blocks, chain.data(), &aes, &schedule, &key));
  EXPECT_TRUE(aes.DecryptBlocks(stream.data(), stream.data(), blocks, &decrypt, &key));
  if (chainAfter) *chainAfter = chain;
  return stream;
}

TEST(CipherFeedbackModeTest, CtrnwCountsTheFirstTwoBytesLittleEndianAndWraps) {
  KSCTRNWMode mode;
  const Bytes wrap = CounterBlocks(mode, Hex("ffff0000000000000000000000000000"), 2, nullptr);
  EXPECT_EQ(Bytes(wrap.begin(), wrap.begin() + 16), Hex("ffff0000000000000000000000000000"));
  EXPECT_EQ(Bytes(wrap.begin() + 16, wrap.end()), Hex("00000000000000000000000000000000"));

  Bytes chain;
  const Bytes run = CounterBlocks(mode, Hex("01000000000000000000000000000077"), 257, &chain);
  EXPECT_EQ(Bytes(run.begin() + 16, run.begin() + 32), Hex("02000000000000000000000000000077"));
  EXPECT_EQ(Bytes(run.begin() + 256 * 16, run.end()), Hex("01010000000000000000000000000077"));
  EXPECT_EQ(chain, Hex("02010000000000000000000000000077"));
}

TEST(CipherFeedbackModeTest, CtrCarriesThroughTheSecondHalfOnly) {
  KSCTRMode mode;
  Bytes chain;
  const Bytes blocks = CounterBlocks(mode, Hex("0102030405060708ffffffffffffffff"), 2, &chain);
  EXPECT_EQ(Bytes(blocks.begin() + 16, blocks.end()), Hex("01020304050607080000000000000000"));
  EXPECT_EQ(chain, Hex("01020304050607080000000000000001"));

  CounterBlocks(mode, Hex("aaaaaaaaaaaaaaaa00000000000000ff"), 1, &chain);
  EXPECT_EQ(chain, Hex("aaaaaaaaaaaaaaaa0000000000000100"));
}

TEST(CipherFeedbackModeTest, FailingBlockCipherFailsEveryMode) {
  const std::unique_ptr<KSFeedbackMode> modes[] = {
      Make<KSNullFeedbackMode>(), Make<KSCBCMode>(), Make<KSECBMode>(),   Make<KSCFBMode>(),
      Make<KSOFBMode>(),          Make<KSCTRMode>(), Make<KSCTRNWMode>(),
  };
  KSRijndaelAlgorithm aes;
  FixedKey key(Bytes(20, 1));
  for (const auto& mode : modes) {
    KSKeySchedule schedule;
    uint8_t in[32] = {}, out[32], chain[16] = {};
    EXPECT_FALSE(mode->EncryptBlocks(in, out, 2, chain, &aes, &schedule, &key));
    EXPECT_FALSE(mode->DecryptBlocks(in, out, 2, chain, &aes, &schedule, &key));
    EXPECT_FALSE(mode->EncryptBlock(in, out, chain, 16, &aes, &schedule, &key));
  }
}

TEST(CipherPaddingTest, PaddingsFillTheTail) {
  KSPKCS5PaddingMode pkcs5;
  KSNullPaddingMode null;
  uint8_t block[16];
  std::memset(block, 0xAA, 16);
  ASSERT_TRUE(pkcs5.Pad(block + 13, 3));
  EXPECT_EQ(Bytes(block + 12, block + 16), Hex("aa030303"));
  ASSERT_TRUE(null.Pad(block + 13, 3));
  EXPECT_EQ(Bytes(block + 12, block + 16), Hex("aa000000"));
  ASSERT_TRUE(pkcs5.Pad(block + 1, 15));
  EXPECT_EQ(block[15], 15);
  EXPECT_FALSE(pkcs5.Pad(block, 0));
  EXPECT_FALSE(null.Pad(nullptr, 3));
  EXPECT_EQ(std::u16string(pkcs5.GetName()), u"PKCS5");
  EXPECT_EQ(std::u16string(null.GetName()), u"Null");
}

TEST(CipherIVGeneratorTest, NullIsZeroAndMwcDrawsFromTheRandomSource) {
  KSNullIVGenerator null;
  uint8_t iv[16];
  std::memset(iv, 0xAA, 16);
  ASSERT_TRUE(null.Generate(iv, 16));
  EXPECT_EQ(Bytes(iv, iv + 16), Bytes(16, 0));

  KSMWCIVGenerator mwc;
  uint8_t a[16], b[16];
  ASSERT_TRUE(mwc.Generate(a, 16));
  ASSERT_TRUE(mwc.Generate(b, 16));
  EXPECT_NE(Bytes(a, a + 16), Bytes(b, b + 16)) << "two IVs in a row must differ";
  {
    ScopedCountingRandom random;
    ASSERT_TRUE(mwc.Generate(a, 16));
    EXPECT_EQ(a[0], 31);
    EXPECT_EQ(random.calls, 1u);
  }
  {
    ScopedCountingRandom failing(true);
    EXPECT_FALSE(mwc.Generate(a, 16));
  }
  EXPECT_FALSE(mwc.Generate(nullptr, 16));
  EXPECT_FALSE(mwc.Generate(a, 0));
  EXPECT_EQ(std::u16string(mwc.GetName()), u"MWC");
}

} // namespace
