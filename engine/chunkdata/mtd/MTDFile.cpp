// This file implements the material-definition document.
#include "engine/chunkdata/mtd/MTDFile.h"

#include <cstring>
#include <new>

#include "engine/chunkdata/CFileStream.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDText.h"

namespace MTD {
namespace {

using namespace ns_MtlDataBin;

constexpr uint8_t kSignature[CMTDHeaderChunk::kSignatureLength] = {0x4D, 0x54, 0x44, 0x20};

} // namespace

void MTDFile::DestroyRoot() {
  BWLibBin::DestroyChunk(root_);
  root_ = nullptr;
}

void MTDFile::Release() {
  DestroyRoot();
  status_ = kStatusNone;
}

MTDFile& MTDFile::operator=(const MTDFile& other) {
  if (&other == this) return *this;
  DestroyRoot();
  if (!other.root_) return *this;
  BWLibBin::CChunk* copy = other.root_->Clone();
  root_ = dynamic_cast<CMTDRootChunk*>(copy);
  if (!root_) {
    BWLibBin::DestroyChunk(copy);
    status_ = kStatusNoMemory;
  }
  return *this;
}

bool MTDFile::Create() {
  DestroyRoot();
  try {
    CMTDRootChunk* root = BWLibBin::New<CMTDRootChunk>();
    root_ = root;
    root->DetachManager();
  } catch (const std::bad_alloc&) {
    DestroyRoot();
    status_ = kStatusNoMemory;
    return false;
  }
  return true;
}

bool MTDFile::LoadNarrow(const char* path) {
  if (!Create()) return false;
  BWLibBin::CFileStream stream(kStreamWindow);
  if (!path || !stream.OpenRead(path)) {
    status_ = kStatusOpenFailed;
  } else if (root_->Read(stream)) {
    stream.Close();
    return true;
  } else {
    status_ = kStatusReadFailed;
  }
  stream.Close();
  DestroyRoot();
  return false;
}

bool MTDFile::Load(const KSTX::KSString& path) { return LoadNarrow(path.c_str()); }

bool MTDFile::Load(const KSTX::KSWString& path) {
  KSTX::KSString narrow;
  if (!ToNarrow(path, narrow)) {
    // A path the narrow form cannot hold would name another file.
    DestroyRoot();
    status_ = kStatusOpenFailed;
    return false;
  }
  return LoadNarrow(narrow.c_str());
}

bool MTDFile::LoadFromMemory(const void* data, int32_t size) {
  if (!Create()) return false;
  BWLibBin::CMemoryStream stream;
  // The stream only reads through the pointer.
  if (!stream.Attach(const_cast<void*>(data), size)) {
    status_ = kStatusBadBuffer;
  } else if (root_->Read(stream)) {
    stream.Close();
    return true;
  } else {
    status_ = kStatusReadFailed;
  }
  stream.Close();
  DestroyRoot();
  return false;
}

bool MTDFile::SaveNarrow(const char* path) {
  if (!root_) return false;
  if (CMTDHeaderChunk* header = root_->GetHeader()) {
    if (header->signature.GetCount() != CMTDHeaderChunk::kSignatureLength)
      header->signature.SetCount(CMTDHeaderChunk::kSignatureLength);
    header->signature.BeginAccess(0);
    std::memcpy(header->signature.GetData(), kSignature, sizeof(kSignature));
    header->signature.EndAccess();
  }
  BWLibBin::CFileStream stream(kStreamWindow);
  if (!path || !stream.Create(path)) {
    status_ = kStatusOpenFailed;
    return false;
  }
  const bool written = root_->Write(stream);
  stream.Close();
  // The last window reaches the disk only on Close; a full disk shows there.
  if (!written || stream.GetLastError() != 0) {
    status_ = kStatusWriteFailed;
    return false;
  }
  return true;
}

bool MTDFile::Save(const KSTX::KSString& path) { return SaveNarrow(path.c_str()); }

bool MTDFile::Save(const KSTX::KSWString& path) {
  if (!root_) return false;
  KSTX::KSString narrow;
  if (!ToNarrow(path, narrow)) {
    status_ = kStatusOpenFailed;
    return false;
  }
  return SaveNarrow(narrow.c_str());
}

bool MTDFile::IsMaterialFile(const void* bytes, int32_t size) {
  if (!bytes || size < kMinimumImage) return false;
  return std::memcmp(static_cast<const uint8_t*>(bytes) + kSignatureOffset, kSignature, sizeof(kSignature)) == 0;
}

CMTDMaterialChunk* MTDFile::Material() {
  CMTDMaterialChunk* material = root_ ? root_->GetMaterial() : nullptr;
  if (!material) status_ = kStatusNoDocument;
  return material;
}

CMTDHeaderChunk* MTDFile::Header() {
  CMTDHeaderChunk* header = root_ ? root_->GetHeader() : nullptr;
  if (!header) status_ = kStatusNoDocument;
  return header;
}

uint32_t MTDFile::GetHeaderNumber() {
  CMTDHeaderChunk* header = Header();
  return header ? header->number.GetValue() : 0xFFFFFFFFu;
}

bool MTDFile::SetHeaderNumber(uint32_t value) {
  CMTDHeaderChunk* header = Header();
  if (!header) return false;
  header->number.SetValue(value);
  return true;
}

bool MTDFile::GetPath(KSTX::KSString& out) {
  CMTDMaterialChunk* material = Material();
  if (!material) return false;
  ReadText(material->path, out);
  return true;
}

bool MTDFile::GetPath(KSTX::KSWString& out) {
  CMTDMaterialChunk* material = Material();
  return material && ReadText(material->path, out);
}

bool MTDFile::SetPath(const KSTX::KSString& text) {
  CMTDMaterialChunk* material = Material();
  if (!material) return false;
  WriteText(material->path, text);
  return true;
}

bool MTDFile::SetPath(const KSTX::KSWString& text) {
  CMTDMaterialChunk* material = Material();
  return material && WriteText(material->path, text);
}

bool MTDFile::GetSecondText(KSTX::KSString& out) {
  CMTDMaterialChunk* material = Material();
  if (!material) return false;
  ReadText(material->secondText, out);
  return true;
}

bool MTDFile::GetSecondText(KSTX::KSWString& out) {
  CMTDMaterialChunk* material = Material();
  return material && ReadText(material->secondText, out);
}

// Without a document these two leave the status as it was.
bool MTDFile::SetSecondText(const KSTX::KSString& text) {
  CMTDMaterialChunk* material = root_ ? root_->GetMaterial() : nullptr;
  if (!material) return false;
  WriteText(material->secondText, text);
  return true;
}

bool MTDFile::SetSecondText(const KSTX::KSWString& text) {
  CMTDMaterialChunk* material = root_ ? root_->GetMaterial() : nullptr;
  return material && WriteText(material->secondText, text);
}

} // namespace MTD
