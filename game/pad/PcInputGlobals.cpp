// This file implements the PC input layer's globals.
#include "game/pad/PcInputGlobals.h"

#include "game/sys/GameProperty.h"
#include "game/sys/RegionLanguage.h"

namespace NS_PYRN {

VersionedIniFile* g_KeyBindingFile = nullptr;
QBindingInfoMgr* g_BindingInfoMgr = nullptr;
ActionTable* g_ActionTable = nullptr;

void CreatePcInputGlobals(PcInputState* input) {
  DestroyPcInputGlobals();
  g_KeyBindingFile = new VersionedIniFile(MakeUserDataPath(KeyBindingFileRelativePath(GetRegionFromLanguage())),
                                          kKeyBindingFileVersion);
  g_KeyBindingFile->Load();
  g_BindingInfoMgr = new QBindingInfoMgr(g_KeyBindingFile, input);
  g_BindingInfoMgr->Initialize();
  g_ActionTable = new ActionTable;
  InitActionTable(*g_ActionTable);
}

void DestroyPcInputGlobals() {
  delete g_ActionTable;
  g_ActionTable = nullptr;
  if (g_BindingInfoMgr != nullptr) g_BindingInfoMgr->Finalize();
  delete g_BindingInfoMgr;
  g_BindingInfoMgr = nullptr;
  delete g_KeyBindingFile;
  g_KeyBindingFile = nullptr;
}

void ApplyClipCursorSetting(QMouseWindows& mouse) { mouse.SetClipCursor(IsDebugClipCursorEnabled()); }

} // namespace NS_PYRN
