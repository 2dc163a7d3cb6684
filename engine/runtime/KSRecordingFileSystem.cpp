// Implements KSRecordingFileSystem: the start-up file system until the real one exists.
#include "engine/runtime/KSRecordingFileSystem.h"

#include <atomic>
#include <new>
#include <string>

#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/fs/FileContents.h"

namespace KSSY {

namespace {

constexpr std::u16string_view kSystemMount = u"system";

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The part of an engine path below its mount, as a relative host path: "\"
// becomes "/", and a path that could climb out of the mount ("..") or holds a
// zero unit is refused.
bool RelativeHostPath(std::u16string_view rest, std::u16string& out) {
  out.clear();
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end]))
      ++end;
    const std::u16string_view piece = rest.substr(start, end - start);
    if (piece == u"..") return false;
    if (piece.find(u'\0') != std::u16string_view::npos) return false;
    out.append(piece);
    if (end < rest.size()) out += u'/';
    start = end + 1;
  }
  return !out.empty();
}

std::atomic<KSStartupFileSystem*> g_installed{nullptr};

alignas(KSRecordingFileSystem) unsigned char g_recorderStorage[sizeof(KSRecordingFileSystem)];
std::atomic<KSRecordingFileSystem*> g_recorder{nullptr};

} // namespace

KSRecordingFileSystem::KSRecordingFileSystem()
    : aliases_(Rules::allocator_type(KSGetRuntimeHeapAllocator())),
      patches_(Rules::allocator_type(KSGetRuntimeHeapAllocator())) {
  lock_.Initialize();
}

KSRecordingFileSystem::~KSRecordingFileSystem() { lock_.Finalize(); }

bool KSRecordingFileSystem::SetRule(Rules& rules, std::u16string_view mount, std::u16string_view target) {
  if (mount.empty() || target.empty()) return false;
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  if (target.size() == mount.size() + 2 && target.substr(0, mount.size()) == mount &&
      target.substr(mount.size()) == u":/") {
    auto it = rules.find(mount);
    if (it != rules.end()) rules.erase(it);
    return true;
  }
  KSTX::KSWString stored(target, rules.get_allocator().GetAllocator());
  if (!IsSeparator(stored.back())) stored += u'/';
  auto it = rules.find(mount);
  if (it != rules.end())
    it->second = stored;
  else
    rules.emplace(KSTX::KSWString(mount, rules.get_allocator().GetAllocator()), std::move(stored));
  return true;
}

bool KSRecordingFileSystem::GetRule(Rules& rules, std::u16string_view mount, KSTX::KSWString* target) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  auto it = rules.find(mount);
  if (it == rules.end()) return false;
  if (target) target->assign(it->second.data(), it->second.size());
  return true;
}

bool KSRecordingFileSystem::SetAliasRule(std::u16string_view mount, std::u16string_view target) {
  return SetRule(aliases_, mount, target);
}

bool KSRecordingFileSystem::SetPatchRule(std::u16string_view mount, std::u16string_view target) {
  return SetRule(patches_, mount, target);
}

void KSRecordingFileSystem::SetPatchSystemEnabled(bool enabled) {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  patchSystemEnabled_ = enabled;
}

bool KSRecordingFileSystem::GetAliasRule(std::u16string_view mount, KSTX::KSWString* target) {
  return GetRule(aliases_, mount, target);
}

bool KSRecordingFileSystem::GetPatchRule(std::u16string_view mount, KSTX::KSWString* target) {
  return GetRule(patches_, mount, target);
}

size_t KSRecordingFileSystem::GetAliasRuleCount() {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  return aliases_.size();
}

size_t KSRecordingFileSystem::GetPatchRuleCount() {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  return patches_.size();
}

bool KSRecordingFileSystem::IsPatchSystemEnabled() {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  return patchSystemEnabled_;
}

void KSRecordingFileSystem::Reset() {
  KSKR::KSScopedLock lock(&lock_, KSKR::KS_INFINITE);
  aliases_.clear();
  patches_.clear();
  patchSystemEnabled_ = true;
}

bool KSRecordingFileSystem::ReadFile(std::u16string_view path, KSUT::KSVector<uint8_t>& bytes) {
  bytes.clear();
  const size_t colon = path.find(u':');
  if (colon == std::u16string_view::npos || path.substr(0, colon) != kSystemMount) return false;
  const std::u16string_view rest = path.substr(colon + 1);
  if (rest.empty() || !IsSeparator(rest[0])) return false;
  std::u16string relative;
  if (!RelativeHostPath(rest.substr(1), relative)) return false;

  KSTX::KSWString folder(KSGetRuntimeHeapAllocator());
  if (!GetAliasRule(kSystemMount, &folder) || folder.empty() || folder[0] != u'/') return false;
  std::u16string full(folder.data(), folder.size());
  full += relative;

  std::string hostPath(full.size() * 3, '\0');
  const KSUnicodeConversionResult converted =
      KSConvertUTF16ToUTF8(hostPath.data(), hostPath.size(), full.data(), full.size());
  if (converted.status != KS_UNICODE_CONVERSION_OK) return false;
  hostPath.resize(converted.written);

  std::string contents;
  if (!platform::os::ReadFileContents(hostPath.c_str(), kMaxFileSize, contents)) return false;
  bytes.assign(contents.begin(), contents.end());
  return true;
}

KSRecordingFileSystem* KSGetRecordingFileSystem() {
  KSRecordingFileSystem* recorder = g_recorder.load(std::memory_order_acquire);
  if (recorder) return recorder;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  recorder = g_recorder.load(std::memory_order_acquire);
  if (!recorder) {
    recorder = new (g_recorderStorage) KSRecordingFileSystem;
    g_recorder.store(recorder, std::memory_order_release);
  }
  return recorder;
}

KSStartupFileSystem* KSGetStartupFileSystem() {
  KSStartupFileSystem* installed = g_installed.load(std::memory_order_acquire);
  return installed ? installed : KSGetRecordingFileSystem();
}

KSStartupFileSystem* KSSetStartupFileSystem(KSStartupFileSystem* fileSystem) {
  KSStartupFileSystem* previous = g_installed.exchange(fileSystem, std::memory_order_acq_rel);
  return previous ? previous : KSGetRecordingFileSystem();
}

} // namespace KSSY
