#pragma once
// Declares DCXFileInterpreter: loads a DCX container into a buffer of its plain size.
#include "engine/resource/dcx/KSResourceInterpreter.h"

namespace KSRSD {

// Loads a DCX container into a buffer of its plain size: first the 48-byte
// head, then the whole container (DCX layout: the request's range; raw
// profile layout: up to the end of its data). The post-processor decompresses;
// this only reads the head.
class DCXFileInterpreter : public KSRS::KSResourceInterpreter {
public:
  static constexpr uint32_t kHeaderSize = 48;

  // The head at the request's begin offset; false only when that range would
  // wrap past the largest offset.
  bool GetInitialRange(KSRS::KSResourceReadRange& range, const KSRS::KSResourceRequest& request) override;
  // False for a head that is no DCX container, a short head, a declared plain
  // size beyond the decoder's limit, or a range that would wrap.
  bool GetDataRange(KSRS::KSResourceReadRange& range, const KSRS::KSResourceRequest& request, const uint8_t* header,
                    uint64_t headerSize) override;
};

} // namespace KSRSD
