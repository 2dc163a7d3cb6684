// Implements ZlibStreamUtil: the zlib glue every deflate stream shares.
#include "engine/compression/deflate/ZlibStreamUtil.h"

#include <libdeflate.h>

#include <memory>

#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Zlib {

voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size) {
  const uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes > UINT32_MAX) return Z_NULL;
  return static_cast<KSKR::KSAllocator*>(opaque)->Allocate(static_cast<size_t>(bytes));
}

void ZlibFree(voidpf opaque, voidpf block) { static_cast<KSKR::KSAllocator*>(opaque)->Free(block); }

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One decoder per thread, made on first use: it holds only tables that every
// call rebuilds, so no stream needs its own.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

} // namespace

bool InflateWhole(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize, uint64_t* used, uint64_t* made) {
  *used = 0;
  *made = 0;
  constexpr uint8_t kFullWindowDeflate = 0x78;
  if (!in || !out || inSize < 2 || in[0] != kFullWindowDeflate) return false;
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (!decompressor) return false;
  size_t taken = 0;
  size_t given = 0;
  if (libdeflate_zlib_decompress_ex(decompressor, in, inSize, out, outSize, &taken, &given) != LIBDEFLATE_SUCCESS)
    return false;
  *used = taken;
  *made = given;
  return true;
}

InflateCore::~InflateCore() {
  if (started_) inflateEnd(&stream_);
  allocator_->Free(input_);
}

bool InflateCore::ReserveInput(uint32_t size) {
  if (!input_) input_ = static_cast<uint8_t*>(allocator_->Allocate(size));
  return input_ != nullptr;
}

bool InflateCore::Start(int32_t windowBits) {
  if (started_) {
    const int result = windowBits == windowBits_ ? inflateReset(&stream_) : inflateReset2(&stream_, windowBits);
    if (result == Z_OK) {
      windowBits_ = windowBits;
      return true;
    }
    inflateEnd(&stream_);
    started_ = false;
  }
  stream_ = z_stream{};
  BindAllocator(stream_, allocator_);
  if (inflateInit2(&stream_, windowBits) != Z_OK) return false;
  started_ = true;
  windowBits_ = windowBits;
  return true;
}

// Long decodes on loader threads leave room to their peers.
void InflateCore::Yield() { KSKR::KSThread::Yield(); }

const char16_t* GetZlibResultName(int32_t code) {
  switch (code) {
  case Z_OK:
    return u"Z_OK";
  case Z_STREAM_END:
    return u"Z_STREAM_END";
  case Z_NEED_DICT:
    return u"Z_NEED_DICT";
  case Z_ERRNO:
    return u"Z_ERRNO";
  case Z_STREAM_ERROR:
    return u"Z_STREAM_ERROR";
  case Z_DATA_ERROR:
    return u"Z_DATA_ERROR";
  case Z_MEM_ERROR:
    return u"Z_MEM_ERROR";
  case Z_BUF_ERROR:
    return u"Z_BUF_ERROR";
  case Z_VERSION_ERROR:
    return u"Z_VERSION_ERROR";
  default:
    KS_PANIC("Source/ZlibStreamUtil", 47, "zlib logical error: can't reach here! (%d)", code);
  }
}

} // namespace KSCM::Zlib
