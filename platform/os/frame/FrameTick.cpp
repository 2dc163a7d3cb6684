// This file implements the platform frame tick: the subscriber list and the
// call that runs it.
#include "platform/os/frame/FrameTick.h"

#include <mutex>
#include <vector>

#include "platform/os/window/WindowConfig.h"

namespace platform::os {

namespace {

struct Subscriber {
  uint32_t id;
  FrameTickHandler handler;
  void* context;
};

struct TickState {
  // The window's close knob is the first subscriber, whoever ticks first.
  TickState() : subscribers{{1, &WindowFrameTick, nullptr}} {}
  std::mutex lock;
  std::vector<Subscriber> subscribers;
  uint32_t nextId = 2;
  uint64_t ticks = 0;
};

TickState& State() {
  static TickState* state = new TickState; // immortal: exit-time frames may still tick
  return *state;
}

} // namespace

uint32_t SubscribeFrameTick(FrameTickHandler handler, void* context) {
  if (!handler) return 0;
  TickState& s = State();
  std::lock_guard lock(s.lock);
  const uint32_t id = s.nextId++;
  s.subscribers.push_back(Subscriber{id, handler, context});
  return id;
}

bool UnsubscribeFrameTick(uint32_t id) {
  TickState& s = State();
  std::lock_guard lock(s.lock);
  return std::erase_if(s.subscribers, [&](const Subscriber& sub) { return sub.id == id; }) > 0;
}

void RunFrameTick() {
  TickState& s = State();
  std::vector<Subscriber> snapshot;
  {
    std::lock_guard lock(s.lock);
    ++s.ticks;
    snapshot = s.subscribers;
  }
  for (const Subscriber& sub : snapshot) {
    // One that an earlier subscriber of this tick removed is skipped.
    bool live = false;
    {
      std::lock_guard lock(s.lock);
      for (const Subscriber& current : s.subscribers)
        live = live || current.id == sub.id;
    }
    if (live) sub.handler(sub.context);
  }
}

uint64_t FrameTickCount() {
  TickState& s = State();
  std::lock_guard lock(s.lock);
  return s.ticks;
}

} // namespace platform::os
