#pragma once
// The PC input layer's globals, made and torn down in the order the main
// window uses: the key-binding file (loaded), the binding manager over it
// (its keyboard-and-mouse sets built), then the action table; torn down the
// other way round. The PC input manager, once it exists, sits between the
// binding manager and the action table.
//
// Main thread only.
#include "game/pad/ActionTable.h"
#include "game/pad/BindingInfoMgr.h"
#include "game/pad/PcInputDevice.h"
#include "game/pad/VersionedIniFile.h"

namespace NS_PYRN {

extern VersionedIniFile* g_KeyBindingFile;
extern QBindingInfoMgr* g_BindingInfoMgr;
extern ActionTable* g_ActionTable;

// The file sits under the local application-data folder in the region's
// folder (GetRegionFromLanguage); without that folder everything lives in
// memory. Globals already made are torn down first.
void CreatePcInputGlobals(PcInputState* input);
void DestroyPcInputGlobals();

// The mouse keeps its cursor clipped when the debug setting asks for it.
void ApplyClipCursorSetting(QMouseWindows& mouse);

} // namespace NS_PYRN
