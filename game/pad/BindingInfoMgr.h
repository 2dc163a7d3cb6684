#pragma once
// The binding manager: every binding set of the PC build (two keyboard-and-
// mouse sets, one XInput set while a pad is connected, one set per
// DirectInput pad seen), the action queries for whichever device the player
// touched last, the reserved bindings, saving to the key-binding file and the
// key-option dialog's editing with its conflict checks.
//
// It reads the PC input devices through PcInputState, which the PC input
// manager implements; tests give it a fake. Every code is range-checked for
// its device (keyboard 0-255, mouse 0-13 after 256, XInput 0-23,
// DirectInput 0-31): any other code, negatives included, reads as no input.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/pad/KeyBinding.h"
#include "game/pad/VersionedIniFile.h"

namespace NS_PYRN {

// One input's state this frame.
struct PcKeyState {
  bool down = false;
  bool pressed = false;
  bool released = false;
  int32_t holdFrames = 0;
};

class PcInputState {
public:
  virtual ~PcInputState() = default;
  // The current device's kind (1 mouse, 2 keyboard, 3 XInput, 4 DirectInput),
  // 0 when there is none.
  virtual int32_t GetCurrentKind() const = 0;
  // The current DirectInput pad's instance GUID text.
  virtual std::string GetCurrentPadInstanceGuid() const = 0;
  virtual int32_t GetConnectedXInputPadCount() const = 0;
  virtual void SetCurrentKind(int32_t kind) = 0;
  // The state of a key of the mouse (0-13), the keyboard (0-255) or the
  // current pad of that kind; only codes in range are asked.
  virtual PcKeyState GetKeyState(int32_t deviceKind, int32_t code) const = 0;
};

class QBindingInfoMgr {
public:
  // Neither is owned; the input state may be set later (null: no current
  // device).
  explicit QBindingInfoMgr(VersionedIniFile* file, PcInputState* input = nullptr);
  virtual ~QBindingInfoMgr() = default;
  QBindingInfoMgr(const QBindingInfoMgr&) = delete;
  QBindingInfoMgr& operator=(const QBindingInfoMgr&) = delete;

  void SetInputState(PcInputState* input) { input_ = input; }

  // Builds the two keyboard-and-mouse sets.
  void Initialize();
  void Finalize() {}

  bool IsActionDown(int32_t action) const;
  bool IsActionPressed(int32_t action) const;
  bool IsActionReleased(int32_t action) const;
  int32_t GetActionHoldFrames(int32_t action) const;
  bool SharesPrimaryBinding(int32_t action, int32_t first, int32_t last) const;
  // Copies every set's working bindings into force and writes them, the file
  // replaced once.
  void Save();
  bool IsReservedBinding(const QBinding& binding) const;
  int32_t GetBindingInfoCount() const { return static_cast<int32_t>(sets_.size()); }
  int32_t GetCurrentBindingInfoIndex() const;
  void SyncXInputBindingInfo();
  void AddXInputBindingInfo();
  void AddKeyboardMouseBindingInfos();
  void AddDirectInputBindingInfo(const std::string& instanceGuid, const std::string& productGuid,
                                 const std::string& productName);

  // The index must be below GetBindingInfoCount (a panic otherwise).
  QBindingInfo& GetBindingInfo(int32_t index);
  const QBindingInfo& GetBindingInfo(int32_t index) const;
  QBindingInfo* FindBindingInfo(const std::string& name);
  int32_t IndexOfBindingInfo(const std::string& name) const;
  int32_t IndexOfFirstBindingInfoOfKind(int32_t kind) const;
  std::vector<QBindingInfo*> FindBindingInfosOfKind(int32_t kind);
  QBinding GetEffectiveBinding(const QBindingInfo& set, int32_t action) const;
  bool IsListedModel(int32_t index) const;
  void SetActionDisabled(int32_t action, int32_t index, bool on);
  void SetActionDisabledInAll(int32_t action, bool on);
  void SetAllActionsDisabled(bool on);
  void RemoveBindingInfo(const std::string& instanceGuid);

  // Editing by the key-option dialog.
  void BeginEdit(QBindingInfo* target, const std::vector<QBindingInfo*>& linkedSets);
  // `first` <= `last` within 0..44 and `action` within 0..43 (a panic
  // otherwise).
  bool CheckConflict(int32_t action, const QBinding& candidate, int32_t first, int32_t last);
  void AcceptConflicts();
  void CommitEdit(int32_t action, QBindingInfo* target, bool unbindConflicts);
  // Defaults into every set's working copy, conflict lists emptied.
  void RestoreDefaults();
  bool HasEditConflict() const { return editConflict_; }

private:
  enum class Query { Down, Pressed, Released, HoldFrames };
  int32_t Ask(int32_t action, Query query) const;
  int32_t ReadCode(int32_t deviceKind, int32_t code, Query query) const;
  bool IsModifierDown(int32_t modifier) const;
  void LoadSet(QBindingInfo& set, DefaultTable table);
  void WriteSet(QBindingInfo& set);
  bool CheckSingle(QBindingInfo& set, int32_t action, const QBinding& candidate, int32_t first, int32_t last);
  bool CheckPair(int32_t action, const QBinding& candidate, int32_t first, int32_t last);

  // A deque: sets added while the key-option dialog holds pointers to others
  // leave those pointers valid.
  std::deque<QBindingInfo> sets_;
  VersionedIniFile* file_;
  PcInputState* input_;
  std::vector<QBindingInfo*> editList_;
  QBindingInfo* editTarget_ = nullptr;
  QBinding pending_{};
  bool editConflict_ = false;
};

// The set kind a device kind reads ({1: 0, 2: 0, 3: 1, 5: 3, 6: 4}); 0 for
// any other kind.
int32_t BindingKindOfDeviceKind(int32_t deviceKind);

} // namespace NS_PYRN
