// Feeds the input as a compressed container to the profile-detecting stream
// and to the decompression utility, and stops the process when either breaks
// one of its promises: a read that ends without a failure status has
// produced exactly the declared plain size, a successful decode into a buffer
// of the declared size filled it, and a memory source never keeps a decode
// waiting.
//
// Input: the container bytes as they would be in a file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"

namespace {

// Small enough that a tiny input cannot make a run decode for long.
constexpr uint32_t kPlainLimit = 4u << 20;
constexpr int kMaxSteps = 64;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dcx stream promise broken: %s\n", what);
  std::abort();
}

void ReadThroughStream(const uint8_t* data, size_t size) {
  KSIO::KSMemoryInputStream source(data, size);
  KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream stream;
  if (!stream.Open(&source, nullptr)) {
    if (stream.GetStatus() != KSCM::KS_CM_STATUS_DECODE_ERROR) Fail("a refused open without its status");
    return;
  }
  // Piece sizes that do not divide the block size.
  static const uint32_t kPieces[] = {4093, 1, 65536, 777};
  std::vector<uint8_t> buffer(65536);
  uint64_t total = 0;
  for (int i = 0;; ++i) {
    const int32_t got = stream.Read(buffer.data(), kPieces[i % 4]);
    if (got < 0) break;
    total += static_cast<uint64_t>(got);
    if (total > stream.GetUncompressedSize() && stream.GetStatus() == 0) Fail("more than declared, unnoticed");
    if (stream.GetStatus() != 0) return;
    if (got == 0 && i > 100000) Fail("a memory source keeps the stream waiting");
  }
  if (stream.GetStatus() == 0 && total != stream.GetUncompressedSize()) Fail("the data ended at another size");
  stream.Close();
}

void DecodeThroughUtility(const uint8_t* data, size_t size) {
  KSCM::KSSimpleDecompressionUtility utility;
  utility.SetAllocator(nullptr);
  if (!utility.OpenMemory(data, static_cast<uint32_t>(size), nullptr)) return;
  std::vector<uint8_t> out(utility.GetUncompressedSize());
  if (!utility.SetTargetBuffer(out.data(), static_cast<uint32_t>(out.size()))) Fail("target refused");
  int32_t result = 0;
  int steps = 0;
  while ((result = utility.DecodeStep(0)) == 0)
    if (++steps > kMaxSteps) Fail("a memory source keeps the decode waiting");
  if (result == 1 && utility.GetDecodedSize() != out.size()) Fail("finished short of the declared size");
  if (result != 1 && result != KSCM::KS_CM_RESULT_FAILURE && result != KSCM::KS_CM_RESULT_NO_TARGET)
    Fail("unknown step result");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= KSIO::KS_IO_TRANSFER_LIMIT) return 0;
  KSCM::KSSetDcxPlainSizeLimit(kPlainLimit);
  ReadThroughStream(data, size);
  DecodeThroughUtility(data, size);
  return 0;
}
