// Tests of chunk trees: the header layout, typed and untyped reads, sub-chunks
// of either byte order, one-pass writes, copies, deferred reading, and bad
// input of every kind failing cleanly with the chunk cleared.
#include <gtest/gtest.h>

#include <memory>

#include "engine/chunkdata/CFileStream.h"
#include "engine/chunkdata/ItemTypes.h"
#include "platform/os/thread/Thread.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using namespace BWLibBin;
using chunktest::Bytes;
using ChunkPtr = std::unique_ptr<CChunk, chunktest::ChunkDeleter>;

template <class T> T* Item() { return static_cast<T*>(CreateItem(T::kType)); }

// A typed chunk with two declared members, as typed chunk classes are built.
class TypedChunk : public CChunk {
public:
  TypedChunk() {
    DeclareItem(&number);
    DeclareItem(&name);
    MarkTyped();
  }
  CChunk* CreateChunk(uint32_t id, bool) const override { return New<TypedChunk>(id); }
  explicit TypedChunk(uint32_t id) : TypedChunk() { SetId(id); }
  CL_ITEM_U32 number;
  CL_ITEM_TEXT_FIXED name;
};

void ExpectCleared(const CChunk& chunk) {
  EXPECT_EQ(chunk.GetId(), 0u);
  EXPECT_FALSE(chunk.IsBigEndian());
  EXPECT_EQ(chunk.GetItemCount(), chunk.GetDeclaredCount());
  EXPECT_EQ(chunk.GetHeaderOffset(), kNoOffset);
}

TEST(Chunk, WritesTheTwentyFourByteExample) {
  CChunk chunk(0x1000, false);
  auto* value = Item<CL_ITEM_U32>();
  value->SetValue(5);
  chunk.AppendItem(value);
  EXPECT_EQ(chunktest::WriteChunk(chunk), (Bytes{0,    0, 0, 0, 0x10, 0, 0, 0, 0, 0x10, 0, 0, 1, 0, 0, 0, //
                                                 0x34, 0, 0, 0, 5,    0, 0, 0}));
  CChunk back;
  ASSERT_TRUE(chunktest::ReadChunk(back, chunktest::WriteChunk(chunk)));
  EXPECT_TRUE(back == chunk);
  EXPECT_EQ(back.GetItemHeaderOffset(0), 16);
  EXPECT_EQ(back.GetItemDataOffset(0), 17);
}

TEST(Chunk, EmptyChunkAtSixIsAlignedAndSizedFromItsHeader) {
  CMemoryStream stream;
  stream.Create(0, 1);
  stream.Write("\x7\x7\x7\x7\x7\x7", 6);
  CChunk chunk(0xAB, false);
  ASSERT_TRUE(chunk.Write(stream));
  const Bytes all = chunktest::StreamBytes(stream);
  EXPECT_EQ(Bytes(all.begin() + 6, all.end()), (Bytes{0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0}));
  // Written again further on: its size is right there too.
  stream.Write("\x7", 1);
  ASSERT_TRUE(chunk.Write(stream));
  EXPECT_EQ(chunk.GetHeaderOffset(), 28);
  const Bytes again = chunktest::StreamBytes(stream);
  EXPECT_EQ(again[32], 8);
}

TEST(Chunk, BigEndianChunksSwapEverythingAndSubChunksKeepTheirOwnOrder) {
  CChunk root(0x01020304, true);
  auto* value = Item<CL_ITEM_U32>();
  value->SetValue(0x0A0B0C0D);
  root.AppendItem(value);
  auto* sub = Item<CL_ITEM_CHUNK>();
  auto* little = New<CChunk>(0x11223344u, false);
  auto* inner = Item<CL_ITEM_U16>();
  inner->SetValue(0x5566);
  little->AppendItem(inner);
  sub->SetChunk(little);
  root.AppendItem(sub);
  const Bytes bytes = chunktest::WriteChunk(root);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24),
            (Bytes{0,    0, 0, 1, 0,    0,    0,    static_cast<uint8_t>(bytes.size() - 8),
                   1,    2, 3, 4, 0,    0,    0,    2, //
                   0x34, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));
  // The sub-chunk: its type code, padding, then a little-endian header.
  EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 40),
            (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
  CChunk back;
  ASSERT_TRUE(chunktest::ReadChunk(back, bytes));
  EXPECT_TRUE(back.IsBigEndian());
  EXPECT_TRUE(back == root);
  const CChunk* child = static_cast<CChunkItem*>(back.GetItem(1))->GetChunk();
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->IsBigEndian());
  EXPECT_EQ(child->GetNestingDepth(), 1);
  EXPECT_EQ(static_cast<CL_ITEM_U16*>(child->GetItem(0))->GetValue(), 0x5566);
}

TEST(Chunk, ReferenceTreeRoundTripsAndCopiesCompareEqual) {
  ChunkPtr tree(chunktest::BuildReferenceTree());
  const Bytes bytes = chunktest::WriteChunk(*tree);
  CChunk back;
  ASSERT_TRUE(chunktest::ReadChunk(back, bytes));
  EXPECT_TRUE(back == *tree);
  EXPECT_EQ(chunktest::WriteChunk(back), bytes);
  ChunkPtr clone(back.Clone());
  EXPECT_TRUE(*clone == back);
  for (int32_t i = 0; i < back.GetItemCount(); ++i)
    EXPECT_NE(clone->GetItem(i), back.GetItem(i));
  // A change below the clone shows only there.
  static_cast<CL_ITEM_U32*>(clone->GetItem(1))->SetValue(1);
  EXPECT_TRUE(*clone != back);
  ChunkPtr shared(back.ShareCopy());
  EXPECT_TRUE(*shared == back);
  EXPECT_EQ(shared->GetItem(0), back.GetItem(0));
  EXPECT_EQ(back.GetItem(0)->GetRefCount(), 2);
  shared.reset();
  EXPECT_EQ(back.GetItem(0)->GetRefCount(), 1);
}

TEST(Chunk, SkipChunkMovesBehindTheChunk) {
  ChunkPtr tree(chunktest::BuildReferenceTree());
  Bytes bytes = chunktest::WriteChunk(*tree);
  bytes.push_back(0x99);
  CMemoryStream stream;
  stream.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(CChunk::SkipChunk(stream));
  EXPECT_EQ(stream.Tell(), static_cast<int32_t>(bytes.size()) - 1);
  bytes[7] = 0x7F; // a size far beyond the stream
  stream.Seek(0, kSeekBegin);
  EXPECT_FALSE(CChunk::SkipChunk(stream));
}

TEST(Chunk, RewriteItemPutsTheItemBackWhereItWas) {
  CChunk chunk(7, false);
  auto* a = Item<CL_ITEM_U32>();
  auto* b = Item<CL_ITEM_U32>();
  a->SetValue(1);
  b->SetValue(2);
  chunk.AppendItem(a);
  chunk.AppendItem(b);
  CMemoryStream stream;
  stream.Create(0, 64);
  ASSERT_TRUE(chunk.Write(stream));
  const int32_t end = stream.Tell();
  a->SetValue(0x55);
  ASSERT_TRUE(chunk.RewriteItem(0, stream));
  EXPECT_EQ(stream.Tell(), end);
  EXPECT_EQ(chunktest::StreamBytes(stream)[20], 0x55);
  CChunk fresh(7, false);
  fresh.AppendItem(Item<CL_ITEM_U8>());
  EXPECT_FALSE(fresh.RewriteItem(0, stream));
}

TEST(Chunk, ChunkItemWithoutASubChunkCannotBeWritten) {
  CChunk chunk(1, false);
  chunk.AppendItem(Item<CL_ITEM_CHUNK>());
  CMemoryStream stream;
  stream.Create(0, 64);
  EXPECT_FALSE(chunk.Write(stream));
}

TEST(TypedChunk, ReadsDeclaredItemsAndCreatesOnlyTheExtras) {
  CChunk source(0x77, false);
  auto* number = Item<CL_ITEM_U32>();
  number->SetValue(42);
  source.AppendItem(number);
  auto* name = Item<CL_ITEM_TEXT_FIXED>();
  name->Assign("abc", 3);
  source.AppendItem(name);
  auto* extra = Item<CL_ITEM_F32>();
  extra->SetValue(2.0f);
  source.AppendItem(extra);
  TypedChunk typed;
  ASSERT_TRUE(chunktest::ReadChunk(typed, chunktest::WriteChunk(source)));
  EXPECT_EQ(typed.number.GetValue(), 42u);
  EXPECT_STREQ(typed.name.GetData(), "abc");
  ASSERT_EQ(typed.GetItemCount(), 3);
  EXPECT_EQ(typed.GetItem(2)->GetType(), CL_ITEM_F32::kType);
  // Deferred reading creates the extras as well.
  TypedChunk deferred;
  ASSERT_TRUE(chunktest::ReadChunk(deferred, chunktest::WriteChunk(source), true));
  EXPECT_EQ(deferred.GetItemCount(), 3);
  EXPECT_FALSE(deferred.name.IsLoaded());
  // Clearing keeps the declared items, reset, and drops the extras.
  typed.Clear();
  EXPECT_EQ(typed.GetItemCount(), 2);
  EXPECT_EQ(typed.name.GetCount(), 0);
  EXPECT_TRUE(typed.name.IsLoaded());
  // Fewer items than declared: the rest stay empty and loaded.
  CChunk shorter(0x78, false);
  auto* only = Item<CL_ITEM_U32>();
  only->SetValue(3);
  shorter.AppendItem(only);
  ASSERT_TRUE(chunktest::ReadChunk(typed, chunktest::WriteChunk(shorter)));
  EXPECT_EQ(typed.number.GetValue(), 3u);
  EXPECT_EQ(typed.name.GetCount(), 0);
  EXPECT_TRUE(typed.name.IsLoaded());
  // Declared items are never replaced or removed from outside.
  typed.RemoveItem(0);
  CItem* refused = Item<CL_ITEM_U8>();
  typed.SetItem(1, refused);
  EXPECT_EQ(refused->GetRefCount(), 0);
  DestroyItem(refused);
  EXPECT_EQ(typed.GetItem(0), &typed.number);
  EXPECT_EQ(typed.GetItem(1), &typed.name);
  ChunkPtr clone(typed.Clone());
  EXPECT_TRUE(*clone == typed);
  ChunkPtr shared(typed.ShareCopy());
  EXPECT_NE(shared->GetItem(0), &typed.number);
  EXPECT_TRUE(*shared == typed);
}

TEST(DeferredRead, LoadsItemsLaterFromTheirOffsets) {
  ChunkPtr tree(chunktest::BuildReferenceTree(4096));
  Bytes bytes = chunktest::WriteChunk(*tree);
  CMemoryStream stream;
  stream.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  CChunk chunk;
  ASSERT_TRUE(chunk.ReadDeferred(stream));
  EXPECT_FALSE(chunk.GetItem(4)->IsLoaded());
  EXPECT_TRUE(chunk.GetItem(1)->IsLoaded());
  EXPECT_EQ(chunk.GetItem(4)->GetDataSize(), 4096u);
  stream.Seek(3, kSeekBegin);
  ASSERT_TRUE(chunk.LoadItem(4, stream));
  EXPECT_EQ(stream.Tell(), 3);
  EXPECT_TRUE(chunk.GetItem(4)->Equals(*tree->GetItem(4)));
  ASSERT_TRUE(chunk.LoadAllItems(stream));
  EXPECT_TRUE(chunk == *tree);
  // An item whose offset was never recorded cannot be loaded; the chunk stays.
  CChunk built(5, false);
  auto* array = Item<CL_ITEM_U8_ARRAY_FIXED>();
  array->SetCount(3);
  array->Unload(false);
  built.AppendItem(array);
  EXPECT_FALSE(built.LoadItem(0, stream));
  EXPECT_EQ(built.GetId(), 5u);
  EXPECT_EQ(built.GetItemCount(), 1);
}

TEST(ChunkBadInput, TruncatedAndFlippedReferenceFilesNeverCrash) {
  ChunkPtr tree(chunktest::BuildReferenceTree());
  const Bytes bytes = chunktest::WriteChunk(*tree);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    CChunk chunk;
    for (bool deferred : {false, true}) {
      EXPECT_FALSE(chunktest::ReadChunk(chunk, Bytes(bytes.begin(), bytes.begin() + cut), deferred)) << cut;
      ExpectCleared(chunk);
    }
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      Bytes flipped(bytes);
      flipped[at] ^= mask;
      CChunk chunk;
      if (!chunktest::ReadChunk(chunk, flipped)) {
        ExpectCleared(chunk);
        continue;
      }
      // Whatever was accepted writes and reads back as the same tree.
      CChunk again;
      EXPECT_TRUE(chunktest::ReadChunk(again, chunktest::WriteChunk(chunk))) << at;
      EXPECT_TRUE(again == chunk) << at;
    }
  }
}

TEST(ChunkBadInput, UnknownCodesAndImpossibleCountsFailAndClear) {
  const Bytes header = {0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes items;
  } cases[] = {
      {"code 0", {0x00, 0, 0, 0, 0}},
      {"code 5", {0x05, 0, 0, 0, 0}},
      {"code 0xFF", {0xFF, 0, 0, 0, 0}},
      {"array count -1", {0xB4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"array count huge", {0xB4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"row count huge", {0x73, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"row length -1", {0x73, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"sub-chunk count 2^32-1", {0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"sub-chunk header cut", {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"missing item", {}},
  };
  for (const Case& c : cases) {
    Bytes bytes(header);
    for (uint8_t byte : c.items)
      bytes.push_back(byte);
    for (bool deferred : {false, true}) {
      CChunk chunk(3, true);
      chunktest::AllocationCounter counter;
      EXPECT_FALSE(chunktest::ReadChunk(chunk, bytes, deferred)) << c.what;
      EXPECT_LE(counter.Largest(), 256u) << c.what;
      ExpectCleared(chunk);
    }
  }
  // An item count the stream cannot hold fails before the lists grow.
  Bytes many(header);
  many[12] = many[13] = many[14] = 0xFF;
  CChunk chunk;
  chunktest::AllocationCounter counter;
  EXPECT_FALSE(chunktest::ReadChunk(chunk, many));
  EXPECT_LE(counter.Largest(), 256u);
}

TEST(ChunkBadInput, AllocationFailuresAnywhereFailTheReadCleanly) {
  ChunkPtr tree(chunktest::BuildReferenceTree());
  const Bytes bytes = chunktest::WriteChunk(*tree);
  for (int64_t n = 0; n < 200; ++n) {
    CChunk chunk;
    bool ok;
    {
      chunktest::AllocationCounter counter;
      counter.FailAfter(n);
      ok = chunktest::ReadChunk(chunk, bytes);
    }
    if (ok) {
      EXPECT_TRUE(chunk == *tree) << n;
      break;
    }
    ExpectCleared(chunk);
  }
}

TEST(ChunkBadInput, NestingBeyondTheLimitFailsAndTheDeepestTreeReadsOnASmallStack) {
  CChunk deep;
  EXPECT_FALSE(chunktest::ReadChunk(deep, chunktest::NestedChunkBytes(10000)));
  EXPECT_FALSE(chunktest::ReadChunk(deep, chunktest::NestedChunkBytes(CChunk::kMaxNestingDepth + 1)));
  ExpectCleared(deep);
  struct Job {
    Bytes bytes = chunktest::NestedChunkBytes(CChunk::kMaxNestingDepth);
    bool read = false;
    bool rewritten = false;
  } job;
  auto body = [](void* argument) -> uint32_t {
    auto* work = static_cast<Job*>(argument);
    CChunk chunk;
    work->read = chunktest::ReadChunk(chunk, work->bytes);
    CChunk again;
    work->rewritten = work->read && chunktest::ReadChunk(again, chunktest::WriteChunk(chunk)) && again == chunk;
    return 0;
  };
  platform::os::Thread thread;
  ASSERT_TRUE(thread.Create(body, &job, 256 * 1024, false));
  thread.Join(platform::os::kInfinite);
  EXPECT_TRUE(job.read);
  EXPECT_TRUE(job.rewritten);
}

TEST(ChunkFile, TreeOf100KiBIsWrittenInWholeWindows) {
  constexpr int32_t kWindow = 8192;
  ChunkPtr tree(chunktest::BuildReferenceTree(60 * 1024));
  auto* array = Item<CL_ITEM_CHUNK_ARRAY_FIXED>();
  for (int i = 0; i < 40; ++i) {
    auto* leaf = New<CChunk>(static_cast<uint32_t>(i), i % 2 == 0);
    auto* bytes = Item<CL_ITEM_U8_ARRAY_FIXED>();
    bytes->SetCount(1000);
    leaf->AppendItem(bytes);
    array->Append(leaf);
  }
  tree->AppendItem(array);
  chunktest::CountingFile file;
  CFileStream stream(kWindow);
  ASSERT_TRUE(stream.Attach(file.Get()));
  ASSERT_TRUE(tree->Write(stream));
  const int32_t size = stream.GetSize();
  stream.Close();
  EXPECT_GT(size, 100 * 1024);
  EXPECT_LE(static_cast<int32_t>(file.writes.size()), (size + kWindow - 1) / kWindow + 2);
  CChunk back;
  ASSERT_TRUE(chunktest::ReadChunk(back, file.bytes));
  EXPECT_TRUE(back == *tree);
}

TEST(ChunkFile, WritesAndReadsThroughAFileByPath) {
  chunktest::ScratchFolder folder;
  const std::string path = folder.File("tree.bin");
  ChunkPtr tree(chunktest::BuildReferenceTree(20000));
  CFileStream out(8192);
  ASSERT_TRUE(out.Create(path.c_str()));
  ASSERT_TRUE(tree->Write(out));
  out.Close();
  CFileStream in(8192);
  ASSERT_TRUE(in.OpenRead(path.c_str()));
  CChunk back;
  ASSERT_TRUE(back.Read(in));
  in.Close();
  EXPECT_TRUE(back == *tree);
}

} // namespace
