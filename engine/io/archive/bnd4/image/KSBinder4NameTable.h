#pragma once
// The names of an open BND4 image as the directory-index writer takes them,
// so that the reader can index itself without the writer reading BND4.
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"

namespace KSIO {

// Borrows the reader, which must stay open while the table is used.
class KSBinder4NameTable final : public KSBinderNameTable {
public:
  explicit KSBinder4NameTable(const KSBinder4Reader& reader) : reader_(reader), wide_(reader.IsUnicode()) {}

  uint32_t GetNameCount() const override { return reader_.GetFileCount(); }

  bool GetName(uint32_t index, const char16_t** wide, const char** narrow) const override {
    KSBinder4EntryInfo entry;
    if (reader_.GetEntryInfo(index, &entry) != KS_BINDER4_OK || !entry.IsValid()) return false;
    *wide = wide_ ? entry.GetNameW() : nullptr;
    *narrow = wide_ ? nullptr : entry.GetName();
    return true;
  }

private:
  const KSBinder4Reader& reader_;
  bool wide_;
};

} // namespace KSIO
