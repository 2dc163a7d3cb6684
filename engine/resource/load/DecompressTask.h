#pragma once
// Declares DecompressTask: one chunk of a compressed file on its way to a post-processor, copied by value.
#include <cstdint>

namespace KSKR {
class KSPlainConditionSignal;
}

namespace KSRSD {

class LoaderClient;
class PostProcessor;

// One chunk of a compressed file on its way to a post-processor, copied by
// value. The file key (the address of the transfer's path text) ties the
// chunks of one file together and is compared by address only.
struct DecompressTask {
  // A work-buffer block; null makes the task a cancel request.
  void* inputChunk = nullptr;
  const char16_t* fileKey = nullptr;
  uint64_t chunkLength = 0;
  // Non-null only in the file's first chunk.
  void* outputBuffer = nullptr;
  uint64_t outputSize = 0;
  LoaderClient* transferTask = nullptr;
  // The task's word naming the post-processor that serves the file.
  PostProcessor** loaderWord = nullptr;
  // For a cancel request, the word that receives the acknowledgement 18.
  int32_t* readStatus = nullptr;
  int32_t* requestStatus = nullptr;
  uint8_t* ioPending = nullptr;
  // Nonzero for the chunk that ends the file's range, so that a container
  // which is cut short fails instead of waiting for bytes that never come.
  uint8_t lastChunk = 0;
  // A cancel request sets it after its acknowledgement, for a canceller
  // that waits.
  KSKR::KSPlainConditionSignal* acknowledge = nullptr;
};

} // namespace KSRSD
