#pragma once
// The user's locale as the engine asks for it. The name is the POSIX one from
// the environment (LC_ALL, then LC_MESSAGES, then LANG), or what a test set;
// the identifier is the numeric locale identifier the engine's tables use
// (primary language in bits 0-9, sub-language in bits 10-15), which is how the
// platform the engine was written for numbers locales.
#include <cstdint>
#include <string>

namespace platform::os {

// The invariant locale: the "C" and "POSIX" locales, and any language the
// table does not know.
constexpr uint32_t kInvariantLocaleId = 0x007F;

std::string GetSystemLocaleName();
uint32_t GetSystemLocaleId();
// The language part of GetSystemLocaleId.
uint16_t GetSystemLanguageId();

// Replaces the environment's answer for this process; null goes back to it.
void SetSystemLocaleNameOverride(const char* name);

// "language[_TERRITORY][.codeset][@modifier]" to its identifier. A language
// alone takes its main territory; a territory the table does not pair with the
// language gives the language with no sub-language.
uint32_t LocaleIdFromName(const char* name);

} // namespace platform::os
