// This file implements the pad queries' view of the game state.
#include "game/pad/PadGameState.h"

#include "engine/runtime/KSPanic.h"

namespace NS_PYRN {

namespace {

constexpr const char* kSource = "PadGameState.cpp";

PadGameStateQueries g_queries;

} // namespace

void SetPadGameStateQueries(const PadGameStateQueries& queries) { g_queries = queries; }

bool IsRemoPlaying() { return g_queries.isRemoPlaying != nullptr && g_queries.isRemoPlaying(); }

bool GetControlledChrState(PadControlledChr* out) {
  return g_queries.controlledChr != nullptr && g_queries.controlledChr(out);
}

int32_t GetActivePromptCount() {
  if (g_queries.activePromptCount == nullptr)
    KS_PANIC(kSource, __LINE__, "Pad query: the event action manager (PyrnEventActManImp) is not available.");
  return g_queries.activePromptCount();
}

bool GetTalkState(PadTalkState* out) { return g_queries.talkState != nullptr && g_queries.talkState(out); }

bool GetCameraDirection(PadCameraDirection* out) {
  return g_queries.cameraDirection != nullptr && g_queries.cameraDirection(out);
}

int32_t GetPlayerRecordCounter() {
  if (g_queries.playerRecordCounter == nullptr)
    KS_PANIC(kSource, __LINE__, "Pad query: the game data manager (GameDataMan) is not available.");
  return g_queries.playerRecordCounter();
}

} // namespace NS_PYRN
