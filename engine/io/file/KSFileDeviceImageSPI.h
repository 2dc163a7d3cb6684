#pragma once
// Declares KSFileDeviceImageSPI: turns an archive file into a device the file system can mount.
#include "engine/io/file/KSFileDevice.h"

namespace KSIO {

// The options record of the archive devices, defined with them; the file
// system hands it through untouched.
struct KSBinderDeviceOptions;

// Turns an archive file into a device the file system can mount.
class KSFileDeviceImageSPI {
public:
  virtual ~KSFileDeviceImageSPI() = default;
  // Whether the file at the path is an archive of this kind.
  virtual bool Probe(const char16_t* path) = 0;
  // A new device over the archive at the path, or null when the file is not
  // an archive of this kind.
  virtual KSFileDevice* CreateDevice(const char16_t* path, const KSBinderDeviceOptions* options) = 0;
};

} // namespace KSIO
