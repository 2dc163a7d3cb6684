// This file implements the device casts into the action cells and the pad
// device's two query hooks.
#include "game/pad/PcInputCast.h"

#include <cmath>

#include "game/pad/PcInputGlobals.h"

namespace NS_PYRN {

QBindingInfoMgr* QInputCastHelperMgrWindowsVelmora::Get() { return g_BindingInfoMgr; }

void QInputCastKeyboardHelperVelmora::CastKey(int32_t action, int32_t key) {
  const QKeyRecord* record = Key(key);
  if (record != nullptr && record->kind == kKeyKindDigital) CastDigital(action, *record);
}

void QInputCastMouseHelperVelmora::CastKey(int32_t action, int32_t key) {
  const QKeyRecord* record = Key(key);
  if (record == nullptr) return;
  if (record->kind == kKeyKindDigital) CastDigital(action, *record);
  // Movement and wheel stay in raw mouse units.
  if (record->kind == kKeyKindRelative) CastMoving(action, *record, 1.0f, true);
}

void QInputCastXInputHelperVelmora::CastKey(int32_t action, int32_t key) {
  const QKeyRecord* record = Key(key);
  if (record == nullptr) return;
  if (record->kind == kKeyKindDigital) CastDigital(action, *record);
  if (record->kind == kKeyKindAxis) CastMoving(action, *record, kXInputCastScale, true);
  if (record->kind == kKeyKindTrigger) CastMoving(action, *record, kXInputCastScale, false);
}

void QInputCastDirectInputHelperVelmora::CastKey(int32_t action, int32_t key) {
  const QKeyRecord* record = Key(key);
  if (record == nullptr) return;
  if (record->kind == kKeyKindDigital) CastDigital(action, *record);
  if (record->kind == kKeyKindAxis) CastMoving(action, *record, kDirectInputCastScale, true);
  if (record->kind == kKeyKindTrigger) CastMoving(action, *record, kDirectInputCastScale, false);
}

namespace {

float ReadCell(const ActionTable& table, int32_t action) {
  if (action < 0 || action >= kActionCount) return 0.0f;
  const uint32_t* cell = table.cells[static_cast<size_t>(action)];
  if (cell == nullptr) return 0.0f;
  float value;
  std::memcpy(&value, cell, sizeof(value));
  return value;
}

// The first of the two cells that holds a value.
float FirstNonZero(const ActionTable& table, int32_t first, int32_t second) {
  const float a = ReadCell(table, first);
  if (std::fabs(a) > 0.0f) return a;
  const float b = ReadCell(table, second);
  return b != 0.0f ? b : 0.0f;
}

} // namespace

float QueryPadAnalog(int32_t key, bool* handled) {
  bool ignored = false;
  bool& out = handled != nullptr ? *handled : ignored;
  out = false;
  const ActionTable* table = g_ActionTable;
  const QBindingInfoMgr* bindings = g_BindingInfoMgr;
  if (table == nullptr || bindings == nullptr) return 0.0f;
  const PadKeyAction record = TranslatePadKey(key, true);
  if (record.primaryAction == kNoAction && record.secondaryAction == kNoAction &&
      record.alternateAction1 == kNoAction && record.alternateAction2 == kNoAction)
    return 0.0f;
  out = true;
  switch (record.mode) {
  case kPadKeyModeConditional:
    if (bindings->IsActionDown(record.conditionAction))
      return FirstNonZero(*table, record.alternateAction1, record.alternateAction2);
    [[fallthrough]];
  case kPadKeyModePlain:
    return FirstNonZero(*table, record.primaryAction, record.secondaryAction);
  default:
    return 0.0f;
  }
}

bool IsAutoRepeatFrame(int32_t holdFrames) {
  if (holdFrames <= 0) return false;
  const int32_t period = holdFrames < 15 ? 20 : holdFrames < 120 ? 10 : 2;
  return holdFrames % period == 0;
}

bool QueryPadDigital(int32_t key, bool* handled) {
  bool ignored = false;
  bool& out = handled != nullptr ? *handled : ignored;
  out = false;
  const QBindingInfoMgr* bindings = g_BindingInfoMgr;
  if (g_ActionTable == nullptr || bindings == nullptr) return false;
  const PadKeyAction record = TranslatePadKey(key, false);
  if (record.primaryAction == kNoAction) return false;
  out = true;
  const int32_t action = record.primaryAction;
  switch (record.mode) {
  case kPadKeyModePlain:
    return bindings->IsActionDown(action);
  case kPadKeyModePressed:
    return bindings->IsActionPressed(action);
  case kPadKeyModeRepeat:
    return bindings->IsActionDown(action) && IsAutoRepeatFrame(bindings->GetActionHoldFrames(action));
  case kPadKeyModePressedOrTenth: {
    if (bindings->IsActionPressed(action)) return true;
    const int32_t hold = bindings->GetActionHoldFrames(action);
    return hold != 0 && hold % 10 == 0;
  }
  default:
    return false;
  }
}

} // namespace NS_PYRN
