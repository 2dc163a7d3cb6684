#pragma once
// One view's menu control: which view it drives and the input word of the
// current frame, from which the items react (the bits are in
// DbgMenuStepValue.h). The views share one cache of remembered list
// positions.
#include <cstdint>

#include "game/debugmenu/DbgMenuStepValue.h"

namespace NS_PYRN {

class DbgMenuPositionCache;

class DbgMenuCtrl {
public:
  DbgMenuCtrl() = default;
  virtual ~DbgMenuCtrl() = default;
  DbgMenuCtrl(const DbgMenuCtrl&) = delete;
  DbgMenuCtrl& operator=(const DbgMenuCtrl&) = delete;

  void ResetInput() {
    input_ = 0;
    secondInput_ = 0;
  }
  uint32_t GetInput() const { return input_; }
  void SetInput(uint32_t input) { input_ = input; }
  uint32_t GetSecondInput() const { return secondInput_; }
  void SetSecondInput(uint32_t input) { secondInput_ = input; }

  int32_t GetViewIndex() const { return viewIndex_; }
  uint32_t GetViewMask() const { return viewMask_; }
  // The index is held to 0..31; the mask is its bit.
  void SetView(int32_t index);

  DbgMenuPositionCache* GetPositionCache() const { return positionCache_; }
  void SetPositionCache(DbgMenuPositionCache* cache) { positionCache_ = cache; }

  // Steps the value by this frame's input word.
  template <class T> void DbgMenuStepValue(T* target, T minimum, T maximum, T step, T resetValue, bool wrap) const {
    NS_PYRN::DbgMenuStepValue(input_, target, minimum, maximum, step, resetValue, wrap);
  }

private:
  DbgMenuPositionCache* positionCache_ = nullptr;
  int32_t viewIndex_ = 0;
  uint32_t viewMask_ = 0;
  uint32_t secondInput_ = 0;
  uint32_t input_ = 0;
  [[maybe_unused]] uint16_t spare_ = 0;
};

} // namespace NS_PYRN
