#pragma once
// Declares KSResourceInterpreter: tells a transfer task which part of a file to read and how large the output is.
#include <cstdint>

#include "engine/resource/dcx/KSResourceReadRange.h"

namespace KSRS {

class KSResourceRequest;

// Tells a transfer task which part of a file to read and how large the
// output is, in two questions: the initial range (usually a header), then,
// given the bytes of that range, the data range. Interpreters do no I/O.
// One instance per task, used on the scheduler thread only, destroyed by the
// task through the heap that owns it.
class KSResourceInterpreter {
public:
  virtual ~KSResourceInterpreter() = default;
  virtual bool GetInitialRange(KSResourceReadRange& range, const KSResourceRequest& request) = 0;
  // The header is what the task read of the initial range: headerSize bytes,
  // fewer than asked when the file is shorter. False refuses the file and
  // leaves the range as it was.
  virtual bool GetDataRange(KSResourceReadRange& range, const KSResourceRequest& request, const uint8_t* header,
                            uint64_t headerSize) = 0;
};

} // namespace KSRS
