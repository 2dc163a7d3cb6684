#pragma once
// Results of the whole-buffer cipher operations: the compression code's
// result values under the names the cipher code uses.
#include <cstdint>

#include "engine/compression/KSCompressionStatus.h"

namespace KSCR {

constexpr int32_t KS_CIPHER_OK = KSCM::KS_CM_RESULT_OK;
// The block cipher failed (a key of unsupported length), no IV could be had,
// or the enciphered data is malformed.
constexpr int32_t KS_CIPHER_FAILURE = KSCM::KS_CM_RESULT_FAILURE;
constexpr int32_t KS_CIPHER_DESTINATION_TOO_SMALL = KSCM::KS_CM_RESULT_DESTINATION_TOO_SMALL;
constexpr int32_t KS_CIPHER_INVALID_ARGUMENT = KSCM::KS_CM_RESULT_INVALID_ARGUMENT;

// Every AES block, IV and chain register is this long.
constexpr uint32_t KS_CIPHER_BLOCK_SIZE = 16;

} // namespace KSCR
