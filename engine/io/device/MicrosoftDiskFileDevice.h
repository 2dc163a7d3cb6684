#pragma once
// Declares MicrosoftDiskFileDevice: the file system's device for the host's own files.
#include "engine/io/device/MicrosoftDiskFileEnumeratorSPI.h"
#include "engine/io/file/KSFileDevice.h"

namespace KSIOD {

// The file system's device for the host's own files. It serves paths
// without a mount (host paths, relative ones against the working folder) and
// the mounts "title" and "install" (the program's folder) and "temp" (a
// temporary folder private to the user). The host knows no drive letters, so
// one-letter mounts are not served either.
class MicrosoftDiskFileDevice : public KSIO::KSFileDevice {
public:
  MicrosoftDiskFileDevice() = default;

  // Null when the path is not served. With temporary set, a fresh empty
  // file in the temporary folder is made and its operator comes from the
  // file system; the path becomes that file's.
  KSIO::KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSIO::KSFile* owner,
                                       KSKR::KSAllocator* allocator, bool temporary) override;
  KSIO::KSFileEnumeratorSPI* GetEnumeratorSPI() override { return &enumerator_; }
  int32_t GetMediaType(const char16_t* path, bool isOverride) override;

  // Rewrites an engine path to a full native path: mount folders put in,
  // "\" turned into "/", ".", ".." and repeated separators removed. False,
  // with the path unchanged, for mounts it does not serve, for a rest that
  // climbs out of its mount, for a ":" in the first component of a host
  // path, for lone surrogates and zero units, and for results longer than
  // kMaxNativePathLength.
  static bool ToNativePath(KSTX::KSWString& path);

private:
  MicrosoftDiskFileEnumeratorSPI enumerator_;
};

// Made on the system heap; destroying null stops the program.
KSIO::KSFileDevice* CreateMicrosoftDiskFileDevice();
void DestroyMicrosoftDiskFileDevice(KSIO::KSFileDevice* device);

} // namespace KSIOD
