#pragma once
// Declares KSBinder4FileEnumeratorSPI: folder listings of a mounted BND4 archive.
#include "engine/io/file/KSFileEnumeratorSPI.h"

namespace KSIO {
class KSBinder4Reader;
}

namespace KSIOD {

// Folder listings of a mounted BND4 archive through its reader's name
// index; an archive without names or without an index lists nothing.
class KSBinder4FileEnumeratorSPI : public KSIO::KSFileEnumeratorSPI {
public:
  explicit KSBinder4FileEnumeratorSPI(KSIO::KSBinder4Reader* reader) : reader_(reader) {}

  bool FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) override;
  void FindClose(uintptr_t handle) override;
  bool FindNext(uintptr_t handle, KSTX::KSWString* name) override;

private:
  KSIO::KSBinder4Reader* reader_;
};

} // namespace KSIOD
