// The shared class of load-event codes: every code the pipeline posts has a
// class, and only those do.
#include "engine/resource/request/KSResourceLoadEvent.h"

#include <gtest/gtest.h>

#include <map>

namespace ks_load_result_class_test {

namespace {

using KSRS::KSClassifyLoadResult;
using KSRS::KSLoadResultClass;

TEST(KSLoadResultClassTest, EveryPostedCodeHasItsClassAndNoOtherCodeHasOne) {
  const std::map<int32_t, KSLoadResultClass> posted = {
      {1, KSLoadResultClass::Loaded},
      {5, KSLoadResultClass::Loaded},
      {2, KSLoadResultClass::Progress},
      {6, KSLoadResultClass::Progress},
      {-247, KSLoadResultClass::Progress},
      {-248, KSLoadResultClass::Refused},
      {-250, KSLoadResultClass::Retry},
      {-252, KSLoadResultClass::Retry},
      {-253, KSLoadResultClass::Retry},
      {-245, KSLoadResultClass::EndedWithoutData},
      {-246, KSLoadResultClass::EndedWithoutData},
      {-254, KSLoadResultClass::EndedWithoutData},
      {-255, KSLoadResultClass::EndedWithoutData},
      {-256, KSLoadResultClass::EndedWithoutData},
  };
  for (int32_t code = -300; code <= 300; ++code) {
    const auto it = posted.find(code);
    const KSLoadResultClass expected = it == posted.end() ? KSLoadResultClass::Unknown : it->second;
    EXPECT_EQ(KSClassifyLoadResult(code), expected) << code;
  }
  for (int32_t code : {INT32_MIN, INT32_MAX, 0, -249, -251})
    EXPECT_EQ(KSClassifyLoadResult(code), KSLoadResultClass::Unknown) << code;
}

} // namespace

} // namespace ks_load_result_class_test
