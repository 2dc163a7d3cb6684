#pragma once
// What a file loader notes about its own work: bytes by kind of read, the
// bytes it copied into the cache, and the moments of its last open, close
// and idle change, in seconds of its clock. Written by the loader's thread
// only; the counters may be read from any thread.
#include <atomic>
#include <cstdint>

namespace KSRSD {

class LoaderTimingRecord {
public:
  explicit LoaderTimingRecord(const char16_t* name) : name_(name) {}

  const char16_t* GetName() const { return name_; }

  void AddFrontRead(uint64_t bytes) { frontReadBytes_.fetch_add(static_cast<uint32_t>(bytes)); }
  void AddEveryPassRead(uint64_t bytes) { everyPassReadBytes_.fetch_add(static_cast<uint32_t>(bytes)); }
  void AddCacheWrite(uint64_t bytes) { cacheWriteBytes_.fetch_add(static_cast<uint32_t>(bytes)); }
  void NoteOpen(float seconds) {
    lastOpen_.store(seconds);
    openFiles_.fetch_add(1);
  }
  void NoteClose(float seconds) {
    lastClose_.store(seconds);
    if (openFiles_.load() > 0) openFiles_.fetch_sub(1);
  }
  void NoteIdle(float seconds) { lastIdle_.store(seconds); }
  // A background read that waited for the loaders to fall quiet.
  void NoteBackgroundDeferral() { backgroundDeferrals_.fetch_add(1); }
  // A working pass that waited for the loader to be resumed.
  void NoteHoldWait() { holdWaits_.fetch_add(1); }

  uint32_t GetFrontReadBytes() const { return frontReadBytes_.load(); }
  uint32_t GetEveryPassReadBytes() const { return everyPassReadBytes_.load(); }
  uint32_t GetCacheWriteBytes() const { return cacheWriteBytes_.load(); }
  float GetLastOpen() const { return lastOpen_.load(); }
  float GetLastClose() const { return lastClose_.load(); }
  float GetLastIdle() const { return lastIdle_.load(); }
  uint32_t GetOpenFiles() const { return openFiles_.load(); }
  uint32_t GetBackgroundDeferrals() const { return backgroundDeferrals_.load(); }
  uint32_t GetHoldWaits() const { return holdWaits_.load(); }

private:
  const char16_t* name_;
  std::atomic<uint32_t> frontReadBytes_{0};
  std::atomic<uint32_t> everyPassReadBytes_{0};
  std::atomic<uint32_t> cacheWriteBytes_{0};
  std::atomic<float> lastOpen_{0};
  std::atomic<float> lastClose_{0};
  std::atomic<float> lastIdle_{0};
  std::atomic<uint32_t> openFiles_{0};
  std::atomic<uint32_t> backgroundDeferrals_{0};
  std::atomic<uint32_t> holdWaits_{0};
};

} // namespace KSRSD
