// Implements MicrosoftDiskFileDevice: the file system's device for the host's own files.
#include "engine/io/device/MicrosoftDiskFileDevice.h"

#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/device/MicrosoftDiskFileOperator.h"
#include "engine/io/fs/KSEnginePath.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/fs/HostFolders.h"
#include "platform/os/fs/Path.h"

namespace KSIOD {

namespace {

// The host folder a served mount stands for, ending in "/".
bool MountFolder(std::u16string_view mount, KSTX::KSWString& folder) {
  std::string host;
  bool found;
  if (mount == u"title")
    found = platform::os::GetProgramFolder(host);
  else if (mount == u"install")
    found = platform::os::GetInstallFolder(host);
  else if (mount == u"temp")
    found = platform::os::GetPrivateTempFolder(host);
  else
    return false;
  if (!found || !FromHostText(host, folder) || folder.empty()) return false;
  if (folder.back() != u'/') folder += u'/';
  return true;
}

} // namespace

bool MicrosoftDiskFileDevice::ToNativePath(KSTX::KSWString& path) {
  const std::u16string_view view(path);
  KSTX::KSWString native(path.GetAllocator());
  KSIO::KSMountToken token;
  if (KSIO::KSFindMountToken(view, &token)) {
    const size_t prefix = KSIO::KSMountPrefixLength(view);
    if (prefix == 0) return false;
    const std::u16string_view rest = view.substr(prefix);
    if (!KSIO::KSPathStaysInside(rest)) return false;
    if (!MountFolder(view.substr(token.begin, token.length), native)) return false;
    native += rest;
  } else {
    if (view.empty()) return false;
    // "name:" with nothing after it, or a ":" before the first separator, is
    // a mount this device does not serve, not a host name.
    const size_t colon = view.find(u':');
    size_t separator = 0;
    while (separator < view.size() && !KSIO::KSIsPathSeparator(view[separator]))
      ++separator;
    if (colon != std::u16string_view::npos && colon < separator) return false;
    native = view;
  }
  for (char16_t& c : native)
    if (c == u'\\') c = u'/';
  std::string host;
  if (!ToHostText(native, host)) return false;
  if (!MakeFullPath(native) || native.size() > kMaxNativePathLength) return false;
  const KSCharacterCode encoding = path.GetCharacterCode();
  path = native;
  path.SetCharacterCode(encoding);
  return true;
}

KSIO::KSFileOperator* MicrosoftDiskFileDevice::CreateOperator(KSTX::KSWString& path, const char16_t*,
                                                              KSIO::KSFile* owner, KSKR::KSAllocator* allocator,
                                                              bool temporary) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  if (temporary) {
    std::string folder;
    std::string file;
    KSTX::KSWString name(path.GetAllocator());
    if (!platform::os::GetPrivateTempFolder(folder) || !platform::os::CreateTemporaryFile(folder, "KS2", file) ||
        !FromHostText(file, name))
      return nullptr;
    KSIO::KSFileOperator* created = KSIO::KSFileSystem::OpenPrimaryOperator(name, owner, allocator);
    if (created) path = name;
    return created;
  }
  if (!ToNativePath(path)) return nullptr;
  return KSNewObject<MicrosoftDiskFileOperator>(allocator, path, this, owner, allocator);
}

int32_t MicrosoftDiskFileDevice::GetMediaType(const char16_t* path, bool) {
  if (!path) return KSIO::KS_MEDIA_OTHER;
  KSTX::KSWString native(path, KSGetSystemHeapAllocator());
  std::string host;
  if (!ToNativePath(native) || !ToExistingHostPath(native, host)) return KSIO::KS_MEDIA_OTHER;
  switch (platform::os::GetVolumeKind(host.c_str())) {
  case platform::os::VolumeKind::Fixed:
    return KSIO::KS_MEDIA_FIXED_DISK;
  case platform::os::VolumeKind::Optical:
    return KSIO::KS_MEDIA_OPTICAL_DISC;
  default:
    return KSIO::KS_MEDIA_OTHER;
  }
}

KSIO::KSFileDevice* CreateMicrosoftDiskFileDevice() {
  return KSNewObject<MicrosoftDiskFileDevice>(KSGetSystemHeapAllocator());
}

void DestroyMicrosoftDiskFileDevice(KSIO::KSFileDevice* device) {
  if (!device) KS_PANIC("Source/Win32/MicrosoftDiskFileDevice", 0, "Given FileDevice is NULL...");
  void* block = dynamic_cast<void*>(device);
  device->~KSFileDevice();
  KSFreeTo(block, KSGetSystemHeapAllocator());
}

} // namespace KSIOD
