#pragma once
// Number conversions of the invoke protocol, defined for every double: a
// script may pass any number, and converting an out-of-range double in C++
// is undefined behaviour.
#include <cmath>
#include <cstdint>
#include <limits>

namespace KSRF {

struct KSInvokeConversion {
  // Truncated toward zero; NaN gives 0, values beyond the range saturate.
  static int64_t ToSigned(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (x < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
  }
  // From 2^63 up the value is reduced by 2^63 and gets the top bit (the
  // plain conversion to 64-bit unsigned); negative numbers take their signed
  // form's bits; NaN gives 0 and values from 2^64 up saturate.
  static uint64_t ToUnsigned(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    if (x >= 9223372036854775808.0)
      return static_cast<uint64_t>(static_cast<int64_t>(x - 9223372036854775808.0)) | (uint64_t{1} << 63);
    return static_cast<uint64_t>(ToSigned(x));
  }
  // Narrowed to float; beyond float's range the result is an infinity.
  static float ToFloat(double x) {
    if (x > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (x < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
  }
};

} // namespace KSRF
