#pragma once
// The engine's number parsers: whole-text integer and decimal parsers with the
// engine's exact limits, and locale-free equivalents of the platform's lenient
// wide-text conversions that settings values are read with.
#include <cstdint>

// Integers: the whole text must be digits of the base (2, 8, 10 or 16), with one
// leading '-' only for the signed types in base 10. No blanks, '+' or prefixes.
// An empty text (and a lone '-') gives 0. The result is stored on success only;
// a null text or destination fails.
bool KSParseInt32(const char* text, int32_t* result, int32_t base);
bool KSParseUInt32(const char* text, uint32_t* result, int32_t base);
bool KSParseInt64(const char* text, int64_t* result, int32_t base);
bool KSParseUInt64(const char* text, uint64_t* result, int32_t base);
bool KSParseInt32W(const char16_t* text, int32_t* result, int32_t base);
bool KSParseUInt32W(const char16_t* text, uint32_t* result, int32_t base);
bool KSParseInt64W(const char16_t* text, int64_t* result, int32_t base);
bool KSParseUInt64W(const char16_t* text, uint64_t* result, int32_t base);

// The same, but a non-null destination always receives 0 first, so a failed
// parse leaves 0.
bool KSParseInt32OrZero(const char* text, int32_t* result, int32_t base);
bool KSParseUInt32OrZero(const char* text, uint32_t* result, int32_t base);
bool KSParseInt64OrZero(const char* text, int64_t* result, int32_t base);
bool KSParseUInt64OrZero(const char* text, uint64_t* result, int32_t base);
bool KSParseInt32OrZeroW(const char16_t* text, int32_t* result, int32_t base);
bool KSParseUInt32OrZeroW(const char16_t* text, uint32_t* result, int32_t base);
bool KSParseInt64OrZeroW(const char16_t* text, int64_t* result, int32_t base);
bool KSParseUInt64OrZeroW(const char16_t* text, uint64_t* result, int32_t base);

// Decimals: an optional leading '-', digits and at most one '.' that is neither
// the first nor the last character; no exponent, no '+', no blanks. Computed in
// the result's precision; results beyond the finite range or below the smallest
// normal value (other than zero) fail. The result is stored on success only.
bool KSParseFloat(const char* text, float* result);
bool KSParseDouble(const char* text, double* result);
bool KSParseFloatW(const char16_t* text, float* result);
bool KSParseDoubleW(const char16_t* text, double* result);

// The platform's lenient "wide text to long": leading blanks (space, tab, line
// feed, vertical tab, form feed, carriage return), an optional sign, decimal
// digits up to the first other character. Values beyond the 32-bit range clamp
// to INT32_MAX or INT32_MIN; no digits or a null text give 0.
int32_t KSWideTextToInt32(const char16_t* text);

// The platform's lenient "wide text to double", without locale: leading blanks,
// an optional sign, then "inf" or "nan" (any case; what follows them is
// ignored) or decimal digits with an optional '.' fraction and 'e' exponent, up
// to the first other character. Hexadecimal floating point is not read ("0x1p3"
// gives 0). Correctly rounded; overflow gives an infinity, underflow zero; no
// number or a null text gives 0.
double KSWideTextToDouble(const char16_t* text);
