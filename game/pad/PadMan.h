#pragma once
// The pad manager: the one object through which the game reaches its input.
// It owns the four game pad devices, the four pad profiles, the pad config
// and the motion-gesture recogniser; every frame it follows the window focus,
// runs the PC input layer and pad 0, and rebuilds the profiles when the
// player's key options change. Game code calls the free operations below
// and reads keys through pad views (PadViews.h).
//
// What the pad manager needs of the main window and the graphics manager
// comes through small seams owned here: the window (PadManWindow), the
// graphics system's show-cursor byte (set under the graphics manager's
// render lock, skipped while none exists; tests install an exchange of
// their own) and the second immediate draw buffer (none until one exists).
//
// Threads: everything on the main thread except DispatchWindowMessage, which
// the window procedure calls on the render thread. The singleton pointer is
// atomic; dispatch holds a lock that Destroy takes to clear the pointer
// before the object goes, so a message never reaches a dying manager.
#include <cstdint>

#include "game/pad/PadDevice.h"
#include "platform/os/window/WindowTypes.h"

namespace KSUID {
template <class Policy> class KSUserInputTraitsImpl;
} // namespace KSUID

namespace NS_PYRN {

class DefaultPad;
class DbgCamPad;
class DbgMenuPad;
class DbgMapWalkPad;
class DbgMenuStaticLabelNode;
class PadRecorder;
class PyrnSixaxis;

// The main window as the pad manager sees it.
class PadManWindow {
public:
  virtual ~PadManWindow() = default;
  virtual platform::os::WindowHandle GetWindowHandle() const = 0;
  // Sets the foreground flag to whether the window is the foreground window.
  virtual void RefreshForeground() = 0;
  virtual bool IsForeground() const = 0;
};

// The graphics system's show-cursor byte: exchanges the value in and answers
// the old one. Without an exchange installed (tests install one) the pad
// manager exchanges the graphics manager's byte under its render lock, and
// leaves it alone while no manager exists.
using ShowCursorExchange = uint8_t (*)(void* context, uint8_t value);
void SetShowCursorExchange(ShowCursorExchange exchange, void* context);

// The graphics manager's second immediate draw buffer, as the recogniser's
// graphs need it.
class PadDebugDraw {
public:
  virtual ~PadDebugDraw() = default;
  virtual void DrawLine(float x0, float y0, float x1, float y1, uint32_t rgba) = 0;
};
using KyDraw2Source = PadDebugDraw* (*)(void* context);
void SetKyDraw2Source(KyDraw2Source source, void* context);
// The buffer; null while no graphics manager installs its source.
PadDebugDraw* GetKyDraw2();

class PadMan {
public:
  // Construction as specified; members whose allocation failed stay null.
  explicit PadMan(PadManWindow* window);
  virtual ~PadMan();
  PadMan(const PadMan&) = delete;
  PadMan& operator=(const PadMan&) = delete;

  // --- free operations on the singleton ---
  // Null outside its lifetime.
  static PadMan* GetInstance();
  // Stores null when the heap has no room. A pad manager already there is
  // destroyed first.
  static void Create(PadManWindow* window);
  static void Destroy();
  // Nothing without a singleton.
  static void Update(float frameTime);
  // Null without a singleton; pad index modulo 4 (Euclidean, so -1 is pad 3).
  static PadDevice* GetPad(int32_t index);
  // Any thread: pad 0's menu-cursor flag, read under the dispatch lock;
  // false without a pad 0.
  static bool GetPadZeroMenuCursor(bool* on);
  // Any thread; 0 without a singleton.
  static int32_t DispatchWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                                       int64_t lparam);
  static void SuspendProfile(int32_t pad, int32_t profile);
  static void ResumeProfile(int32_t pad, int32_t profile);
  static bool IsProfileSuspended(int32_t pad, int32_t profile);
  static void SetVibration(int32_t pad, float smallMotor, float largeMotor);
  static void SetVibrationScale(float scale);
  static float GetVibrationScale();
  static PyrnSixaxis* GetSixaxis();
  static void RequestGestureInput();
  static void CancelGestureInput();
  static bool GetReservedFlag();
  static bool IsWindowActive();
  static DbgMenuStaticLabelNode* GetDbgMenuNode();
  static void SetMoveActionsDisabled(bool disabled);
  // Whether the PC layer's current device is the mouse or the keyboard.
  static bool IsKeyboardMouseActive();
  // The singleton's pad recorder; null without a debug root.
  static PadRecorder* GetPadRecorder();
  // Flags the frame's world and camera code set; each update clears them.
  static void MarkWorldInput();
  static void MarkCameraSwitch();
  static bool IsWorldInputMarked();
  static bool IsCameraSwitchMarked();
  // The gesture input flag of the last update.
  static bool IsGestureInputOn();

  // Other names the callers use.
  static void UpdateFrame(float frameTime) { Update(frameTime); }
  static int32_t HandleWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                                     int64_t lparam) {
    return DispatchWindowMessage(window, message, wparam, lparam);
  }

  PadDevice* GetDevice(int32_t index) const { return devices_[index]; }
  PadProf* GetProfile(int32_t index) const { return profiles_[index]; }
  PadConfig* GetPadConfig() const { return padConfig_; }
  PyrnSixaxis* GetRecogniser() const { return sixaxis_; }

private:
  void Build();
  void Release();
  void UpdateInstance(float frameTime);
  void UpdateFocus();
  bool UpdateGestureFlag();
  void CreateProfiles();
  void DestroyProfiles();
  void PushProfiles();
  void BuildDebugPages();
  int32_t Dispatch(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);

  PadManWindow* window_;
  PadDevice* devices_[4] = {};
  PadProf* profiles_[kPadProfileCount] = {};
  PyrnSixaxis* sixaxis_ = nullptr;
  PadConfig* padConfig_ = nullptr;
  bool gestureRequest_ = false;
  bool gestureCancel_ = false;
  int8_t gestureCountdown_ = 3;
  bool gestureInput_ = false;
  bool reservedFlag_ = false;
  float vibrationScale_ = 1.0f;
  bool windowActive_ = false;
  bool worldInputMarked_ = false;
  bool cameraSwitchMarked_ = false;
  DbgMenuStaticLabelNode* debugNode_ = nullptr;
  DefaultPad* debugDefaultPad_ = nullptr;
  DbgCamPad* debugCamPad_ = nullptr;
  DbgMenuPad* debugMenuPad_ = nullptr;
  DbgMapWalkPad* debugMapWalkPad_ = nullptr;
  PadRecorder* padRecorder_ = nullptr;
  KSUID::KSUserInputTraitsImpl<InputPolicy>* deviceTraits_ = nullptr;
};

// Other names the shell uses.
inline void CreatePadMan(PadManWindow* window) { PadMan::Create(window); }
inline void DestroyPadMan() { PadMan::Destroy(); }

} // namespace NS_PYRN
