#pragma once
// The system's language and region as start-up records them in the settings
// ("Core.System.Language", "Core.System.Region"), from the platform's locale
// identifiers.
#include <cstdint>

// "Japanese", "Chinese_S", "English", ... for the system's language.
const char16_t* KSGetSystemLanguageName();
// "Japan", "America", "Europe", ... "RestWorldAll" for the system's locale.
const char16_t* KSGetSystemRegionName();

// The same tables over given identifiers: the primary language is the low 10
// bits of the language identifier, the sub-language the bits above.
const char16_t* KSGetLanguageNameOfLanguageId(uint16_t languageId);
const char16_t* KSGetRegionNameOfLocaleId(uint32_t localeId);
