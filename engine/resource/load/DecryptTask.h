#pragma once
// Declares DecryptTask: one chunk of an enciphered file on its way to the first post-processor, copied by value.
#include <cstdint>

namespace KSKR {
class KSPlainConditionSignal;
}

namespace KSRSD {

class LoaderClient;

// One chunk of an enciphered file on its way to the first post-processor,
// copied by value. Every chunk of a file names the same file key (the
// address of the transfer's path text).
struct DecryptTask {
  // A work-buffer block; null makes the task a cancel request, which
  // acknowledges with 18 in the read status word.
  void* inputChunk = nullptr;
  const char16_t* fileKey = nullptr;
  uint64_t chunkLength = 0;
  // Non-null only in the file's first chunk.
  void* outputBuffer = nullptr;
  uint64_t outputSize = 0;
  uint64_t uncompressedSize = 0;
  int32_t* readStatus = nullptr;
  // Cipher transformation text, key kind and key material of the request.
  const char16_t* transformation = nullptr;
  const char16_t* keyKind = nullptr;
  const void* keyBytes = nullptr;
  uint32_t keyLength = 0;
  int32_t* requestStatus = nullptr;
  LoaderClient* transferTask = nullptr;
  uint8_t lastChunk = 0;
  uint8_t* ioPending = nullptr;
  // A cancel request sets it after its acknowledgement, for a canceller
  // that waits.
  KSKR::KSPlainConditionSignal* acknowledge = nullptr;
};

} // namespace KSRSD
