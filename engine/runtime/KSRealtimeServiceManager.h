#pragma once
// The real-time task service: registered services run periodically, each at
// its own frequency, on a small pool of dispatcher threads outside the frame
// loop. The runtime object creates the one manager at start-up from the
// settings and destroys it at shutdown.
#include <cstdint>

#include "engine/kernel/KSAllocator.h"

namespace KSSY {

// How a service wants to be run; 8 bytes, passed by value.
struct KSRealtimeServiceSettings {
  float frequency = 1.0f;    // runs per second
  uint8_t workgroups = 0xFF; // mask of workgroups (0x01 to 0x20) whose dispatchers may run it
  uint8_t stackSizeId = 1;   // 0: 8192, 1: 65536, 2: 262144, 3: 1048576 bytes at least
  uint8_t dedicated = 0;     // a dispatcher of its own
  uint8_t spare = 0;
};
static_assert(sizeof(KSRealtimeServiceSettings) == 8);

// Implemented by clients: a name (zero-terminated UTF-16) and an update that
// receives the performance-counter ticks since its previous run and answers 1
// when the service has finished.
class KSRealtimeService {
public:
  virtual ~KSRealtimeService() = default;
  virtual const char16_t* GetName() = 0;
  virtual int32_t Update(int64_t elapsedTicks) = 0;
};

class KSRealtimeServiceManager {
public:
  KSRealtimeServiceManager() = default;
  KSRealtimeServiceManager(const KSRealtimeServiceManager&) = delete;
  KSRealtimeServiceManager& operator=(const KSRealtimeServiceManager&) = delete;
  virtual ~KSRealtimeServiceManager() = default;

  // The allocator on which the manager's lists live.
  virtual KSKR::KSAllocator* GetAllocator() const = 0;
};

} // namespace KSSY
