#pragma once
// The casts that turn PC device keys into the 44 action cells, one helper per
// device, and the two hooks through which the game's pad device answers a
// virtual key from the key bindings: after every device update its helper
// writes the keys that the bindings name into the cells (digital actions OR
// their value in, analog ones take a signed float), and the hooks read the
// cells and the binding manager.
//
// The helpers hold the device and the action table without owning them; the
// binding source is a template argument so that each helper asks its sets
// the same way. Main thread only.
#include <cstdint>
#include <cstring>

#include "game/pad/ActionTable.h"
#include "game/pad/BindingInfoMgr.h"
#include "game/pad/PcInputDevice.h"

namespace NS_PYRN {

// The XInput scale is the float nearest to 1/32767.5, the DirectInput one
// the float nearest to 1/32767.
constexpr float kXInputCastScale = static_cast<float>(1.0 / 32767.5);
constexpr float kDirectInputCastScale = static_cast<float>(1.0 / 32767.0);

class QInputCastHelperBase {
public:
  QInputCastHelperBase() = default;
  QInputCastHelperBase(const QInputCastHelperBase&) = delete;
  QInputCastHelperBase& operator=(const QInputCastHelperBase&) = delete;
  virtual ~QInputCastHelperBase() = default;
  // Casts the actions [first, last); false when the device has no binding set.
  virtual bool Cast(int32_t first, int32_t last) {
    (void)first;
    (void)last;
    return true;
  }
  virtual void CastKey(int32_t action, int32_t key) {
    (void)action;
    (void)key;
  }
};

// The binding source of the game: the binding manager of the PC input
// globals; without it no set applies.
struct QInputCastHelperMgrWindowsVelmora {
  static QBindingInfoMgr* Get();
};

template <int32_t N> class QInputCastHelper : public QInputCastHelperBase {
public:
  QInputCastHelper(const QInputDevice<N>* device, ActionTable* table) : device_(device), table_(table) {}

protected:
  // The key record, or null for a code outside the device: bindings come from
  // a file, so a code may name no key of it.
  const QKeyRecord* Key(int32_t key) const {
    if (device_ == nullptr || key < 0 || key >= N) return nullptr;
    return &device_->GetKeyRecord(key);
  }
  // The action's entry and cell, or false outside the table.
  bool Action(int32_t action, ActionTableEntry* entry, uint32_t** cell) const {
    if (table_ == nullptr || action < 0 || action >= kActionCount) return false;
    *entry = table_->entries[static_cast<size_t>(action)];
    *cell = table_->cells[static_cast<size_t>(action)];
    return *cell != nullptr;
  }
  static void WriteFloat(uint32_t* cell, float value) { std::memcpy(cell, &value, sizeof(value)); }
  // A digital key: OR the value in, or half of it as the analog value.
  void CastDigital(int32_t action, const QKeyRecord& key) {
    ActionTableEntry entry{};
    uint32_t* cell = nullptr;
    if (key.state == 0 || !Action(action, &entry, &cell)) return;
    if (entry.type == kActionTypeDigital) *cell |= static_cast<uint32_t>(entry.value);
    if (entry.type == kActionTypeAnalog) WriteFloat(cell, static_cast<float>(entry.value) * 0.5f);
  }
  // A moving key: OR for a digital action; the magnitude signed by the
  // action's value for an analog one (when `analog` allows it).
  void CastMoving(int32_t action, const QKeyRecord& key, float scale, bool analog) {
    ActionTableEntry entry{};
    uint32_t* cell = nullptr;
    if (key.value == 0 || !Action(action, &entry, &cell)) return;
    if (entry.type == kActionTypeDigital) *cell |= static_cast<uint32_t>(entry.value);
    if (entry.type != kActionTypeAnalog || !analog || entry.value == 0) return;
    const float magnitude = static_cast<float>(key.value < 0 ? -int64_t{key.value} : int64_t{key.value}) * scale;
    WriteFloat(cell, entry.value > 0 ? magnitude : -magnitude);
  }
  // Every set of the kind, in list order, without building a list. The casts
  // walk the actions inside each set: every action has its own cell, so a
  // later set still writes an action's cell after an earlier one, as an
  // action-by-action walk over the sets would.
  template <class Visit> static void ForEachSetOfKind(QBindingInfoMgr& mgr, int32_t kind, Visit visit) {
    const int32_t count = mgr.GetBindingInfoCount();
    for (int32_t i = 0; i < count; ++i) {
      const QBindingInfo& set = mgr.GetBindingInfo(i);
      if (set.kind == kind) visit(set);
    }
  }
  // The primary code every set of the kind binds to each action of
  // [first, last), set by set: visit(action, code).
  template <class Visit>
  static void ForEachBoundCode(QBindingInfoMgr& mgr, int32_t kind, int32_t first, int32_t last, Visit visit) {
    ForEachSetOfKind(mgr, kind, [&](const QBindingInfo& set) {
      for (int32_t a = first; a < last; ++a)
        visit(a, mgr.GetEffectiveBinding(set, a).primary);
    });
  }

  const QInputDevice<N>* device_;
  ActionTable* table_;
};

template <class Source> class QInputCastKeyboardHelper : public QInputCastHelper<256> {
public:
  using QInputCastHelper<256>::QInputCastHelper;
  bool Cast(int32_t first, int32_t last) override {
    QBindingInfoMgr* mgr = Source::Get();
    if (mgr == nullptr) return true;
    ForEachBoundCode(*mgr, kBindingKindKeyboardMouse, first, last, [&](int32_t a, int32_t p) {
      if (p <= 255) CastKey(a, p);
    });
    return true;
  }
};

template <class Source> class QInputCastMouseHelper : public QInputCastHelper<kMouseKeyCount> {
public:
  using QInputCastHelper<kMouseKeyCount>::QInputCastHelper;
  bool Cast(int32_t first, int32_t last) override {
    QBindingInfoMgr* mgr = Source::Get();
    if (mgr == nullptr) return true;
    ForEachBoundCode(*mgr, kBindingKindKeyboardMouse, first, last, [&](int32_t a, int32_t p) {
      if (p >= kMouseCodeBase && p < kNoInput) CastKey(a, p - kMouseCodeBase);
    });
    return true;
  }
};

template <class Source> class QInputCastXInputHelper : public QInputCastHelper<24> {
public:
  using QInputCastHelper<24>::QInputCastHelper;
  bool Cast(int32_t first, int32_t last) override {
    QBindingInfoMgr* mgr = Source::Get();
    if (mgr == nullptr) return true;
    ForEachBoundCode(*mgr, kBindingKindXInput, first, last, [&](int32_t a, int32_t p) {
      if (p != kNoInput) CastKey(a, p);
    });
    return true;
  }
};

template <class Source> class QInputCastDirectInputHelper : public QInputCastHelper<32> {
public:
  QInputCastDirectInputHelper(const QInputDevice<32>* device, ActionTable* table, const std::string* instanceGuid)
      : QInputCastHelper<32>(device, table), instanceGuid_(instanceGuid) {}
  bool Cast(int32_t first, int32_t last) override {
    QBindingInfoMgr* mgr = Source::Get();
    if (mgr == nullptr || instanceGuid_ == nullptr) return false;
    const QBindingInfo* set = mgr->FindBindingInfo(*instanceGuid_);
    if (set == nullptr) return false;
    for (int32_t a = first; a < last; ++a) {
      const int32_t p = mgr->GetEffectiveBinding(*set, a).primary;
      if (p != kNoInput) CastKey(a, p);
    }
    return true;
  }

private:
  const std::string* instanceGuid_;
};

class QInputCastKeyboardHelperVelmora : public QInputCastKeyboardHelper<QInputCastHelperMgrWindowsVelmora> {
public:
  using QInputCastKeyboardHelper::QInputCastKeyboardHelper;
  void CastKey(int32_t action, int32_t key) override;
};

class QInputCastMouseHelperVelmora : public QInputCastMouseHelper<QInputCastHelperMgrWindowsVelmora> {
public:
  using QInputCastMouseHelper::QInputCastMouseHelper;
  void CastKey(int32_t action, int32_t key) override;
};

class QInputCastXInputHelperVelmora : public QInputCastXInputHelper<QInputCastHelperMgrWindowsVelmora> {
public:
  using QInputCastXInputHelper::QInputCastXInputHelper;
  void CastKey(int32_t action, int32_t key) override;
};

class QInputCastDirectInputHelperVelmora : public QInputCastDirectInputHelper<QInputCastHelperMgrWindowsVelmora> {
public:
  using QInputCastDirectInputHelper::QInputCastDirectInputHelper;
  void CastKey(int32_t action, int32_t key) override;
};

// The engine virtual device's hooks. Without the PC input globals (action
// table and binding manager) every key is left unhandled.
float QueryPadAnalog(int32_t key, bool* handled);
bool QueryPadDigital(int32_t key, bool* handled);

// Whether the digital auto-repeat answers at this hold count.
bool IsAutoRepeatFrame(int32_t holdFrames);

} // namespace NS_PYRN
