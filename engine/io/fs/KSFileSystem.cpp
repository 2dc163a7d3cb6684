// Implements KSFileSystem: the engine's files.
#include "engine/io/fs/KSFileSystem.h"

#include <atomic>
#include <new>
#include <string_view>

#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/device/MicrosoftDiskFileDevice.h"
#include "engine/io/file/KSFileDeviceImageSPI.h"
#include "engine/io/file/KSFileOperator.h"
#include "engine/io/fs/KSEnginePath.h"
#include "engine/io/fs/KSStartupFileSystemBridge.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSRuntime.h"

namespace KSIO {

namespace {

struct MountRecord {
  KSTX::KSWString name;
  KSFileDevice* device;
  bool owned;
};

struct State {
  State()
      : devices(KSGetRuntimeHeapAllocator()), providers(KSGetRuntimeHeapAllocator()),
        aliases(KSGetRuntimeHeapAllocator()), patches(KSGetRuntimeHeapAllocator()),
        mounts(KSGetRuntimeHeapAllocator()) {}

  KSUT::KSVector<KSFileDevice*> devices;
  KSUT::KSVector<KSFileDeviceImageSPI*> providers;
  KSFileDevice* defaultDevice = nullptr;
  // The disk device made here, which shutdown destroys.
  KSFileDevice* createdDevice = nullptr;
  // The archive image providers made here, which shutdown destroys.
  KSFileDeviceImageSPI* bnd3Provider = nullptr;
  KSFileDeviceImageSPI* bnd4Provider = nullptr;
  KSUT::KSVector<KSFileSystemRule> aliases;
  KSUT::KSVector<KSFileSystemRule> patches;
  KSUT::KSVector<MountRecord> mounts;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock;
  bool patchDisabled = false;
};

alignas(State) unsigned char g_storage[sizeof(State)];
std::atomic<State*> g_state{nullptr};

State& Instance() {
  State* state = g_state.load(std::memory_order_acquire);
  if (state) return *state;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  state = g_state.load(std::memory_order_acquire);
  if (!state) {
    state = new (g_storage) State;
    state->createdDevice = KSIOD::CreateMicrosoftDiskFileDevice();
    state->defaultDevice = state->createdDevice;
    state->devices.push_back(state->createdDevice);
    state->bnd3Provider = KSNewObject<KSBinder3FileDeviceImageSPI>(KSGetSystemHeapAllocator());
    state->bnd4Provider = KSNewObject<KSBinder4FileDeviceImageSPI>(KSGetSystemHeapAllocator());
    if (state->bnd3Provider) state->providers.push_back(state->bnd3Provider);
    if (state->bnd4Provider) state->providers.push_back(state->bnd4Provider);
    g_state.store(state, std::memory_order_release);
    KSSY::KSRuntime::GetInstance()->AddExitFunction(&KSFileSystem::Shutdown, KSSY::KS_EXIT_KIND_SECOND);
  }
  return *state;
}

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

KSFileSystemRule* FindRule(KSUT::KSVector<KSFileSystemRule>& rules, std::u16string_view name, bool ignoreCase) {
  for (KSFileSystemRule& rule : rules)
    if (ignoreCase ? EqualIgnoringCase(rule.name, name) : std::u16string_view(rule.name) == name) return &rule;
  return nullptr;
}

enum class Applied { None, Rewritten, RewrittenAndStop, Failed };

// One rule of the list applied to the path's head.
Applied ApplyOneRule(KSUT::KSVector<KSFileSystemRule>& rules, KSTX::KSWString& path) {
  if (rules.empty()) return Applied::None;
  const size_t prefix = KSMountPrefixLength(path);
  if (prefix == 0) return Applied::None;
  KSMountToken token;
  KSFindMountToken(path, &token);
  const std::u16string_view name = std::u16string_view(path).substr(token.begin, token.length);
  const KSFileSystemRule* rule = FindRule(rules, name, false);
  if (!rule) return Applied::None;
  // The rest must stay inside whatever folder the target names.
  if (!KSPathStaysInside(std::u16string_view(path).substr(prefix))) return Applied::Failed;
  path.replace(0, prefix, rule->target);
  return rule->name == u"title" ? Applied::RewrittenAndStop : Applied::Rewritten;
}

// Bits 1 (an alias rule applied) and 2 (a patch rule applied); -1 when the
// rules fail the path.
int32_t ExpandBits(State& state, KSTX::KSWString& path, bool usePatch) {
  const bool patches = usePatch && !state.patchDisabled;
  int32_t bits = 0;
  int32_t steps = 0;
  for (;;) {
    bool patchedThisPass = false;
    while (patches) {
      const Applied applied = ApplyOneRule(state.patches, path);
      if (applied == Applied::Failed) return -1;
      if (applied == Applied::None) break;
      if (++steps > KSFileSystem::kMaxRuleSteps) return -1;
      if (applied == Applied::RewrittenAndStop) break;
      bits |= 2;
      patchedThisPass = true;
    }
    const Applied applied = ApplyOneRule(state.aliases, path);
    if (applied == Applied::Failed) return -1;
    if (applied != Applied::None && ++steps > KSFileSystem::kMaxRuleSteps) return -1;
    if (applied == Applied::Rewritten) {
      bits |= 1;
      continue;
    }
    if (patchedThisPass) continue;
    return bits;
  }
}

// Follows the alias rules from the target; false when the chain comes back
// to the name, or runs longer than any sound chain.
bool PassesLoopCheck(State& state, std::u16string_view name, std::u16string_view target) {
  KSTX::KSWString chain(target, KSGetRuntimeHeapAllocator());
  for (int32_t step = 0; step <= KSFileSystem::kMaxRuleSteps; ++step) {
    KSMountToken token;
    if (!KSFindMountToken(chain, &token)) return true;
    const std::u16string_view mount = std::u16string_view(chain).substr(token.begin, token.length);
    if (mount == name) return false;
    const size_t prefix = KSMountPrefixLength(chain);
    if (prefix == 0) return true;
    const KSFileSystemRule* rule = FindRule(state.aliases, mount, false);
    if (!rule) return true;
    const bool stops = rule->name == u"title";
    chain.replace(0, prefix, rule->target);
    if (stops) return true;
  }
  return false;
}

bool SetRule(State& state, KSUT::KSVector<KSFileSystemRule>& rules, bool ignoreCase, const char16_t* name,
             const char16_t* target) {
  if (!name || !*name) return false;
  KSTX::KSWString storedName(name, KSGetRuntimeHeapAllocator());
  KSTX::KSWString storedTarget(View(target), KSGetRuntimeHeapAllocator());
  if (!storedTarget.empty() && !KSIsPathSeparator(storedTarget.back())) storedTarget += u'/';
  KSFileSystemRule* existing = FindRule(rules, storedName, ignoreCase);
  if (storedTarget == storedName + u":/") {
    if (existing) rules.erase(rules.begin() + (existing - rules.data()));
    return true;
  }
  if (!PassesLoopCheck(state, storedName, storedTarget)) return false;
  if (existing) {
    existing->name = storedName;
    existing->target = storedTarget;
  } else {
    rules.push_back(KSFileSystemRule{std::move(storedName), std::move(storedTarget)});
  }
  return true;
}

MountRecord* FindMount(State& state, std::u16string_view name) {
  for (MountRecord& record : state.mounts)
    if (std::u16string_view(record.name) == name) return &record;
  return nullptr;
}

bool IsMountedIn(State& state, const KSFileDevice* device) {
  for (const MountRecord& record : state.mounts)
    if (record.device == device) return true;
  return false;
}

int32_t IndexOf(State& state, const KSFileDevice* device) {
  for (size_t i = 0; i < state.devices.size(); ++i)
    if (state.devices[i] == device) return static_cast<int32_t>(i);
  return -1;
}

// A device that no mount names any more leaves the device list, so that it
// never answers paths of other mounts; the disk device stays.
void Unlist(State& state, KSFileDevice* device) {
  if (IsMountedIn(state, device) || device == state.defaultDevice) return;
  const int32_t index = IndexOf(state, device);
  if (index >= 0) state.devices.erase(state.devices.begin() + index);
}

KSFileDevice* FindMountedDeviceLocked(State& state, std::u16string_view path) {
  KSMountToken token;
  if (!KSFindMountToken(path, &token)) return nullptr;
  MountRecord* record = FindMount(state, path.substr(token.begin, token.length));
  return record ? record->device : nullptr;
}

KSFileOperator* AskDevice(KSFileDevice* device, KSTX::KSWString& path, const char16_t* unexpanded, KSFile* owner,
                          KSKR::KSAllocator* allocator) {
  KSTX::KSWString copy(path, KSGetSystemHeapAllocator());
  KSFileOperator* created = device->CreateOperator(copy, unexpanded, owner, allocator, false);
  if (created) path = copy;
  return created;
}

KSFileOperator* Lookup(State& state, KSTX::KSWString& path, const char16_t* unexpanded, KSFile* owner,
                       KSKR::KSAllocator* allocator) {
  if (KSFileDevice* named = FindMountedDeviceLocked(state, path))
    return AskDevice(named, path, unexpanded, owner, allocator);
  // By index: a device may add or remove devices while it is asked.
  for (size_t i = 0; i < state.devices.size(); ++i) {
    KSFileDevice* device = state.devices[i];
    if (IsMountedIn(state, device)) continue;
    if (KSFileOperator* created = AskDevice(device, path, unexpanded, owner, allocator)) return created;
  }
  return nullptr;
}

KSFileOperator* OpenRoute(KSTX::KSWString& path, KSFile* owner, KSKR::KSAllocator* allocator, bool override) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (override && state.patchDisabled) return nullptr;
  const KSTX::KSWString unexpanded(path, KSGetSystemHeapAllocator());
  const int32_t bits = ExpandBits(state, path, override);
  if (bits < 0) return nullptr;
  if (override && (bits & 2) == 0) return nullptr;
  return Lookup(state, path, unexpanded.c_str(), owner, allocator);
}

} // namespace

void KSFileSystem::Initialize() {
  Instance();
  KSInstallStartupFileSystemBridge();
}

void KSFileSystem::Shutdown() {
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  State* state = g_state.exchange(nullptr, std::memory_order_acq_rel);
  if (!state) return;
  {
    KSKR::KSScopedLock lock(&state->lock, KSKR::KS_INFINITE);
    while (!state->mounts.empty()) {
      MountRecord record = state->mounts.back();
      state->mounts.pop_back();
      if (record.owned) record.device->Release();
    }
    state->devices.clear();
    state->providers.clear();
  }
  KSFileDevice* created = state->createdDevice;
  KSDeleteObject(state->bnd4Provider);
  KSDeleteObject(state->bnd3Provider);
  state->~State();
  if (created) KSIOD::DestroyMicrosoftDiskFileDevice(created);
}

KSFileOperator* KSFileSystem::OpenPrimaryOperator(KSTX::KSWString& path, KSFile* owner, KSKR::KSAllocator* allocator) {
  return OpenRoute(path, owner, allocator, false);
}

KSFileOperator* KSFileSystem::OpenOverrideOperator(KSTX::KSWString& path, KSFile* owner, KSKR::KSAllocator* allocator) {
  return OpenRoute(path, owner, allocator, true);
}

bool KSFileSystem::ExpandPath(KSTX::KSWString& path, bool usePatch) {
  return ApplyAliasRules(path, usePatch ? 1 : 0) != 0;
}

uint32_t KSFileSystem::ApplyAliasRules(KSTX::KSWString& path, int32_t flag) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  KSTX::KSWString work(path, KSGetSystemHeapAllocator());
  const int32_t bits = ExpandBits(state, work, flag == 1);
  if (bits < 0) return 0;
  path = work;
  return static_cast<uint32_t>(bits);
}

bool KSFileSystem::HasPatch(const char16_t* path) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (state.patchDisabled || !path) return false;
  KSTX::KSWString work(path, KSGetSystemHeapAllocator());
  const int32_t bits = ExpandBits(state, work, true);
  return bits > 0 && (bits & 2) != 0;
}

int32_t KSFileSystem::GetMediaType(const char16_t* path, bool usePatch) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (!path) return KS_MEDIA_OTHER;
  KSTX::KSWString work(path, KSGetSystemHeapAllocator());
  if (ExpandBits(state, work, usePatch) < 0) return KS_MEDIA_OTHER;
  if (KSFileDevice* named = FindMountedDeviceLocked(state, work)) return named->GetMediaType(work.c_str(), usePatch);
  for (size_t i = 0; i < state.devices.size(); ++i) {
    KSFileDevice* device = state.devices[i];
    if (IsMountedIn(state, device)) continue;
    const int32_t media = device->GetMediaType(work.c_str(), usePatch);
    if (media != KS_MEDIA_OTHER) return media;
  }
  return KS_MEDIA_OTHER;
}

KSFileDevice* KSFileSystem::FindMountedDevice(const KSTX::KSWString& path) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return FindMountedDeviceLocked(state, path);
}

bool KSFileSystem::Mount(const char16_t* name, KSFileDevice* device, bool owned) {
  if (!name || !*name || !device) return false;
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (IndexOf(state, device) < 0) state.devices.push_back(device);
  if (owned) {
    device->SetCounted();
    device->AddRef();
  }
  MountRecord* record = FindMount(state, name);
  if (!record) {
    state.mounts.push_back(MountRecord{KSTX::KSWString(name, KSGetRuntimeHeapAllocator()), device, owned});
    return true;
  }
  KSFileDevice* displaced = record->device;
  const bool displacedOwned = record->owned;
  if (displaced == device) {
    // One mount holds one reference, however often it is made.
    record->owned = owned || displacedOwned;
    if (owned && displacedOwned) device->Release();
    return true;
  }
  record->device = device;
  record->owned = owned;
  Unlist(state, displaced);
  if (displacedOwned) displaced->Release();
  return true;
}

bool KSFileSystem::MountImage(const char16_t* name, const char16_t* imagePath, bool owned,
                              const KSBinderDeviceOptions* options) {
  if (!name || !*name || !imagePath) return false;
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  for (size_t i = 0; i < state.providers.size(); ++i) {
    if (KSFileDevice* device = state.providers[i]->CreateDevice(imagePath, options)) return Mount(name, device, owned);
  }
  return false;
}

KSFileDevice* KSFileSystem::Unmount(const char16_t* name) {
  if (!name) return nullptr;
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  MountRecord* record = FindMount(state, name);
  if (!record) return nullptr;
  KSFileDevice* device = record->device;
  const bool owned = record->owned;
  state.mounts.erase(state.mounts.begin() + (record - state.mounts.data()));
  Unlist(state, device);
  if (owned) {
    device->Release();
    return nullptr;
  }
  return device;
}

bool KSFileSystem::SetAliasRule(const char16_t* name, const char16_t* target) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return SetRule(state, state.aliases, false, name, target);
}

bool KSFileSystem::SetPatchRule(const char16_t* name, const char16_t* target) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return SetRule(state, state.patches, true, name, target);
}

void KSFileSystem::GetAliasRules(KSUT::KSVector<KSFileSystemRule>& rules) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  rules.assign(state.aliases.begin(), state.aliases.end());
}

void KSFileSystem::GetPatchRules(KSUT::KSVector<KSFileSystemRule>& rules) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  rules.assign(state.patches.begin(), state.patches.end());
}

bool KSFileSystem::FindAliasRule(const char16_t* name, KSFileSystemRule* rule) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  const KSFileSystemRule* found = FindRule(state.aliases, View(name), false);
  if (found && rule) *rule = *found;
  return found != nullptr;
}

bool KSFileSystem::FindPatchRule(const char16_t* name, KSFileSystemRule* rule) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  const KSFileSystemRule* found = FindRule(state.patches, View(name), true);
  if (found && rule) *rule = *found;
  return found != nullptr;
}

bool KSFileSystem::RewriteMountName(KSTX::KSWString& path) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  KSMountToken token;
  if (!KSFindMountToken(path, &token)) return false;
  const KSFileSystemRule* rule =
      FindRule(state.aliases, std::u16string_view(path).substr(token.begin, token.length), false);
  if (!rule || rule->name == u"title") return false;
  KSMountToken targetToken;
  if (!KSFindMountToken(rule->target, &targetToken)) return false;
  const KSTX::KSWString mount = rule->target.substr(targetToken.begin, targetToken.length);
  path.replace(token.begin, token.length, mount);
  return true;
}

void KSFileSystem::SetPatchSystemEnabled(bool enabled) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  state.patchDisabled = !enabled;
}

bool KSFileSystem::IsPatchSystemEnabled() {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return !state.patchDisabled;
}

KSFileDevice* KSFileSystem::GetDefaultDevice() {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return state.defaultDevice;
}

void KSFileSystem::SetDefaultDevice(KSFileDevice* device) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  state.defaultDevice = device;
}

int32_t KSFileSystem::GetDeviceCount() {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return static_cast<int32_t>(state.devices.size());
}

KSFileDevice* KSFileSystem::GetDevice(int32_t index) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (index < 0 || static_cast<size_t>(index) >= state.devices.size()) return nullptr;
  return state.devices[static_cast<size_t>(index)];
}

void KSFileSystem::InsertDevice(KSFileDevice* device, int32_t index) {
  if (!device || index < -1) return;
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (index == -1 || static_cast<size_t>(index) >= state.devices.size())
    state.devices.push_back(device);
  else
    state.devices.insert(state.devices.begin() + index, device);
}

bool KSFileSystem::RemoveDevice(KSFileDevice* device) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  const int32_t index = IndexOf(state, device);
  if (index < 0) return false;
  state.devices.erase(state.devices.begin() + index);
  return true;
}

bool KSFileSystem::IsDeviceRegistered(KSFileDevice* device) { return GetDeviceIndex(device) >= 0; }

int32_t KSFileSystem::GetDeviceIndex(KSFileDevice* device) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return IndexOf(state, device);
}

int32_t KSFileSystem::GetMountedDeviceIndex(const char16_t* name) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  const MountRecord* record = FindMount(state, View(name));
  return record ? IndexOf(state, record->device) : -1;
}

bool KSFileSystem::SetDeviceOrder(KSFileDevice* device, int32_t index) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (index < 0 || static_cast<size_t>(index) >= state.devices.size()) return false;
  const int32_t from = IndexOf(state, device);
  if (from < 0) return false;
  state.devices[static_cast<size_t>(from)] = state.devices[static_cast<size_t>(index)];
  state.devices[static_cast<size_t>(index)] = device;
  return true;
}

bool KSFileSystem::IsMounted(KSFileDevice* device) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return IsMountedIn(state, device);
}

void KSFileSystem::AddImageProvider(KSFileDeviceImageSPI* provider, int32_t index) {
  if (!provider || index < -1) return;
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (index == -1 || static_cast<size_t>(index) >= state.providers.size())
    state.providers.push_back(provider);
  else
    state.providers.insert(state.providers.begin() + index, provider);
}

int32_t KSFileSystem::GetImageProviderCount() {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  return static_cast<int32_t>(state.providers.size());
}

KSFileDeviceImageSPI* KSFileSystem::GetImageProvider(int32_t index) {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  if (index < 0 || static_cast<size_t>(index) >= state.providers.size()) return nullptr;
  return state.providers[static_cast<size_t>(index)];
}

void KSFileSystem::ClearImageProviders() {
  State& state = Instance();
  KSKR::KSScopedLock lock(state.lock);
  state.providers.clear();
}

bool KSFileSystem::IsReservedMountName(const char16_t* name) {
  const std::u16string_view text = View(name);
  return text == u"content_info" || text == u"debug" || text == u"install" || text == u"temp" || text == u"title";
}

} // namespace KSIO
