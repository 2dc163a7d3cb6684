#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace {

using bnd4test::Bnd4Entry;
using bnd4test::Bnd4ImageBuilder;
using bnd4test::Bnd4Options;
using bnd4test::Bytes;
using KSIO::KSBinder4EntryInfo;

Bnd4ImageBuilder ThreeEntries(Bnd4Options options) {
  Bnd4ImageBuilder builder(options);
  Bnd4Entry compressed;
  compressed.name = u"\\a\\packed.bin";
  compressed.data = {1, 2, 3};
  compressed.flags = 0xC0;
  compressed.uncompressedSize = 0x100000001ull;
  builder.Add(compressed);
  builder.Add(u"\\a\\plain.bin", "plain data");
  Bnd4Entry absent;
  absent.name = u"\\a\\absent.bin";
  absent.data = {9, 9};
  absent.flags = 0x00;
  builder.Add(absent);
  return builder;
}

TEST(KSBinder4EntryInfoTest, ReadsEveryFormatCombination) {
  for (int bits = 0; bits < 32; ++bits) {
    Bnd4Options options;
    options.uncompressedSize = (bits & 1) != 0;
    options.longOffsets = (bits & 2) != 0;
    options.ids = (bits & 4) != 0;
    options.namesKind = (bits & 8) ? 3 : 0;
    options.unicode = (bits & 16) != 0;
    Bnd4ImageBuilder builder = ThreeEntries(options);
    const Bytes image = builder.Build();
    SCOPED_TRACE(testing::Message() << "format bits " << bits);
    for (uint32_t i = 0; i < 3; ++i) {
      const Bnd4Entry& expected = builder.Entries()[i];
      for (const KSBinder4EntryInfo& entry :
           {KSBinder4EntryInfo(image.data(), i), KSBinder4EntryInfo(image.data(), image.size(), i)}) {
        ASSERT_TRUE(entry.IsValid());
        EXPECT_EQ(entry.GetIndex(), i);
        EXPECT_EQ(entry.GetSize(), expected.data.size());
        EXPECT_EQ(entry.GetDataOffset64(), builder.GetLayout().dataOffsets[i]);
        EXPECT_EQ(entry.GetDataOffsetLocation(), options.uncompressedSize ? 24u : 16u);
        EXPECT_EQ(entry.GetUncompressedSizeLocation(), options.uncompressedSize ? 16u : 0u);
        EXPECT_EQ(entry.GetIdLocation(),
                  options.ids ? entry.GetDataOffsetLocation() + (options.longOffsets ? 8u : 4u) : 0u);
        EXPECT_EQ(entry.HasName(), options.namesKind != 0);
        EXPECT_EQ(entry.GetFieldsEnd(), builder.GetLayout().nameOffsetField
                                            ? builder.GetLayout().nameOffsetField + 4
                                            : (builder.GetLayout().idField
                                                   ? builder.GetLayout().idField + 4
                                                   : entry.GetDataOffsetLocation() + (options.longOffsets ? 8u : 4u)));
        EXPECT_EQ(entry.GetId(), options.ids ? expected.id : 0u);
        EXPECT_EQ(entry.IsCompressed(), (expected.flags & 0x80) != 0);
        EXPECT_EQ(entry.IsPresent(), (expected.flags & 0x40) != 0);
        // Only a compressed entry of an image that records the field has an
        // uncompressed size.
        EXPECT_EQ(entry.GetUncompressedSize(),
                  options.uncompressedSize && (expected.flags & 0x80) ? expected.uncompressedSize : 0u);
        // Data only for an entry with flag 0x40, yet the offset is there.
        if (expected.flags & 0x40) {
          ASSERT_NE(entry.GetData(), nullptr);
          EXPECT_EQ(std::memcmp(entry.GetData(), expected.data.data(), expected.data.size()), 0);
        } else {
          EXPECT_EQ(entry.GetData(), nullptr);
          EXPECT_NE(entry.GetDataOffset(), 0u);
        }
        KSTX::KSWString name;
        if (options.namesKind == 0) {
          EXPECT_EQ(entry.GetName(), nullptr);
          EXPECT_EQ(entry.GetNameW(), nullptr);
          EXPECT_FALSE(entry.GetNameString(name));
        } else {
          EXPECT_EQ(entry.GetName() == nullptr, options.unicode);
          EXPECT_EQ(entry.GetNameW() == nullptr, !options.unicode);
          ASSERT_TRUE(entry.GetNameString(name));
          EXPECT_EQ(std::u16string(name.c_str()), expected.name);
        }
      }
    }
  }
}

TEST(KSBinder4EntryInfoTest, BoundedViewsStayInsideTheImage) {
  Bnd4Options options;
  options.namesKind = 1;
  options.unicode = false;
  Bnd4ImageBuilder builder = ThreeEntries(options);
  Bytes image = builder.Build();
  const auto& layout = builder.GetLayout();
  // A record beyond the image, or beyond the count, is no record.
  EXPECT_FALSE(KSBinder4EntryInfo(image.data(), 64 + layout.stride, 1).IsValid());
  EXPECT_FALSE(KSBinder4EntryInfo(image.data(), image.size(), 3).IsValid());
  EXPECT_FALSE(KSBinder4EntryInfo(image.data(), 63, 0).IsValid());
  // A name without its terminator inside the image is no name.
  const uint64_t lastName = layout.nameOffsets[2];
  const KSBinder4EntryInfo cut(image.data(), lastName + 3, 2);
  EXPECT_TRUE(cut.IsValid());
  EXPECT_EQ(cut.GetName(), nullptr);
  // Data that would run past the image is not handed out.
  uint8_t* size = image.data() + 64 + layout.stride + 8;
  const uint64_t huge = 1ull << 40;
  std::memcpy(size, &huge, sizeof huge);
  const KSBinder4EntryInfo big(image.data(), image.size(), 1);
  EXPECT_EQ(big.GetData(), nullptr);
  EXPECT_EQ(big.GetSize(), huge);
}

TEST(KSBinder4EntryInfoTest, StepsThroughTheTable) {
  Bnd4ImageBuilder builder = ThreeEntries({});
  const Bytes image = builder.Build();
  KSBinder4EntryInfo entry(image.data(), image.size(), 0);
  const KSBinder4EntryInfo first = entry;
  ++entry;
  EXPECT_EQ(entry.GetIndex(), 1u);
  EXPECT_EQ(entry.GetRecord(), first.GetRecord() + builder.GetLayout().stride);
  ASSERT_NE(entry.GetData(), nullptr);
  EXPECT_EQ(std::memcmp(entry.GetData(), "plain data", 10), 0);
  const KSBinder4EntryInfo before = entry.Previous();
  EXPECT_EQ(before, first);
  EXPECT_EQ(entry.GetIndex(), 1u);
  entry += 1;
  EXPECT_EQ(entry.GetData(), nullptr); // the absent entry
  --entry;
  EXPECT_NE(entry.GetData(), nullptr);
  EXPECT_TRUE(first < entry);
  EXPECT_TRUE(entry > first);
  EXPECT_TRUE(first <= first);
  const Bytes other = image;
  const KSBinder4EntryInfo foreign(other.data(), other.size(), 0);
  EXPECT_FALSE(foreign == first);
  EXPECT_FALSE(foreign < entry);
  entry -= 5;
  EXPECT_FALSE(entry.IsValid());
  const KSBinder4EntryInfo empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(empty.IsInvalid());
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_EQ(empty.GetNameW(), nullptr);
  EXPECT_EQ(KSBinder4EntryInfo(nullptr, 0u).GetRecord(), nullptr);
}

TEST(KSBinder4EntryInfoTest, EncryptionAndDigestFlags) {
  Bnd4ImageBuilder builder;
  Bnd4Entry entry;
  entry.name = u"x";
  entry.flags = 0x70;
  builder.Add(entry);
  const Bytes image = builder.Build();
  const KSBinder4EntryInfo view(image.data(), image.size(), 0);
  EXPECT_TRUE(view.IsEncrypted());
  EXPECT_TRUE(view.HasDigest());
  EXPECT_FALSE(view.IsCompressed());
}

} // namespace
