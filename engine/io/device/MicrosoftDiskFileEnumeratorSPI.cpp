// Implements MicrosoftDiskFileEnumeratorSPI: lists a host folder for the disk device.
#include "engine/io/device/MicrosoftDiskFileEnumeratorSPI.h"

#include <atomic>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/runtime/stream/KSStreamStatus.h"
#include "platform/os/fs/Directory.h"

namespace KSIOD {

namespace {
platform::os::DirectoryListing* ListingOf(uintptr_t handle) {
  return reinterpret_cast<platform::os::DirectoryListing*>(handle);
}
} // namespace

bool MicrosoftDiskFileEnumeratorSPI::FindFirst(const KSTX::KSWString& folder, uintptr_t* handle,
                                               KSTX::KSWString* name) {
  std::string host;
  if (!ToExistingHostPath(folder, host)) {
    lastError_.store(KSIO::KS_IO_NOT_OPEN, std::memory_order_relaxed);
    return false;
  }
  platform::os::DirectoryListing* listing = nullptr;
  const platform::os::FileError error = platform::os::OpenDirectoryListing(host.c_str(), &listing);
  lastError_.store(StatusOfFileError(error), std::memory_order_relaxed);
  if (error != platform::os::FileError::None) return false;
  *handle = reinterpret_cast<uintptr_t>(listing);
  return NextName(*handle, name);
}

void MicrosoftDiskFileEnumeratorSPI::FindClose(uintptr_t handle) {
  if (handle) platform::os::CloseDirectoryListing(ListingOf(handle));
}

bool MicrosoftDiskFileEnumeratorSPI::FindNext(uintptr_t handle, KSTX::KSWString* name) {
  return NextName(handle, name);
}

bool MicrosoftDiskFileEnumeratorSPI::NextName(uintptr_t handle, KSTX::KSWString* name) {
  platform::os::DirectoryEntry entry;
  while (handle && platform::os::NextDirectoryEntry(ListingOf(handle), &entry)) {
    KSTX::KSWString text(name->GetAllocator());
    if (!FromHostText(entry.name, text)) continue;
    if (entry.isDirectory) text += u'\\';
    *name = text;
    lastError_.store(KSIO::KS_IO_OK, std::memory_order_relaxed);
    return true;
  }
  name->clear();
  lastError_.store(KSIO::KS_IO_NO_MORE_ENTRIES, std::memory_order_relaxed);
  return false;
}

} // namespace KSIOD
