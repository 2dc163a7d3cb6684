// Implements the system-information stand-in: per-thread component-model
// start-up and the management query service over registered sources.
#include "platform/os/sysinfo/SystemInfo.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::os {

namespace {

struct ThreadCom {
  uint32_t count = 0;
  ComMode mode = ComMode::Apartment;
};
thread_local ThreadCom t_com;

struct Source {
  uint32_t id;
  std::string className;
  WmiSource source;
  void* context;
};

struct Registry {
  std::mutex lock;
  std::vector<Source> sources;
  uint32_t nextId = 1;
  std::atomic<WmiStep> failing{WmiStep::None};
};

Registry& Info() {
  static Registry* const registry = new Registry();
  return *registry;
}

std::atomic<uint32_t> g_live{0};

bool Fails(WmiStep step) { return Info().failing.load(std::memory_order_relaxed) == step; }

bool EqualsIgnoringCase(const char16_t* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char16_t x = *a;
    char y = *b;
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != static_cast<char16_t>(static_cast<unsigned char>(y))) return false;
  }
  return *a == 0 && *b == 0;
}

} // namespace

class WmiLocator {};
class WmiServices {};

class WmiObject {
public:
  struct Property {
    std::u16string name;
    WmiValue value;
    std::u16string text;
  };
  std::vector<Property> properties;
};

class WmiEnumerator {
public:
  std::vector<std::unique_ptr<WmiObject>> pending;
  size_t next = 0;
};

namespace {

class Collector final : public WmiInstanceBuilder {
public:
  explicit Collector(std::vector<std::unique_ptr<WmiObject>>& out) : out_(out) {}
  void AddString(const char16_t* name, const char16_t* value) override {
    WmiObject::Property p;
    p.name = name ? name : u"";
    p.text = value ? value : u"";
    p.value.kind = WmiValueKind::String;
    Current().properties.push_back(std::move(p));
  }
  void AddNumber(const char16_t* name, uint64_t value) override {
    WmiObject::Property p;
    p.name = name ? name : u"";
    p.value.kind = WmiValueKind::Number;
    p.value.number = value;
    Current().properties.push_back(std::move(p));
  }
  void NextInstance() override { open_ = false; }
  // A source that adds nothing to its last started instance leaves no empty
  // object behind.
  void Begin() { open_ = false; }

private:
  WmiObject& Current() {
    if (!open_) {
      out_.push_back(std::make_unique<WmiObject>());
      open_ = true;
    }
    return *out_.back();
  }
  std::vector<std::unique_ptr<WmiObject>>& out_;
  bool open_ = false;
};

} // namespace

int32_t ComInitialize(ComMode mode) {
  if (t_com.count == 0) {
    t_com.mode = mode;
    t_com.count = 1;
    return kComOk;
  }
  if (t_com.mode != mode) return kComChangedMode;
  ++t_com.count;
  return kComFalse;
}

void ComUninitialize() {
  if (t_com.count > 0) --t_com.count;
}

uint32_t ComInitializeCount() { return t_com.count; }

void SetWmiFailure(WmiStep step) { Info().failing.store(step, std::memory_order_relaxed); }

uint32_t RegisterWmiSource(const char* className, WmiSource source, void* context) {
  if (!className || !source) return 0;
  Registry& r = Info();
  std::lock_guard guard(r.lock);
  const uint32_t id = r.nextId++;
  r.sources.push_back(Source{id, className, source, context});
  return id;
}

bool UnregisterWmiSource(uint32_t id) {
  Registry& r = Info();
  std::lock_guard guard(r.lock);
  for (auto it = r.sources.begin(); it != r.sources.end(); ++it) {
    if (it->id == id) {
      r.sources.erase(it);
      return true;
    }
  }
  return false;
}

int32_t WmiCreateLocator(WmiLocator** out) {
  if (!out) return kComInvalidArgument;
  *out = nullptr;
  if (t_com.count == 0) return kComNotInitialized;
  if (Fails(WmiStep::CreateLocator)) return kComFail;
  *out = new WmiLocator();
  g_live.fetch_add(1);
  return kComOk;
}

int32_t WmiConnectServer(WmiLocator* locator, const char16_t* nameSpace, WmiServices** out) {
  if (!out) return kComInvalidArgument;
  *out = nullptr;
  if (!locator || !nameSpace) return kComInvalidArgument;
  if (Fails(WmiStep::ConnectServer) || !EqualsIgnoringCase(nameSpace, "ROOT\\CIMV2")) return kComFail;
  *out = new WmiServices();
  g_live.fetch_add(1);
  return kComOk;
}

int32_t WmiSetProxyBlanket(WmiServices* services) {
  if (!services) return kComInvalidArgument;
  return Fails(WmiStep::SetProxyBlanket) ? kComFail : kComOk;
}

int32_t WmiExecQuery(WmiServices* services, const char16_t* className, WmiEnumerator** out) {
  if (!out) return kComInvalidArgument;
  *out = nullptr;
  if (!services || !className) return kComInvalidArgument;
  if (Fails(WmiStep::ExecQuery)) return kComFail;
  std::vector<Source> matching;
  {
    Registry& r = Info();
    std::lock_guard guard(r.lock);
    for (const Source& s : r.sources)
      if (EqualsIgnoringCase(className, s.className.c_str())) matching.push_back(s);
  }
  auto* enumerator = new WmiEnumerator();
  Collector collector(enumerator->pending);
  // Sources run without the registry lock: they read their own state under
  // their own locks.
  for (const Source& s : matching) {
    collector.Begin();
    s.source(s.context, collector);
  }
  *out = enumerator;
  g_live.fetch_add(1);
  return kComOk;
}

int32_t WmiNext(WmiEnumerator* enumerator, int32_t /*timeoutMs*/, uint32_t count, WmiObject** objects,
                uint32_t* returned) {
  if (!enumerator || !objects || !returned) return kComInvalidArgument;
  *returned = 0;
  if (Fails(WmiStep::Next)) return kComFail;
  uint32_t n = 0;
  while (n < count && enumerator->next < enumerator->pending.size()) {
    objects[n++] = enumerator->pending[enumerator->next++].release();
    g_live.fetch_add(1);
  }
  *returned = n;
  return n == count ? kComOk : kComFalse;
}

int32_t WmiGet(WmiObject* object, const char16_t* name, WmiValue* value) {
  if (!object || !name || !value) return kComInvalidArgument;
  *value = WmiValue();
  if (Fails(WmiStep::GetProperty)) return kComFail;
  for (WmiObject::Property& p : object->properties) {
    if (p.name == name) {
      *value = p.value;
      if (p.value.kind == WmiValueKind::String) value->text = p.text.c_str();
      return kComOk;
    }
  }
  return kComOk;
}

void WmiRelease(WmiLocator* locator) {
  if (!locator) return;
  delete locator;
  g_live.fetch_sub(1);
}
void WmiRelease(WmiServices* services) {
  if (!services) return;
  delete services;
  g_live.fetch_sub(1);
}
void WmiRelease(WmiEnumerator* enumerator) {
  if (!enumerator) return;
  delete enumerator;
  g_live.fetch_sub(1);
}
void WmiRelease(WmiObject* object) {
  if (!object) return;
  delete object;
  g_live.fetch_sub(1);
}

uint32_t WmiLiveObjectCount() { return g_live.load(); }

void ResetSystemInfo() {
  Registry& r = Info();
  std::lock_guard guard(r.lock);
  r.sources.clear();
  r.failing.store(WmiStep::None);
}

} // namespace platform::os
