#pragma once
// Declares ChainedStreamRsrcRequest: a stream request as a stream transfer task keeps it.
#include "engine/resource/stream/KSResourceStreamRequest.h"
#include "engine/resource/task/ChainedRsrcRequest.h"

namespace KSRSD {

class ChainedStreamRsrcRequest : public ChainedRsrcRequest<KSRS::KSResourceStreamRequest> {};

} // namespace KSRSD
