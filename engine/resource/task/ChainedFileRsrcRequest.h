#pragma once
#include "engine/resource/request/KSResourceFileRequest.h"
#include "engine/resource/task/ChainedRsrcRequest.h"

namespace KSRSD {

class ChainedFileRsrcRequest : public ChainedRsrcRequest<KSRS::KSResourceFileRequest> {};

} // namespace KSRSD
