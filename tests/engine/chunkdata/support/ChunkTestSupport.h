#pragma once
// Shared helpers of the chunk-data tests: a scratch folder, a stdio FILE over
// memory that counts what stdio asks of it, streams that count or cut their
// transfers, and allocation counting through the library's hooks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/CChunk.h"
#include "engine/chunkdata/CMemoryStream.h"

namespace chunktest {

using Bytes = std::vector<uint8_t>;

// A folder of its own under the temporary folder, removed with the object.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const char* name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A FILE whose bytes live in memory and whose reads and writes from stdio are
// recorded, one entry per fread or fwrite of the stream under test (the FILE
// is unbuffered; a read is the bytes asked between two seeks).
class CountingFile {
public:
  CountingFile();
  ~CountingFile();
  FILE* Get() const { return file_; }
  Bytes bytes;
  std::vector<size_t> reads;  // sizes asked by each read call
  std::vector<size_t> served; // sizes returned
  std::vector<size_t> writes;
  int64_t position = 0;
  bool readOpen = false;

private:
  FILE* file_ = nullptr;
};

// A memory stream that counts Read calls and can be told to deliver fewer
// bytes than asked from some call on.
class CountingMemoryStream : public BWLibBin::CMemoryStream {
public:
  int32_t Read(void* destination, int32_t length) override {
    ++readCalls;
    readSizes.push_back(length);
    if (shortAfter >= 0 && static_cast<int32_t>(readSizes.size()) > shortAfter && length > 0) --length;
    return CMemoryStream::Read(destination, length);
  }
  int32_t Write(const void* source, int32_t length) override {
    ++writeCalls;
    writeSizes.push_back(length);
    return CMemoryStream::Write(source, length);
  }
  int readCalls = 0;
  int writeCalls = 0;
  std::vector<int32_t> readSizes;
  std::vector<int32_t> writeSizes;
  int shortAfter = -1;
};

// Counts blocks taken through AllocHook while it lives.
class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  int64_t Count() const;
  // The largest block asked for.
  size_t Largest() const;
  // Makes every later allocation fail after `n` more succeed (-1: never).
  void FailAfter(int64_t n);
};

Bytes StreamBytes(BWLibBin::CMemoryStream& stream);
// The bytes of a chunk written at position 0 of a growable memory stream.
Bytes WriteChunk(BWLibBin::CChunk& chunk);
// Reads the bytes into the chunk (untyped or typed as it is) through a memory
// stream attached to exactly those bytes.
bool ReadChunk(BWLibBin::CChunk& chunk, const Bytes& bytes, bool deferred = false);

// A little-endian tree of every family, a big-endian sub-chunk and a chunk
// array, about `bulk` bytes of array data in its largest item.
BWLibBin::CChunk* BuildReferenceTree(int32_t bulk = 64);
// A chain of nested CL_ITEM_CHUNK items `depth` chunks below the root.
Bytes NestedChunkBytes(int32_t depth);

struct ChunkDeleter {
  void operator()(BWLibBin::CChunk* chunk) const { BWLibBin::DestroyChunk(chunk); }
};
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

} // namespace chunktest
