#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/archive/bnd4/chain/KSBinder4DiskDataReader.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/bnd4/chain/Bnd4ChainSupport.h"

namespace {

using namespace bnd4test;
using KSIO::KSBinder4DiskDataReader;
using KSIO::KSBinder4EntryInfo;

class KSBinder4DiskDataReaderTest : public iotest::IoTest {
protected:
  // Writes the image to a file; the views stay on the in-memory copy.
  std::u16string WriteImage(const Bytes& image) {
    MakeFile("data.bdt", std::string(image.begin(), image.end()));
    return Folder16() + u"data.bdt";
  }
};

TEST_F(KSBinder4DiskDataReaderTest, ReadsEveryLayerFromTheDataFile) {
  const std::string plain = Text(50000);
  Bnd4Options options;
  options.uncompressedSize = true;
  Bnd4ImageBuilder builder(options);
  builder.Add(EncodeEntry(u"x", ToBytes("neighbour"), 0));
  builder.Add(EncodeEntry(u"e", ToBytes(plain), 0x10 | 0x20 | 0x80, kChainKey));
  const Bytes image = builder.Build();
  const std::u16string path = WriteImage(image);
  const KSBinder4EntryInfo view(image.data(), image.size(), 1);

  Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(std::make_unique<KSBinder4DiskDataReader>(path.c_str(), KSGetRuntimeHeapAllocator()), view));
  EXPECT_FALSE(chain.head->VerifyDigest());
  ASSERT_TRUE(chain.Open());
  EXPECT_EQ(chain.ReadAll(8192), plain);
  chain.head->CloseRange();
  ASSERT_TRUE(chain.Open(true));
  EXPECT_EQ(chain.ReadAll(), std::string(reinterpret_cast<const char*>(view.GetData()), view.GetSize()));
  chain.head->CloseRange();

  // A copy of a caller's file object serves the same bytes.
  KSIO::KSFile file(path.c_str(), nullptr);
  Bnd4Chain copied;
  ASSERT_TRUE(copied.Build(std::make_unique<KSBinder4DiskDataReader>(file, KSGetRuntimeHeapAllocator()), view));
  ASSERT_TRUE(copied.Open());
  EXPECT_EQ(copied.ReadAll(8192), plain);
}

TEST_F(KSBinder4DiskDataReaderTest, AShortOrMissingDataFileDoesNotOpen) {
  Bnd4ImageBuilder builder;
  builder.Add(EncodeEntry(u"e", ToBytes(Text(300)), 0));
  const Bytes image = builder.Build();
  const KSBinder4EntryInfo view(image.data(), image.size(), 0);
  const std::u16string path = WriteImage(Bytes(image.begin(), image.end() - 1));

  Bnd4Chain shortFile;
  ASSERT_TRUE(
      shortFile.Build(std::make_unique<KSBinder4DiskDataReader>(path.c_str(), KSGetRuntimeHeapAllocator()), view));
  EXPECT_FALSE(shortFile.Open());
  const std::u16string missing = Folder16() + u"missing.bdt";
  Bnd4Chain noFile;
  ASSERT_TRUE(
      noFile.Build(std::make_unique<KSBinder4DiskDataReader>(missing.c_str(), KSGetRuntimeHeapAllocator()), view));
  EXPECT_FALSE(noFile.Open());
  char byte = 0;
  EXPECT_EQ(noFile.head->Read(&byte, 1), -1);
}

} // namespace
