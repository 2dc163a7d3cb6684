// This file implements the document's parameter and texture-map lists:
// counting, finding, handing out, resizing and rebuilding them.
#include <cstring>
#include <new>

#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"
#include "engine/chunkdata/mtd/MTDText.h"

namespace MTD {
namespace {

using namespace ns_MtlDataBin;

// A new chunk of class C in its default state, or null.
template <class C> C* MakeDefault() {
  try {
    C* chunk = BWLibBin::New<C>();
    chunk->DetachManager();
    return chunk;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Refills the list with n new default chunks; false when one could not be
// made (the positions from it on stay empty).
template <class C, class List> bool RefillList(List& list, int32_t n) {
  list.Reset(n);
  for (int32_t i = 0; i < n; ++i) {
    C* chunk = MakeDefault<C>();
    if (!chunk) return false;
    list.SetAt(i, chunk);
  }
  return true;
}

bool SameText(TextItem& item, const char* text, size_t length) {
  item.BeginAccess(0);
  const bool same = static_cast<size_t>(item.GetLength()) == length &&
                    (length == 0 || std::memcmp(item.GetData(), text, length) == 0);
  item.EndAccess();
  return same;
}

constexpr int32_t kMissing = 0;
constexpr int32_t kSame = 1;
constexpr int32_t kRetyped = 2;

} // namespace

CMTDDataSetChunk* MTDFile::DataSet() const {
  CMTDMaterialChunk* material = root_ ? root_->GetMaterial() : nullptr;
  return material ? dynamic_cast<CMTDDataSetChunk*>(material->dataSets.GetAt(0)) : nullptr;
}

CMTDDataSetChunk* MTDFile::DataSetForEdit() {
  CMTDMaterialChunk* material = root_ ? root_->GetMaterial() : nullptr;
  if (!material) {
    status_ = kStatusNoDocument;
    return nullptr;
  }
  if (material->dataSets.GetCount() == 0) {
    CMTDDataSetChunk* set = MakeDefault<CMTDDataSetChunk>();
    if (!set) {
      status_ = kStatusNoMemory;
      return nullptr;
    }
    material->dataSets.Append(set);
  }
  CMTDDataSetChunk* set = DataSet();
  if (!set) status_ = kStatusNoDocument;
  return set;
}

CMTDParamChunk* MTDFile::ParamAt(int32_t index) const {
  CMTDDataSetChunk* set = DataSet();
  return set ? dynamic_cast<CMTDParamChunk*>(set->params.GetAt(index)) : nullptr;
}

CMTDTexmapChunk* MTDFile::TexmapAt(int32_t index) const {
  CMTDDataSetChunk* set = DataSet();
  return set ? dynamic_cast<CMTDTexmapChunk*>(set->texmaps.GetAt(index)) : nullptr;
}

int32_t MTDFile::GetParamCount() const {
  CMTDDataSetChunk* set = DataSet();
  return set ? set->params.GetCount() : 0;
}

int32_t MTDFile::GetTexmapCount() const {
  CMTDDataSetChunk* set = DataSet();
  return set ? set->texmaps.GetCount() : 0;
}

int32_t MTDFile::FindParam(const KSTX::KSString& name) const {
  CMTDDataSetChunk* set = DataSet();
  if (!set) return -1;
  // Compared in place: the renderer looks up about ninety names per
  // material and a copy per candidate would cost an allocation each.
  const int32_t n = set->params.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    auto* param = dynamic_cast<CMTDParamChunk*>(set->params.GetAt(i));
    if (param && SameText(param->name, name.data(), name.size())) return i;
  }
  return -1;
}

int32_t MTDFile::FindParam(const KSTX::KSWString& name) const {
  KSTX::KSString narrow;
  return ToNarrow(name, narrow) ? FindParam(narrow) : -1;
}

MTDParamAccessor MTDFile::GetParam(int32_t index) { return MTDParamAccessor(ParamAt(index)); }

MTDParamAccessorConst MTDFile::GetParam(int32_t index) const { return MTDParamAccessorConst(ParamAt(index)); }

MTDTexmapAccessor MTDFile::GetTexmap(int32_t index) { return MTDTexmapAccessor(TexmapAt(index)); }

MTDTexmapAccessorConst MTDFile::GetTexmap(int32_t index) const { return MTDTexmapAccessorConst(TexmapAt(index)); }

bool MTDFile::SetParamCount(int32_t n) {
  if (n < 0) return false;
  CMTDDataSetChunk* set = DataSetForEdit();
  if (!set) return false;
  if (!RefillList<CMTDParamChunk>(set->params, n)) {
    status_ = kStatusNoMemory;
    return false;
  }
  return true;
}

bool MTDFile::SetTexmapCount(int32_t n) {
  if (n < 0) return false;
  CMTDDataSetChunk* set = DataSetForEdit();
  if (!set) return false;
  if (!RefillList<CMTDTexmapChunk>(set->texmaps, n)) {
    status_ = kStatusNoMemory;
    return false;
  }
  return true;
}

bool MTDFile::SyncParams(const KSUT::KSVector<MTDParamDefinition>& definitions, bool& changed) {
  changed = false;
  CMTDDataSetChunk* set = DataSet();
  if (!set) {
    status_ = kStatusNoDocument;
    return false;
  }
  const auto n = static_cast<int32_t>(definitions.size());
  KSUT::KSVector<int32_t> state(definitions.size(), kMissing);
  KSUT::KSVector<CMTDParamChunk*> old(definitions.size(), static_cast<CMTDParamChunk*>(nullptr));
  bool rebuild = n != set->params.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = FindParam(definitions[static_cast<size_t>(i)].name);
    if (j >= 0) {
      old[static_cast<size_t>(i)] = ParamAt(j);
      const bool same = MTDParamAccessorConst(ParamAt(j)).GetType() == definitions[static_cast<size_t>(i)].type;
      state[static_cast<size_t>(i)] = same ? kSame : kRetyped;
      rebuild = rebuild || !same;
    }
    rebuild = rebuild || j != i;
  }
  if (!rebuild) return true;

  KSUT::KSVector<CChunk*> copies(definitions.size(), static_cast<CChunk*>(nullptr));
  for (size_t i = 0; i < copies.size(); ++i)
    if (old[i]) copies[i] = old[i]->Clone();
  set->params.Reset(n);
  bool failed = false;
  for (int32_t i = 0; i < n; ++i) {
    const auto at = static_cast<size_t>(i);
    const MTDParamDefinition& definition = definitions[at];
    if (state[at] == kSame) {
      set->params.SetAt(i, copies[at]);
      continue;
    }
    CMTDParamChunk* made = MakeDefault<CMTDParamChunk>();
    if (!made) {
      failed = true;
      set->params.SetAt(i, copies[at]);
      continue;
    }
    MTDParamAccessor param(made);
    param.SetName(definition.name);
    param.SetType(definition.type);
    param.SetValues(definition.defaults);
    auto* previous = dynamic_cast<CMTDParamChunk*>(copies[at]);
    MTDValueSlots values;
    if (previous) {
      MTDParamAccessorConst before(previous);
      if (before.GetValues(values))
        param.SetValues(MTDParamConvert(values, before.GetType(), definition.type, definition.defaults));
    }
    BWLibBin::DestroyChunk(copies[at]);
    set->params.SetAt(i, made);
  }
  if (failed) {
    status_ = kStatusNoMemory;
    return false;
  }
  changed = true;
  return true;
}

bool MTDFile::SyncTexmaps(const KSUT::KSVector<MTDTexmapDefinition>& definitions, bool& changed) {
  changed = false;
  CMTDDataSetChunk* set = DataSet();
  if (!set) {
    status_ = kStatusNoDocument;
    return false;
  }
  const auto n = static_cast<int32_t>(definitions.size());
  if (n != set->texmaps.GetCount()) {
    RefillList<CMTDTexmapChunk>(set->texmaps, n);
    changed = true;
  }
  for (int32_t i = 0; i < n; ++i) {
    CMTDTexmapChunk* map = TexmapAt(i);
    if (!map) continue;
    const MTDTexmapDefinition& definition = definitions[static_cast<size_t>(i)];
    KSTX::KSString narrow;
    const bool named = ToNarrow(definition.name, narrow);
    if (map->second.GetValue() == definition.number2 && map->first.GetValue() == definition.number1 && named &&
        SameText(map->name, narrow.data(), narrow.size()))
      continue;
    MTDTexmapAccessor access(map);
    access.SetNumber1(definition.number1);
    access.SetNumber2(definition.number2);
    access.SetName(definition.name);
    changed = true;
  }
  return true;
}

} // namespace MTD
