#pragma once
// Declares KSFileEnumerator: walks one folder through a device's listing service.
#include <cstdint>

#include "engine/io/file/KSFileEnumeratorSPI.h"
#include "engine/runtime/container/KSVector.h"

namespace KSIO {

class KSFileDevice;

// Walks one folder through a device's listing service and hands out every
// entry as the folder path followed by the entry's name. Folders' names end
// in a separator. One thread at a time.
class KSFileEnumerator {
public:
  // Lists nothing.
  KSFileEnumerator() = default;
  // The folder path gets a separator when it has none at its end: "\" when
  // it holds a backslash, "/" otherwise. The device whose service it is,
  // when given and counted, is kept alive as long as the enumerator uses it.
  KSFileEnumerator(KSFileEnumeratorSPI* service, const KSTX::KSWString& folder, KSFileDevice* device = nullptr);
  KSFileEnumerator(const KSFileEnumerator&) = delete;
  KSFileEnumerator& operator=(const KSFileEnumerator&) = delete;
  // Closes a running listing.
  virtual ~KSFileEnumerator();

  // False at the end or without a service. A failed first call empties the
  // output; a failed later call leaves it as it was.
  virtual bool Next(KSTX::KSWString& path);

  // Every remaining path appended to the vector, then the listing closed;
  // true when the first call found an entry.
  bool CollectAll(KSUT::KSVector<KSTX::KSWString>& paths);
  // Closes a running listing and starts over on another service and folder.
  void Assign(KSFileEnumeratorSPI* service, const KSTX::KSWString& folder, KSFileDevice* device = nullptr);

  const KSTX::KSWString& GetFolder() const { return folder_; }
  KSFileEnumeratorSPI* GetService() const { return service_; }

private:
  void CloseListing();

  KSTX::KSWString folder_;
  uintptr_t handle_ = 0;
  bool started_ = false;
  KSFileEnumeratorSPI* service_ = nullptr;
  KSFileDevice* heldDevice_ = nullptr;
};

} // namespace KSIO
