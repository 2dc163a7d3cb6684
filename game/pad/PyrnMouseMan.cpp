// This file implements the mouse manager's frame update and its instance.
#include "game/pad/PyrnMouseMan.h"

#include <cmath>
#include <limits>

#include "engine/kernel/allocator/KSNew.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/render/HgMan.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "platform/os/window/Window.h"

namespace NS_PYRN {

namespace os = platform::os;

namespace {

// The graphics manager's screen size and newest finished button record;
// nothing while there is no manager.
bool GraphicsScreenSize(void*, float* width, float* height) {
  if (!HgMan::Exists()) return false;
  const float* size = HgMan::GetScreenSize();
  *width = size[0];
  *height = size[1];
  return true;
}

const uint8_t* GraphicsButtons(void*) {
  static_assert(sizeof(PyrnWin32Util) == 3, "the record is the three button bytes");
  return reinterpret_cast<const uint8_t*>(HgMan::GetMouseButtonState());
}

struct Sources {
  std::atomic<PyrnMouseFlagSource> flag{nullptr};
  std::atomic<void*> flagContext{nullptr};
  PyrnMouseGraphicsSource graphics{GraphicsScreenSize, GraphicsButtons, nullptr};
};

Sources& GetSources() {
  static Sources sources;
  return sources;
}

std::atomic<PyrnMouseManImp*> g_mouseMan{nullptr};

// Toward zero, held to the integer range (a far-off cursor on a tiny client
// must not overflow the conversion).
int32_t Truncate(float value) {
  if (!(value > static_cast<float>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(value < static_cast<float>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

} // namespace

void SetPyrnMouseFlagSource(PyrnMouseFlagSource source, void* context) {
  GetSources().flagContext.store(context, std::memory_order_relaxed);
  GetSources().flag.store(source, std::memory_order_release);
}

void SetPyrnMouseGraphicsSource(const PyrnMouseGraphicsSource& source) { GetSources().graphics = source; }

bool MapClientToScreen(float screenWidth, float screenHeight, int32_t clientWidth, int32_t clientHeight,
                       os::Point* point) {
  if (!(screenWidth > 0.0f) || !(screenHeight > 0.0f) || clientWidth <= 0 || clientHeight <= 0) return false;
  const float w = static_cast<float>(clientWidth);
  const float h = static_cast<float>(clientHeight);
  float contentWidth = w;
  float contentHeight = h;
  float marginX = 0.0f;
  float marginY = 0.0f;
  if (w * screenHeight > h * screenWidth) {
    contentWidth = h * screenWidth / screenHeight;
    marginX = (w - contentWidth) * 0.5f;
  } else {
    contentHeight = w * screenHeight / screenWidth;
    marginY = (h - contentHeight) * 0.5f;
  }
  point->x = Truncate((static_cast<float>(point->x) - marginX) * screenWidth / contentWidth);
  point->y = Truncate((static_cast<float>(point->y) - marginY) * screenHeight / contentHeight);
  return true;
}

PyrnMouseManImp::PyrnMouseManImp() { BuildPage(GetSystemDbgMenuNode()); }

PyrnMouseManImp::~PyrnMouseManImp() { ReleasePage(); }

bool PyrnMouseManImp::IsActive() const {
  const Sources& sources = GetSources();
  const PyrnMouseFlagSource flag = sources.flag.load(std::memory_order_acquire);
  return flag && flag(sources.flagContext.load(std::memory_order_relaxed));
}

void PyrnMouseManImp::Update(float frameTime) {
  // A notch shows for one update; the same value again is no new movement.
  const int32_t wheel = wheel_.load(std::memory_order_acquire);
  if (wheel == prevWheel_)
    wheel_.store(0, std::memory_order_release);
  else
    prevWheel_ = wheel;

  if (IsActive()) UpdateCursor();
  UpdateButtons(frameTime);
}

void PyrnMouseManImp::UpdateCursor() {
  os::Point point;
  const bool gotCursor = os::GetCursorPosition(&point);
  if (gotCursor && os::ScreenToClient(window_, &point)) {
    os::Rect client;
    if (os::GetClientRect(window_, &client)) {
      const PyrnMouseGraphicsSource& graphics = GetSources().graphics;
      float width = 0.0f;
      float height = 0.0f;
      if (!graphics.screenSize || !graphics.screenSize(graphics.context, &width, &height)) width = height = 0.0f;
      // Without a picture size or a client area there is nothing to map
      // into: the cursor keeps its last place.
      if (!MapClientToScreen(width, height, client.Width(), client.Height(), &point)) point = position_;
    }
  }
  if (!gotCursor) point = os::Point{};
  prevPosition_ = position_;
  position_ = point;
  moved_ = position_ == prevPosition_ ? 0 : 1;
}

void PyrnMouseManImp::UpdateButtons(float frameTime) {
  const PyrnMouseGraphicsSource& graphics = GetSources().graphics;
  const uint8_t* down = graphics.buttons ? graphics.buttons(graphics.context) : nullptr;
  if (!down) return;
  for (int32_t i = 0; i < kMouseButtonCount; ++i) {
    PyrnMouseButton& button = buttons_[i];
    if (down[i]) {
      if (!button.pressed && !button.held) {
        button.pressed = 1;
        button.released = 0;
        button.held = 1;
      } else {
        button.held = 1;
        button.holdTime += frameTime;
        button.pressed = 0;
      }
    } else {
      button.released = button.pressed || button.held ? 1 : 0;
      button.held = 0;
      button.holdTime = 0.0f;
      button.pressed = 0;
    }
  }
}

PyrnMouseManImp* GetPyrnMouseMan() { return g_mouseMan.load(std::memory_order_acquire); }

void CreatePyrnMouseMan(os::WindowHandle window) {
  if (GetPyrnMouseMan()) return;
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  PyrnMouseManImp* made = KSNewObject<PyrnMouseManImp>(g_MemoryDomainAllocator[MD_MAIN]);
  if (!made) return;
  made->SetWindow(window);
  g_mouseMan.store(made, std::memory_order_release);
}

void DestroyPyrnMouseMan() {
  PyrnMouseManImp* made = g_mouseMan.exchange(nullptr, std::memory_order_acq_rel);
  KSDeleteObject(made);
}

} // namespace NS_PYRN
