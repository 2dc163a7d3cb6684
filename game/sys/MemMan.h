#pragma once
// The game's memory manager: created first of all managers, it sets up the
// sound library's wave heap ("SN_WAVE") and holds the choices of the memory
// report. The heaps themselves are the memory domains (MemoryDomain.h).
#include <cstdint>

namespace NS_PYRN {

class MemMan {
public:
  MemMan();
  virtual ~MemMan() = default;
  MemMan(const MemMan&) = delete;
  MemMan& operator=(const MemMan&) = delete;

  // Whether "SN_WAVE" has its area; false when its set-up failed (reported).
  bool HasSnWaveHeap() const { return snWaveReady_; }

  int32_t GetReportDomain() const { return reportDomain_; }
  int32_t GetReportType() const { return reportType_; }
  int32_t GetReportForAll() const { return reportForAll_; }
  int32_t GetReportOption() const { return reportOption_; }

private:
  bool InitializeSnWaveHeap();

  void* debugNode_ = nullptr;
  int32_t reportDomain_ = 0;
  int32_t reportType_ = 0;
  int32_t reportForAll_ = 0;
  int32_t reportOption_ = 1;
  bool snWaveReady_ = false;
};

extern MemMan* g_MemMan;

// Builds the manager on domain 0 (the domains are set up first when they are
// not yet); leaves g_MemMan null when there is no room.
void CreateMemMan();
// Destroys the manager through the heap that owns its block.
void DestroyMemMan();

} // namespace NS_PYRN
