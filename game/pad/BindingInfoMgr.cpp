// This file implements the binding manager, its queries and its editing.
#include "game/pad/BindingInfoMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace NS_PYRN {

namespace {

constexpr int32_t kKeyboardKeyCount = 256;
constexpr int32_t kXInputKeyCount = 24;
constexpr int32_t kDirectInputKeyCount = 32;
constexpr uint32_t kTextKeyboardMouse = 30004092;
constexpr uint32_t kTextKeyboardMouseAlt = 30004080;
constexpr uint32_t kTextXInput = 30004093;
constexpr uint32_t kTextListedModel = 30004096;

[[noreturn]] void Panic(const char* what) {
  std::fprintf(stderr, "binding manager: %s\n", what);
  std::abort();
}

void AddSharedPairs(QBindingInfo& set) {
  set.sharedPairs.emplace_back(19, 20);
  set.sharedPairs.emplace_back(20, 19);
}

bool IsSharedPair(const QBindingInfo& set, int32_t first, int32_t second) {
  return std::find(set.sharedPairs.begin(), set.sharedPairs.end(), std::make_pair(first, second)) !=
         set.sharedPairs.end();
}

bool IsMouseCode(int32_t code) { return code >= kMouseCodeBase && code != kNoInput; }

} // namespace

int32_t BindingKindOfDeviceKind(int32_t deviceKind) {
  switch (deviceKind) {
  case 1:
  case 2:
    return 0;
  case 3:
    return 1;
  case 5:
    return 3;
  case 6:
    return 4;
  default:
    return 0;
  }
}

QBindingInfoMgr::QBindingInfoMgr(VersionedIniFile* file, PcInputState* input) : file_(file), input_(input) {}

void QBindingInfoMgr::Initialize() { AddKeyboardMouseBindingInfos(); }

QBindingInfo& QBindingInfoMgr::GetBindingInfo(int32_t index) {
  if (index < 0 || index >= GetBindingInfoCount()) Panic("binding set index out of range");
  return sets_[static_cast<size_t>(index)];
}

const QBindingInfo& QBindingInfoMgr::GetBindingInfo(int32_t index) const {
  if (index < 0 || index >= GetBindingInfoCount()) Panic("binding set index out of range");
  return sets_[static_cast<size_t>(index)];
}

QBindingInfo* QBindingInfoMgr::FindBindingInfo(const std::string& name) {
  for (QBindingInfo& set : sets_)
    if (set.sectionName == name) return &set;
  return nullptr;
}

int32_t QBindingInfoMgr::IndexOfBindingInfo(const std::string& name) const {
  for (size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].sectionName == name) return static_cast<int32_t>(i);
  return GetBindingInfoCount();
}

int32_t QBindingInfoMgr::IndexOfFirstBindingInfoOfKind(int32_t kind) const {
  for (size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].kind == kind) return static_cast<int32_t>(i);
  return GetBindingInfoCount();
}

std::vector<QBindingInfo*> QBindingInfoMgr::FindBindingInfosOfKind(int32_t kind) {
  std::vector<QBindingInfo*> found;
  for (QBindingInfo& set : sets_)
    if (set.kind == kind) found.push_back(&set);
  return found;
}

QBinding QBindingInfoMgr::GetEffectiveBinding(const QBindingInfo& set, int32_t action) const {
  if (action < 0 || action >= kActionCount || set.disabled.test(static_cast<size_t>(action))) return kUnboundBinding;
  return set.bindings[static_cast<size_t>(action)];
}

bool QBindingInfoMgr::IsListedModel(int32_t index) const {
  return IsListedModelProductGuid(GetBindingInfo(index).productGuid);
}

void QBindingInfoMgr::SetActionDisabled(int32_t action, int32_t index, bool on) {
  if (action < 0 || action >= kActionCount) return;
  GetBindingInfo(index).disabled.set(static_cast<size_t>(action), on);
}

void QBindingInfoMgr::SetActionDisabledInAll(int32_t action, bool on) {
  if (action < 0 || action >= kActionCount) return;
  for (QBindingInfo& set : sets_)
    set.disabled.set(static_cast<size_t>(action), on);
}

void QBindingInfoMgr::SetAllActionsDisabled(bool on) {
  for (QBindingInfo& set : sets_) {
    if (on)
      set.disabled.set();
    else
      set.disabled.reset();
  }
}

void QBindingInfoMgr::RemoveBindingInfo(const std::string& instanceGuid) {
  const int32_t index = IndexOfBindingInfo(instanceGuid);
  if (index == GetBindingInfoCount()) return;
  // The edit state may point into the list; an edit does not survive a set
  // leaving.
  editList_.clear();
  editTarget_ = nullptr;
  sets_.erase(sets_.begin() + index);
}

void QBindingInfoMgr::LoadSet(QBindingInfo& set, DefaultTable table) {
  const bool keyboard = table == DefaultTable::KeyboardMouse || table == DefaultTable::KeyboardMouseAlt;
  IniWriteBatch batch(file_);
  for (const int32_t action : GetActionRowOrder()) {
    const auto slot = static_cast<size_t>(action);
    const char* name = GetActionName(action);
    const DefaultBindingRow row = GetDefaultBinding(table, action);
    int32_t primary = row.primary;
    int32_t modifier = kNoInput;
    const std::string modName = std::string(name) + "_mod";
    if (file_ != nullptr) primary = file_->GetInt(set.sectionName.c_str(), name, row.primary);
    if (keyboard && file_ != nullptr)
      modifier = file_->GetInt(set.sectionName.c_str(), modName.c_str(), row.modifier);
    else if (keyboard)
      modifier = row.modifier;
    QBinding binding{primary, modifier};
    QBinding fallback{row.primary, keyboard ? row.modifier : kNoInput};
    if (keyboard) {
      binding = {ScanCodeToVirtualKey(primary), ScanCodeToVirtualKey(modifier)};
      fallback = {ScanCodeToVirtualKey(fallback.primary), ScanCodeToVirtualKey(fallback.modifier)};
    }
    set.bindings[slot] = binding;
    set.workingBindings[slot] = binding;
    set.defaultBindings[slot] = fallback;
    set.conflictWhenUnbound.set(slot, row.conflictWhenUnbound);
    if (file_ != nullptr) {
      file_->SetInt(set.sectionName.c_str(), name, primary);
      if (keyboard) file_->SetInt(set.sectionName.c_str(), modName.c_str(), modifier);
    }
  }
}

void QBindingInfoMgr::AddKeyboardMouseBindingInfos() {
  IniWriteBatch batch(file_);
  QBindingInfo main;
  main.kind = kBindingKindKeyboardMouse;
  main.displayName = "Keyboard & Mouse";
  main.sectionName = "KEYBOARD_AND_MOUSE";
  main.displayTextId = kTextKeyboardMouse;
  AddSharedPairs(main);
  LoadSet(main, DefaultTable::KeyboardMouse);
  QBindingInfo alt;
  alt.kind = kBindingKindKeyboardMouse;
  alt.displayName = "Keyboard & Mouse Alt";
  alt.sectionName = "KEYBOARD_AND_MOUSE_ALT";
  alt.displayTextId = kTextKeyboardMouseAlt;
  AddSharedPairs(alt);
  LoadSet(alt, DefaultTable::KeyboardMouseAlt);
  editList_.clear();
  editTarget_ = nullptr;
  sets_.push_back(std::move(main));
  sets_.push_back(std::move(alt));
}

void QBindingInfoMgr::AddXInputBindingInfo() {
  QBindingInfo set;
  set.kind = kBindingKindXInput;
  set.displayName = "XInput";
  set.sectionName = "XINPUT";
  set.displayTextId = kTextXInput;
  AddSharedPairs(set);
  LoadSet(set, DefaultTable::XInput);
  editList_.clear();
  editTarget_ = nullptr;
  sets_.push_back(std::move(set));
}

void QBindingInfoMgr::AddDirectInputBindingInfo(const std::string& instanceGuid, const std::string& productGuid,
                                                const std::string& productName) {
  QBindingInfo* set = FindBindingInfo(instanceGuid);
  if (set == nullptr) {
    QBindingInfo fresh;
    fresh.kind = kBindingKindDirectInput;
    fresh.displayName = productName;
    fresh.sectionName = instanceGuid;
    fresh.productGuid = productGuid;
    fresh.displayTextId = IsListedModelProductGuid(productGuid) ? kTextListedModel : 0;
    AddSharedPairs(fresh);
    editList_.clear();
    editTarget_ = nullptr;
    sets_.push_back(std::move(fresh));
    set = &sets_.back();
  }
  LoadSet(*set, DefaultTable::DirectInput);
}

void QBindingInfoMgr::SyncXInputBindingInfo() {
  const bool connected = input_ != nullptr && input_->GetConnectedXInputPadCount() > 0;
  const int32_t index = IndexOfFirstBindingInfoOfKind(kBindingKindXInput);
  const bool exists = index != GetBindingInfoCount();
  if (connected) {
    if (!exists) AddXInputBindingInfo();
    return;
  }
  if (!exists) return;
  editList_.clear();
  editTarget_ = nullptr;
  sets_.erase(sets_.begin() + index);
  if (input_ != nullptr) input_->SetCurrentKind(kDeviceKindKeyboard);
}

int32_t QBindingInfoMgr::GetCurrentBindingInfoIndex() const {
  const int32_t kind = input_ == nullptr ? 0 : input_->GetCurrentKind();
  switch (kind) {
  case 0:
    return 0;
  case kDeviceKindMouse:
  case kDeviceKindKeyboard:
    return IndexOfFirstBindingInfoOfKind(kBindingKindKeyboardMouse);
  case kDeviceKindXInput:
    return IndexOfFirstBindingInfoOfKind(kBindingKindXInput);
  case kDeviceKindDirectInput:
    return IndexOfBindingInfo(input_->GetCurrentPadInstanceGuid());
  default:
    return GetBindingInfoCount();
  }
}

int32_t QBindingInfoMgr::ReadCode(int32_t deviceKind, int32_t code, Query query) const {
  int32_t count = 0;
  switch (deviceKind) {
  case kDeviceKindMouse:
    count = kMouseKeyCount;
    break;
  case kDeviceKindKeyboard:
    count = kKeyboardKeyCount;
    break;
  case kDeviceKindXInput:
    count = kXInputKeyCount;
    break;
  case kDeviceKindDirectInput:
    count = kDirectInputKeyCount;
    break;
  default:
    return 0;
  }
  if (code < 0 || code >= count || input_ == nullptr) return 0;
  const PcKeyState state = input_->GetKeyState(deviceKind, code);
  switch (query) {
  case Query::Down:
    return state.down ? 1 : 0;
  case Query::Pressed:
    return state.pressed ? 1 : 0;
  case Query::Released:
    return state.released ? 1 : 0;
  case Query::HoldFrames:
    return state.holdFrames;
  }
  return 0;
}

bool QBindingInfoMgr::IsModifierDown(int32_t modifier) const {
  if (modifier < kMouseCodeBase) return ReadCode(kDeviceKindKeyboard, modifier, Query::Down) != 0;
  return ReadCode(kDeviceKindMouse, modifier - kMouseCodeBase, Query::Down) != 0;
}

int32_t QBindingInfoMgr::Ask(int32_t action, Query query) const {
  if (input_ == nullptr || action < 0 || action >= kActionCount) return 0;
  const int32_t kind = input_->GetCurrentKind();
  const int32_t setKind = BindingKindOfDeviceKind(kind);
  int32_t result = 0;
  switch (kind) {
  case kDeviceKindMouse:
    for (const QBindingInfo& set : sets_) {
      if (result != 0) break;
      if (set.kind != setKind) continue;
      const QBinding binding = GetEffectiveBinding(set, action);
      if (!IsMouseCode(binding.primary)) continue;
      if (binding.modifier != kNoInput &&
          (!IsMouseCode(binding.modifier) ||
           ReadCode(kDeviceKindMouse, binding.modifier - kMouseCodeBase, Query::Down) == 0))
        continue;
      result = ReadCode(kDeviceKindMouse, binding.primary - kMouseCodeBase, query);
    }
    return result;
  case kDeviceKindKeyboard:
    for (const QBindingInfo& set : sets_) {
      if (result != 0) break;
      if (set.kind != setKind) continue;
      const QBinding binding = GetEffectiveBinding(set, action);
      if (binding.primary == kNoInput) continue;
      if (binding.modifier != kNoInput && !IsModifierDown(binding.modifier)) continue;
      result = binding.primary < kMouseCodeBase ? ReadCode(kDeviceKindKeyboard, binding.primary, query)
                                                : ReadCode(kDeviceKindMouse, binding.primary - kMouseCodeBase, query);
      if (result == 0 || binding.modifier != kNoInput) continue;
      // A plain binding gives way to another action of the set on the same
      // input whose modifier is held: Shift + left button is not also left
      // button.
      for (int32_t other = 0; other < kActionCount; ++other) {
        if (other == action) continue;
        const QBinding rival = GetEffectiveBinding(set, other);
        if (rival.primary == binding.primary && rival.modifier != kNoInput && IsModifierDown(rival.modifier)) {
          result = 0;
          break;
        }
      }
    }
    return result;
  case kDeviceKindXInput:
    for (const QBindingInfo& set : sets_) {
      if (result != 0) break;
      if (set.kind != setKind) continue;
      result = ReadCode(kDeviceKindXInput, GetEffectiveBinding(set, action).primary, query);
    }
    return result;
  case kDeviceKindDirectInput: {
    const int32_t index = IndexOfBindingInfo(input_->GetCurrentPadInstanceGuid());
    if (index == GetBindingInfoCount()) return 0;
    return ReadCode(kDeviceKindDirectInput, GetEffectiveBinding(sets_[static_cast<size_t>(index)], action).primary,
                    query);
  }
  default:
    return 0;
  }
}

bool QBindingInfoMgr::IsActionDown(int32_t action) const { return Ask(action, Query::Down) != 0; }
bool QBindingInfoMgr::IsActionPressed(int32_t action) const { return Ask(action, Query::Pressed) != 0; }
bool QBindingInfoMgr::IsActionReleased(int32_t action) const { return Ask(action, Query::Released) != 0; }
int32_t QBindingInfoMgr::GetActionHoldFrames(int32_t action) const { return Ask(action, Query::HoldFrames); }

bool QBindingInfoMgr::SharesPrimaryBinding(int32_t action, int32_t first, int32_t last) const {
  if (input_ == nullptr || action < 0 || action >= kActionCount) return false;
  first = std::max(first, 0);
  last = std::min(last, kActionCount);
  const auto shares = [&](const QBindingInfo& set) {
    const int32_t primary = GetEffectiveBinding(set, action).primary;
    for (int32_t other = first; other < last; ++other)
      if (GetEffectiveBinding(set, other).primary == primary) return true;
    return false;
  };
  const int32_t kind = input_->GetCurrentKind();
  if (kind == kDeviceKindMouse || kind == kDeviceKindKeyboard || kind == kDeviceKindXInput) {
    const int32_t setKind = BindingKindOfDeviceKind(kind);
    for (const QBindingInfo& set : sets_)
      if (set.kind == setKind && shares(set)) return true;
    return false;
  }
  if (kind == kDeviceKindDirectInput) {
    const int32_t index = IndexOfBindingInfo(input_->GetCurrentPadInstanceGuid());
    return index != GetBindingInfoCount() && shares(sets_[static_cast<size_t>(index)]);
  }
  return false;
}

bool QBindingInfoMgr::IsReservedBinding(const QBinding& binding) const {
  const int32_t kind = input_ == nullptr ? 0 : input_->GetCurrentKind();
  const auto alone = [&](int32_t code) { return binding == QBinding{code, kNoInput}; };
  switch (kind) {
  case kDeviceKindKeyboard:
    return alone(27) || alone(12) || alone(44) || alone(92) || alone(91) ||
           (binding.primary >= 226 && binding.primary <= 255);
  case kDeviceKindXInput:
    return alone(2) || (binding.primary >= 16 && binding.primary <= 23);
  case kDeviceKindDirectInput:
    switch (binding.primary) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
      return true;
    default:
      return alone(25);
    }
  default:
    return false;
  }
}

void QBindingInfoMgr::WriteSet(QBindingInfo& set) {
  set.bindings = set.workingBindings;
  if (file_ == nullptr) return;
  const bool keyboard = set.kind == kBindingKindKeyboardMouse;
  for (int32_t action = 0; action < kActionCount; ++action) {
    const char* name = GetActionName(action);
    const QBinding& binding = set.bindings[static_cast<size_t>(action)];
    if (keyboard) {
      file_->SetInt(set.sectionName.c_str(), name, VirtualKeyToScanCode(binding.primary));
      const std::string modName = std::string(name) + "_mod";
      file_->SetInt(set.sectionName.c_str(), modName.c_str(), VirtualKeyToScanCode(binding.modifier));
    } else {
      file_->SetInt(set.sectionName.c_str(), name, binding.primary);
    }
  }
}

void QBindingInfoMgr::Save() {
  IniWriteBatch batch(file_);
  // Every set is written once, in list order; the result is what writing each
  // kind's sets together gives.
  for (QBindingInfo& set : sets_)
    WriteSet(set);
}

void QBindingInfoMgr::BeginEdit(QBindingInfo* target, const std::vector<QBindingInfo*>& linkedSets) {
  editTarget_ = target;
  editList_ = linkedSets.empty() ? std::vector<QBindingInfo*>{target} : linkedSets;
  for (QBindingInfo* set : editList_) {
    if (set == nullptr) continue;
    set->conflictsBefore.clear();
    set->conflictsAfter.clear();
  }
  editConflict_ = false;
}

bool QBindingInfoMgr::CheckConflict(int32_t action, const QBinding& candidate, int32_t first, int32_t last) {
  if (action < 0 || action >= kActionCount || first < 0 || last > kActionCount || first > last)
    Panic("conflict check outside the actions");
  pending_ = candidate;
  if (editList_.empty() || editList_[0] == nullptr || editTarget_ == nullptr) return false;
  if (editList_.size() == 1) return CheckSingle(*editList_[0], action, candidate, first, last);
  return CheckPair(action, candidate, first, last);
}

bool QBindingInfoMgr::CheckSingle(QBindingInfo& set, int32_t action, const QBinding& candidate, int32_t first,
                                  int32_t last) {
  QBinding& entry = set.workingBindings[static_cast<size_t>(action)];
  const QBinding saved = entry;
  bool conflict = false;
  for (int32_t i = first; i < last; ++i) {
    for (int32_t k = first; k < last; ++k) {
      if (i == k) continue;
      const auto clash = [&] {
        return set.workingBindings[static_cast<size_t>(i)].primary ==
                   set.workingBindings[static_cast<size_t>(k)].primary &&
               !IsSharedPair(set, i, k);
      };
      entry = saved;
      if (clash()) set.conflictsBefore.push_back(i);
      entry = candidate;
      if (clash()) {
        set.conflictsAfter.push_back(i);
        set.hasConflict = true;
        conflict = true;
      }
    }
  }
  entry = saved;
  return conflict;
}

bool QBindingInfoMgr::CheckPair(int32_t action, const QBinding& candidate, int32_t first, int32_t last) {
  QBindingInfo& a = *editList_[0];
  QBindingInfo* bPointer = editList_[1];
  if (bPointer == nullptr) return CheckSingle(a, action, candidate, first, last);
  QBindingInfo& b = *bPointer;
  const int32_t n = last - first;
  QBinding& entry = editTarget_->workingBindings[static_cast<size_t>(action)];
  const QBinding saved = entry;
  const auto owner = [&](int32_t p) -> QBindingInfo& { return p < last ? a : b; };
  const auto actionAt = [&](int32_t p) { return p < last ? p : p - n; };
  const auto at = [&](int32_t p) { return owner(p).workingBindings[static_cast<size_t>(actionAt(p))]; };
  const auto conflicts = [&](int32_t j, int32_t i) {
    const QBinding ej = at(j);
    const QBinding ei = at(i);
    const bool clash = ej == ei || (ej.modifier == ei.primary && ei.primary != kNoInput) ||
                       (ei.modifier == ej.primary && ej.primary != kNoInput);
    if (!clash) return false;
    if (j < last) return !IsSharedPair(a, actionAt(j), actionAt(i));
    if (ej.primary == kNoInput && !b.conflictWhenUnbound.test(static_cast<size_t>(actionAt(j)))) return false;
    // The second set's pairs are action ids: matched by the two actions.
    return !IsSharedPair(b, actionAt(j), actionAt(i));
  };
  bool result = false;
  const int32_t end = first + 2 * n;
  for (int32_t j = first; j < end; ++j) {
    for (int32_t i = first; i < end; ++i) {
      if (i == j) continue;
      entry = saved;
      if (conflicts(j, i)) owner(j).conflictsBefore.push_back(actionAt(j));
      entry = candidate;
      if (conflicts(j, i)) {
        owner(j).conflictsAfter.push_back(actionAt(j));
        result = true;
        editConflict_ = true;
      }
    }
  }
  entry = saved;
  return result;
}

void QBindingInfoMgr::AcceptConflicts() {
  for (QBindingInfo* set : editList_)
    if (set != nullptr) set->conflictsBefore = set->conflictsAfter;
}

void QBindingInfoMgr::CommitEdit(int32_t action, QBindingInfo* target, bool unbindConflicts) {
  if (action < 0 || action >= kActionCount || target == nullptr) Panic("commit outside the actions");
  if (editConflict_ && unbindConflicts) {
    for (QBindingInfo* set : editList_) {
      if (set == nullptr) continue;
      for (const int32_t conflicting : set->conflictsBefore)
        set->workingBindings[static_cast<size_t>(conflicting)] = kUnboundBinding;
    }
  }
  target->workingBindings[static_cast<size_t>(action)] = pending_;
  AcceptConflicts();
}

void QBindingInfoMgr::RestoreDefaults() {
  for (QBindingInfo& set : sets_) {
    set.workingBindings = set.defaultBindings;
    set.conflictsBefore.clear();
    set.conflictsAfter.clear();
  }
}

} // namespace NS_PYRN
