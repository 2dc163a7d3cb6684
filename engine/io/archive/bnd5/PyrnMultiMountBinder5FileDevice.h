#pragma once
// Declares PyrnMultiMountBinder5FileDevice: one mount over up to three BHD5 archives, asked in slot order.
#include <cstdint>

#include "engine/io/file/KSFileDevice.h"

namespace KSIO {
class KSBinder5FileDevice;
}

namespace NS_PYRN {

// One mount over up to three BHD5 archives, asked in slot order: the first
// archive that holds a path serves it. The device's lock guards the slots.
// Each slot keeps a counted reference, so a file opened from an archive keeps
// that archive alive after this device is gone.
class PyrnMultiMountBinder5FileDevice : public KSIO::KSFileDevice {
public:
  static constexpr int32_t kSlotCount = 3;
  static constexpr int32_t kMountNameLength = 16;

  // Keeps at most the first 16 characters of the name.
  explicit PyrnMultiMountBinder5FileDevice(const char16_t* mountName);
  ~PyrnMultiMountBinder5FileDevice() override;

  KSIO::KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSIO::KSFile* owner,
                                       KSKR::KSAllocator* allocator, bool temporary) override;
  KSIO::KSFileEnumeratorSPI* GetEnumeratorSPI() override { return nullptr; }
  // The answer of the first archive that holds the path; an optical disc
  // when none does.
  int32_t GetMediaType(const char16_t* path, bool isOverride) override;

  // Takes the device (made by KSIO::CreateBinder5Device) into a free slot
  // and a reference on it; false when the slot is out of range or taken.
  bool SetSlot(int32_t slot, KSIO::KSBinder5FileDevice* device);
  bool IsSlotUsed(int32_t slot);
  const char16_t* GetMountName() const { return mountName_; }

private:
  KSIO::KSBinder5FileDevice* slots_[kSlotCount] = {};
  char16_t mountName_[kMountNameLength + 1] = {};
};

// Makes the device and mounts it under the name as an owned device; null,
// with nothing mounted, when that fails.
PyrnMultiMountBinder5FileDevice* CreateMultiMountBinder5Device(const char16_t* mountName, KSKR::KSAllocator* allocator);
// Loads an archive into a free slot (0, 1 or 2); false when the slot is out
// of range or taken (then nothing is loaded), or when the archive does not
// load.
bool AddBinder5Archive(PyrnMultiMountBinder5FileDevice* device, int32_t slot, const char16_t* headerPath,
                       const char16_t* dataPath, KSKR::KSAllocator* allocator);

} // namespace NS_PYRN
