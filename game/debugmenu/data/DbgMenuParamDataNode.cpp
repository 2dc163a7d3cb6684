// Implements the parameter-row node: its label read from the file within the
// file's length, and its notification of the owner.
#include "game/debugmenu/data/DbgMenuParamDataNode.h"

#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

namespace {

template <class T> T ReadLittle(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

} // namespace

uint32_t DbgMenuParamDataNode::GetRowCount() const {
  if (fileSize_ < kRowCountOffset + sizeof(uint16_t)) return 0;
  return ReadLittle<uint16_t>(file_ + kRowCountOffset);
}

const uint8_t* DbgMenuParamDataNode::RowEntry() const {
  const uint32_t row = static_cast<uint32_t>(rowIndex_);
  if (row >= GetRowCount()) return nullptr;
  const size_t at = kRowTableOffset + size_t{row} * kRowSize;
  if (at + kRowSize > fileSize_) return nullptr;
  return file_ + at;
}

void DbgMenuParamDataNode::GetLabel(KSTX::KSWString& label) {
  const uint8_t* entry = RowEntry();
  label.Format(u"%d:", entry ? ReadLittle<int32_t>(entry) : -1);
  if (!entry) return;
  const uint32_t nameOffset = ReadLittle<uint32_t>(entry + kRowNameOffset);
  if (nameOffset >= fileSize_) return;
  const void* zero = std::memchr(file_ + nameOffset, 0, fileSize_ - nameOffset);
  if (!zero) return;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (file_ + nameOffset));
  label.InsertConverted(label.size(), reinterpret_cast<const char*>(file_ + nameOffset), length, CS_SHIFT_JIS);
}

int64_t DbgMenuParamDataNode::Notify(uint32_t code, DbgMenuCtrl& ctrl) {
  callback_(code, ctrl, file_, rowIndex_);
  return 0;
}

DbgMenuParamDataNode* AddDbgMenuParamDataNode(DbgMenuNode* parent, const void* definition, const void* file,
                                              size_t fileSize, int32_t rowIndex,
                                              const DbgMenuParamDataNode::Callback& callback) {
  if (!parent) return nullptr;
  DbgMenuParamDataNode* node = DbgMenuParamDataNode::Create(definition, file, fileSize, rowIndex, callback);
  if (!node) return nullptr;
  if (parent->AddChild(node, true)) return node;
  delete node;
  return nullptr;
}

} // namespace NS_PYRN
