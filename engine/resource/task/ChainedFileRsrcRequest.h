#pragma once
// Declares ChainedFileRsrcRequest: a file request as a file transfer task keeps it.
#include "engine/resource/request/KSResourceFileRequest.h"
#include "engine/resource/task/ChainedRsrcRequest.h"

namespace KSRSD {

class ChainedFileRsrcRequest : public ChainedRsrcRequest<KSRS::KSResourceFileRequest> {};

} // namespace KSRSD
