#pragma once
// What the render thread does for the main thread because the window belongs
// to it: the display-mode entity applies window-mode and resolution changes
// through the main window and reads the mouse buttons from the render
// thread's key state into a ring record of the graphics manager. Also the
// flip-wait scene entity of the manager's flip-wait plan, which keeps the
// frame-rate mode's disable-flip-wait byte.
//
// Contract: all custom commands run on the render thread during replay. A
// record handed over with 0x8095 is written by the render thread and read by
// the main thread only once the render thread has finished with it.
#include <cstdint>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/system/HGSystemWindow.h"
#include "game/render/PyrnDrawEntity.h"

namespace NS_PYRN {

// The mouse buttons of one frame, non-zero when down.
struct PyrnWin32Util {
  uint8_t left = 0;
  uint8_t right = 0;
  uint8_t middle = 0;
};

// The main window as the render side sees it: the game's window class
// implements it (the window lives above this module). Both operations run
// on the render thread, except GetDisplayRequest, which any thread may call.
class PyrnGameWindow : public KSHG::HGSystemWindow {
public:
  // What the window holds for the display options: the user's pending
  // request, its current kind and mode.
  struct DisplayRequest {
    int32_t currentKind = 1;
    KSGR::KSDisplayMode current{};
    bool pending = false;
    int32_t pendingKind = 1;
    uint32_t pendingWidth = 0;
    uint32_t pendingHeight = 0;
  };
  // Switches kind and mode through the device; nothing when both are those
  // in force.
  virtual void ApplyDisplayMode(KSGR::KSDrawDevice* device, int32_t kind, const KSGR::KSDisplayMode& mode) = 0;
  virtual DisplayRequest GetDisplayRequest() const = 0;
  // The window forgets the pending request once the options took it.
  virtual void ClearDisplayRequest() = 0;
};

// The display-mode entity's custom commands.
constexpr uint32_t kPyrnCommandSetWin32Util = 0x8095;
constexpr uint32_t kPyrnCommandSampleMouseButtons = 0x8096;
constexpr uint32_t kPyrnCommandSetDisplayMode = 0x8097;
// Virtual keys of the three mouse buttons.
constexpr int32_t kVirtualKeyLeftButton = 1;
constexpr int32_t kVirtualKeyRightButton = 2;
constexpr int32_t kVirtualKeyMiddleButton = 4;

class PyrnWin32UtilEntity : public KSHG::HGEntity {
public:
  PyrnWin32UtilEntity(KSHG::HGSystem* system, uint32_t handle, PyrnGameWindow* window);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  PyrnGameWindow* GetWindow() const { return window_; }
  PyrnWin32Util* GetCurrentRecord() const { return record_; }

private:
  PyrnGameWindow* window_;
  PyrnWin32Util* record_ = nullptr;
};

class PyrnWin32UtilEntitySeed : public KSHG::HGEntitySeed {
public:
  PyrnWin32UtilEntitySeed(uint32_t env, PyrnGameWindow* w) : environment(env), window(w) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
  uint32_t environment;
  PyrnGameWindow* window;
};

void RecordSetWin32Util(KSHG::HGCommandBuffer& buffer, uint32_t handle, PyrnWin32Util* record);
void RecordSampleMouseButtons(KSHG::HGCommandBuffer& buffer, uint32_t handle);
void RecordSetDisplayMode(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t mode,
                          const KSGR::KSDisplayMode& record);

constexpr uint32_t kPyrnCommandSetDisableFlipWait = 0x8077;
constexpr uint32_t kFlipWaitStageMask = 0x01000000;

class DbgDisableFlipWaitSceneEntity : public PyrnDrawSceneEntity {
public:
  DbgDisableFlipWaitSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t groupMask, uint32_t environment);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  // Hands itself to the collector; drawing does nothing (the flag has no
  // reader in this program).
  void Collect(KSHG::HGDrawEntitySelector& selector) override;

  uint8_t GetDisableFlipWait() const { return disableFlipWait_; }

private:
  uint8_t disableFlipWait_ = 0;
};

class DbgDisableFlipWaitSceneEntitySeed : public PyrnDrawSceneEntitySeed {
public:
  using PyrnDrawSceneEntitySeed::PyrnDrawSceneEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

void RecordSetDisableFlipWait(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t flag);

} // namespace NS_PYRN
