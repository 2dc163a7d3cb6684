// Tests for sub-streams, their regions and the temporary-file manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chunkdata/BWLibBinHostPath.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/manager/CSubStream.h"
#include "engine/chunkdata/manager/CTmpFileManager.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using namespace BWLibBin;
namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test's own for its lifetime.
class TmpDirScope {
public:
  TmpDirScope() {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
    ::setenv("TMPDIR", scratch_.Path().c_str(), 1);
  }
  ~TmpDirScope() {
    if (hadOld_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  const fs::path& Path() const { return scratch_.Path(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

private:
  chunktest::ScratchFolder scratch_;
  std::string saved_;
  bool hadOld_ = false;
};

std::vector<uint8_t> Pattern(int32_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

std::vector<uint8_t> ReadAll(CStream& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  stream.Seek(0, kSeekBegin);
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  return bytes;
}

struct Parent {
  Parent() {
    stream.Create(0, 256);
    manager.Attach(&stream);
  }
  CMemoryStream stream;
  CSubStreamManager manager;
};

TEST(SubStreamTest, RegionsArePlacedWithASpareByteAndReusedFirstFit) {
  Parent p;
  CSubStream* a = p.manager.CreateSubStream(128);
  EXPECT_EQ(a->GetStart(), 0);
  EXPECT_EQ(a->GetCapacityEnd(), 128);
  EXPECT_EQ(p.manager.GetNextOffset(), 129);
  CSubStream* b = p.manager.CreateSubStream(128);
  EXPECT_EQ(b->GetStart(), 129);
  a->Close();
  // A smaller region takes the front of the freed one, the rest stays free.
  CSubStream* c = p.manager.CreateSubStream(100);
  EXPECT_EQ(c->GetStart(), 0);
  CSubStream* d = p.manager.CreateSubStream(28);
  EXPECT_EQ(d->GetStart(), 100);
  EXPECT_EQ(p.manager.GetFreeCount(), 0);
  EXPECT_EQ(p.manager.GetNextOffset(), 258);
}

TEST(SubStreamTest, WritingPastCapacityRelocatesWithTheDataAndLeavesTheParentAlone) {
  Parent p;
  CSubStream* first = p.manager.CreateSubStream(128);
  CSubStream* other = p.manager.CreateSubStream(128);
  const auto head = Pattern(100, 1);
  ASSERT_EQ(first->Write(head.data(), 100), 100);
  ASSERT_EQ(other->Write(Pattern(128, 9).data(), 128), 128);
  p.stream.Seek(17, kSeekBegin);
  const auto tail = Pattern(100, 50);
  EXPECT_EQ(first->Write(tail.data(), 100), 100);
  EXPECT_EQ(p.stream.Tell(), 17);
  EXPECT_EQ(first->GetStart(), 258);
  EXPECT_EQ(first->GetCapacityEnd(), 458);
  EXPECT_EQ(first->Tell(), 200);
  EXPECT_EQ(first->GetSize(), 200);
  auto expected = head;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadAll(*first), expected);
  EXPECT_EQ(ReadAll(*other), Pattern(128, 9));
  // The old region is free for the next small sub-stream.
  EXPECT_EQ(p.manager.CreateSubStream(128)->GetStart(), 0);
}

TEST(SubStreamTest, FreshSubStreamGrowsToExactlyWhatWasWritten) {
  Parent p;
  CSubStream* sub = p.manager.CreateSubStream(128);
  EXPECT_EQ(sub->Write(Pattern(200, 3).data(), 200), 200);
  EXPECT_EQ(sub->Tell(), 200);
  EXPECT_EQ(sub->GetSize(), 200);
  EXPECT_EQ(sub->GetCapacityEnd() - sub->GetStart(), 200);
}

TEST(SubStreamTest, WithoutManagerWritesStopAtCapacity) {
  CMemoryStream parent;
  parent.Create(0, 64);
  CSubStream sub;
  sub.Init(&parent, 10, 10, 42, nullptr);
  EXPECT_EQ(sub.Write(Pattern(50, 0).data(), 50), 32);
  EXPECT_EQ(sub.GetSize(), 32);
  EXPECT_EQ(sub.Write(Pattern(5, 0).data(), 5), 0);
}

TEST(SubStreamTest, SetSizeMovesTheEndAndClampsThePosition) {
  Parent p;
  p.manager.CreateSubStream(128);
  CSubStream* sub = p.manager.CreateSubStream(128);
  ASSERT_EQ(sub->GetStart(), 129);
  sub->Write(Pattern(80, 0).data(), 80);
  sub->SetSize(50);
  EXPECT_EQ(sub->GetSize(), 50);
  EXPECT_EQ(sub->Tell(), 50);
  sub->Seek(10, kSeekBegin);
  sub->SetSize(300);
  EXPECT_EQ(sub->GetSize(), 300);
  EXPECT_EQ(sub->Tell(), 10);
  std::vector<uint8_t> kept(50);
  sub->Seek(0, kSeekBegin);
  ASSERT_EQ(sub->Read(kept.data(), 50), 50);
  EXPECT_EQ(kept, Pattern(50, 0));
}

// A parent whose reads fail from some point on.
class FailingReads : public CMemoryStream {
public:
  int32_t Read(void* destination, int32_t length) override {
    return failReads ? 0 : CMemoryStream::Read(destination, length);
  }
  bool failReads = false;
};

TEST(SubStreamTest, RelocationThatLosesDataIsReportedToTheWriter) {
  FailingReads parent;
  parent.Create(0, 64);
  CSubStreamManager manager;
  manager.Attach(&parent);
  CSubStream* sub = manager.CreateSubStream(128);
  ASSERT_EQ(sub->Write(Pattern(128, 4).data(), 128), 128);
  parent.failReads = true;
  EXPECT_EQ(sub->Write(Pattern(10, 0).data(), 10), 0);
  parent.failReads = false;
  EXPECT_EQ(sub->GetStart(), 0);
  EXPECT_EQ(ReadAll(*sub), Pattern(128, 4));
}

TEST(TmpFileManagerTest, FirstCreateMakesOneSharedFileWithThePrefix) {
  TmpDirScope tmp;
  {
    CTmpFileManager files;
    int key = 0;
    ASSERT_TRUE(files.Create(&key));
    const auto names = tmp.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("TMP", 0), 0u);
    const auto perms = fs::status(tmp.Path() / names[0]).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(files.GetSubStreamManager()->GetNextOffset(), 129);
    EXPECT_TRUE(files.IsSharedOpen());
    EXPECT_TRUE(files.Delete(&key));
    EXPECT_FALSE(files.IsSharedOpen());
    EXPECT_FALSE(files.Delete(&key));
  }
  EXPECT_TRUE(tmp.Names().empty());
}

TEST(TmpFileManagerTest, ReleasePromotesOnlyAbove1024Bytes) {
  TmpDirScope tmp;
  CTmpFileManager files;
  for (const int32_t size : {1024, 1025}) {
    SCOPED_TRACE(size);
    int key = 0;
    ASSERT_TRUE(files.Create(&key));
    CStream* stream = files.Open(&key);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Write(Pattern(size, 5).data(), size), size);
    files.Release(&key);
    const bool promoted = size > CTmpFileManager::kPromotionSize;
    EXPECT_EQ(files.FindSubStream(&key) == nullptr, promoted);
    EXPECT_EQ(files.GetOwnPath(&key).GetLength() > 0, promoted);
    EXPECT_EQ(tmp.Names().size(), promoted ? 2u : 1u);
    stream = files.Open(&key);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), Pattern(size, 5));
    files.Release(&key);
    EXPECT_TRUE(files.Delete(&key));
    EXPECT_EQ(tmp.Names().size(), 1u);
  }
}

TEST(TmpFileManagerTest, DestructionRemovesEveryFile) {
  TmpDirScope tmp;
  int keys[3] = {};
  {
    CTmpFileManager files;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(files.Create(&keys[i]));
      const int32_t size = i == 0 ? 2000 : 40;
      files.Open(&keys[i])->Write(Pattern(size, 1).data(), size);
      files.Release(&keys[i]);
    }
    EXPECT_EQ(tmp.Names().size(), 2u);
  }
  EXPECT_TRUE(tmp.Names().empty());
}

TEST(TmpFileManagerTest, SaveAsMovesOrCopiesTheDataAndForgetsTheKey) {
  chunktest::ScratchFolder out;
  TmpDirScope tmp;
  CTmpFileManager files;
  for (const int32_t size : {300, 3000}) {
    SCOPED_TRACE(size);
    int key = 0;
    ASSERT_TRUE(files.Create(&key));
    files.Open(&key)->Write(Pattern(size, 2).data(), size);
    files.Release(&key);
    const std::string target = out.File("saved.bin");
    chunktest::WriteFileBytes(target, {1, 2, 3});
    std::string narrow;
    ASSERT_TRUE(FromHostPath(target, narrow));
    ASSERT_TRUE(files.SaveAs(&key, narrow.c_str()));
    EXPECT_FALSE(files.Has(&key));
    EXPECT_EQ(chunktest::ReadFileBytes(target), Pattern(size, 2));
    EXPECT_EQ(tmp.Names().size(), 1u);
  }
  int none = 0;
  EXPECT_FALSE(files.SaveAs(&none, "x"));
}

TEST(TmpFileManagerTest, SetDirectoryChoosesTheFolder) {
  chunktest::ScratchFolder other;
  TmpDirScope tmp;
  std::string narrow;
  ASSERT_TRUE(FromHostPath(other.Path().string(), narrow));
  {
    CTmpFileManager files;
    files.SetDirectory(narrow.c_str());
    files.SetPrefix("ITM");
    int key = 0;
    ASSERT_TRUE(files.Create(&key));
    EXPECT_TRUE(tmp.Names().empty());
    ASSERT_EQ(std::distance(fs::directory_iterator(other.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::directory_iterator(other.Path())->path().filename().string().rfind("ITM", 0), 0u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(other.Path()), fs::directory_iterator()), 0);
}

TEST(TmpFileManagerTest, MissingDirectoryFailsWithoutFiles) {
  TmpDirScope tmp;
  CTmpFileManager files;
  const std::string missing = (tmp.Path() / "missing").string();
  std::string narrow;
  ASSERT_TRUE(FromHostPath(missing, narrow));
  files.SetDirectory(narrow.c_str());
  int key = 0;
  EXPECT_FALSE(files.Create(&key));
  EXPECT_FALSE(files.Has(&key));
  EXPECT_EQ(files.Open(&key), nullptr);
}

} // namespace
