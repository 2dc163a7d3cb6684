#pragma once
// What the loader and post-processor threads may call on the transfer task
// whose file they serve. The threads otherwise talk to a task only through
// its status words; these calls run on the calling worker thread, and the
// task serialises them with its own lock.
#include <cstdint>

namespace KSRSD {

class LoadHookObserver;

class LoaderClient {
public:
  // The state in which a task retries its output allocation in admission
  // order; a loader that has just finished a read gives it a few more tries.
  static constexpr int32_t kStateChallengeSetup = 15;

  LoaderClient() = default;
  LoaderClient(const LoaderClient&) = delete;
  LoaderClient& operator=(const LoaderClient&) = delete;
  virtual ~LoaderClient() = default;

  // Runs the task's state machine once; true.
  virtual bool Update() = 0;
  virtual int32_t GetState() = 0;
  // Right after a successful open: the request's open callback with the
  // owner word, when one is set.
  virtual void NotifyFileOpened() = 0;
  // Null without a load hook.
  virtual LoadHookObserver* GetHookObserver() = 0;
};

// The per-task object of an optional load hook, as far as the loaders use
// it: it sees every chunk of the file as it is read.
class LoadHookObserver {
public:
  LoadHookObserver() = default;
  LoadHookObserver(const LoadHookObserver&) = delete;
  LoadHookObserver& operator=(const LoadHookObserver&) = delete;
  virtual ~LoadHookObserver() = default;

  // True when the chunk's bytes must be copied before they travel on (the
  // cache writer then gets its own copy) and checked.
  virtual bool WantsCopy(uint64_t size) = 0;
  // False refuses the chunk; the read then fails.
  virtual bool Check(const void* data, uint64_t size) = 0;
  virtual void Observe(const void* data, uint64_t size) = 0;
  virtual void Advance(uint64_t size) = 0;
};

} // namespace KSRSD
