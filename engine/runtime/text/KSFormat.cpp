// Implements KSFormat: the engine's own formatted printing, in a narrow (platform encoding).
#include "engine/runtime/text/KSFormat.h"

#include <cmath>
#include <cstring>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/KSPanic.h"

namespace {

using KSFormatDetail::Argument;
using KSFormatDetail::Bounding;

constexpr const char kPanicSource[] = "..\\..\\Source\\KSFormat";
constexpr int64_t kUnbounded = 2147483647;

// Scratch limits of one conversion: integer text (sign, prefix, digits),
// pointer text, and floating-point text (sign, digits, point, exponent).
constexpr int32_t kIntegerScratch = 71;
constexpr int32_t kPointerScratch = 31;
constexpr int32_t kFloatScratch = 317;

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

enum class Fetch : uint8_t { kOk, kBad, kMissing };

// Arguments as the C calling convention passed them.
class VaSource {
public:
  explicit VaSource(va_list arguments) { va_copy(arguments_, arguments); }
  ~VaSource() { va_end(arguments_); }
  VaSource(const VaSource&) = delete;
  VaSource& operator=(const VaSource&) = delete;

  Fetch Int(int32_t& out) {
    out = va_arg(arguments_, int32_t);
    return Fetch::kOk;
  }
  Fetch Integer(bool is64, bool isSigned, uint64_t& out) {
    if (is64)
      out = va_arg(arguments_, uint64_t);
    else if (isSigned)
      out = static_cast<uint64_t>(static_cast<int64_t>(va_arg(arguments_, int32_t)));
    else
      out = va_arg(arguments_, uint32_t);
    return Fetch::kOk;
  }
  Fetch Real(double& out) {
    out = va_arg(arguments_, double);
    return Fetch::kOk;
  }
  Fetch Pointer(uint64_t& out) {
    out = reinterpret_cast<uintptr_t>(va_arg(arguments_, const void*));
    return Fetch::kOk;
  }
  Fetch Narrow(const char*& out) {
    out = va_arg(arguments_, const char*);
    return Fetch::kOk;
  }
  Fetch Wide(const char16_t*& out) {
    out = va_arg(arguments_, const char16_t*);
    return Fetch::kOk;
  }
  Fetch Count(int32_t*& out) {
    out = va_arg(arguments_, int32_t*);
    return Fetch::kOk;
  }
  void Skip() {}

private:
  va_list arguments_;
};

// Recorded arguments of a type-checked call; every fetch consumes one.
class TypedSource {
public:
  TypedSource(const Argument* arguments, uint32_t count) : arguments_(arguments), count_(count) {}

  Fetch Int(int32_t& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind != Argument::kInteger) return Fetch::kBad;
    out = static_cast<int32_t>(static_cast<uint32_t>(a->integer));
    return Fetch::kOk;
  }
  Fetch Integer(bool is64, bool isSigned, uint64_t& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind != Argument::kInteger) return Fetch::kBad;
    const auto low = static_cast<uint32_t>(a->integer);
    if (is64)
      out = a->integer;
    else if (isSigned)
      out = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
    else
      out = low;
    return Fetch::kOk;
  }
  Fetch Real(double& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind != Argument::kFloating) return Fetch::kBad;
    out = a->floating;
    return Fetch::kOk;
  }
  Fetch Pointer(uint64_t& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    switch (a->kind) {
    case Argument::kNarrowString:
      out = reinterpret_cast<uintptr_t>(a->narrow);
      return Fetch::kOk;
    case Argument::kWideString:
      out = reinterpret_cast<uintptr_t>(a->wide);
      return Fetch::kOk;
    case Argument::kPointer:
    case Argument::kNull:
      out = reinterpret_cast<uintptr_t>(a->pointer);
      return Fetch::kOk;
    case Argument::kInt32Pointer:
      out = reinterpret_cast<uintptr_t>(a->count);
      return Fetch::kOk;
    default:
      return Fetch::kBad;
    }
  }
  Fetch Narrow(const char*& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind == Argument::kNull) {
      out = nullptr;
      return Fetch::kOk;
    }
    if (a->kind != Argument::kNarrowString) return Fetch::kBad;
    out = a->narrow;
    return Fetch::kOk;
  }
  Fetch Wide(const char16_t*& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind == Argument::kNull) {
      out = nullptr;
      return Fetch::kOk;
    }
    if (a->kind != Argument::kWideString) return Fetch::kBad;
    out = a->wide;
    return Fetch::kOk;
  }
  Fetch Count(int32_t*& out) {
    const Argument* a;
    if (!Take(a)) return Fetch::kMissing;
    if (a->kind == Argument::kNull) {
      out = nullptr;
      return Fetch::kOk;
    }
    if (a->kind != Argument::kInt32Pointer) return Fetch::kBad;
    out = a->count;
    return Fetch::kOk;
  }
  void Skip() {
    if (next_ < count_) ++next_;
  }

private:
  bool Take(const Argument*& argument) {
    if (next_ >= count_) return false;
    argument = &arguments_[next_++];
    return true;
  }

  const Argument* arguments_;
  uint32_t count_;
  uint32_t next_ = 0;
};

enum class Modifier : uint8_t { kNone, kH, kL, kW, kZ, kI64, kLong64 };

struct Directive {
  bool left = false;
  bool plus = false;
  bool blank = false;
  bool alternate = false;
  bool zero = false;
  bool hasWidth = false;
  bool hasPrecision = false;
  bool upper = false;
  int32_t width = 0;
  int32_t precision = 0;
  Modifier modifier = Modifier::kNone;
  uint32_t conversion = 0; // as written
  uint32_t lower = 0;      // lower-cased letter
  Fetch fault = Fetch::kOk;
};

// How a piece ended the walk: done, end of output (truncating), or failure
// (strict).
enum class Step : uint8_t { kGoOn, kEnd, kFail };

int32_t SaturatingDigit(int32_t value, uint32_t digit) {
  const auto d = static_cast<int32_t>(digit);
  if (value > (INT32_MAX - d) / 10) return INT32_MAX;
  return value * 10 + d;
}

template <class Char> uint32_t Code(Char c) {
  if constexpr (sizeof(Char) == 1)
    return static_cast<uint8_t>(c);
  else
    return static_cast<uint32_t>(c);
}

// Length of a string, reading no further than `limit` characters.
int64_t BoundedLength(const char* text, int64_t limit) {
  const void* end = std::memchr(text, 0, static_cast<size_t>(limit));
  return end ? static_cast<const char*>(end) - text : limit;
}

int64_t BoundedLength(const char16_t* text, int64_t limit) {
  int64_t length = 0;
  while (length < limit && text[length] != 0)
    ++length;
  return length;
}

template <class Char, class Source> class Formatter {
public:
  Formatter(Char* buffer, int64_t size, Bounding bounding, Source& source, KSCharacterCode encoding)
      : out_(buffer), free_(size), reserve_(bounding == KSFormatDetail::kTruncating ? 1 : 0),
        strict_(bounding == KSFormatDetail::kStrict), source_(source), encoding_(encoding) {}

  int32_t Run(const Char* format) {
    if (free_ == 0) return strict_ ? 0 : -1;
    static const Char kEmpty[1] = {0};
    if (!format) format = kEmpty;
    if (Walk(format) == Step::kFail) return -1;
    if (out_ && free_ > 0) *out_ = 0;
    return count_;
  }

private:
  int64_t Room() const { return free_ - reserve_; }
  Step NoFit() const { return strict_ ? Step::kFail : Step::kEnd; }
  // A numeric or character field that does not fit: skipped whole when
  // truncating, a failure when strict.
  Step Skipped() const { return strict_ ? Step::kFail : Step::kGoOn; }

  void Put(uint32_t c) {
    if (out_) *out_++ = static_cast<Char>(c);
    --free_;
    ++count_;
  }
  void PutRepeat(uint32_t c, int64_t n) {
    if (n <= 0) return;
    if (out_) {
      for (int64_t i = 0; i < n; ++i)
        out_[i] = static_cast<Char>(c);
      out_ += n;
    }
    free_ -= n;
    count_ += static_cast<int32_t>(n);
  }
  void PutRun(const Char* text, int64_t n) {
    if (out_) {
      std::memcpy(out_, text, static_cast<size_t>(n) * sizeof(Char));
      out_ += n;
    }
    free_ -= n;
    count_ += static_cast<int32_t>(n);
  }
  void PutAscii(const char* text, int64_t n) {
    if (out_) {
      for (int64_t i = 0; i < n; ++i)
        out_[i] = static_cast<Char>(text[i]);
      out_ += n;
    }
    free_ -= n;
    count_ += static_cast<int32_t>(n);
  }

  // Bytes of the literal character at the text, never past a terminator.
  int64_t CharLength(const Char* text) const {
    if constexpr (sizeof(Char) != 1) {
      return 1;
    } else {
      const uint32_t b = Code(text[0]);
      if (b < 0x80) return 1;
      int64_t n = 1;
      if (encoding_ == CS_SHIFT_JIS) {
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) n = 2;
      } else if (encoding_ == CS_UTF8) {
        n = (b >= 0xC0 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : 4;
      }
      for (int64_t k = 1; k < n; ++k)
        if (text[k] == 0) return k;
      return n;
    }
  }

  Step Walk(const Char* f) {
    while (*f) {
      if (Code(*f) != '%') {
        const Char* run = f;
        while (*f && Code(*f) != '%')
          f += CharLength(f);
        const int64_t n = f - run;
        if (n <= Room()) {
          PutRun(run, n);
          continue;
        }
        for (const Char* p = run; p < f;) {
          const int64_t k = CharLength(p);
          if (k > Room()) break;
          PutRun(p, k);
          p += k;
        }
        return NoFit();
      }
      Directive d;
      f = Parse(f + 1, d);
      if (!f) return Step::kGoOn; // the format ended inside a directive
      if (d.hasWidth && d.width > Room()) return NoFit();
      const Step step = Convert(d);
      if (step != Step::kGoOn) return step;
    }
    return Step::kGoOn;
  }

  void Star(Directive& d, int32_t& value, bool& ok) {
    const Fetch fetch = source_.Int(value);
    ok = fetch == Fetch::kOk;
    if (!ok && d.fault == Fetch::kOk) d.fault = fetch;
  }

  const Char* Parse(const Char* p, Directive& d) {
    for (;; ++p) {
      const uint32_t c = Code(*p);
      if (c == '-')
        d.left = true;
      else if (c == '+')
        d.plus = true;
      else if (c == ' ')
        d.blank = true;
      else if (c == '#')
        d.alternate = true;
      else if (c == '0')
        d.zero = true;
      else
        break;
    }
    if (Code(*p) == '*') {
      ++p;
      int32_t width = 0;
      bool ok;
      Star(d, width, ok);
      if (ok) {
        if (width < 0) {
          d.left = true;
          width = width == INT32_MIN ? INT32_MAX : -width;
        }
        d.hasWidth = true;
        d.width = width;
      }
    } else if (Code(*p) >= '0' && Code(*p) <= '9') {
      d.hasWidth = true;
      for (; Code(*p) >= '0' && Code(*p) <= '9'; ++p)
        d.width = SaturatingDigit(d.width, Code(*p) - '0');
    }
    if (Code(*p) == '.') {
      ++p;
      d.hasPrecision = true;
      if (Code(*p) == '*') {
        ++p;
        int32_t precision = 0;
        bool ok;
        Star(d, precision, ok);
        if (ok) d.precision = precision < 0 ? 0 : precision;
      } else {
        for (; Code(*p) >= '0' && Code(*p) <= '9'; ++p)
          d.precision = SaturatingDigit(d.precision, Code(*p) - '0');
      }
    }
    const uint32_t m = Code(*p);
    if (m == 'I' && Code(p[1]) == '6' && Code(p[2]) == '4') {
      d.modifier = Modifier::kI64;
      p += 3;
    } else if (m == 'L') {
      d.modifier = Modifier::kLong64;
      ++p;
    } else if (m == 'l') {
      d.modifier = Modifier::kL;
      ++p;
    } else if (m == 'h') {
      d.modifier = Modifier::kH;
      ++p;
    } else if (m == 'w') {
      d.modifier = Modifier::kW;
      ++p;
    } else if (m == 'Z') {
      const uint32_t next = Code(p[1]);
      if (next == 'X' || next == 'b' || next == 'd' || next == 'i' || next == 'o' || next == 'u' || next == 'x') {
        d.modifier = Modifier::kZ;
        ++p;
      }
    }
    if (d.modifier != Modifier::kNone && d.modifier != Modifier::kZ && Code(*p) == 'l') {
      d.modifier = Modifier::kLong64;
      ++p;
    }
    if (*p == 0) return nullptr;
    d.conversion = Code(*p);
    d.lower = d.conversion;
    if (d.conversion >= 'A' && d.conversion <= 'Z') {
      d.upper = true;
      d.lower = d.conversion + ('a' - 'A');
    }
    return p + 1;
  }

  Step Marker(Fetch fault) {
    const char* text =
        fault == Fetch::kMissing ? KSFormatDetail::kMissingArgumentMarker : KSFormatDetail::kBadArgumentMarker;
    return String(Directive{}, text);
  }

  Step Convert(Directive& d) {
    const uint32_t c = d.lower;
    const bool takesArgument = c == 'b' || c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'p' ||
                               c == 'c' || c == 'e' || c == 'f' || c == 'g' || c == 'n' || c == 's';
    if (d.fault != Fetch::kOk) {
      if (takesArgument) source_.Skip();
      return Marker(d.fault);
    }
    switch (c) {
    case 'b':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x': {
      const bool is64 = d.modifier == Modifier::kI64 || d.modifier == Modifier::kLong64;
      const bool isSigned = c == 'd' || c == 'i';
      uint64_t bits = 0;
      const Fetch fetch = source_.Integer(is64, isSigned, bits);
      if (fetch != Fetch::kOk) return Marker(fetch);
      const bool negative = isSigned && static_cast<int64_t>(bits) < 0;
      const uint64_t magnitude = negative ? 0 - bits : bits;
      const uint32_t base = c == 'b' ? 2 : c == 'o' ? 8 : c == 'x' ? 16 : 10;
      return Integer(d, magnitude, negative, base, isSigned, false);
    }
    case 'p': {
      uint64_t bits = 0;
      const Fetch fetch = source_.Pointer(bits);
      if (fetch != Fetch::kOk) return Marker(fetch);
      if (!d.hasWidth) {
        d.hasWidth = true;
        d.width = 16;
        d.zero = true;
      }
      return Integer(d, bits, false, 16, false, true);
    }
    case 'c': {
      int32_t value = 0;
      const Fetch fetch = source_.Int(value);
      if (fetch != Fetch::kOk) return Marker(fetch);
      const uint32_t mask = sizeof(Char) == 1 ? 0xFFu : 0xFFFFu;
      return Character(d, static_cast<uint32_t>(value) & mask);
    }
    case 'e':
    case 'f':
    case 'g': {
      double value = 0;
      const Fetch fetch = source_.Real(value);
      if (fetch != Fetch::kOk) return Marker(fetch);
      return Real(d, value);
    }
    case 'n': {
      int32_t* target = nullptr;
      const Fetch fetch = source_.Count(target);
      if (fetch != Fetch::kOk) return Marker(fetch);
      if (target) *target = count_;
      return Step::kGoOn;
    }
    case 's':
      return StringConversion(d);
    default:
      if (Room() < 1) return NoFit();
      Put(d.conversion);
      return Step::kGoOn;
    }
  }

  Step StringConversion(const Directive& d) {
    bool wide;
    if constexpr (sizeof(Char) == 1)
      wide = d.upper ? d.modifier != Modifier::kH : (d.modifier == Modifier::kL || d.modifier == Modifier::kW);
    else
      wide = !(d.upper && d.modifier == Modifier::kH);
    if (wide) {
      const char16_t* text = nullptr;
      const Fetch fetch = source_.Wide(text);
      if (fetch != Fetch::kOk) return Marker(fetch);
      if (!text) return String(d, u"<NULL>");
      return String(d, text);
    }
    const char* text = nullptr;
    const Fetch fetch = source_.Narrow(text);
    if (fetch != Fetch::kOk) return Marker(fetch);
    if (!text) return String(d, "<NULL>");
    return String(d, text);
  }

  // Strings are cut to the free places less one in both kinds of bounding.
  // Wide text printed narrow keeps the low byte of each unit; narrow text
  // printed wide widens each byte with its sign.
  template <class Source8or16> Step String(const Directive& d, const Source8or16* text) {
    int64_t limit = free_ - 1;
    if (limit < 0) limit = 0;
    if (d.hasPrecision && d.precision < limit) limit = d.precision;
    int64_t length = BoundedLength(text, limit);
    int64_t pad = d.hasWidth && d.width > length ? d.width - length : 0;
    const int64_t spare = Room() - length;
    if (pad > spare) pad = spare > 0 ? spare : 0;
    if (!d.left) PutRepeat(d.zero ? '0' : ' ', pad);
    if constexpr (sizeof(Source8or16) == sizeof(Char)) {
      PutRun(reinterpret_cast<const Char*>(text), length);
    } else {
      for (int64_t i = 0; i < length; ++i) {
        if constexpr (sizeof(Char) == 1)
          Put(static_cast<uint32_t>(text[i]) & 0xFF);
        else
          Put(static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i]))));
      }
    }
    if (d.left) PutRepeat(' ', pad);
    return Step::kGoOn;
  }

  Step Character(const Directive& d, uint32_t value) {
    const int64_t width = d.hasWidth && d.width > 1 ? d.width : 1;
    if (width > Room()) return Skipped();
    if (d.left) {
      Put(value);
      PutRepeat(' ', width - 1);
    } else {
      PutRepeat(d.zero ? '0' : ' ', width - 1);
      Put(value);
    }
    return Step::kGoOn;
  }

  Step Integer(const Directive& d, uint64_t magnitude, bool negative, uint32_t base, bool isSigned, bool isPointer) {
    const char* table = d.upper ? kUpperDigits : kLowerDigits;
    char digits[kIntegerScratch + 1];
    int32_t start = kIntegerScratch;
    const bool zeroValue = magnitude == 0;
    do {
      digits[--start] = table[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
    int32_t digitCount = kIntegerScratch - start;

    char prefix[2];
    int32_t prefixLength = 0;
    if (d.alternate && !zeroValue) {
      if (base == 8) {
        prefix[prefixLength++] = '0';
      } else if (base == 16) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = table[33];
      }
    }
    char sign = 0;
    if (isSigned && negative)
      sign = '-';
    else if (isSigned && d.plus)
      sign = '+';
    if (!sign && d.blank) sign = ' ';
    const int32_t signLength = sign ? 1 : 0;

    int64_t precision = 0;
    if (d.hasPrecision) {
      precision = d.precision;
      if (zeroValue && precision == 0) {
        digitCount = base == 8 && d.alternate ? 1 : 0;
      }
    } else if (d.zero && !d.left && d.hasWidth) {
      // Zero padding is a precision of the width less the sign, but never
      // one that would hide a zero value.
      precision = d.width - signLength;
      if (precision < 1) precision = 1;
    }
    if (signLength + prefixLength + digitCount > (isPointer ? kPointerScratch : kIntegerScratch))
      KS_PANIC(kPanicSource, __LINE__, "_formatInteger() tmpbuf overflow.");

    const int64_t body = prefixLength + digitCount;
    const int64_t zeros = precision > body ? precision - body : 0;
    const int64_t text = signLength + body + zeros;
    const int64_t field = d.hasWidth && d.width > text ? d.width : text;
    if (field > Room()) return Skipped();

    if (!d.left) PutRepeat(' ', field - text);
    if (sign) Put(static_cast<uint8_t>(sign));
    PutAscii(prefix, prefixLength);
    PutRepeat('0', zeros);
    PutAscii(digits + kIntegerScratch - digitCount, digitCount);
    if (d.left) PutRepeat(' ', field - text);
    return Step::kGoOn;
  }

  static int32_t DecimalExponent(double magnitude) {
    if (magnitude == 0) return 0;
    return static_cast<int32_t>(std::floor(std::log10(magnitude)));
  }

  // Fixed-point text of a non-negative value into text[0..]: integer digits by
  // repeated division, fraction digits by repeated multiplication, rounding up
  // when more than half remains. `reserved` counts the sign and exponent that
  // will share the scratch. Returns the length.
  static int32_t Fixed(double value, int64_t precision, int32_t reserved, char* text) {
    double integral = 0;
    double fraction = std::modf(value, &integral);
    char integerDigits[kFloatScratch + 1];
    int32_t integerCount = 0;
    if (integral == 0) {
      integerDigits[integerCount++] = '0';
    } else {
      for (double x = integral; x >= 1 && integerCount < kFloatScratch; ++integerCount) {
        double quotient = 0;
        const double remainder = std::modf(x / 10, &quotient);
        auto digit = static_cast<int32_t>(remainder * 10 + 0.1);
        if (digit > 9) digit = 9;
        integerDigits[integerCount] = static_cast<char>('0' + digit);
        x = quotient;
      }
    }
    const int64_t total = reserved + integerCount + (precision > 0 ? 1 + precision : 0);
    if (total > kFloatScratch) KS_PANIC(kPanicSource, __LINE__, "tmp buffer overflow");

    // One place at the front for a carry out of the first digit.
    char* body = text + 1;
    int32_t length = 0;
    for (int32_t i = integerCount; i > 0; --i)
      body[length++] = integerDigits[i - 1];
    if (precision > 0) {
      body[length++] = '.';
      for (int64_t i = 0; i < precision; ++i) {
        fraction *= 10;
        auto digit = static_cast<int32_t>(fraction);
        if (digit > 9) digit = 9;
        fraction -= digit;
        body[length++] = static_cast<char>('0' + digit);
      }
    }
    bool carry = fraction > 0.5;
    for (int32_t i = length - 1; carry && i >= 0; --i) {
      if (body[i] == '.') continue;
      if (body[i] == '9') {
        body[i] = '0';
      } else {
        ++body[i];
        carry = false;
      }
    }
    if (carry) {
      if (total + 1 > kFloatScratch) KS_PANIC(kPanicSource, __LINE__, "tmp buffer overflow");
      text[0] = '1';
      ++length;
    } else {
      std::memmove(text, body, static_cast<size_t>(length));
    }
    return length;
  }

  // Exponent text: 'e' or 'E', the sign, at least three digits.
  static int32_t ExponentText(int32_t exponent, bool upper, char* text) {
    char digits[16];
    int32_t count = 0;
    uint32_t magnitude = exponent < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(exponent)) : exponent;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && count < 15);
    while (count < 3)
      digits[count++] = '0';
    if (count + 1 < 2)
      KS_PANIC(kPanicSource, __LINE__, "Logical error. _formatInteger() did not have enough buffer on tmp buf.");
    if (count + 1 >= 16) KS_PANIC(kPanicSource, __LINE__, "Logical error. _formatInteger() tmpbuffer overflow.");
    int32_t length = 0;
    text[length++] = upper ? 'E' : 'e';
    text[length++] = exponent < 0 ? '-' : '+';
    for (int32_t i = count; i > 0; --i)
      text[length++] = digits[i - 1];
    return length;
  }

  static int32_t Scientific(double magnitude, int64_t precision, bool upper, int32_t signLength, char* text) {
    int32_t exponent = DecimalExponent(magnitude);
    double mantissa = 0;
    if (magnitude != 0) {
      if (exponent > 300 || exponent < -300) {
        const double half = std::pow(10.0, exponent / 2.0);
        mantissa = magnitude / half / half;
      } else {
        const double power = std::pow(10.0, exponent);
        mantissa = power == 0 ? 0 : magnitude / power;
      }
      // The logarithm can land one decade off near powers of ten.
      if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
      } else if (mantissa > 0 && mantissa < 1) {
        mantissa *= 10;
        --exponent;
      }
    }
    char exponentText[24];
    int32_t exponentLength = ExponentText(exponent, upper, exponentText);
    int32_t length = Fixed(mantissa, precision, signLength + exponentLength, text);
    if (length >= 2 && text[0] == '1' && text[1] == '0' && (length == 2 || text[2] == '.')) {
      // Rounding carried into a new leading digit ("10.00"): renormalise.
      std::memmove(text + 1, text + 2, static_cast<size_t>(length - 2));
      --length;
      exponentLength = ExponentText(exponent + 1, upper, exponentText);
    }
    std::memcpy(text + length, exponentText, static_cast<size_t>(exponentLength));
    return length + exponentLength;
  }

  // Removes trailing fraction zeros, and the point when no digit is left,
  // from the mantissa part of text[0..mantissaEnd).
  static int32_t TrimFraction(char* text, int32_t length, int32_t mantissaEnd) {
    if (!std::memchr(text, '.', static_cast<size_t>(mantissaEnd))) return length;
    int32_t end = mantissaEnd;
    while (text[end - 1] == '0')
      --end;
    if (text[end - 1] == '.') --end;
    std::memmove(text + end, text + mantissaEnd, static_cast<size_t>(length - mantissaEnd));
    return length - (mantissaEnd - end);
  }

  Step Real(const Directive& d, double value) {
    if (std::isnan(value) || std::isinf(value)) {
      Directive asString = d;
      asString.hasPrecision = false;
      const char* text = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "+inf";
      return String(asString, text);
    }
    const int64_t precision = d.hasPrecision ? d.precision : 6;
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    char sign = negative ? '-' : d.plus ? '+' : 0;
    if (!sign && d.blank) sign = ' ';
    const int32_t signLength = sign ? 1 : 0;

    char text[kFloatScratch + 8];
    int32_t length;
    if (d.lower == 'f') {
      length = Fixed(magnitude, precision, signLength, text);
    } else if (d.lower == 'e') {
      length = Scientific(magnitude, precision, d.upper, signLength, text);
    } else {
      const int32_t exponent = DecimalExponent(magnitude);
      if (exponent < precision && exponent >= -4) {
        length = Fixed(magnitude, precision - (exponent + 1), signLength, text);
        if (!d.alternate) length = TrimFraction(text, length, length);
      } else {
        length = Scientific(magnitude, precision > 0 ? precision - 1 : 0, d.upper, signLength, text);
        if (!d.alternate) {
          int32_t mantissaEnd = length;
          while (text[mantissaEnd - 1] != 'e' && text[mantissaEnd - 1] != 'E')
            --mantissaEnd;
          length = TrimFraction(text, length, mantissaEnd - 1);
        }
      }
    }

    const int64_t total = signLength + length;
    const int64_t field = d.hasWidth && d.width > total ? d.width : total;
    if (field > Room()) return Skipped();
    if (d.left) {
      if (sign) Put(static_cast<uint8_t>(sign));
      PutAscii(text, length);
      PutRepeat(' ', field - total);
    } else if (d.zero) {
      if (sign) Put(static_cast<uint8_t>(sign));
      PutRepeat('0', field - total);
      PutAscii(text, length);
    } else {
      PutRepeat(' ', field - total);
      if (sign) Put(static_cast<uint8_t>(sign));
      PutAscii(text, length);
    }
    return Step::kGoOn;
  }

  Char* out_;
  int64_t free_;
  int64_t reserve_;
  bool strict_;
  Source& source_;
  KSCharacterCode encoding_;
  int32_t count_ = 0;
};

int64_t ClampSize(uint64_t size) {
  return size > static_cast<uint64_t>(kUnbounded) ? kUnbounded : static_cast<int64_t>(size);
}

template <class Char, class Source>
int32_t Format(Char* buffer, uint64_t size, const Char* format, Source& source, Bounding bounding,
               KSCharacterCode encoding) {
  Formatter<Char, Source> formatter(buffer, ClampSize(size), bounding, source, encoding);
  return formatter.Run(format);
}

// Measures, makes the one allocation, prints. `makeSource` gives a fresh
// argument source for each pass.
template <class Char, class MakeSource>
Char* FormatAlloc(KSKR::KSAllocator* allocator, const Char* format, MakeSource makeSource) {
  if (!allocator) return nullptr;
  int32_t length;
  {
    auto source = makeSource();
    length = Format<Char>(nullptr, kUnbounded, format, source, KSFormatDetail::kTruncating, KSPlatformCharacterCode);
  }
  if (length < 0) length = 0;
  auto* text = static_cast<Char*>(allocator->Allocate((static_cast<uint64_t>(length) + 1) * sizeof(Char)));
  if (!text) return nullptr;
  auto source = makeSource();
  Format<Char>(text, static_cast<uint64_t>(length) + 1, format, source, KSFormatDetail::kTruncating,
               KSPlatformCharacterCode);
  return text;
}

template <class Char> Char* FormatInteger(uint64_t bits, Char* buffer, uint64_t size, int32_t base, bool is64) {
  static const Char kFormats32[4][4] = {{'%', 'b'}, {'%', 'o'}, {'%', 'd'}, {'%', 'x'}};
  static const Char kFormats64[4][7] = {
      {'%', 'I', '6', '4', 'b'}, {'%', 'I', '6', '4', 'o'}, {'%', 'I', '6', '4', 'd'}, {'%', 'I', '6', '4', 'x'}};
  int32_t index;
  switch (base) {
  case 2:
    index = 0;
    break;
  case 8:
    index = 1;
    break;
  case 10:
    index = 2;
    break;
  case 16:
    index = 3;
    break;
  default:
    return nullptr;
  }
  Argument argument{};
  argument.kind = Argument::kInteger;
  argument.integer = bits;
  TypedSource source(&argument, 1);
  Format<Char>(buffer, size, is64 ? kFormats64[index] : kFormats32[index], source, KSFormatDetail::kTruncating,
               KSPlatformCharacterCode);
  return buffer;
}

} // namespace

int32_t KSVSNPrintf(char* buffer, uint64_t size, const char* format, va_list arguments) {
  VaSource source(arguments);
  return Format<char>(buffer, size, format, source, KSFormatDetail::kTruncating, KSPlatformCharacterCode);
}

int32_t KSVSPrintf(char* buffer, const char* format, va_list arguments) {
  return KSVSNPrintf(buffer, kUnbounded, format, arguments);
}

int32_t KSVSNPrintfStrict(char* buffer, uint64_t size, const char* format, va_list arguments) {
  VaSource source(arguments);
  return Format<char>(buffer, size, format, source, KSFormatDetail::kStrict, KSPlatformCharacterCode);
}

int32_t KSVSNWPrintf(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments) {
  VaSource source(arguments);
  return Format<char16_t>(buffer, size, format, source, KSFormatDetail::kTruncating, KSPlatformCharacterCode);
}

int32_t KSVSWPrintf(char16_t* buffer, const char16_t* format, va_list arguments) {
  return KSVSNWPrintf(buffer, kUnbounded, format, arguments);
}

int32_t KSVSNWPrintfStrict(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments) {
  VaSource source(arguments);
  return Format<char16_t>(buffer, size, format, source, KSFormatDetail::kStrict, KSPlatformCharacterCode);
}

char* KSVFormatAlloc(KSKR::KSAllocator* allocator, const char* format, va_list arguments) {
  return FormatAlloc<char>(allocator, format, [&arguments] { return VaSource(arguments); });
}

char16_t* KSVFormatAllocW(KSKR::KSAllocator* allocator, const char16_t* format, va_list arguments) {
  return FormatAlloc<char16_t>(allocator, format, [&arguments] { return VaSource(arguments); });
}

char* KSFormatInt32(int32_t value, char* buffer, uint64_t size, int32_t base) {
  return FormatInteger<char>(static_cast<uint64_t>(static_cast<int64_t>(value)), buffer, size, base, false);
}

char* KSFormatInt64(int64_t value, char* buffer, uint64_t size, int32_t base) {
  return FormatInteger<char>(static_cast<uint64_t>(value), buffer, size, base, true);
}

char16_t* KSFormatInt32W(int32_t value, char16_t* buffer, uint64_t size, int32_t base) {
  return FormatInteger<char16_t>(static_cast<uint64_t>(static_cast<int64_t>(value)), buffer, size, base, false);
}

char16_t* KSFormatInt64W(int64_t value, char16_t* buffer, uint64_t size, int32_t base) {
  return FormatInteger<char16_t>(static_cast<uint64_t>(value), buffer, size, base, true);
}

namespace KSFormatDetail {

int32_t FormatNarrow(char* buffer, uint64_t size, const char* format, const Argument* arguments, uint32_t count,
                     Bounding bounding, KSCharacterCode encoding) {
  TypedSource source(arguments, count);
  return Format<char>(buffer, size, format, source, bounding, encoding);
}

int32_t FormatWide(char16_t* buffer, uint64_t size, const char16_t* format, const Argument* arguments, uint32_t count,
                   Bounding bounding) {
  TypedSource source(arguments, count);
  return Format<char16_t>(buffer, size, format, source, bounding, KSPlatformCharacterCode);
}

char* FormatAllocNarrow(KSKR::KSAllocator* allocator, const char* format, const Argument* arguments, uint32_t count) {
  return FormatAlloc<char>(allocator, format, [=] { return TypedSource(arguments, count); });
}

char16_t* FormatAllocWide(KSKR::KSAllocator* allocator, const char16_t* format, const Argument* arguments,
                          uint32_t count) {
  return FormatAlloc<char16_t>(allocator, format, [=] { return TypedSource(arguments, count); });
}

int32_t VFormatNarrow(char* buffer, uint64_t size, const char* format, va_list arguments, Bounding bounding,
                      KSCharacterCode encoding) {
  VaSource source(arguments);
  return Format<char>(buffer, size, format, source, bounding, encoding);
}

} // namespace KSFormatDetail
