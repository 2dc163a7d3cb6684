// Implements PyrnMultiMountBinder5FileDevice: one mount over up to three BHD5 archives, asked in slot order.
#include "engine/io/archive/bnd5/PyrnMultiMountBinder5FileDevice.h"

#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace NS_PYRN {

PyrnMultiMountBinder5FileDevice::PyrnMultiMountBinder5FileDevice(const char16_t* mountName) {
  for (int32_t i = 0; mountName && i < kMountNameLength && mountName[i] != u'\0'; ++i)
    mountName_[i] = mountName[i];
}

PyrnMultiMountBinder5FileDevice::~PyrnMultiMountBinder5FileDevice() {
  KSKR::KSScopedLock guard(&lock_, KSKR::KS_INFINITE);
  for (KSIO::KSBinder5FileDevice*& slot : slots_) {
    if (slot) slot->Release();
    slot = nullptr;
  }
}

KSIO::KSFileOperator* PyrnMultiMountBinder5FileDevice::CreateOperator(KSTX::KSWString& path,
                                                                      const char16_t* unexpandedPath,
                                                                      KSIO::KSFile* owner, KSKR::KSAllocator* allocator,
                                                                      bool temporary) {
  KSKR::KSScopedLock guard(&lock_, KSKR::KS_INFINITE);
  for (KSIO::KSBinder5FileDevice* slot : slots_) {
    if (!slot) continue;
    if (KSIO::KSFileOperator* created = slot->CreateOperator(path, unexpandedPath, owner, allocator, temporary))
      return created;
  }
  return nullptr;
}

int32_t PyrnMultiMountBinder5FileDevice::GetMediaType(const char16_t* path, bool isOverride) {
  if (!path) return KSIO::KS_MEDIA_OPTICAL_DISC;
  KSIO::KSBinder5FileDevice* holder = nullptr;
  {
    KSKR::KSScopedLock guard(&lock_, KSKR::KS_INFINITE);
    for (KSIO::KSBinder5FileDevice* slot : slots_) {
      if (slot && slot->Contains(path)) {
        holder = slot;
        holder->AddRef();
        break;
      }
    }
  }
  if (!holder) return KSIO::KS_MEDIA_OPTICAL_DISC;
  // Asked without this device's lock: the answer takes the file system's
  // lock, which callers opening files hold while they wait for this one.
  const int32_t media = holder->GetMediaType(path, isOverride);
  holder->Release();
  return media;
}

bool PyrnMultiMountBinder5FileDevice::SetSlot(int32_t slot, KSIO::KSBinder5FileDevice* device) {
  if (slot < 0 || slot >= kSlotCount || !device) return false;
  KSKR::KSScopedLock guard(&lock_, KSKR::KS_INFINITE);
  if (slots_[slot]) return false;
  if (!device->IsCounted()) device->SetCounted();
  device->AddRef();
  slots_[slot] = device;
  return true;
}

bool PyrnMultiMountBinder5FileDevice::IsSlotUsed(int32_t slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  KSKR::KSScopedLock guard(&lock_, KSKR::KS_INFINITE);
  return slots_[slot] != nullptr;
}

PyrnMultiMountBinder5FileDevice* CreateMultiMountBinder5Device(const char16_t* mountName,
                                                               KSKR::KSAllocator* allocator) {
  if (!mountName) return nullptr;
  auto* device =
      KSNewObject<PyrnMultiMountBinder5FileDevice>(allocator ? allocator : KSGetRuntimeHeapAllocator(), mountName);
  if (device && !KSIO::KSFileSystem::Mount(mountName, device, true)) {
    KSDeleteObject(device);
    return nullptr;
  }
  return device;
}

bool AddBinder5Archive(PyrnMultiMountBinder5FileDevice* device, int32_t slot, const char16_t* headerPath,
                       const char16_t* dataPath, KSKR::KSAllocator* allocator) {
  if (!device || slot < 0 || slot >= PyrnMultiMountBinder5FileDevice::kSlotCount || device->IsSlotUsed(slot))
    return false;
  KSIO::KSBinder5FileDevice* archive = KSIO::CreateBinder5Device(headerPath, dataPath, allocator);
  if (!archive) return false;
  // Loading ran without the lock; another thread may have filled the slot.
  if (!device->SetSlot(slot, archive)) {
    archive->CloseData();
    KSDeleteObject(archive);
    return false;
  }
  return true;
}

} // namespace NS_PYRN
