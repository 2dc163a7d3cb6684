#pragma once
// Declares KSBinder3FileEnumeratorSPI: folder listings of a mounted BND3 archive.
#include "engine/io/file/KSFileEnumeratorSPI.h"

namespace KSIO {
class KSBinder3Reader;
}

namespace KSIOD {

// Folder listings of a mounted BND3 archive, through its header reader's
// directory index; an archive without names or without an index lists
// nothing.
class KSBinder3FileEnumeratorSPI : public KSIO::KSFileEnumeratorSPI {
public:
  explicit KSBinder3FileEnumeratorSPI(KSIO::KSBinder3Reader* reader) : reader_(reader) {}

  bool FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) override;
  void FindClose(uintptr_t handle) override;
  bool FindNext(uintptr_t handle, KSTX::KSWString* name) override;

private:
  KSIO::KSBinder3Reader* reader_;
};

} // namespace KSIOD
