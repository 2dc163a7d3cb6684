#pragma once
// The system-information stand-in: per-thread component-model start-up with
// its threading modes, and a management query service that lists instances
// of named classes with string and number properties. Instances come from
// sources that other stand-ins and the program register (the pad hub lists
// its devices under "Win32_PNPEntity"; the program entry adds physical
// memory modules), so every answer is what this process put there.
//
// Threads: start-up is per thread; sources, queries and objects may be used
// from any thread. Every object handed out counts as live until released;
// tests check the count at teardown. A failure can be injected at any query
// step.
#include <cstdint>

namespace platform::os {

// --- component-model start-up (CoInitialize, CoInitializeEx, CoUninitialize) ---

constexpr int32_t kComOk = 0;
constexpr int32_t kComFalse = 1; // already started in this mode on this thread
constexpr int32_t kComChangedMode = static_cast<int32_t>(0x80010106u);
constexpr int32_t kComNotInitialized = static_cast<int32_t>(0x800401F0u);
constexpr int32_t kComFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kComInvalidArgument = static_cast<int32_t>(0x80070057u);

enum class ComMode : uint8_t { Apartment, Multithreaded };

// Starts the thread's component model in a mode: the first call kComOk, a
// repeat in the same mode kComFalse (and one more uninitialise owed), a
// call in the other mode kComChangedMode (nothing owed).
int32_t ComInitialize(ComMode mode);
// Balances one successful initialise; an unbalanced call does nothing.
void ComUninitialize();
// Starts owed by the calling thread.
uint32_t ComInitializeCount();

// --- management queries (the WMI locator, services, enumerator and objects) ---

enum class WmiStep : uint8_t { None, CreateLocator, ConnectServer, SetProxyBlanket, ExecQuery, Next, GetProperty };
// The step that fails from now on (None: nothing fails).
void SetWmiFailure(WmiStep step);

class WmiLocator;
class WmiServices;
class WmiEnumerator;
class WmiObject;

// One instance under construction by a source.
class WmiInstanceBuilder {
public:
  virtual void AddString(const char16_t* name, const char16_t* value) = 0;
  virtual void AddNumber(const char16_t* name, uint64_t value) = 0;
  // Starts the next instance; the properties added go to it.
  virtual void NextInstance() = 0;

protected:
  ~WmiInstanceBuilder() = default;
};
using WmiSource = void (*)(void* context, WmiInstanceBuilder& out);

// The source adds its instances of the class on every query; an id above 0.
uint32_t RegisterWmiSource(const char* className, WmiSource source, void* context);
bool UnregisterWmiSource(uint32_t id);

// Needs the calling thread's component model started (kComNotInitialized).
int32_t WmiCreateLocator(WmiLocator** out);
// Only the local "ROOT\CIMV2" namespace exists (case ignored).
int32_t WmiConnectServer(WmiLocator* locator, const char16_t* nameSpace, WmiServices** out);
int32_t WmiSetProxyBlanket(WmiServices* services);
// Every instance of the class, as the sources give them at this call.
int32_t WmiExecQuery(WmiServices* services, const char16_t* className, WmiEnumerator** out);
// Up to `count` objects: kComOk when `count` came, kComFalse when fewer (the
// end); a negative timeout waits without limit, which never matters here.
int32_t WmiNext(WmiEnumerator* enumerator, int32_t timeoutMs, uint32_t count, WmiObject** objects, uint32_t* returned);

enum class WmiValueKind : uint8_t { Empty, String, Number };
struct WmiValue {
  WmiValueKind kind = WmiValueKind::Empty;
  const char16_t* text = nullptr; // String: valid while the object lives
  uint64_t number = 0;
};
// kComOk with the value, or an Empty value when the object has no such
// property; an error code when the step fails.
int32_t WmiGet(WmiObject* object, const char16_t* name, WmiValue* value);

void WmiRelease(WmiLocator* locator);
void WmiRelease(WmiServices* services);
void WmiRelease(WmiEnumerator* enumerator);
void WmiRelease(WmiObject* object);
// Locators, services, enumerators and objects not yet released.
uint32_t WmiLiveObjectCount();

// For tests: forgets sources and the failure knob; start-up counts stay.
void ResetSystemInfo();

} // namespace platform::os
