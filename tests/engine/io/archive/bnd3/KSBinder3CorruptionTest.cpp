// Damaged images: every header field, record fields that point elsewhere,
// every truncation and every flipped byte of a small image. Each damaged
// image lies in a block of exactly its length, so a read past its end stops
// the sanitizer build; the reader must refuse it with a code or read it
// without leaving it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;
using KSIO::KSBinder3EntryInfo;
using KSIO::KSBinder3Reader;

constexpr int32_t kEither = 1; // accepted or refused as corrupt, both sound

Bnd3ImageBuilder SmallImage(bool wide) {
  Bnd3Options options;
  options.nameKind = 3;
  options.wideNames = wide;
  options.ids = true;
  options.uncompressedSizes = true;
  Bnd3ImageBuilder builder(options);
  builder.Add(std::string("\\chr\\c0000.chrbnd"), "abc");
  builder.Add(std::string("\\chr\\c0001\\x.bin"), "defgh");
  builder.Add(std::string("\\z.tpf"), "");
  return builder;
}

const char* const kNames[] = {
    "\\chr\\c0000.chrbnd", "\\chr\\c0001\\x.bin", "\\z.tpf", "\\chr", "\\chr\\c0001", "", "\\"};

// Reads whatever a reader offers; the answers do not matter, only that
// nothing reads outside the image and every walk ends.
void ExerciseOpenReader(KSBinder3Reader& reader) {
  const uint32_t count = reader.GetFileCount();
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    KSBinder3EntryInfo entry;
    ASSERT_EQ(reader.GetEntryInfo(i, &entry), KSIO::KS_BINDER_OK);
    (void)entry.GetSize();
    (void)entry.GetDataOffset64();
    (void)entry.GetUncompressedSize();
    (void)entry.IsPresent();
    if (const char* name = entry.GetName()) (void)std::strlen(name);
    if (const char16_t* name = entry.GetNameW()) {
      while (*name)
        ++name;
    }
    KSBinder3EntryInfo byId;
    (void)reader.GetEntryInfoById(entry.GetId(), &byId);
    (void)reader.GetEntryInfoById(entry.GetId() + 1, &byId);
  }
  (void)reader.HasRootedNames();
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : kNames) {
      KSBinder3EntryInfo entry;
      const std::string narrow = name;
      const std::u16string wide(narrow.begin(), narrow.end());
      (void)reader.GetEntryInfoByName(name, &entry);
      (void)reader.GetEntryInfoByNameW(wide.c_str(), &entry);
      (void)reader.Exists(name);
      (void)reader.ExistsW(wide.c_str());
      (void)reader.HasEntriesUnder(name);
      (void)reader.HasEntriesUnderW(wide.c_str());
    }
    if (pass == 0 && !reader.AttachIndex(nullptr, nullptr, 0)) break;
    for (const char16_t* directory : {u"", u"\\chr", u"\\chr\\c0001"}) {
      int64_t handle = reader.FindDirectoryHandle(directory);
      KSTX::KSWString name;
      int steps = 0;
      while (reader.FindNext(&handle, &name))
        ASSERT_LT(++steps, 100) << "a listing that does not end";
    }
  }
}

// Opens a copy of the first `length` bytes in a block of that size.
int32_t OpenAndExercise(const Bytes& image, size_t length, bool acceptAnyByteOrder = false) {
  std::vector<uint8_t> exact(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
  exact.shrink_to_fit();
  KSBinder3Reader reader;
  const int32_t result = reader.Open(exact.data(), exact.size(), acceptAnyByteOrder);
  if (result == KSIO::KS_BINDER_OK) ExerciseOpenReader(reader);
  uint32_t size = 0;
  (void)KSIO::GetBinder3FatSize(nullptr, &size, exact.data(), exact.size(), acceptAnyByteOrder, nullptr);
  return result;
}

TEST(KSBinder3CorruptionTest, EachHeaderFieldCorruptedInTurn) {
  const struct {
    const char* what;
    size_t offset;
    size_t width;
    uint32_t value;
    int32_t expected;
  } cases[] = {
      {"magic", 0, 1, 'X', KSIO::KS_BINDER_ERROR_ARGUMENT},
      {"magic digit", 3, 1, '4', KSIO::KS_BINDER_ERROR_ARGUMENT},
      {"magic case", 1, 1, 'n', KSIO::KS_BINDER_ERROR_ARGUMENT},
      {"version", 4, 4, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
      {"format: no fields", 0x0C, 1, 0x00, KSIO::KS_BINDER_OK},
      {"format: every field", 0x0C, 1, 0xFF, kEither},
      {"format: long offsets", 0x0C, 1, 0x7C, kEither},
      {"big-endian byte", 0x0D, 1, 1, KSIO::KS_BINDER_ERROR_BYTE_ORDER},
      {"second byte-order byte", 0x0E, 1, 0x80, KSIO::KS_BINDER_ERROR_BYTE_ORDER},
      {"name encoding flipped", 0x0F, 1, 1, KSIO::KS_BINDER_OK},
      {"name encoding unknown", 0x0F, 1, 0x7F, KSIO::KS_BINDER_OK},
      {"count huge", 0x10, 4, 0xFFFFFFFF, KSIO::KS_BINDER_ERROR_CORRUPT},
      {"count past the table", 0x10, 4, 0x01000000, KSIO::KS_BINDER_ERROR_CORRUPT},
      {"count one more", 0x10, 4, 4, kEither},
      {"count zero", 0x10, 4, 0, KSIO::KS_BINDER_OK},
      {"header end", 0x14, 4, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
      {"reserved 0x18", 0x18, 4, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
      {"reserved 0x1C", 0x1C, 4, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
  };
  for (bool wide : {false, true}) {
    Bnd3ImageBuilder builder = SmallImage(wide);
    const Bytes original = builder.Build();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (wide ? " (UTF-16 names)" : " (narrow names)"));
      Bytes image = original;
      for (size_t i = 0; i < c.width; ++i)
        image[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
      const int32_t result = OpenAndExercise(image, image.size());
      if (c.expected == kEither)
        EXPECT_TRUE(result == KSIO::KS_BINDER_OK || result == KSIO::KS_BINDER_ERROR_CORRUPT) << result;
      else
        EXPECT_EQ(result, c.expected);
      if (c.expected == KSIO::KS_BINDER_ERROR_BYTE_ORDER) {
        EXPECT_EQ(OpenAndExercise(image, image.size(), true), KSIO::KS_BINDER_OK);
      }
    }
  }
}

// Names, like the table, must lie inside the image: a name that starts or
// runs past its end makes the image corrupt. Data offsets and ids are
// checked where they are used.
TEST(KSBinder3CorruptionTest, RecordFieldsThatPointOutside) {
  for (bool wide : {false, true}) {
    Bnd3ImageBuilder builder = SmallImage(wide);
    const Bytes original = builder.Build();
    const auto& layout = builder.GetLayout();
    const uint32_t record1 = 32 + layout.stride;
    const struct {
      const char* what;
      uint32_t at;
      uint32_t value;
      int32_t expected;
    } cases[] = {
        {"name past the end", record1 + layout.nameField, 0xFFFFFFF0, KSIO::KS_BINDER_ERROR_CORRUPT},
        {"name at the last byte", record1 + layout.nameField, static_cast<uint32_t>(original.size() - 1),
         KSIO::KS_BINDER_ERROR_CORRUPT},
        {"name at the image's end", record1 + layout.nameField, static_cast<uint32_t>(original.size()),
         KSIO::KS_BINDER_ERROR_CORRUPT},
        {"name running to the end", record1 + layout.nameField, static_cast<uint32_t>(original.size() - 2),
         KSIO::KS_BINDER_ERROR_CORRUPT},
        {"name at an odd offset", record1 + layout.nameField, layout.nameOffsets[1] + 1, KSIO::KS_BINDER_OK},
        {"name inside the table", record1 + layout.nameField, 33, KSIO::KS_BINDER_OK},
        {"ids out of order", record1 + layout.idField, 0xFFFFFF00, KSIO::KS_BINDER_OK},
        {"ids all equal", record1 + layout.idField, 10, KSIO::KS_BINDER_OK},
        {"size huge", record1 + 4, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
        {"data offset huge", record1 + 8, 0xFFFFFFFF, KSIO::KS_BINDER_OK},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (wide ? " (UTF-16 names)" : " (narrow names)"));
      Bytes image = original;
      bnd3test::Put32(image, c.at, c.value);
      // The last bytes of the image are data, not a terminator.
      image[image.size() - 1] = 0x7A;
      image[image.size() - 2] = 0x7A;
      EXPECT_EQ(OpenAndExercise(image, image.size()), c.expected);
    }
  }
}

// An image cut inside its name strings is refused, as one cut inside its
// table is: otherwise its entries would lose their names.
TEST(KSBinder3CorruptionTest, AnImageCutInsideItsNamesIsRefused) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "narrow names");
    Bnd3Options options;
    options.wideNames = wide;
    options.headerOnly = true;
    options.magic = "BHF3";
    Bnd3ImageBuilder builder(options);
    builder.Add(std::string("chr\\c0000.chr"), "abc").Add(std::string("chr\\c0001.chr"), "de");
    const Bytes image = builder.Build();
    const uint32_t namesEnd = builder.GetLayout().nameOffsets[1] + (wide ? 28 : 14);
    for (size_t length = builder.GetLayout().namesStart; length <= image.size(); ++length) {
      SCOPED_TRACE(length);
      const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_EQ(OpenAndExercise(cut, cut.size()),
                length < namesEnd ? KSIO::KS_BINDER_ERROR_CORRUPT : KSIO::KS_BINDER_OK);
    }
  }
}

TEST(KSBinder3CorruptionTest, TruncatedAtEveryByte) {
  for (bool wide : {false, true}) {
    Bnd3ImageBuilder builder = SmallImage(wide);
    const Bytes image = builder.Build();
    const size_t table = 32 + 3 * builder.GetLayout().stride;
    // The last name is "\\z.tpf" and its terminator.
    const size_t names = builder.GetLayout().nameOffsets[2] + (wide ? 14 : 7);
    for (size_t length = 0; length <= image.size(); ++length) {
      SCOPED_TRACE(length);
      const int32_t result = OpenAndExercise(image, length);
      if (length == 0)
        EXPECT_EQ(result, KSIO::KS_BINDER_ERROR_ARGUMENT); // no block at all
      else if (length < 32)
        EXPECT_EQ(result, KSIO::KS_BINDER_ERROR_CORRUPT);
      else if (length < table)
        EXPECT_EQ(result, KSIO::KS_BINDER_ERROR_CORRUPT);
      else if (length < names)
        EXPECT_EQ(result, KSIO::KS_BINDER_ERROR_CORRUPT) << "cut inside the names";
      else
        EXPECT_EQ(result, KSIO::KS_BINDER_OK);
    }
  }
}

TEST(KSBinder3CorruptionTest, EveryByteFlippedInTurn) {
  for (bool wide : {false, true}) {
    Bnd3ImageBuilder builder = SmallImage(wide);
    const Bytes original = builder.Build();
    for (size_t at = 0; at < builder.GetLayout().headerRegion; ++at) {
      for (uint8_t mask : {0xFF, 0x01, 0x80}) {
        Bytes image = original;
        image[at] ^= mask;
        const int32_t result = OpenAndExercise(image, image.size(), true);
        EXPECT_LE(result, 0);
      }
    }
  }
}

} // namespace
