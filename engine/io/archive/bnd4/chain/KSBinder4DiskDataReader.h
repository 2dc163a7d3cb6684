#pragma once
// Declares KSBinder4DiskDataReader: the head of the chain for an archive whose data lies in a file.
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"

namespace KSIO {

// The head of the chain for an archive whose data lies in a file: each range
// opens the file and a window over the entry's stored bytes. It takes part
// in range and read calls only as far as a later stage does, so alone it
// serves the stored bytes itself.
class KSBinder4DiskDataReader : public KSBinder4DataReaderBase {
public:
  KSBinder4DiskDataReader(const char16_t* path, KSKR::KSAllocator* allocator);
  // Binds a copy of the caller's file.
  KSBinder4DiskDataReader(const KSFile& file, KSKR::KSAllocator* allocator);
  ~KSBinder4DiskDataReader() override;

  KSSeekableInputStream* GetStream() override { return open_ ? &range_ : nullptr; }
  bool TakesOpenRange() const override { return NextTakes(&KSBinder4DataReaderBase::TakesOpenRange); }
  bool TakesCloseRange() const override { return NextTakes(&KSBinder4DataReaderBase::TakesCloseRange); }
  bool TakesRead() const override { return NextTakes(&KSBinder4DataReaderBase::TakesRead); }
  bool TakesAsync() const override { return NextTakes(&KSBinder4DataReaderBase::TakesAsync); }

protected:
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;

private:
  KSFile file_;
  KSFileInputStream input_;
  bool open_ = false;
};

} // namespace KSIO
