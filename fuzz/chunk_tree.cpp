// Feeds the input as a chunk file to the untyped and a typed chunk reader,
// from a memory stream holding exactly the input, and stops the process when
// the reader breaks one of its promises: a failed read leaves the chunk
// cleared; an accepted tree writes, and what it writes reads back and writes
// again to the same bytes; a deferred read whose items then all load writes
// those same bytes too; skipping the chunk never moves past the input.
//
// Input: the bytes of a chunk file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/chunkdata/CChunk.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/ItemTypes.h"

namespace {

using namespace BWLibBin;
using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "chunk tree promise broken: %s\n", what);
  std::abort();
}

class TypedChunk : public CChunk {
public:
  TypedChunk() {
    DeclareItem(&number);
    DeclareItem(&name);
    DeclareItem(&rows);
    MarkTyped();
  }
  CChunk* CreateChunk(uint32_t, bool) const override { return New<TypedChunk>(); }
  CL_ITEM_U32 number;
  CL_ITEM_TEXT_FIXED name;
  CL_ITEM_F32x3_ARRAY_FIXED rows;
};

bool Written(CChunk& chunk, Bytes& bytes) {
  CMemoryStream stream;
  stream.Create(0, 4096);
  if (!chunk.Write(stream)) return false;
  bytes.assign(stream.GetBlock(), stream.GetBlock() + chunk.GetEndOffset());
  return true;
}

template <class Chunk> void Exercise(Bytes& input) {
  CMemoryStream stream;
  stream.Attach(input.data(), static_cast<int32_t>(input.size()));
  Chunk chunk;
  if (!chunk.Read(stream)) {
    if (chunk.GetItemCount() != chunk.GetDeclaredCount() || chunk.GetId() != 0 || chunk.IsBigEndian())
      Fail("a failed read left the chunk filled");
    return;
  }
  Bytes first;
  if (!Written(chunk, first)) Fail("an accepted tree does not write");
  CMemoryStream again;
  again.Attach(first.data(), static_cast<int32_t>(first.size()));
  Chunk reread;
  if (!reread.Read(again)) Fail("a written tree does not read back");
  Bytes second;
  if (!Written(reread, second) || second != first) Fail("a tree read back writes other bytes");

  stream.Seek(0, kSeekBegin);
  Chunk deferred;
  if (deferred.ReadDeferred(stream) && deferred.LoadAllItems(stream)) {
    Bytes loaded;
    if (!Written(deferred, loaded) || loaded != first) Fail("a deferred tree writes other bytes");
  }
  stream.Seek(0, kSeekBegin);
  if (CChunk::SkipChunk(stream) && stream.Tell() > static_cast<int32_t>(input.size())) Fail("skipping left the input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Bytes input(data, data + size);
  input.shrink_to_fit();
  Exercise<CChunk>(input);
  Exercise<TypedChunk>(input);
  return 0;
}
