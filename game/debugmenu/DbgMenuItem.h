#pragma once
// The debug menu: a tree of items into which every manager hangs a page of
// its own state (labels, value editors, callback items, sub-pages), seen
// through up to four views (0 to 3) that each keep their own selected entry
// and open nodes. Builds on the kernel's small-object allocator and the engine
// string and vector; runs on the main thread only and takes no locks.
#include <cstddef>
#include <cstdint>

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuItemNode;
class DbgMenuNode;

inline constexpr uint32_t kDbgMenuViewCount = 4;
inline constexpr uint32_t kDbgMenuAllViews = 0xF;

// One entry of a list. Every object of the tree comes from the game's shared
// small-object allocator and goes back there with the size of its own class.
class DbgMenuItem {
public:
  // State bits: bit v selected in view v, bit 4+v open in view v (nodes), and
  // owned by the parent.
  static constexpr uint32_t kSelectedBits = 0x00F;
  static constexpr uint32_t kOpenBits = 0x0F0;
  static constexpr uint32_t kOwnedBit = 0x100;

  DbgMenuItem() = default;
  // An item still in a list takes itself out of it (without being deleted
  // twice), so the list never keeps a pointer to a dead item.
  virtual ~DbgMenuItem();
  DbgMenuItem(const DbgMenuItem&) = delete;
  DbgMenuItem& operator=(const DbgMenuItem&) = delete;

  // Shows the item in view `to` as it is in view `from`. View numbers above
  // 3 are ignored.
  virtual void CopyViewState(uint32_t toView, uint32_t fromView);
  // A page made on demand that the menu shows in the item's place; null for
  // every item but the replacing callback item.
  virtual DbgMenuNode* GetReplacement(DbgMenuCtrl& ctrl);
  virtual void OnInput(DbgMenuCtrl& ctrl);
  virtual void Print(DbgMenuDraw& draw);
  // Opening is a node's business; a plain item ignores it.
  virtual void Open(uint32_t viewMask);
  virtual void Close(uint32_t viewMask);
  virtual uint32_t GetOpenViews();
  virtual bool IsOpen(uint32_t viewMask);

  // Takes the item out of its parent's list, which deletes it when the
  // parent owns it (the caller must not touch it afterwards). False when it
  // has no parent.
  bool DetachFromParent();

  DbgMenuItemNode* GetParent() const { return parent_; }
  uint32_t GetState() const { return state_; }
  bool IsOwned() const { return (state_ & kOwnedBit) != 0; }
  uint32_t GetSelectedViews() const { return state_ & kSelectedBits; }
  bool IsSelected(uint32_t viewMask) const { return (state_ & viewMask & kSelectedBits) != 0; }
  void Select(uint32_t viewMask) { state_ |= viewMask & kSelectedBits; }
  void Deselect(uint32_t viewMask) { state_ &= ~(viewMask & kSelectedBits); }

  // Null when the small-object allocator has no block: the new-expression
  // then yields null and constructs nothing.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block, size_t size) noexcept;

protected:
  void SetStateBits(uint32_t bits) { state_ |= bits; }
  void ClearStateBits(uint32_t bits) { state_ &= ~bits; }

private:
  friend class DbgMenuItemNode;

  DbgMenuItemNode* parent_ = nullptr;
  uint32_t state_ = 0;
};

} // namespace NS_PYRN
