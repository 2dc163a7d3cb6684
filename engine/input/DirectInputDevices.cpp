// Registers the engine's pad, keyboard and mouse with both policies' input
// managers.
#include "engine/input/DirectInputDevices.h"

#include <new>

#include "engine/input/KeyboardDevice.h"
#include "engine/input/MouseDevice.h"
#include "engine/input/PadDevice.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSUID {

namespace {

template <class Policy> struct Makers {
  using Manager = KSUserInputManagerImpl<Policy>;
  using Device = KSUI::KSUserInputDevice<Policy>;

  static Device* NewPad(Manager* m, KSKR::KSAllocator* a, int32_t id, const Guid& identity,
                        platform::pad::InputDevice* d, platform::os::WindowHandle w) {
    void* block = KSAllocateFrom(sizeof(PadDevice<Policy>), 8, a);
    return block ? new (block) PadDevice<Policy>(id, identity, d, w, a, m) : nullptr;
  }
  static Device* NewKeyboard(Manager* m, KSKR::KSAllocator* a, int32_t id, platform::pad::InputDevice* d,
                             platform::os::WindowHandle w) {
    void* block = KSAllocateFrom(sizeof(KeyboardDevice<Policy>), 8, a);
    return block ? new (block) KeyboardDevice<Policy>(id, d, w, a, m) : nullptr;
  }
  static Device* NewMouse(Manager* m, KSKR::KSAllocator* a, int32_t id, platform::pad::InputDevice* d,
                          platform::os::WindowHandle w) {
    void* block = KSAllocateFrom(sizeof(MouseDevice<Policy>), 8, a);
    return block ? new (block) MouseDevice<Policy>(id, d, w, a, m) : nullptr;
  }
  static void Register() {
    static_assert(alignof(PadDevice<Policy>) <= 8 && alignof(KeyboardDevice<Policy>) <= 8 &&
                      alignof(MouseDevice<Policy>) <= 8,
                  "the manager frees devices with alignment 8");
    KSUserInputDeviceMakers<Policy> makers;
    makers.pad = &NewPad;
    makers.keyboard = &NewKeyboard;
    makers.mouse = &NewMouse;
    Manager::SetDeviceMakers(makers);
  }
};

} // namespace

void RegisterInputDeviceMakers() {
  Makers<KSKR::KSMultiThreadingPolicy>::Register();
  Makers<KSKR::KSSingleThreadingPolicy>::Register();
}

} // namespace KSUID
