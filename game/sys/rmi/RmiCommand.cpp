// This file implements the command service and remote-control layer as they
// stand without a transport: every answer is the neutral one.
#include "game/sys/rmi/RmiCommand.h"

namespace NS_PYRN {

bool RegisterRmiCommand(const char16_t*, RmiCommandHandler, void*) { return true; }
void UnregisterRmiCommand(const char16_t*) {}
// Without a dispatcher no handler can run, so the text is not even parsed.
bool InvokeRmiCommand(const char16_t*, const char16_t*) { return false; }
bool InitializeRmi() { return true; }
void FinalizeRmi() {}
void UpdateRmi() {}

void UpdateRemoteControl(float) {}
int32_t GetRemoteControlMode() { return 0; }
bool IsAutoRemoWaitCommand() { return false; }
float GetAutoRemoWaitCommandTime() { return 0.0f; }
void ResetAutoRemoWaitCommand() {}
bool ReturnFalseDebugSwitch() { return false; }

} // namespace NS_PYRN
