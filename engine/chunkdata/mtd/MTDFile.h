#pragma once
// The material-definition document: owns one chunk tree (MTDChunks.h),
// creates it, loads it from a file or in place from a caller's image, saves
// it, and keeps the code of the last failure until Release. Texts are stored
// in code page 932; wide forms convert, and a wide text without a code page
// 932 form fails instead of naming something else. Nothing logs or stops the
// program. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/mtd/MTDAccessors.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/text/KSBasicString.h"

namespace ns_MtlDataBin {
class CMTDDataSetChunk;
class CMTDRootChunk;
class CMTDMaterialChunk;
class CMTDHeaderChunk;
} // namespace ns_MtlDataBin

namespace MTD {

// Status codes, sticky until Release.
constexpr int32_t kStatusNone = 0;
constexpr int32_t kStatusNotAvailable = 1;
constexpr int32_t kStatusNoMemory = 2;
constexpr int32_t kStatusNoDocument = 3;
constexpr int32_t kStatusReadFailed = 4;
constexpr int32_t kStatusWriteFailed = 5;
constexpr int32_t kStatusOpenFailed = 6;
constexpr int32_t kStatusBadBuffer = 7;

struct MTDParamDefinition {
  KSTX::KSWString name;
  int32_t type = kParamTypeUnknown;
  MTDValueSlots defaults;
};

struct MTDTexmapDefinition {
  KSTX::KSWString name;
  int32_t number1 = 0;
  int32_t number2 = 0;
};

class MTDFile {
public:
  // Where IsMaterialFile looks, and the bytes it needs.
  static constexpr int32_t kSignatureOffset = 44;
  static constexpr int32_t kMinimumImage = 48;
  static constexpr int32_t kStreamWindow = 8192;

  MTDFile() = default;
  MTDFile(const MTDFile&) = delete;
  ~MTDFile() { Release(); }
  // A deep copy of the other's tree; the status stays this document's.
  MTDFile& operator=(const MTDFile& other);

  void Release();
  bool Create();
  bool Load(const KSTX::KSString& path);
  bool Load(const KSTX::KSWString& path);
  // Reads the image in place; it must stay valid for the call only.
  bool LoadFromMemory(const void* data, int32_t size);
  bool Save(const KSTX::KSString& path);
  bool Save(const KSTX::KSWString& path);

  int32_t GetStatus() const { return status_; }
  void SetStatus(int32_t status) { status_ = status; }

  // False for fewer than kMinimumImage bytes.
  static bool IsMaterialFile(const void* bytes, int32_t size);

  uint32_t GetHeaderNumber();
  bool SetHeaderNumber(uint32_t value);
  bool GetPath(KSTX::KSString& out);
  bool GetPath(KSTX::KSWString& out);
  bool SetPath(const KSTX::KSString& text);
  bool SetPath(const KSTX::KSWString& text);
  bool GetSecondText(KSTX::KSString& out);
  bool GetSecondText(KSTX::KSWString& out);
  bool SetSecondText(const KSTX::KSString& text);
  bool SetSecondText(const KSTX::KSWString& text);

  // Parameters and texture maps of the first data set. Counting, finding
  // and handing out record no status; a chunk of another class in a list
  // is handed out as nothing and never matches a name.
  int32_t GetParamCount() const;
  // The first parameter of exactly this name, or -1.
  int32_t FindParam(const KSTX::KSString& name) const;
  int32_t FindParam(const KSTX::KSWString& name) const;
  MTDParamAccessor GetParam(int32_t index);
  MTDParamAccessorConst GetParam(int32_t index) const;
  // n new default entries; false (lists unchanged) for a negative n.
  bool SetParamCount(int32_t n);
  int32_t GetTexmapCount() const;
  MTDTexmapAccessor GetTexmap(int32_t index);
  MTDTexmapAccessorConst GetTexmap(int32_t index) const;
  bool SetTexmapCount(int32_t n);
  // Rebuilds the lists to match the definitions, keeping the values of
  // parameters whose name and type stay and converting retyped ones.
  bool SyncParams(const KSUT::KSVector<MTDParamDefinition>& definitions, bool& changed);
  bool SyncTexmaps(const KSUT::KSVector<MTDTexmapDefinition>& definitions, bool& changed);

  // The tree, or null while the document is empty.
  ns_MtlDataBin::CMTDRootChunk* GetRoot() const { return root_; }

private:
  void DestroyRoot();
  bool LoadNarrow(const char* path);
  bool SaveNarrow(const char* path);
  // The material chunk, or null (status 3) without one.
  ns_MtlDataBin::CMTDMaterialChunk* Material();
  ns_MtlDataBin::CMTDHeaderChunk* Header();
  ns_MtlDataBin::CMTDDataSetChunk* DataSet() const;
  // Data set 0, made when the list is empty; null (status recorded) when
  // there is none to work on.
  ns_MtlDataBin::CMTDDataSetChunk* DataSetForEdit();
  ns_MtlDataBin::CMTDParamChunk* ParamAt(int32_t index) const;
  ns_MtlDataBin::CMTDTexmapChunk* TexmapAt(int32_t index) const;

  ns_MtlDataBin::CMTDRootChunk* root_ = nullptr;
  int32_t status_ = kStatusNone;
};

} // namespace MTD
