#pragma once
// Declares MicrosoftDiskFileEnumeratorSPI: lists a host folder for the disk device.
#include <atomic>
#include <cstdint>

#include "engine/io/file/KSFileEnumeratorSPI.h"

namespace KSIOD {

// Lists a host folder for the disk device. Entries come in name order
// without "." and ".."; folders' names end in "\"; names that are not valid
// UTF-8 cannot be engine text and are left out.
class MicrosoftDiskFileEnumeratorSPI : public KSIO::KSFileEnumeratorSPI {
public:
  bool FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) override;
  void FindClose(uintptr_t handle) override;
  bool FindNext(uintptr_t handle, KSTX::KSWString* name) override;

  // The status of the most recent find call on any thread: 0, 1 at the end
  // of a listing, or the status of the host's error.
  int32_t GetLastError() const { return lastError_.load(std::memory_order_relaxed); }

private:
  bool NextName(uintptr_t handle, KSTX::KSWString* name);

  std::atomic<int32_t> lastError_{0};
};

} // namespace KSIOD
