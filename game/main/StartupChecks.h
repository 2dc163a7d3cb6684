#pragma once
// The start-up checks' probes and the Steam warning hook.
#include <cstdint>

namespace NS_PYRN {

// The single-instance mutex's name: fixed in every build, so two copies of
// the program see one mutex.
constexpr const char* kInstanceMutexName = "5b0e8f3a-71c2-4d6e-9a14-c83f2e6b0d57";

// Whether a device at feature level 11_0 can be made on the hardware driver
// (a software driver does not count). Keeps nothing.
bool IsDirect3D11Available();

constexpr uint64_t kMinimumPhysicalMemory = 6ull * 1024 * 1024 * 1024;
// Sums the "Capacity" of every "Win32_PhysicalMemory" instance through the
// management service; any failure of the query reads as too little.
bool HasMinimumPhysicalMemory();

// The Steam warning hook: "[STEAM] Warning(%d): [%s]" to the debugger
// output. The program goes on: a warning is not worth ending it for.
void OnSteamWarningMessage(int32_t severity, const char* text);

} // namespace NS_PYRN
