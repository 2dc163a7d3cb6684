#pragma once
// A node that shows one row of a loaded parameter table as "<row id>:<row
// name>", read from the file every time the label is asked for, and tells
// the table's owner when the menu notifies it. The file's bytes are not
// owned and come with their length: the row count, the row table, the name
// offset and the name's terminating zero are all checked against it, so a
// row outside the table shows "-1:" and a name outside the file shows
// nothing. The name (Shift-JIS from the file) is appended as text, never
// used as a format.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/debugmenu/DbgMenuNode.h"

namespace NS_PYRN {

class DbgMenuParamDataNode : public DbgMenuNode {
public:
  // Where the parameter file keeps what the node reads.
  static constexpr size_t kRowCountOffset = 10;
  static constexpr size_t kRowTableOffset = 48;
  static constexpr size_t kRowSize = 12;
  static constexpr size_t kRowNameOffset = 8;

  // The owner's member function, bound: called with (code, control, file,
  // row index). Kept without allocation whatever the owner's class.
  class Callback {
  public:
    Callback() = default;
    template <class Owner>
    Callback(Owner* owner, void (Owner::*member)(uint32_t code, DbgMenuCtrl& ctrl, const void* file, int32_t row))
        : owner_(owner), invoke_(member ? &Invoke<Owner> : nullptr) {
      static_assert(sizeof member <= sizeof member_, "a member function pointer fits the storage");
      std::memcpy(member_, &member, sizeof member);
    }

    explicit operator bool() const { return owner_ && invoke_; }
    void operator()(uint32_t code, DbgMenuCtrl& ctrl, const void* file, int32_t row) const {
      if (*this) invoke_(*this, code, ctrl, file, row);
    }

  private:
    template <class Owner>
    static void Invoke(const Callback& self, uint32_t code, DbgMenuCtrl& ctrl, const void* file, int32_t row) {
      void (Owner::*member)(uint32_t, DbgMenuCtrl&, const void*, int32_t);
      std::memcpy(&member, self.member_, sizeof member);
      (static_cast<Owner*>(self.owner_)->*member)(code, ctrl, file, row);
    }

    void* owner_ = nullptr;
    void (*invoke_)(const Callback&, uint32_t, DbgMenuCtrl&, const void*, int32_t) = nullptr;
    alignas(void*) unsigned char member_[2 * sizeof(void*)] = {};
  };

  DbgMenuParamDataNode(const void* definition, const void* file, size_t fileSize, int32_t rowIndex,
                       const Callback& callback)
      : definition_(definition), file_(static_cast<const uint8_t*>(file)), fileSize_(file ? fileSize : 0),
        rowIndex_(rowIndex), callback_(callback) {}

  // Null when the small-object allocator has no block.
  static DbgMenuParamDataNode* Create(const void* definition, const void* file, size_t fileSize, int32_t rowIndex,
                                      const Callback& callback) {
    return new DbgMenuParamDataNode(definition, file, fileSize, rowIndex, callback);
  }

  void OnInput(DbgMenuCtrl&) override {}
  void Print(DbgMenuDraw&) override {}
  void GetLabel(KSTX::KSWString& label) override;
  // Passes the code to the owner; always 0.
  int64_t Notify(uint32_t code, DbgMenuCtrl& ctrl) override;

  // The table's rows as the file states them; 0 when it is too short to say.
  uint32_t GetRowCount() const;
  const void* GetDefinition() const { return definition_; }
  int32_t GetRowIndex() const { return rowIndex_; }

private:
  // The row's entry in the row table, or null when the row is not in the
  // table or the entry is not inside the file.
  const uint8_t* RowEntry() const;

  const void* definition_;
  const uint8_t* file_;
  size_t fileSize_;
  int32_t rowIndex_;
  Callback callback_;
};

// Under the builder rules: null for a null parent (nothing made), or when no
// block was left; otherwise the node, appended as an owned child.
DbgMenuParamDataNode* AddDbgMenuParamDataNode(DbgMenuNode* parent, const void* definition, const void* file,
                                              size_t fileSize, int32_t rowIndex,
                                              const DbgMenuParamDataNode::Callback& callback);

template <class Owner>
DbgMenuParamDataNode* AddDbgMenuParamDataNode(DbgMenuNode* parent, const void* definition, const void* file,
                                              size_t fileSize, int32_t rowIndex, Owner* owner,
                                              void (Owner::*member)(uint32_t, DbgMenuCtrl&, const void*, int32_t)) {
  return AddDbgMenuParamDataNode(parent, definition, file, fileSize, rowIndex,
                                 DbgMenuParamDataNode::Callback(owner, member));
}

} // namespace NS_PYRN
