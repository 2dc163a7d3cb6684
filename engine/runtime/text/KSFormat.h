#pragma once
// The engine's own formatted printing, in a narrow (platform encoding) and a
// wide (UTF-16) edition. The grammar follows the printf family with the
// engine's extensions (%b, "I64", 'w', 'Z', "<NULL>" for null strings) and
// nothing else: no locale, no positional arguments, no hexadecimal floats.
// Builds on the allocator interface (allocating forms), the panic (scratch
// overflow) and the platform encoding (whole multi-byte literal characters).
//
// Bounding:
//  - truncating forms keep one place for the terminator, skip numeric fields
//    that do not fit, cut strings, and always terminate when size >= 1; size 0
//    returns -1;
//  - strict forms return -1 at the first piece that does not fit (strings are
//    still cut), may fill every place without a terminator, and return 0 for
//    size 0;
//  - a null buffer measures: characters are counted, nothing is stored.
//
// The variadic forms (KSSNPrintf, KSSPrintf, KSSNWPrintf, KSSWPrintf,
// KSFormatAlloc, KSFormatAllocW) are type-checked: each argument is recorded
// with its type and checked against the conversion that consumes it. An
// argument of the wrong kind prints KSFormatDetail::kBadArgumentMarker in place
// of the field and a missing one prints kMissingArgumentMarker; either way the
// call stays defined and goes on with the next directive. Integers of any width
// are accepted by every integer conversion (taking the low 32 bits, or all 64
// with "I64", 'L' or "ll", sign-extended by the argument's own type); floating
// conversions need a floating-point argument; %s needs the string kind the
// directive reads (or nullptr); %p takes any object pointer; %n needs an
// int32_t*. Types the formatter cannot print do not compile. The va_list forms
// read the arguments as the directives say, like the C library.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/runtime/text/KSCharacterCode.h"

namespace KSKR {
class KSAllocator;
} // namespace KSKR

int32_t KSVSNPrintf(char* buffer, uint64_t size, const char* format, va_list arguments);
int32_t KSVSPrintf(char* buffer, const char* format, va_list arguments);
int32_t KSVSNPrintfStrict(char* buffer, uint64_t size, const char* format, va_list arguments);
int32_t KSVSNWPrintf(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments);
int32_t KSVSWPrintf(char16_t* buffer, const char16_t* format, va_list arguments);
int32_t KSVSNWPrintfStrict(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments);

// Measure, make exactly one allocation of length + 1 characters through
// allocator->Allocate, print. The caller frees the text through the same
// allocator. Null when the allocation fails or the allocator is null.
char* KSVFormatAlloc(KSKR::KSAllocator* allocator, const char* format, va_list arguments);
char16_t* KSVFormatAllocW(KSKR::KSAllocator* allocator, const char16_t* format, va_list arguments);

// Prints the value in base 2, 8, 10 (signed) or 16 through the truncating form
// and returns the buffer; any other base returns null and leaves it untouched.
char* KSFormatInt32(int32_t value, char* buffer, uint64_t size, int32_t base);
char* KSFormatInt64(int64_t value, char* buffer, uint64_t size, int32_t base);
char16_t* KSFormatInt32W(int32_t value, char16_t* buffer, uint64_t size, int32_t base);
char16_t* KSFormatInt64W(int64_t value, char16_t* buffer, uint64_t size, int32_t base);

namespace KSFormatDetail {

inline constexpr char kBadArgumentMarker[] = "<BAD ARG>";
inline constexpr char kMissingArgumentMarker[] = "<NO ARG>";

// One recorded argument of a type-checked call.
struct Argument {
  enum Kind : uint8_t { kInteger, kFloating, kNarrowString, kWideString, kPointer, kInt32Pointer, kNull };
  Kind kind;
  union {
    uint64_t integer; // sign- or zero-extended by the argument's own type
    double floating;
    const char* narrow;
    const char16_t* wide;
    const void* pointer;
    int32_t* count;
  };
};

enum Bounding : uint8_t { kTruncating, kStrict };

// The printing core over recorded arguments. The narrow edition copies literal
// multi-byte characters of the given encoding whole (callers pass the platform
// encoding).
int32_t FormatNarrow(char* buffer, uint64_t size, const char* format, const Argument* arguments, uint32_t count,
                     Bounding bounding, KSCharacterCode encoding);
int32_t FormatWide(char16_t* buffer, uint64_t size, const char16_t* format, const Argument* arguments, uint32_t count,
                   Bounding bounding);
char* FormatAllocNarrow(KSKR::KSAllocator* allocator, const char* format, const Argument* arguments, uint32_t count);
char16_t* FormatAllocWide(KSKR::KSAllocator* allocator, const char16_t* format, const Argument* arguments,
                          uint32_t count);

// The va_list core with an explicit encoding for the narrow edition.
int32_t VFormatNarrow(char* buffer, uint64_t size, const char* format, va_list arguments, Bounding bounding,
                      KSCharacterCode encoding);

template <class T> inline constexpr bool kAlwaysFalse = false;

template <class T> Argument MakeArgument(T value) {
  Argument argument{};
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    argument.kind = Argument::kNull;
    argument.pointer = nullptr;
  } else if constexpr (std::is_enum_v<T>) {
    return MakeArgument(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T>) {
    argument.kind = Argument::kInteger;
    if constexpr (std::is_signed_v<T>)
      argument.integer = static_cast<uint64_t>(static_cast<int64_t>(value));
    else
      argument.integer = static_cast<uint64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    argument.kind = Argument::kFloating;
    argument.floating = static_cast<double>(value);
  } else if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_pointer_t<T>;
    using Bare = std::remove_cv_t<Pointee>;
    static_assert(!std::is_function_v<Pointee>, "function pointers cannot be formatted");
    if constexpr (std::is_same_v<Bare, char>) {
      argument.kind = Argument::kNarrowString;
      argument.narrow = value;
    } else if constexpr (std::is_same_v<Bare, char16_t>) {
      argument.kind = Argument::kWideString;
      argument.wide = value;
    } else if constexpr (std::is_same_v<Pointee, int32_t>) {
      argument.kind = Argument::kInt32Pointer;
      argument.count = value;
    } else {
      argument.kind = Argument::kPointer;
      argument.pointer = const_cast<const void*>(static_cast<const volatile void*>(value));
    }
  } else {
    static_assert(kAlwaysFalse<T>, "this argument type cannot be formatted");
  }
  return argument;
}

} // namespace KSFormatDetail

template <class... Args> int32_t KSSNPrintf(char* buffer, uint64_t size, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::FormatNarrow(buffer, size, format, recorded, sizeof...(Args), KSFormatDetail::kTruncating,
                                      KSPlatformCharacterCode);
}

template <class... Args> int32_t KSSPrintf(char* buffer, const char* format, const Args&... args) {
  return KSSNPrintf(buffer, 2147483647u, format, args...);
}

template <class... Args>
int32_t KSSNWPrintf(char16_t* buffer, uint64_t size, const char16_t* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::FormatWide(buffer, size, format, recorded, sizeof...(Args), KSFormatDetail::kTruncating);
}

template <class... Args> int32_t KSSWPrintf(char16_t* buffer, const char16_t* format, const Args&... args) {
  return KSSNWPrintf(buffer, 2147483647u, format, args...);
}

template <class... Args> char* KSFormatAlloc(KSKR::KSAllocator* allocator, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::FormatAllocNarrow(allocator, format, recorded, sizeof...(Args));
}

template <class... Args>
char16_t* KSFormatAllocW(KSKR::KSAllocator* allocator, const char16_t* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::FormatAllocWide(allocator, format, recorded, sizeof...(Args));
}
