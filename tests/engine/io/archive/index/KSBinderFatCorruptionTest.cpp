// Damaged directory indexes: header fields, record words set to values that
// point backwards, sideways or outside, every truncation and every flipped
// byte. Each index lies in a block of exactly its length, so a read past its
// end stops the sanitizer build; every walk must end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace {

using bnd3test::Bytes;
using KSIO::KSBinderFat;
namespace Fat = KSIO::BinderFat;

const std::u16string kPaths[] = {u"\\a\\x.bin", u"\\a\\b\\y.bin", u"\\z.bin",     u"\\a", u"\\a\\b",
                                 u"",           u"\\q\\r",        u"\\a\\x.bin\\"};

Bytes ExampleIndex() {
  bnd3test::Bnd3Options options;
  options.nameKind = 3;
  bnd3test::Bnd3ImageBuilder builder(options);
  for (const char* name : {"\\a\\x.bin", "\\a\\b\\y.bin", "\\z.bin", "\\a\\w.bin"})
    builder.Add(std::string(name), "d");
  const Bytes image = builder.Build();
  uint32_t size = 0;
  EXPECT_TRUE(KSIO::GetBinder3FatSize(nullptr, &size, image.data(), image.size(), false, nullptr));
  Bytes index(size);
  KSIO::KSMemoryOutputStream stream(index.data(), index.size());
  EXPECT_TRUE(
      KSIO::WriteBinder3Fat(nullptr, &stream, image.data(), image.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST));
  return index;
}

// Asks everything of a view; the answers do not matter.
void Exercise(const KSBinderFat& fat, uint64_t length) {
  for (const std::u16string& path : kPaths) {
    uint32_t record = 0;
    KSTX::KSWString text;
    (void)fat.FindFile(path.data(), path.size(), &record);
    (void)fat.FindDirectory(path.data(), path.size(), &record);
    (void)fat.FindParentDirectory(path.data(), path.size(), &record, &text);
    (void)fat.FindNextFile(path.data(), path.size(), &record);
    (void)fat.FindNextDirectory(path.data(), path.size(), &record);
    int64_t handle = 0;
    if (fat.GetDirectoryHandle(path.data(), path.size(), &handle) == Fat::kFound) {
      int steps = 0;
      while (fat.EnumerateNext(&handle, &text) == Fat::kFound)
        ASSERT_LT(++steps, 1000) << "a listing that does not end";
    }
  }
  for (uint64_t offset = 0; offset < length + 8; ++offset) {
    KSTX::KSWString path;
    (void)fat.BuildPath(&path, static_cast<uint32_t>(offset));
    (void)fat.GetName(static_cast<uint32_t>(offset), &path);
    (void)fat.GetEntryIndex(static_cast<uint32_t>(offset));
    // Handles made up by a caller lead nowhere harmful either.
    for (int64_t handle : {static_cast<int64_t>(offset), static_cast<int64_t>(offset | 0x80000000u)}) {
      int64_t step = handle;
      (void)fat.EnumerateNext(&step, &path);
    }
  }
}

void ExerciseCopy(const Bytes& index, size_t length) {
  std::vector<uint8_t> exact(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(length));
  exact.shrink_to_fit();
  const KSBinderFat fat(exact.data(), exact.size());
  Exercise(fat, exact.size());
}

TEST(KSBinderFatCorruptionTest, EachHeaderFieldCorruptedInTurn) {
  const Bytes original = ExampleIndex();
  const uint32_t size = static_cast<uint32_t>(original.size());
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
    bool usable;
  } cases[] = {
      {"tag", 0, 0xFFFFFFFF, true},
      {"tree inside the header", 4, 0, false},
      {"tree one before", 4, 19, false},
      {"tree one after", 4, 21, false},
      {"tree at the end", 4, size - 16, false},
      {"tree past the end", 4, 0xFFFFFFF0, false},
      {"strings at 0", 8, 0, true},
      {"strings at the end", 8, size, false},
      {"strings past the end", 8, 0x7FFFFFFF, false},
      {"strings inside the tree", 8, 40, true},
      {"total size", 12, 0xFFFFFFFF, true},
      {"reserved", 16, 0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes index = original;
    bnd3test::Put32(index, c.offset, c.value);
    EXPECT_EQ(KSBinderFat::CheckBlock(index.data(), index.size()), c.usable);
    EXPECT_EQ(KSBinderFat(index.data(), index.size()).IsUsable(), c.usable);
    ExerciseCopy(index, index.size());
  }
}

TEST(KSBinderFatCorruptionTest, RecordWordsThatPointAnywhere) {
  const Bytes original = ExampleIndex();
  const uint32_t tree = bnd3test::Get32(original, 4);
  const uint32_t strings = bnd3test::Get32(original, 8);
  for (uint32_t at = tree; at + 4 <= strings; at += 4) {
    const uint32_t own = at - tree;
    for (uint32_t value : {0u, 1u, 2u, 16u, 32u, 48u, own, own - 16, own + 4, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u}) {
      Bytes index = original;
      bnd3test::Put32(index, at, value);
      SCOPED_TRACE(testing::Message() << "word at " << at << " = " << value);
      ExerciseCopy(index, index.size());
    }
  }
}

TEST(KSBinderFatCorruptionTest, TruncatedAtEveryByte) {
  const Bytes index = ExampleIndex();
  for (size_t length = 0; length <= index.size(); ++length) {
    SCOPED_TRACE(length);
    ExerciseCopy(index, length);
  }
  // Cut inside the string table, the header still fits, but the names that
  // are gone are not found.
  const Bytes cut(index.begin(), index.end() - 4);
  const KSBinderFat fat(cut.data(), cut.size());
  ASSERT_TRUE(fat.IsUsable());
  uint32_t file = 0;
  const std::u16string z = u"\\z.bin";
  EXPECT_EQ(fat.FindFile(z.data(), z.size(), &file), Fat::kFound);
  const std::u16string last = u"\\a\\b\\y.bin";
  EXPECT_EQ(fat.FindFile(last.data(), last.size(), &file), Fat::kNotFound);
}

TEST(KSBinderFatCorruptionTest, EveryByteFlippedInTurn) {
  const Bytes original = ExampleIndex();
  for (size_t at = 0; at < original.size(); ++at) {
    Bytes index = original;
    index[at] ^= 0xFF;
    ExerciseCopy(index, index.size());
  }
}

TEST(KSBinderFatCorruptionTest, ALinkBackwardsEndsTheWalk) {
  // The last subdirectory's next sibling points at itself: a loop for a
  // reader that followed it.
  Bytes index = ExampleIndex();
  const uint32_t tree = bnd3test::Get32(index, 4);
  KSBinderFat fat(index.data(), index.size());
  uint32_t a = 0;
  const std::u16string path = u"\\a";
  ASSERT_EQ(fat.FindDirectory(path.data(), path.size(), &a), Fat::kFound);
  bnd3test::Put32(index, tree + a + 8, a);
  const KSBinderFat looped(index.data(), index.size());
  int64_t handle = 0;
  const std::u16string root = u"\\";
  ASSERT_EQ(looped.GetDirectoryHandle(root.data(), root.size(), &handle), Fat::kFound);
  KSTX::KSWString name;
  int steps = 0;
  while (looped.EnumerateNext(&handle, &name) == Fat::kFound)
    ASSERT_LT(++steps, 10);
}

} // namespace
