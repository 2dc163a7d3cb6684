#pragma once
// Result values of the compression code and the stream status values its
// streams report. Results: 0 good or more to do, 1 finished, negative values
// failures. Stream status values follow the engine's stream status codes.
#include <cstdint>

namespace KSCM {

constexpr int32_t KS_CM_RESULT_OK = 0;
constexpr int32_t KS_CM_RESULT_FINISHED = 1;
constexpr int32_t KS_CM_RESULT_FAILURE = static_cast<int32_t>(0xFFFF0000u);
constexpr int32_t KS_CM_RESULT_DESTINATION_TOO_SMALL = static_cast<int32_t>(0xFFFF0001u);
constexpr int32_t KS_CM_RESULT_INVALID_ARGUMENT = static_cast<int32_t>(0xFFFF0007u);
constexpr int32_t KS_CM_RESULT_NO_TARGET = static_cast<int32_t>(0xFFFF0008u);

// A container that is not recognised, or a decoder that failed.
constexpr int32_t KS_CM_STATUS_DECODE_ERROR = -1000;
constexpr int32_t KS_CM_STATUS_INVALID_ARGUMENT = -15;
constexpr int32_t KS_CM_STATUS_DESTINATION_CLOSED = -22;
constexpr int32_t KS_CM_STATUS_OUTPUT_FULL = -12;

} // namespace KSCM
