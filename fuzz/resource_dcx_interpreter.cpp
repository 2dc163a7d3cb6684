// Feeds the input as the head of a file to the DCX file interpreter and stops
// the process when it breaks one of its promises: a refusal leaves the range
// as it was; an answer starts at the request's begin offset, asks for no
// header any more, never declares an output beyond the decoder's plain-size
// limit, and (raw profile layout) ends behind its begin without wrapping.
//
// Input: the first bytes of a file; the first byte also picks the request's
// begin offset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/resource/dcx/DCXFileInterpreter.h"
#include "engine/resource/request/KSResourceFileRequest.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dcx interpreter promise broken: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSRS::KSResourceFileRequest request(u"data:/fuzz.dcx", nullptr);
  const uint64_t begin = size > 0 && (data[0] & 1) ? UINT64_MAX - data[0] : uint64_t(size > 0 ? data[0] : 0) << 12;
  request.SetBeginOffset(begin);
  request.SetEndOffset(size > 1 ? data[1] : 0);
  KSRSD::DCXFileInterpreter interpreter;
  KSRS::KSResourceReadRange range;
  range.begin = 11;
  range.end = 22;
  range.reserved = 33;
  range.outputSize = 44;
  range.flags = 0x81;
  if (!interpreter.GetDataRange(range, request, data, size)) {
    if (range.begin != 11 || range.end != 22 || range.reserved != 33 || range.outputSize != 44 || range.flags != 0x81)
      Fail("a refusal changed the range");
    return 0;
  }
  if (range.begin != begin) Fail("the range does not start at the request's begin");
  if (range.flags != 0x80 || range.reserved != 0) Fail("the answer still asks for a header");
  if (range.outputSize > KSCM::KSGetDcxPlainSizeLimit()) Fail("an output beyond the plain-size limit");
  if (size >= 4 && data[2] == 'P' && range.end < range.begin) Fail("a raw range that wraps");
  return 0;
}
