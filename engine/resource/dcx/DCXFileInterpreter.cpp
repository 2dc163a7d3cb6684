// Implements DCXFileInterpreter: loads a DCX container into a buffer of its plain size.
#include "engine/resource/dcx/DCXFileInterpreter.h"

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/resource/request/KSResourceRequest.h"

namespace KSRSD {

bool DCXFileInterpreter::GetInitialRange(KSRS::KSResourceReadRange& range, const KSRS::KSResourceRequest& request) {
  const uint64_t begin = request.GetBeginOffset();
  if (begin > UINT64_MAX - kHeaderSize) return false;
  range.begin = begin;
  range.end = begin + kHeaderSize;
  range.outputSize = kHeaderSize;
  range.flags |= KSRS::KS_RESOURCE_RANGE_HEADER_FIRST;
  return true;
}

bool DCXFileInterpreter::GetDataRange(KSRS::KSResourceReadRange& range, const KSRS::KSResourceRequest& request,
                                      const uint8_t* header, uint64_t headerSize) {
  KSCM::KSDcxHeadInfo head;
  if (!KSCM::InspectDcxHead(header, headerSize, &head)) return false;
  const uint64_t begin = request.GetBeginOffset();
  uint64_t end;
  if (head.raw) {
    // The raw layout has no length of its own beyond its data; a zero
    // alignment counts as none, as the stream reader treats it.
    if (head.containerEnd > UINT64_MAX - begin) return false;
    end = begin + head.containerEnd;
  } else {
    end = request.GetEndOffset();
  }
  range.begin = begin;
  range.end = end;
  range.reserved = 0;
  range.outputSize = head.plainSize;
  range.flags &= static_cast<uint8_t>(~KSRS::KS_RESOURCE_RANGE_HEADER_FIRST);
  return true;
}

} // namespace KSRSD
