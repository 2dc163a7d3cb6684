#pragma once
// The real-time task service: registered services run periodically, each at
// its own frequency, on a small pool of dispatcher threads outside the frame
// loop. Services are grouped onto dispatchers by workgroup, stack size and
// load; a dispatcher that runs late hands services on to others, creating
// threads up to a configured limit. The runtime object creates the one
// manager at start-up from the settings and destroys it at shutdown; no
// dispatcher thread exists until a service is registered. Builds on the
// engine threads and sync objects, the engine vector and string, and the
// property table.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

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
// when the service has finished. Update runs on a dispatcher thread.
class KSRealtimeService {
public:
  static constexpr int32_t kFinished = 1;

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

  // The slot index the service runs in, or -1: no service or name, a full
  // table, a name whose slot already runs a service, or no dispatcher to be
  // had for it. A finished service's name may be registered again and keeps
  // its index. Without settings the slot's own are used.
  virtual int32_t RegisterService(KSRealtimeService* service, KSRealtimeServiceSettings settings) = 0;
  virtual int32_t RegisterService(KSRealtimeService* service) = 0;
  // An index outside the table gives frequency 0, every workgroup, stack
  // size identifier 1, not dedicated.
  virtual KSRealtimeServiceSettings GetServiceSettings(int32_t index) = 0;
  // Adds a slot with default settings for a new name; with the table full
  // (or no name) the answer of an index outside the table.
  virtual KSRealtimeServiceSettings GetServiceSettings(const char16_t* name) = 0;
  // Changes take effect at the running dispatcher's next pass.
  virtual bool SetServiceSettings(int32_t index, KSRealtimeServiceSettings settings) = 0;
  virtual bool SetServiceSettings(const char16_t* name, KSRealtimeServiceSettings settings) = 0;

  // The allocator on which the manager's lists live.
  virtual KSKR::KSAllocator* GetAllocator() const = 0;
};

} // namespace KSSY
