#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace binder3_reader_test {

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;
using KSIO::KSBinder3EntryInfo;
using KSIO::KSBinder3Reader;

Bnd3ImageBuilder ThreeEntries(Bnd3Options options) {
  Bnd3ImageBuilder builder(options);
  Bnd3Entry first;
  first.name = "\\chr\\c0000.chrbnd";
  first.wideName = u"\\chr\\c0000.chrbnd";
  first.data = {1, 2, 3, 4, 5};
  first.flags = 0xC0; // present, compressed
  first.uncompressedSize = 77;
  builder.Add(first);
  builder.Add(std::u16string(u"\\map\\m10.tpf"), "abcdefghijklmnopq");
  Bnd3Entry third;
  third.name = "\\x.bin";
  third.wideName = u"\\x.bin";
  third.flags = 0x00; // absent
  third.id = 1000;
  builder.Add(third);
  return builder;
}

struct FormatCase {
  uint8_t nameKind;
  bool wide;
  bool ids;
  bool longOffsets;
  bool uncompressed;
};

// Every combination of the format's choices reads back what was written.
TEST(KSBinder3ReaderTest, ReadsEveryFormatCombination) {
  for (int bits = 0; bits < 64; ++bits) {
    const FormatCase c{static_cast<uint8_t>(bits & 3), (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0,
                       (bits & 32) != 0};
    if (c.wide && c.nameKind == 0) continue;
    Bnd3Options options;
    options.nameKind = c.nameKind;
    options.wideNames = c.wide;
    options.ids = c.ids;
    options.longOffsets = c.longOffsets;
    options.uncompressedSizes = c.uncompressed;
    Bnd3ImageBuilder builder = ThreeEntries(options);
    Bytes image = builder.Build();
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << int(image[0x0C]));

    KSBinder3Reader reader;
    ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
    EXPECT_EQ(KSBinder3Reader::GetEntryStride(image.data()), builder.GetLayout().stride);
    EXPECT_EQ(reader.GetFileCount(), 3u);
    EXPECT_EQ(reader.HasIds(), c.ids);
    EXPECT_EQ(reader.HasNames(), c.nameKind != 0);
    EXPECT_EQ(reader.GetNameKind(), c.nameKind);
    EXPECT_EQ(reader.HasLongOffsets(), c.longOffsets);
    EXPECT_EQ(reader.HasUncompressedSizes(), c.uncompressed);
    EXPECT_EQ(reader.GetNameEncoding(), c.wide ? 1 : 0);
    EXPECT_TRUE(reader.IsLittleEndian());
    EXPECT_EQ(reader.GetHeaderEnd(), builder.GetLayout().headerRegion);
    EXPECT_EQ(std::memcmp(reader.GetVersion(), "07D7R6", 6), 0);

    for (uint32_t i = 0; i < 3; ++i) {
      const Bnd3Entry& expected = builder.Entries()[i];
      KSBinder3EntryInfo entry;
      ASSERT_EQ(reader.GetEntryInfo(i, &entry), KSIO::KS_BINDER_OK);
      EXPECT_TRUE(entry.IsValid());
      EXPECT_EQ(entry.GetIndex(), i);
      EXPECT_EQ(entry.GetSize(), expected.data.size());
      EXPECT_EQ(entry.GetDataOffset64(), builder.GetLayout().dataOffsets[i]);
      EXPECT_EQ(entry.GetDataOffset(), builder.GetLayout().dataOffsets[i]);
      EXPECT_EQ(entry.GetId(), c.ids ? expected.id : 0u);
      EXPECT_EQ(entry.GetUncompressedSize(), c.uncompressed ? expected.uncompressedSize : 0u);
      EXPECT_EQ(entry.IsPresent(), (expected.flags & 0x40) != 0);
      EXPECT_EQ(entry.IsCompressed(), (expected.flags & 0x80) != 0);
      EXPECT_EQ(entry.HasId(), c.ids);
      EXPECT_EQ(entry.HasName(), c.nameKind != 0);
      EXPECT_EQ(entry.HasLongOffset(), c.longOffsets);
      EXPECT_EQ(entry.HasUncompressedSize(), c.uncompressed);
      if (c.nameKind == 0) {
        EXPECT_EQ(entry.GetName(), nullptr);
        EXPECT_EQ(entry.GetNameW(), nullptr);
      } else if (c.wide) {
        ASSERT_NE(entry.GetNameW(), nullptr);
        EXPECT_EQ(std::u16string(entry.GetNameW()), expected.wideName);
      } else {
        ASSERT_NE(entry.GetName(), nullptr);
        EXPECT_EQ(std::string(entry.GetName()), expected.name);
      }
    }
  }
}

TEST(KSBinder3ReaderTest, StrideFollowsTheFormatByte) {
  const struct {
    uint8_t format;
    uint32_t stride;
  } cases[] = {{0x00, 12}, {0x74, 24}, {0x7C, 28}, {0x10, 16}, {0x20, 16}, {0x30, 16},
               {0x08, 16}, {0x40, 16}, {0x04, 16}, {0x83, 12}, {0x4C, 24}};
  for (const auto& c : cases) {
    uint8_t header[32] = {};
    header[0x0C] = c.format;
    EXPECT_EQ(KSBinder3Reader::GetEntryStride(header), c.stride) << int(c.format);
  }
  EXPECT_EQ(KSBinder3Reader::GetFixedHeaderSize(), 32u);
}

TEST(KSBinder3ReaderTest, LongOffsetsKeepTheHighHalf) {
  Bnd3Options options;
  options.longOffsets = true;
  Bnd3ImageBuilder builder = ThreeEntries(options);
  Bytes image = builder.Build();
  const uint64_t far = 0x123456789ull;
  std::memcpy(image.data() + 32 + 8, &far, sizeof far);
  KSBinder3Reader reader(image.data(), image.size());
  KSBinder3EntryInfo entry;
  ASSERT_EQ(reader.GetEntryInfo(0, &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetDataOffset64(), far);
  EXPECT_EQ(entry.GetDataOffset(), 0x23456789u);
}

TEST(KSBinder3ReaderTest, OpenRefusesWhatIsNotABinder) {
  Bytes image = ThreeEntries({}).Build();
  KSBinder3Reader reader;
  EXPECT_EQ(reader.Open(nullptr, 100), KSIO::KS_BINDER_ERROR_ARGUMENT);
  Bytes lower = image;
  std::memcpy(lower.data(), "bnd3", 4);
  EXPECT_EQ(reader.Open(lower.data(), lower.size()), KSIO::KS_BINDER_ERROR_ARGUMENT);
  EXPECT_FALSE(reader.IsOpen());

  Bytes split = image;
  std::memcpy(split.data(), "BHF3", 4);
  EXPECT_EQ(reader.Open(split.data(), split.size()), KSIO::KS_BINDER_OK);
}

TEST(KSBinder3ReaderTest, ByteOrderBytesNeedTheCallersConsent) {
  for (int which = 0; which < 2; ++which) {
    Bnd3Options options;
    (which == 0 ? options.bigEndianByte : options.secondOrderByte) = 1;
    Bytes image = ThreeEntries(options).Build();
    KSBinder3Reader reader;
    EXPECT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_ERROR_BYTE_ORDER);
    EXPECT_FALSE(reader.IsOpen());
    ASSERT_EQ(reader.Open(image.data(), image.size(), true), KSIO::KS_BINDER_OK);
    EXPECT_EQ(reader.IsBigEndian(), which == 0);
    EXPECT_EQ(reader.IsBitBigEndian(), which == 1);
    EXPECT_FALSE(reader.IsLittleEndian());
    // Read as it lies, never swapped.
    KSBinder3EntryInfo entry;
    ASSERT_EQ(reader.GetEntryInfo(1, &entry), KSIO::KS_BINDER_OK);
    EXPECT_EQ(entry.GetSize(), 17u);
  }
  // Fields that really are big-endian are not swapped either: the count
  // reads as a huge number, which the image cannot hold.
  Bnd3Options reversed;
  reversed.bigEndianByte = 1;
  reversed.reverseFields = true;
  Bytes image = ThreeEntries(reversed).Build();
  KSBinder3Reader reader;
  EXPECT_EQ(reader.Open(image.data(), image.size(), true), KSIO::KS_BINDER_ERROR_CORRUPT);
}

TEST(KSBinder3ReaderTest, AFailedOpenKeepsTheImageBefore) {
  Bytes image = ThreeEntries({}).Build();
  Bytes other = image;
  other[0] = 'X';
  KSBinder3Reader reader(image.data(), image.size());
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.Open(other.data(), other.size()), KSIO::KS_BINDER_ERROR_ARGUMENT);
  EXPECT_EQ(reader.GetImage(), image.data());
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfo(2, &entry), KSIO::KS_BINDER_OK);
  EXPECT_STREQ(entry.GetName(), "\\x.bin");
}

TEST(KSBinder3ReaderTest, EntryByIndexChecksInOrder) {
  Bytes image = ThreeEntries({}).Build();
  KSBinder3Reader reader;
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfo(0, &entry), KSIO::KS_BINDER_ERROR_NOT_OPEN);
  ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetEntryInfo(3, nullptr), KSIO::KS_BINDER_ERROR_ARGUMENT);
  EXPECT_EQ(reader.GetEntryInfo(3, &entry), KSIO::KS_BINDER_ERROR_RANGE);
  EXPECT_EQ(reader.GetEntryInfo(2, &entry), KSIO::KS_BINDER_OK);
}

TEST(KSBinder3ReaderTest, ClosedReaderAnswersNothing) {
  Bytes image = ThreeEntries({}).Build();
  KSBinder3Reader reader(image.data(), image.size());
  EXPECT_EQ(reader.Close(), KSIO::KS_BINDER_OK);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetFileCount(), 0u);
  EXPECT_EQ(reader.GetVersion(), nullptr);
  EXPECT_FALSE(reader.HasNames());
  EXPECT_EQ(reader.GetHeaderEnd(), 0u);
  EXPECT_FALSE(reader.HasRootedNames());
}

Bytes ImageWithIds(const std::vector<uint32_t>& ids) {
  Bnd3Options options;
  options.ids = true;
  options.nameKind = 0;
  Bnd3ImageBuilder builder(options);
  for (uint32_t id : ids) {
    Bnd3Entry entry;
    entry.id = id;
    entry.data = {static_cast<uint8_t>(id)};
    builder.Add(entry);
  }
  return builder.Build();
}

TEST(KSBinder3ReaderTest, FindsEveryStoredIdAndRejectsTheRest) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 30; ++i)
    ids.push_back(100 + 4 * i);
  Bytes image = ImageWithIds(ids);
  KSBinder3Reader reader(image.data(), image.size());
  // Entry 14 is the first midpoint; every other id comes from the scan.
  for (uint32_t i = 0; i < 30; ++i) {
    KSBinder3EntryInfo entry;
    ASSERT_EQ(reader.GetEntryInfoById(ids[i], &entry), KSIO::KS_BINDER_OK) << ids[i];
    EXPECT_EQ(entry.GetIndex(), i);
  }
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfoById(102, &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
  EXPECT_EQ(reader.GetEntryInfoById(100 + 4 * 29 + 1, &entry), KSIO::KS_BINDER_ERROR_RANGE);
  EXPECT_EQ(reader.GetEntryInfoById(99, &entry), KSIO::KS_BINDER_ERROR_RANGE);
  EXPECT_EQ(reader.GetEntryInfoById(100, nullptr), KSIO::KS_BINDER_ERROR_ARGUMENT);
}

TEST(KSBinder3ReaderTest, IdSearchOverALargeTable) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 5000; ++i)
    ids.push_back(7 + 3 * i);
  Bytes image = ImageWithIds(ids);
  KSBinder3Reader reader(image.data(), image.size());
  for (uint32_t i = 0; i < ids.size(); i += 7) {
    KSBinder3EntryInfo entry;
    ASSERT_EQ(reader.GetEntryInfoById(ids[i], &entry), KSIO::KS_BINDER_OK);
    EXPECT_EQ(entry.GetIndex(), i);
    EXPECT_EQ(reader.GetEntryInfoById(ids[i] + 1, &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
  }
}

TEST(KSBinder3ReaderTest, IdsThatDoNotAscendAreStillFoundByTheScan) {
  // Not the order a writer keeps; the first match of the whole table wins.
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 40; ++i)
    ids.push_back(1000 + i);
  ids[3] = 1020;
  ids[39] = 2000;
  Bytes image = ImageWithIds(ids);
  KSBinder3Reader reader(image.data(), image.size());
  KSBinder3EntryInfo entry;
  ASSERT_EQ(reader.GetEntryInfoById(1020, &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 3u);
  ASSERT_EQ(reader.GetEntryInfoById(1003, &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
  ASSERT_EQ(reader.GetEntryInfoById(1038, &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 38u);
}

TEST(KSBinder3ReaderTest, IdSearchErrors) {
  KSBinder3Reader reader;
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfoById(1, &entry), KSIO::KS_BINDER_ERROR_NOT_OPEN);
  Bytes empty = ImageWithIds({});
  ASSERT_EQ(reader.Open(empty.data(), empty.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetEntryInfoById(1, &entry), KSIO::KS_BINDER_ERROR_RANGE);
  Bytes noIds = ThreeEntries({}).Build();
  ASSERT_EQ(reader.Open(noIds.data(), noIds.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetEntryInfoById(10, &entry), KSIO::KS_BINDER_ERROR_NO_IDS);
  ASSERT_EQ(reader.GetEntryInfo(0, &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetId(), 0u);
}

TEST(KSBinder3ReaderTest, RootedNamesNeedKindThreeAndALeadingBackslash) {
  const struct {
    uint8_t kind;
    bool wide;
    const char* first;
    bool rooted;
  } cases[] = {{3, false, "\\a.bin", true}, {3, true, "\\a.bin", true}, {1, false, "\\a.bin", false},
               {2, true, "\\a.bin", false}, {3, false, "a.bin", false}, {3, true, "a.bin", false}};
  for (const auto& c : cases) {
    Bnd3Options options;
    options.nameKind = c.kind;
    options.wideNames = c.wide;
    Bytes image = Bnd3ImageBuilder(options).Add(std::string(c.first)).Build();
    KSBinder3Reader reader(image.data(), image.size());
    EXPECT_EQ(reader.HasRootedNames(), c.rooted) << c.first << " kind " << int(c.kind) << " wide " << c.wide;
  }
  Bnd3Options empty;
  empty.nameKind = 3;
  Bytes image = Bnd3ImageBuilder(empty).Build();
  KSBinder3Reader reader(image.data(), image.size());
  EXPECT_FALSE(reader.HasRootedNames());
}

TEST(KSBinder3ReaderTest, ConvertsARawLayoutImage) {
  Bnd3Options options;
  options.nameKind = 3;
  options.ids = true;
  options.uncompressedSizes = true;
  Bnd3ImageBuilder builder = ThreeEntries(options);
  const Bytes native = builder.Build();
  Bytes raw = builder.BuildRaw(false);
  ASSERT_EQ(raw[0x0C], 0x2E);

  const KSIO::KSBinder3ConvertOptions littleEndian{1, 1};
  Bytes converted = raw;
  KSBinder3Reader reader;
  ASSERT_EQ(reader.Open(converted.data(), converted.size(), false, &littleEndian), KSIO::KS_BINDER_OK);
  EXPECT_EQ(converted[0x0C], 0x74);
  EXPECT_EQ(converted[0x0D], 0);
  EXPECT_EQ(converted[0x0E], 0);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(converted[32 + i * 24], native[32 + i * 24]) << i;
  KSBinder3EntryInfo entry;
  ASSERT_EQ(reader.GetEntryInfoById(13, &entry), KSIO::KS_BINDER_OK);
  EXPECT_STREQ(entry.GetName(), "\\map\\m10.tpf");

  // The raw mark says little-endian, the caller wants big-endian.
  const KSIO::KSBinder3ConvertOptions bigEndian{1, 0};
  Bytes refused = raw;
  EXPECT_EQ(KSBinder3Reader::ConvertRawImage(refused.data(), refused.size(), &bigEndian),
            KSIO::KS_BINDER_ERROR_BYTE_ORDER);
  EXPECT_EQ(refused, raw);

  // A big-endian source converts with the little-endian flag clear and then
  // carries the byte-order bytes.
  Bytes bigSource = builder.BuildRaw(true);
  ASSERT_EQ(reader.Open(bigSource.data(), bigSource.size(), false, &bigEndian), KSIO::KS_BINDER_ERROR_BYTE_ORDER);
  EXPECT_EQ(bigSource[0x0D], 1);
  EXPECT_EQ(bigSource[0x0E], 1);
  EXPECT_EQ(reader.Open(bigSource.data(), bigSource.size(), true), KSIO::KS_BINDER_OK);
}

TEST(KSBinder3ReaderTest, ConversionModesOnANativeImage) {
  Bytes native = ThreeEntries({}).Build();
  Bytes copy = native;
  const KSIO::KSBinder3ConvertOptions none{0, 1};
  const KSIO::KSBinder3ConvertOptions acceptNative{1, 1};
  const KSIO::KSBinder3ConvertOptions rawOnly{2, 1};
  EXPECT_EQ(KSBinder3Reader::ConvertRawImage(copy.data(), copy.size(), &none), KSIO::KS_BINDER_OK);
  EXPECT_EQ(KSBinder3Reader::ConvertRawImage(copy.data(), copy.size(), &acceptNative), KSIO::KS_BINDER_OK);
  EXPECT_EQ(KSBinder3Reader::ConvertRawImage(copy.data(), copy.size(), &rawOnly), KSIO::KS_BINDER_ERROR_ARGUMENT);
  EXPECT_EQ(copy, native);
  KSBinder3Reader reader;
  EXPECT_EQ(reader.Open(copy.data(), copy.size(), false, &rawOnly), KSIO::KS_BINDER_ERROR_ARGUMENT);
}

TEST(KSBinder3ReaderTest, RawImageWhoseTableDoesNotFitIsLeftAlone) {
  Bnd3ImageBuilder builder = ThreeEntries({});
  Bytes raw = builder.BuildRaw(false);
  raw.resize(32 + 2 * builder.GetLayout().stride);
  const Bytes before = raw;
  const KSIO::KSBinder3ConvertOptions options{2, 1};
  EXPECT_EQ(KSBinder3Reader::ConvertRawImage(raw.data(), raw.size(), &options), KSIO::KS_BINDER_ERROR_CORRUPT);
  EXPECT_EQ(raw, before);
}

uint64_t HeaderSizeOf(const Bytes& file, uint64_t* positionAfter = nullptr) {
  KSIO::KSMemoryInputStream stream(file.data(), file.size());
  const uint64_t size = KSBinder3Reader::GetHeaderSize(&stream);
  if (positionAfter) *positionAfter = stream.Tell();
  return size;
}

TEST(KSBinder3ReaderTest, HeaderRegionOfAContainerFile) {
  Bnd3ImageBuilder builder = ThreeEntries({});
  const Bytes whole = builder.Build();
  uint64_t position = 99;
  EXPECT_EQ(HeaderSizeOf(whole, &position), builder.GetLayout().headerRegion);
  EXPECT_EQ(position, 0u);

  // A split container's header file counts whole, its magic in any case.
  Bnd3Options split;
  split.magic = "bhf3";
  split.headerOnly = true;
  const Bytes header = ThreeEntries(split).Build();
  EXPECT_EQ(HeaderSizeOf(header), header.size());

  // A header region that is itself refused, or holds no entry, tells nothing.
  Bytes big = whole;
  big[0x0D] = 1;
  EXPECT_EQ(HeaderSizeOf(big), 0u);
  EXPECT_EQ(HeaderSizeOf(Bnd3ImageBuilder().Build()), 0u);
  EXPECT_EQ(HeaderSizeOf(Bytes(whole.begin(), whole.begin() + 40)), 0u);
  EXPECT_EQ(HeaderSizeOf(Bytes(whole.begin(), whole.begin() + 20)), 0u);
  EXPECT_EQ(KSBinder3Reader::GetHeaderSize(nullptr), 0u);
}

TEST(KSBinder3ReaderTest, ViewsStepThroughTheTable) {
  Bytes image = ThreeEntries({}).Build();
  KSBinder3Reader reader(image.data(), image.size());
  KSBinder3EntryInfo first;
  ASSERT_EQ(reader.GetEntryInfo(0, &first), KSIO::KS_BINDER_OK);
  KSBinder3EntryInfo it = first;
  ++it;
  EXPECT_EQ(it.GetIndex(), 1u);
  EXPECT_EQ(it.GetSize(), 17u);
  it += 1;
  EXPECT_STREQ(it.GetName(), "\\x.bin");
  EXPECT_TRUE(first < it);
  EXPECT_TRUE(it >= first);
  EXPECT_EQ(it - 2, first);
  // Past the table a view reads nothing.
  ++it;
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.GetSize(), 0u);
  EXPECT_EQ(it.GetName(), nullptr);
  --it;
  EXPECT_TRUE(it.IsValid());

  // Views of another table are neither equal nor ordered.
  Bytes other = image;
  KSBinder3Reader second(other.data(), other.size());
  KSBinder3EntryInfo foreign;
  ASSERT_EQ(second.GetEntryInfo(0, &foreign), KSIO::KS_BINDER_OK);
  EXPECT_FALSE(foreign == first);
  EXPECT_FALSE(foreign < it);
  EXPECT_FALSE(foreign >= first);

  const KSBinder3EntryInfo empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ((empty + 3).GetIndex(), 0u);
  EXPECT_EQ(empty.GetDataOffset64(), 0u);
  EXPECT_EQ(empty.GetNameW(), nullptr);
}

} // namespace

} // namespace binder3_reader_test
