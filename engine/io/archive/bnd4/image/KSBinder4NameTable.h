#pragma once
// The names of an open BND4 image as the directory-index writer takes them,
// so that the reader can index itself without the writer reading BND4.
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"

namespace KSIO {

// Borrows the reader, which must stay open while the table is used. A wide
// name handed out lives until the next GetName.
class KSBinder4NameTable final : public KSBinderNameTable {
public:
  explicit KSBinder4NameTable(const KSBinder4Reader& reader) : reader_(reader), wide_(reader.IsUnicode()) {}

  uint32_t GetNameCount() const override { return reader_.GetFileCount(); }

  bool GetName(uint32_t index, const char16_t** wide, const char** narrow) const override {
    KSBinder4EntryInfo entry;
    if (reader_.GetEntryInfo(index, &entry) != KS_BINDER4_OK || !entry.IsValid()) return false;
    *wide = nullptr;
    *narrow = nullptr;
    if (!wide_) {
      *narrow = entry.GetName();
      return true;
    }
    // UTF-16 names may lie at odd offsets: each is copied out before use.
    if (!entry.GetNameString(wideName_)) return false;
    *wide = wideName_.c_str();
    return true;
  }

private:
  const KSBinder4Reader& reader_;
  bool wide_;
  mutable KSTX::KSTemporaryWString wideName_;
};

} // namespace KSIO
