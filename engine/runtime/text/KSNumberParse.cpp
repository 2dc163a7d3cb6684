// Implements KSNumberParse: the engine's number parsers.
#include "engine/runtime/text/KSNumberParse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

template <class Char> uint32_t CodeOf(Char c) {
  if constexpr (sizeof(Char) == 1)
    return static_cast<uint8_t>(c);
  else
    return static_cast<uint32_t>(c);
}

// The digit's value in the base, or -1 when it is not one of its digits.
int32_t DigitValue(uint32_t c, int32_t base) {
  int32_t value;
  if (c >= '0' && c <= '9')
    value = static_cast<int32_t>(c - '0');
  else if (base == 16 && c >= 'a' && c <= 'f')
    value = static_cast<int32_t>(c - 'a' + 10);
  else if (base == 16 && c >= 'A' && c <= 'F')
    value = static_cast<int32_t>(c - 'A' + 10);
  else
    return -1;
  return value < base ? value : -1;
}

template <class Char, class Int> bool ParseInteger(const Char* text, Int* result, int32_t base) {
  if (!text || !result) return false;
  if (CodeOf(text[0]) == '0' && text[1] == 0) {
    *result = 0;
    return true;
  }
  if (base != 2 && base != 8 && base != 10 && base != 16) return false;
  using Unsigned = std::make_unsigned_t<Int>;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<Int>::max());
  size_t i = 0;
  bool negative = false;
  if constexpr (std::is_signed_v<Int>) {
    if (base == 10 && CodeOf(text[0]) == '-') {
      negative = true;
      i = 1;
    }
  }
  const uint64_t limit = negative ? kMax + 1 : kMax;
  const auto wideBase = static_cast<uint64_t>(base);
  uint64_t value = 0;
  for (; text[i] != 0; ++i) {
    const int32_t digit = DigitValue(CodeOf(text[i]), base);
    if (digit < 0) return false;
    if (value > (limit - static_cast<uint64_t>(digit)) / wideBase) return false;
    value = value * wideBase + static_cast<uint64_t>(digit);
  }
  // Two's complement wrap is the intended conversion for the negative limit.
  const uint64_t bits = negative ? 0 - value : value;
  *result = static_cast<Int>(static_cast<Unsigned>(bits));
  return true;
}

template <class Char, class Int> bool ParseIntegerOrZero(const Char* text, Int* result, int32_t base) {
  if (!result) return false;
  *result = 0;
  return ParseInteger(text, result, base);
}

template <class Real> Real PowerOfTen(int32_t exponent) {
  return std::pow(static_cast<Real>(10), static_cast<Real>(exponent));
}

// Digits are added one by one in the result's own precision, fraction first,
// then the integer digits from the right; this is the engine's arithmetic and
// is kept as it is, not replaced by a correctly rounded conversion.
template <class Char, class Real> bool ParseReal(const Char* text, Real* result) {
  constexpr int32_t kMaxDigits = std::numeric_limits<Real>::max_exponent10 + 1;
  if (!text || !result) return false;
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  const bool negative = length > 0 && CodeOf(text[0]) == '-';
  const size_t start = negative ? 1 : 0;
  size_t point = length;
  for (size_t i = start; i < length; ++i) {
    const uint32_t c = CodeOf(text[i]);
    if (c >= '0' && c <= '9') continue;
    if (c != '.' || point != length || i == 0 || i == length - 1) return false;
    point = i;
  }
  Real value = 0;
  if (point != length) {
    int32_t place = 1;
    for (size_t i = point + 1; i < length; ++i, ++place) {
      if (value == 0 && place > kMaxDigits) return false;
      const auto digit = static_cast<Real>(CodeOf(text[i]) - '0');
      if (place <= kMaxDigits + 1) value += digit / PowerOfTen<Real>(place);
    }
  }
  if (point - start > static_cast<size_t>(kMaxDigits)) return false;
  int32_t power = 0;
  for (size_t i = point; i > start; --i, ++power) {
    const auto digit = static_cast<Real>(CodeOf(text[i - 1]) - '0');
    value += digit * PowerOfTen<Real>(power);
  }
  if (!(value <= std::numeric_limits<Real>::max())) return false;
  if (value != 0 && value < std::numeric_limits<Real>::min()) return false;
  *result = negative ? -value : value;
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Case-insensitive match of an ASCII word at the text.
bool MatchWord(const char16_t* text, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (LowerAscii(text[i]) != static_cast<char16_t>(word[i])) return false;
  return true;
}

double ApplySign(double value, bool negative) { return negative ? -value : value; }

double ParseDecimal(const char16_t* text, bool negative) {
  // Only the first 780 significant digits can change a correctly rounded
  // double; later ones matter only by being non-zero, which one sticky digit
  // keeps.
  constexpr size_t kKeep = 780;
  char buffer[kKeep + 32];
  size_t n = 0;
  bool sticky = false;
  bool anyDigit = false;
  int64_t exponent = 0; // value = digits * 10^exponent
  size_t i = 0;
  for (; IsDecimalDigit(text[i]); ++i) {
    anyDigit = true;
    if (n == 0 && text[i] == u'0') continue;
    if (n < kKeep) {
      buffer[n++] = static_cast<char>(text[i]);
    } else {
      sticky |= text[i] != u'0';
      ++exponent;
    }
  }
  if (text[i] == u'.') {
    for (++i; IsDecimalDigit(text[i]); ++i) {
      anyDigit = true;
      if (n == 0 && text[i] == u'0') {
        --exponent;
      } else if (n < kKeep) {
        buffer[n++] = static_cast<char>(text[i]);
        --exponent;
      } else {
        sticky |= text[i] != u'0';
      }
    }
  }
  if (!anyDigit) return 0.0;
  if (LowerAscii(text[i]) == u'e') {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (text[j] == u'+' || text[j] == u'-') negativeExponent = text[j++] == u'-';
    if (IsDecimalDigit(text[j])) {
      int64_t written = 0;
      for (; IsDecimalDigit(text[j]); ++j)
        if (written < 1000000000) written = written * 10 + (text[j] - u'0');
      exponent += negativeExponent ? -written : written;
    }
  }
  if (n == 0) return ApplySign(0.0, negative);
  if (sticky) {
    buffer[n++] = '1';
    --exponent;
  }
  const auto digits = static_cast<int64_t>(n);
  if (exponent + digits > 400) return ApplySign(std::numeric_limits<double>::infinity(), negative);
  if (exponent + digits < -400) return ApplySign(0.0, negative);
  buffer[n++] = 'e';
  const auto [end, writeError] = std::to_chars(buffer + n, buffer + sizeof buffer, exponent);
  (void)writeError;
  n = static_cast<size_t>(end - buffer);
  double value = 0;
  const auto [parsedEnd, error] = std::from_chars(buffer, buffer + n, value, std::chars_format::general);
  (void)parsedEnd;
  if (error == std::errc::result_out_of_range)
    value = exponent + digits > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return ApplySign(value, negative);
}

} // namespace

bool KSParseInt32(const char* text, int32_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseUInt32(const char* text, uint32_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseInt64(const char* text, int64_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseUInt64(const char* text, uint64_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseInt32W(const char16_t* text, int32_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseUInt32W(const char16_t* text, uint32_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseInt64W(const char16_t* text, int64_t* result, int32_t base) { return ParseInteger(text, result, base); }
bool KSParseUInt64W(const char16_t* text, uint64_t* result, int32_t base) { return ParseInteger(text, result, base); }

bool KSParseInt32OrZero(const char* text, int32_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseUInt32OrZero(const char* text, uint32_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseInt64OrZero(const char* text, int64_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseUInt64OrZero(const char* text, uint64_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseInt32OrZeroW(const char16_t* text, int32_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseUInt32OrZeroW(const char16_t* text, uint32_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseInt64OrZeroW(const char16_t* text, int64_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}
bool KSParseUInt64OrZeroW(const char16_t* text, uint64_t* result, int32_t base) {
  return ParseIntegerOrZero(text, result, base);
}

bool KSParseFloat(const char* text, float* result) { return ParseReal(text, result); }
bool KSParseDouble(const char* text, double* result) { return ParseReal(text, result); }
bool KSParseFloatW(const char16_t* text, float* result) { return ParseReal(text, result); }
bool KSParseDoubleW(const char16_t* text, double* result) { return ParseReal(text, result); }

int32_t KSWideTextToInt32(const char16_t* text) {
  if (!text) return 0;
  size_t i = 0;
  while (IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  for (; IsDecimalDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kCap) value = kCap; // saturate; the clamp below decides
  }
  if (negative) return value >= kCap ? INT32_MIN : static_cast<int32_t>(-value);
  return value >= kCap ? INT32_MAX : static_cast<int32_t>(value);
}

double KSWideTextToDouble(const char16_t* text) {
  if (!text) return 0.0;
  size_t i = 0;
  while (IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  const char16_t* rest = text + i;
  if (MatchWord(rest, "inf")) return ApplySign(std::numeric_limits<double>::infinity(), negative);
  if (MatchWord(rest, "nan")) return ApplySign(std::numeric_limits<double>::quiet_NaN(), negative);
  return ParseDecimal(rest, negative);
}
