// Damaged images: every field the reader relies on, corrupted in turn, and
// every truncation of a small image. Each image lies in a block of exactly
// its size, so a read past the end stops the sanitizer build.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/io/archive/bnd4/image/Bnd4TestSupport.h"

namespace {

using namespace bnd4test;
using KSIO::KSBinder4EntryInfo;
using KSIO::KSBinder4Reader;

void Put(Bytes& image, uint64_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bnd4ImageBuilder SmallArchive(bool unicode) {
  Bnd4Options options;
  options.unicode = unicode;
  options.hashTable = true;
  options.ids = true;
  options.bucketCount = 2;
  Bnd4ImageBuilder builder(options);
  builder.Add(u"\\a\\one.bin", "1").Add(u"\\a\\two.bin", "22").Add(u"\\b.bin", "333");
  return builder;
}

// Uses everything an open reader offers, so that a damaged image that gets
// through shows under the sanitizer.
void Exercise(KSBinder4Reader& reader) {
  KSBinder4EntryInfo view;
  uint32_t index;
  for (uint32_t i = 0; i < reader.GetFileCount() && i < 64; ++i) {
    if (reader.GetEntryInfo(i, &view) != 0) continue;
    KSTX::KSWString name;
    if (view.GetNameString(name)) reader.FindIndexByName(name.c_str(), &index);
    reader.FindById(view.GetId(), &view);
    const uint8_t* data;
    uint64_t size;
    if (reader.GetEntryData(i, &data, &size) && size) (void)data[size - 1];
  }
  reader.FindIndexByName(u"\\a\\one.bin", &index);
  reader.FindIndexByName("\\b.bin", &index);
  reader.Exists(u"\\a\\");
  reader.Exists(u"\\zz");
  reader.AreNamesRooted();
  KSTX::KSWString child;
  reader.FindLastChildPath(u"\\a", &child);
}

TEST(KSBinder4CorruptionTest, EachDamagedFieldIsRefused) {
  struct Case {
    const char* field;
    std::function<void(Bytes&, const Bnd4Layout&)> damage;
  };
  const Case cases[] = {
      {"entry count", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x0C, 0x40000000, 4); }},
      {"entry count + 1", [](Bytes& b, const Bnd4Layout&) { b[0x0C] += 20; }},
      {"stride below its fields", [](Bytes& b, const Bnd4Layout& l) { Put(b, 0x20, l.stride - 1, 8); }},
      {"stride 0", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x20, 0, 8); }},
      {"stride huge", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x20, 1ull << 62, 8); }},
      {"header block past the end", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x28, b.size() + 1, 8); }},
      {"header block below the header", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x28, 63, 8); }},
      {"header block wraps", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x28, ~0ull, 8); }},
      {"header block cuts the names", [](Bytes& b, const Bnd4Layout& l) { Put(b, 0x28, l.namesStart + 3, 8); }},
      {"format adds fields", [](Bytes& b, const Bnd4Layout&) { b[0x31] |= 0x0C; }},
      {"name offset past the block",
       [](Bytes& b, const Bnd4Layout& l) { Put(b, 64 + l.stride + l.nameOffsetField, l.headerBlockSize, 4); }},
      {"name offset huge", [](Bytes& b, const Bnd4Layout& l) { Put(b, 64 + l.nameOffsetField, 0xFFFFFFFF, 4); }},
      {"name without terminator",
       [](Bytes& b, const Bnd4Layout& l) {
         for (uint64_t at = l.nameOffsets[2]; at < l.headerBlockSize; ++at)
           b[at] = 'z';
       }},
      {"hash table past the block", [](Bytes& b, const Bnd4Layout& l) { Put(b, 0x38, l.headerBlockSize - 15, 8); }},
      {"hash table wraps", [](Bytes& b, const Bnd4Layout&) { Put(b, 0x38, ~0ull - 4, 8); }},
      {"bucket count", [](Bytes& b, const Bnd4Layout& l) { Put(b, l.hashTable + 8, 0x10000000, 4); }},
      {"bucket array offset", [](Bytes& b, const Bnd4Layout& l) { b[l.hashTable + 12] = 0xFF; }},
      {"hash entries past the block",
       [](Bytes& b, const Bnd4Layout& l) { Put(b, l.hashTable, l.headerBlockSize + 8, 8); }},
      {"bucket size", [](Bytes& b, const Bnd4Layout& l) { Put(b, l.bucketArray, 0xFFFFFFFF, 4); }},
      {"bucket start", [](Bytes& b, const Bnd4Layout& l) { Put(b, l.bucketArray + 12, 4, 4); }},
      // A hash entry naming no entry would hide its name from every lookup.
      {"hash entry index at the count", [](Bytes& b, const Bnd4Layout& l) { Put(b, l.hashEntries + 4, 3, 4); }},
      {"hash entry index huge",
       [](Bytes& b, const Bnd4Layout& l) {
         for (uint64_t at = l.hashEntries + 4; at < l.headerBlockSize; at += 8)
           Put(b, at, 0xFFFFFF00, 4);
       }},
  };
  for (const bool unicode : {false, true}) {
    Bnd4ImageBuilder builder = SmallArchive(unicode);
    const Bytes good = builder.Build();
    for (const Case& c : cases) {
      Bytes bytes = good;
      c.damage(bytes, builder.GetLayout());
      ExactImage image(bytes);
      KSBinder4Reader reader;
      EXPECT_EQ(reader.Open(image.data(), image.size(), false, nullptr, KSIO::KS_BINDER4_HASH_ON),
                KSIO::KS_BINDER4_CORRUPT)
          << c.field << " " << unicode;
      EXPECT_FALSE(reader.IsOpen());
      Exercise(reader);
    }
  }
}

// Damage the reader cannot see at open makes lookups fail, never stray.
TEST(KSBinder4CorruptionTest, DamageInsideTheTablesFailsLookupsOnly) {
  struct Case {
    const char* field;
    std::function<void(Bytes&, const Bnd4Layout&)> damage;
  };
  const Case cases[] = {
      {"hash values",
       [](Bytes& b, const Bnd4Layout& l) {
         for (uint64_t at = l.hashEntries; at < l.headerBlockSize; at += 8)
           Put(b, at, 1, 4);
       }},
      {"ids out of order", [](Bytes& b, const Bnd4Layout& l) { Put(b, 64 + l.idField, 0xFFFFFFF0, 4); }},
      {"data offset past the end",
       [](Bytes& b, const Bnd4Layout& l) { Put(b, 64 + l.dataOffsetField, 0xFFFFFFF0, 4); }},
      {"stored size past the end", [](Bytes& b, const Bnd4Layout&) { Put(b, 64 + 8, ~0ull, 8); }},
  };
  Bnd4ImageBuilder builder = SmallArchive(true);
  const Bytes good = builder.Build();
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes, builder.GetLayout());
    ExactImage image(bytes);
    KSBinder4Reader reader;
    ASSERT_EQ(reader.Open(image.data(), image.size(), false, nullptr, KSIO::KS_BINDER4_HASH_ON), 0) << c.field;
    Exercise(reader);
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    const bool dataDamaged = std::string(c.field).find("past the end") != std::string::npos;
    EXPECT_EQ(reader.GetEntryData(0, &data, &size), !dataDamaged) << c.field;
  }
}

TEST(KSBinder4CorruptionTest, EveryTruncationIsRefusedUntilTheHeaderBlockIsWhole) {
  for (const bool unicode : {false, true}) {
    Bnd4ImageBuilder builder = SmallArchive(unicode);
    const Bytes whole = builder.Build();
    const uint64_t block = builder.GetLayout().headerBlockSize;
    for (size_t length = 0; length <= whole.size(); ++length) {
      ExactImage image(whole, length);
      KSBinder4Reader reader;
      const int32_t result = reader.Open(image.data(), image.size(), false, nullptr, KSIO::KS_BINDER4_HASH_ON);
      if (length < block) {
        EXPECT_EQ(result, KSIO::KS_BINDER4_CORRUPT) << length;
        continue;
      }
      ASSERT_EQ(result, 0) << length;
      Exercise(reader);
      // Data that the cut left out is not handed out.
      const uint8_t* data;
      uint64_t size;
      EXPECT_EQ(reader.GetEntryData(2, &data, &size), length >= builder.GetLayout().dataOffsets[2] + 3) << length;
    }
  }
}

} // namespace
