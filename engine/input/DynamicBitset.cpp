// Implements DynamicBitset: the fixed-size bit set of the input layer.
#include "engine/input/DynamicBitset.h"

#include <cstring>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSUID {

DynamicBitset::DynamicBitset(uint64_t bits, KSKR::KSAllocator* allocator)
    : byteLength_(((bits + 31) / 32) * 4), allocator_(allocator) {
  words_ = static_cast<uint32_t*>(KSAllocateFrom(static_cast<size_t>(byteLength_), 8, allocator_));
}

DynamicBitset::DynamicBitset(const DynamicBitset& other)
    : byteLength_(other.byteLength_), allocator_(other.allocator_) {
  words_ = static_cast<uint32_t*>(KSAllocateFrom(static_cast<size_t>(byteLength_), 8, allocator_));
  if (words_ && other.words_) std::memcpy(words_, other.words_, static_cast<size_t>(byteLength_));
}

DynamicBitset::DynamicBitset() {
  KS_PANIC("DynamicBitset", 74,
           "DynamicBitsetのデフォルトコンストラクタが呼ばれています。UserInputのロジックに問題があります。");
}

DynamicBitset::~DynamicBitset() {
  if (words_) KSFreeTo(words_, 8, allocator_);
}

void DynamicBitset::Clear() {
  if (words_) std::memset(words_, 0, static_cast<size_t>(byteLength_));
}

} // namespace KSUID
