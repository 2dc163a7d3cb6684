#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/io/archive/bnd4/chain/Bnd4ChainSupport.h"

namespace {

using namespace bnd4test;
using KSIO::KSBinder4DataReaderBase;
using KSIO::KSBinder4EntryInfo;
using KSIO::KSBinder4MemoryDataReader;

constexpr uint8_t kDigest = 0x10;
constexpr uint8_t kEncrypted = 0x20;
constexpr uint8_t kCompressed = 0x80;

// One image holding the given entries, with the uncompressed-size field.
class ChainImage {
public:
  explicit ChainImage(std::vector<Bnd4Entry> entries) {
    Bnd4Options options;
    options.uncompressedSize = true;
    Bnd4ImageBuilder builder(options);
    for (Bnd4Entry& entry : entries)
      builder.Add(std::move(entry));
    image_ = builder.Build();
  }
  KSBinder4EntryInfo View(uint32_t index) const { return KSBinder4EntryInfo(image_.data(), image_.size(), index); }
  std::unique_ptr<KSBinder4DataReaderBase> Head() const {
    return std::make_unique<KSBinder4MemoryDataReader>(image_.data(), image_.size(), KSGetRuntimeHeapAllocator());
  }
  Bytes& Image() { return image_; }

private:
  Bytes image_;
};

std::string StoredText(const KSBinder4EntryInfo& view) {
  return std::string(reinterpret_cast<const char*>(view.GetData()), view.GetSize());
}

TEST(KSBinder4DataReaderTest, EveryLayeringReadsBackAsPlaintextAndRawAsStoredBytes) {
  const std::string plain = Text(70000);
  const uint8_t layerings[] = {0,
                               kDigest,
                               kEncrypted,
                               kCompressed,
                               kDigest | kEncrypted,
                               kDigest | kCompressed,
                               kEncrypted | kCompressed,
                               kDigest | kEncrypted | kCompressed};
  for (uint8_t flags : layerings) {
    SCOPED_TRACE(static_cast<int>(flags));
    ChainImage image({EncodeEntry(u"e", ToBytes(plain), flags, kChainKey)});
    Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
    EXPECT_FALSE(chain.head->VerifyDigest());
    ASSERT_TRUE(chain.Open());
    const std::string got = chain.ReadAll(4099);
    KSBinder4DataReaderBase* serving = chain.head->GetServingStage();
    EXPECT_TRUE(serving->IsEnd());
    if (flags & kCompressed) {
      EXPECT_EQ(got, plain);
    } else if (flags & kEncrypted) {
      // Without the decompression stage the padding of the last block shows.
      ASSERT_EQ(got.size() % 16, 0u);
      EXPECT_EQ(got.substr(0, plain.size()), plain);
    } else {
      EXPECT_EQ(got, plain);
    }
    chain.head->CloseRange();

    ASSERT_TRUE(chain.Open(true));
    EXPECT_EQ(chain.ReadAll(), StoredText(chain.entry));
    chain.head->CloseRange();
  }
}

TEST(KSBinder4DataReaderTest, DigestCheckFindsAChangeInAnyStoredByte) {
  const Bytes plain = ToBytes(Text(3000));
  ChainImage image({EncodeEntry(u"a", plain, kDigest | kCompressed), Bnd4Entry{u"plain", {}, ToBytes("xyz")}});
  const uint64_t offset = image.View(0).GetDataOffset64();
  const uint64_t size = image.View(0).GetSize();
  for (uint64_t at : {offset, offset + 15, offset + 16, offset + size / 2, offset + size - 1}) {
    SCOPED_TRACE(at);
    image.Image()[at] ^= 0x01;
    Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
    EXPECT_TRUE(chain.head->VerifyDigest());
    image.Image()[at] ^= 0x01;
    EXPECT_FALSE(chain.head->VerifyDigest());
  }
  // An entry without a digest has nothing to disagree with.
  Bnd4Chain plainChain;
  ASSERT_TRUE(plainChain.Build(image.Head(), image.View(1)));
  EXPECT_FALSE(plainChain.head->VerifyDigest());
}

TEST(KSBinder4DataReaderTest, DigestEntriesTooShortForDataAreErrors) {
  for (size_t size : {0u, 15u, 16u}) {
    SCOPED_TRACE(size);
    Bnd4Entry entry{u"d", {}, Bytes(size, 0x5A)};
    entry.flags = 0x40 | kDigest;
    ChainImage image({entry});
    Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
    EXPECT_TRUE(chain.head->VerifyDigest());
    EXPECT_FALSE(chain.Open());
    char buffer[4];
    EXPECT_EQ(chain.head->Read(buffer, sizeof buffer), -1);
  }
  // Seventeen bytes hold a digest and one byte of data.
  ChainImage image({EncodeEntry(u"d", ToBytes("!"), kDigest)});
  Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
  EXPECT_FALSE(chain.head->VerifyDigest());
  ASSERT_TRUE(chain.Open());
  EXPECT_EQ(chain.ReadAll(), "!");
}

TEST(KSBinder4DataReaderTest, CiphertextOfPartialBlocksOrWithoutKeyDoesNotOpen) {
  const Bytes plain = ToBytes(Text(100));
  Bnd4Entry cut = EncodeEntry(u"c", plain, kEncrypted, kChainKey);
  cut.data.pop_back();
  Bnd4Entry cutDigested = EncodeEntry(u"c", plain, kEncrypted, kChainKey);
  cutDigested.data = WithDigest(Bytes(cut.data));
  cutDigested.flags |= kDigest;
  ChainImage image({cut, cutDigested, EncodeEntry(u"k", plain, kEncrypted, kChainKey)});
  for (uint32_t index : {0u, 1u}) {
    Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(image.Head(), image.View(index)));
    EXPECT_FALSE(chain.Open()) << index;
  }
  Bnd4Chain keyless;
  ASSERT_TRUE(keyless.Build(image.Head(), image.View(2), ""));
  EXPECT_FALSE(keyless.cipher->HasStream());
  EXPECT_FALSE(keyless.Open());
  // Raw reads need no key.
  ASSERT_TRUE(keyless.Open(true));
  EXPECT_EQ(keyless.ReadAll(), StoredText(keyless.entry));
}

TEST(KSBinder4DataReaderTest, InflatedDataMustMatchTheDeclaredSize) {
  const Bytes plain = ToBytes(Text(5000));
  Bnd4Entry longer = EncodeEntry(u"l", plain, kCompressed);
  longer.uncompressedSize = plain.size() + 1;
  Bnd4Entry shorter = EncodeEntry(u"s", plain, kCompressed);
  shorter.uncompressedSize = plain.size() - 1;
  Bnd4Entry truncated = EncodeEntry(u"t", plain, kCompressed);
  truncated.data.resize(truncated.data.size() / 2);
  Bnd4Entry corrupt = EncodeEntry(u"c", plain, kCompressed);
  corrupt.data[0] ^= 0xFF; // the stream header
  Bnd4Entry corruptCiphered = EncodeEntry(u"x", plain, kCompressed | kEncrypted, kChainKey);
  corruptCiphered.data[20] ^= 0x40; // the first ciphertext block
  ChainImage image({longer, shorter, truncated, corrupt, corruptCiphered});
  for (uint32_t index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(image.Head(), image.View(index)));
    ASSERT_TRUE(chain.Open());
    EXPECT_EQ(chain.ReadAll(1000), "<error>");
    // The failure stays until the range is opened again.
    char byte = 0;
    EXPECT_EQ(chain.head->Read(&byte, 1), -1);
  }
}

TEST(KSBinder4DataReaderTest, ReadsStopAtTheEndAndSeeksMoveTheServingStage) {
  const std::string plain = Text(1000);
  ChainImage image({EncodeEntry(u"e", ToBytes(plain), kDigest | kEncrypted | kCompressed, kChainKey)});
  Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
  ASSERT_TRUE(chain.Open());
  KSBinder4DataReaderBase* serving = chain.head->GetServingStage();
  ASSERT_EQ(serving, chain.inflate.get());
  EXPECT_EQ(serving->GetPositionLimit(), 1000);

  ASSERT_TRUE(chain.head->SeekServing(-10, KSIO::KS_SEEK_END));
  std::string buffer(64, '\0');
  // Past the end: what is left, the end flag, then nothing.
  ASSERT_EQ(chain.head->Read(buffer.data(), 64), 10);
  EXPECT_EQ(buffer.substr(0, 10), plain.substr(990));
  EXPECT_TRUE(serving->IsEnd());
  EXPECT_EQ(chain.head->Read(buffer.data(), 64), 0);

  ASSERT_TRUE(chain.head->SeekServing(0, KSIO::KS_SEEK_END));
  EXPECT_TRUE(serving->IsEnd());
  EXPECT_EQ(serving->GetPosition(), 1000);

  ASSERT_TRUE(chain.head->SeekServing(5, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(serving->IsEnd());
  ASSERT_TRUE(chain.head->SeekServing(3, KSIO::KS_SEEK_CURRENT));
  ASSERT_EQ(chain.head->Read(buffer.data(), 20), 20);
  EXPECT_EQ(buffer.substr(0, 20), plain.substr(8, 20));
  ASSERT_TRUE(chain.head->SeekServing(-50, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(serving->GetPosition(), 0);
  EXPECT_FALSE(chain.head->SeekServing(0, 3));
}

TEST(KSBinder4DataReaderTest, RangesOutsideTheImageOrTheEntryDoNotOpen) {
  ChainImage image({Bnd4Entry{u"a", {}, ToBytes("0123456789")}});
  const KSBinder4EntryInfo view = image.View(0);
  const int64_t begin = static_cast<int64_t>(view.GetDataOffset64());
  const int64_t imageSize = static_cast<int64_t>(image.Image().size());
  auto head = image.Head();
  EXPECT_FALSE(head->OpenRange(imageSize - 4, imageSize + 6, false, false));
  EXPECT_FALSE(head->OpenRange(-1, 9, false, false));
  EXPECT_FALSE(head->OpenRange(begin + 5, begin, false, false));
  // With the entry open the range must span its stored size.
  ASSERT_TRUE(head->OpenEntry(&view));
  EXPECT_FALSE(head->OpenRange(begin, begin + 11, false, false));
  ASSERT_TRUE(head->OpenRange(begin, begin + 10, false, false));
  char buffer[32];
  ASSERT_EQ(head->Read(buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_TRUE(head->IsEnd());
  head->CloseRange();
  head->CloseEntry();
}

TEST(KSBinder4DataReaderTest, AnEmptyEntryEndsAtOnce) {
  ChainImage image({Bnd4Entry{u"empty", {}, {}}});
  Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(image.Head(), image.View(0)));
  ASSERT_TRUE(chain.Open());
  char byte = 0;
  EXPECT_EQ(chain.head->Read(&byte, 1), 0);
  EXPECT_TRUE(chain.head->IsEnd());
}

TEST(KSBinder4DataReaderTest, DestroyedStagesLeaveNoLinkBehind) {
  auto head = std::make_unique<KSBinder4MemoryDataReader>("x", 1, KSGetRuntimeHeapAllocator());
  {
    KSIO::KSBinder4MD5DataReader md5(KSGetRuntimeHeapAllocator());
    head->SetNext(&md5);
    EXPECT_EQ(md5.GetPrevious(), head.get());
  }
  EXPECT_EQ(head->GetNext(), nullptr);
}

TEST(KSBinder4DataReaderDeathTest, ANullAllocatorStops) {
  EXPECT_DEATH(KSIO::KSBinder4MD5DataReader(nullptr), "Given Allocator is NULL");
}

} // namespace
