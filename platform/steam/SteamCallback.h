#pragma once
// A callback object of the Steam client stand-in: binds one member function
// of an owner to one callback kind, registers itself when constructed and
// unregisters itself when destroyed, so an owner's callbacks go in the
// reverse order of its members. Events whose size is not the event type's
// are dropped, never read.
//
// Thread rules: construct and destroy on the thread that runs the
// callbacks; the handler runs there, inside RunSteamCallbacks.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/steam/SteamClient.h"

namespace platform::steam {

template <class Owner, class EventType, int32_t Kind> class SteamCallback {
  static_assert(std::is_trivially_copyable_v<EventType>, "events arrive as bytes");

public:
  using Handler = void (Owner::*)(const EventType& event);

  SteamCallback(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {
    registered_ = RegisterSteamCallback(Kind, &SteamCallback::Dispatch, this);
  }
  ~SteamCallback() { Unregister(); }
  SteamCallback(const SteamCallback&) = delete;
  SteamCallback& operator=(const SteamCallback&) = delete;

  // The registered flag: set by a successful registration, cleared by
  // Unregister.
  bool IsRegistered() const { return registered_; }

  void Unregister() {
    if (!registered_) return;
    UnregisterSteamCallback(Kind, &SteamCallback::Dispatch, this);
    registered_ = false;
  }

private:
  static void Dispatch(int32_t kind, const void* data, uint32_t size, void* context) {
    if (kind != Kind || size != sizeof(EventType) || !data) return;
    EventType event;
    std::memcpy(&event, data, sizeof event);
    auto* self = static_cast<SteamCallback*>(context);
    (self->owner_->*self->handler_)(event);
  }

  Owner* owner_;
  Handler handler_;
  bool registered_ = false;
};

} // namespace platform::steam
