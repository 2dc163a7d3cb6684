#include <gtest/gtest.h>

#include <cstring>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/compression/cipher/KSSerialKeyGeneratorSPI.h"
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"

using namespace KSCR;
using namespace cipher_test;

namespace {

struct TransformationCase {
  const char* text;
  uint16_t mode, padding, ivGenerator;
};

class CipherHeaderTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(allocator.liveBlocks, 0u); }
  TestAllocator allocator;
};

TEST_F(CipherHeaderTest, AesTransformationsSelectFieldsAndFallBackToDefaults) {
  const TransformationCase cases[] = {
      {"AES/CBC/Null/Null", 1, 0, 0},
      {"AES", 1, 1, 1},
      {"AES/ECB", 2, 1, 1},
      {"/AES//CTRNW/NulPadding/Test", 6, 0, 0},
      {"AES/Cbc/PKCS7/XYZ", 1, 1, 1},
      {"AES/Null", 0, 1, 1},
      {"AES/CFB/PKCS5Padding/MWC", 3, 1, 1},
      {"AES/OFB/PKCS5/Test/extra/words", 4, 1, 0},
      {"AES/CTR///", 5, 1, 1},
  };
  for (const TransformationCase& c : cases) {
    SCOPED_TRACE(c.text);
    KSCipherHeader* header = KSAESCipherSPI::GetInstance()->CreateHeader(c.text, &allocator);
    ASSERT_NE(header, nullptr);
    const KSCipherHeader expected = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, c.mode, c.padding, c.ivGenerator);
    EXPECT_EQ(std::memcmp(header, &expected, sizeof expected), 0);
    allocator.Free(header);
  }
}

TEST_F(CipherHeaderTest, BuiltHeaderBytesAreExactAndBigEndian) {
  KSCipherHeader* header = KSAESCipherSPI::GetInstance()->CreateHeader("AES/CTRNW/Null/MWC", &allocator);
  ASSERT_NE(header, nullptr);
  const uint8_t expected[32] = {'C', 'I', 'P', 0, 0, 0, 0, 32, 0, 1, 1, 0, 0, 1, 0, 6, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(header, expected, 32), 0);
  allocator.Free(header);

  KSCipherHeader* null = KSNullCipherSPI::GetInstance()->CreateHeader("NullCipher", &allocator);
  ASSERT_NE(null, nullptr);
  const uint8_t expectedNull[32] = {'C', 'I', 'P', 0, 0, 0, 0, 32, 0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(null, expectedNull, 32), 0);
  allocator.Free(null);
}

TEST_F(CipherHeaderTest, TextsThatNameNoCipherBuildNothing) {
  for (const char* text : {"aes/CBC", "AESX/CBC", "", "///", "AE", " AES"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateHeader(text, &allocator), nullptr);
  }
  for (const char* text : {"null", "NULL", "Null ", "NullCiphers", "Nul", "AES"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KSNullCipherSPI::GetInstance()->CreateHeader(text, &allocator), nullptr);
  }
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateHeader(nullptr, &allocator), nullptr);
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateHeader("AES", nullptr), nullptr);
  EXPECT_EQ(KSNullCipherSPI::GetInstance()->CreateHeader("Null", nullptr), nullptr);
  EXPECT_EQ(allocator.allocations, 0u);
}

TEST_F(CipherHeaderTest, RefusedAllocationGivesNoHeader) {
  allocator.budget = 31;
  EXPECT_EQ(KSAESCipherSPI::GetInstance()->CreateHeader("AES", &allocator), nullptr);
  EXPECT_EQ(KSNullCipherSPI::GetInstance()->CreateHeader("Null", &allocator), nullptr);
}

TEST_F(CipherHeaderTest, AesReaderChecksMagicAlgorithmAndFieldRanges) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"as built", 0, 'C', true},       {"magic", 2, 'X', false},         {"magic terminator", 3, 1, false},
      {"null algorithm", 13, 0, false}, {"algorithm 2", 13, 2, false},    {"mode 6", 15, 6, true},
      {"mode 7", 15, 7, false},         {"mode high byte", 14, 1, false}, {"padding 2", 17, 2, false},
      {"IV generator 2", 19, 2, false}, {"header size", 7, 99, true},     {"version", 9, 7, true},
      {"reserved", 25, 0xFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSCipherHeader header =
        MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, KS_PADDING_PKCS5, KS_IV_GENERATOR_MWC);
    reinterpret_cast<uint8_t*>(&header)[c.offset] = c.value;
    EXPECT_EQ(AES::KSAesCipher::AcceptsHeader(&header), c.accepted);
  }
  EXPECT_FALSE(AES::KSAesCipher::AcceptsHeader(nullptr));
}

TEST_F(CipherHeaderTest, SerialKeyGeneratorLooksOnlyAtTheKeyType) {
  const Bytes bytes = Sequence(16);
  KSKeyHeader header = MakeKeyHeader(KS_KEY_TYPE_SERIAL);
  header.magic[0] = 'X';
  header.headerSize[3] = 3;
  KSCipherKey* key = KSSerialKeyGeneratorSPI::GetInstance()->GenerateKey(&header, bytes.data(), 16, &allocator);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetSize(), 16u);
  DestroyOn(key, allocator);

  header.keyType[1] = 1;
  EXPECT_EQ(KSSerialKeyGeneratorSPI::GetInstance()->GenerateKey(&header, bytes.data(), 16, &allocator), nullptr);
}

} // namespace
