#pragma once
// An editor for a variable that takes one of a few named values: the line
// shows the name of the current value, and stepping moves through the
// caller's table of names and values and writes the chosen value. The int
// editor it derives from steps the position in the table; a variable whose
// value is not in the table shows "<ERROR>" until the first step, which
// selects the first entry. The table and the variable are not owned and must
// outlive the item; a null variable is never written.
#include <cstdint>

#include "game/debugmenu/value/DbgMenuValueItems.h"

namespace NS_PYRN {

template <class T> class DbgMenuListBox : public DbgMenuTweaker<int32_t> {
public:
  struct Entry {
    const char16_t* text;
    T value;
  };

  // A null table counts as empty.
  DbgMenuListBox(const char16_t* label, T* target, const Entry* entries, int32_t count, bool wrap)
      : DbgMenuTweaker<int32_t>(label, &index_, 0, (entries && count > 0 ? count : 0) - 1, 1,
                                Find(entries, entries ? count : 0, target), wrap, 1.0f),
        target_(target), entries_(entries), count_(entries && count > 0 ? count : 0) {
    index_ = GetResetValue();
  }

  // Null when the small-object allocator has no block.
  static DbgMenuListBox* Create(const char16_t* label, T* target, const Entry* entries, int32_t count, bool wrap) {
    return new DbgMenuListBox(label, target, entries, count, wrap);
  }

  void OnInput(DbgMenuCtrl& ctrl) override {
    DbgMenuTweaker<int32_t>::OnInput(ctrl);
    if (target_ && InTable()) *target_ = entries_[index_].value;
  }
  void Print(DbgMenuDraw& draw) override {
    const char16_t* text = u"<ERROR>";
    if (InTable()) text = entries_[index_].text ? entries_[index_].text : u"";
    draw.PrintF(GetLabelFormat(), text);
  }

  // Shows the entry of the value (the first of equal ones) without writing
  // the variable; for owners that change the variable themselves.
  virtual void SelectValue(const T* value) { index_ = Find(entries_, count_, value); }

  int32_t GetIndex() const { return index_; }

private:
  static int32_t Find(const Entry* entries, int32_t count, const T* value) {
    if (!value) return -1;
    for (int32_t i = 0; i < count; ++i)
      if (entries[i].value == *value) return i;
    return -1;
  }
  bool InTable() const { return index_ >= 0 && index_ < count_; }

  int32_t index_ = -1;
  T* target_;
  const Entry* entries_;
  int32_t count_;
};

} // namespace NS_PYRN
