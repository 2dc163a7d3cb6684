#pragma once
// Remote debug commands and the remote-control layer for automatic testing.
// Managers register their commands by name ("Class::Operation") when they are
// built and unregister them when destroyed; game code may invoke a command
// with an argument text. No transport exists, so registration succeeds and
// keeps nothing, invocation runs nothing and answers false, the per-frame
// hooks do nothing and every switch answers its neutral value: callers always
// take their normal path.
#include "engine/kernel/thread/KSThread.h"
#include "game/sys/rmi/RmiArguments.h"

namespace NS_PYRN {

using RmiCommandHandler = bool (*)(void* userData, const RmiArgumentMap& arguments);

bool RegisterRmiCommand(const char16_t* name, RmiCommandHandler handler, void* userData);
void UnregisterRmiCommand(const char16_t* name);
bool InvokeRmiCommand(const char16_t* name, const char16_t* argumentText);
bool InitializeRmi();
void FinalizeRmi();
void UpdateRmi();

// The command service object; nothing creates it while there is no transport.
class PyrnRmiMan : public KSKR::KSRunnable {
public:
  void Run(KSKR::KSThreadContext&) override {}
};

void UpdateRemoteControl(float frameTime);
int32_t GetRemoteControlMode();
bool IsAutoRemoWaitCommand();
float GetAutoRemoWaitCommandTime();
void ResetAutoRemoWaitCommand();
bool ReturnFalseDebugSwitch();

} // namespace NS_PYRN
