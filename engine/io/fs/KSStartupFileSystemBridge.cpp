// Implements KSStartupFileSystemBridge: what the runtime's start-up asks of the file system, answered by KSFileSystem.
#include "engine/io/fs/KSStartupFileSystemBridge.h"

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

KSStartupFileSystemBridge& Bridge() {
  static KSStartupFileSystemBridge* bridge = new KSStartupFileSystemBridge;
  return *bridge;
}

// The runtime's start-up may come before anything else names the file
// system; installing from a static initialiser is safe because the hook is
// a plain atomic pointer.
[[maybe_unused]] const bool g_installed = (KSInstallStartupFileSystemBridge(), true);

} // namespace

bool KSStartupFileSystemBridge::SetAliasRule(std::u16string_view mount, std::u16string_view target) {
  const KSTX::KSWString name(mount, KSGetRuntimeHeapAllocator());
  const KSTX::KSWString value(target, KSGetRuntimeHeapAllocator());
  return KSFileSystem::SetAliasRule(name.c_str(), value.c_str());
}

bool KSStartupFileSystemBridge::SetPatchRule(std::u16string_view mount, std::u16string_view target) {
  const KSTX::KSWString name(mount, KSGetRuntimeHeapAllocator());
  const KSTX::KSWString value(target, KSGetRuntimeHeapAllocator());
  return KSFileSystem::SetPatchRule(name.c_str(), value.c_str());
}

void KSStartupFileSystemBridge::SetPatchSystemEnabled(bool enabled) { KSFileSystem::SetPatchSystemEnabled(enabled); }

bool KSStartupFileSystemBridge::ReadFile(std::u16string_view path, KSUT::KSVector<uint8_t>& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  const KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
  KSFile file(text.c_str(), KSGetRuntimeHeapAllocator());
  if (!file.IsFile()) return false;
  const uint64_t size = file.GetSize();
  if (size > kMaxFileSize) return false;
  KSFileInputStream stream(&file, false);
  if (!stream.IsOpen()) return false;
  bytes.resize(static_cast<size_t>(size));
  uint64_t done = 0;
  while (done < size) {
    const int32_t count = stream.Read(bytes.data() + done, size - done);
    if (count <= 0) break;
    done += static_cast<uint64_t>(count);
  }
  // A file that changed size while it was read is not trusted.
  uint8_t probe = 0;
  if (done != size || stream.Read(&probe, 1) > 0) {
    bytes.clear();
    return false;
  }
  return true;
}

void KSInstallStartupFileSystemBridge() { KSSY::KSSetStartupFileSystem(&Bridge()); }

} // namespace KSIO
