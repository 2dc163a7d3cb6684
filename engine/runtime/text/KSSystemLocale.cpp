// Implements KSSystemLocale, declared in KSSystemLocale.h.
#include "engine/runtime/text/KSSystemLocale.h"

#include <algorithm>
#include <iterator>

#include "platform/os/user/Locale.h"

namespace {

struct LanguageName {
  uint16_t primary;
  const char16_t* name;
};

constexpr LanguageName kLanguages[] = {
    {0x06, u"Danish"},  {0x07, u"German"},     {0x0A, u"Spanish"}, {0x0B, u"Finnish"}, {0x0C, u"French"},
    {0x10, u"Italian"}, {0x11, u"Japanese"},   {0x12, u"Korean"},  {0x13, u"Dutch"},   {0x14, u"Norwegian"},
    {0x15, u"Polish"},  {0x16, u"Portuguese"}, {0x19, u"Russian"}, {0x1D, u"Swedish"},
};

struct RegionList {
  const char16_t* name;
  const uint16_t* ids;
  size_t count;
};

constexpr uint16_t kJapan[] = {0x0411};
constexpr uint16_t kKorea[] = {0x0412};
constexpr uint16_t kChina[] = {0x0404, 0x0804, 0x0C04, 0x1004};
constexpr uint16_t kOceania[] = {0x0C09, 0x1409};
constexpr uint16_t kAsia[] = {0x0401, 0x040D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0429, 0x042A, 0x0439, 0x043E,
                              0x0801, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001};
constexpr uint16_t kAmerica[] = {0x0409, 0x0416, 0x080A, 0x0C0C, 0x1009, 0x100A, 0x140A, 0x180A, 0x1C0A,
                                 0x2009, 0x200A, 0x240A, 0x2809, 0x280A, 0x2C09, 0x2C0A, 0x300A, 0x340A,
                                 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A};
constexpr uint16_t kEurope[] = {0x0402, 0x0403, 0x0405, 0x0406, 0x0407, 0x0408, 0x040A, 0x040B, 0x040C, 0x040E, 0x040F,
                                0x0410, 0x0413, 0x0414, 0x0415, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
                                0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x042D, 0x042E, 0x042F, 0x0438, 0x043A,
                                0x043C, 0x043D, 0x0807, 0x0809, 0x080C, 0x0810, 0x0813, 0x0816, 0x0818, 0x0819, 0x081D,
                                0x0C07, 0x0C1A, 0x1007, 0x100C, 0x1407, 0x140C, 0x1809};

constexpr RegionList kRegions[] = {
    {u"Japan", kJapan, std::size(kJapan)},    {u"Korea", kKorea, std::size(kKorea)},
    {u"China", kChina, std::size(kChina)},    {u"Oceania", kOceania, std::size(kOceania)},
    {u"Asia", kAsia, std::size(kAsia)},       {u"America", kAmerica, std::size(kAmerica)},
    {u"Europe", kEurope, std::size(kEurope)},
};

} // namespace

const char16_t* KSGetLanguageNameOfLanguageId(uint16_t languageId) {
  const uint16_t primary = languageId & 0x3FF;
  const uint16_t sublanguage = languageId >> 10;
  if (primary == 0x04) {
    if (sublanguage == 1) return u"Chinese_T";
    if (sublanguage == 2) return u"Chinese_S";
    return u"English";
  }
  for (const LanguageName& language : kLanguages)
    if (language.primary == primary) return language.name;
  return u"English";
}

const char16_t* KSGetRegionNameOfLocaleId(uint32_t localeId) {
  for (const RegionList& region : kRegions)
    if (std::find(region.ids, region.ids + region.count, localeId) != region.ids + region.count) return region.name;
  return u"RestWorldAll";
}

const char16_t* KSGetSystemLanguageName() { return KSGetLanguageNameOfLanguageId(platform::os::GetSystemLanguageId()); }

const char16_t* KSGetSystemRegionName() { return KSGetRegionNameOfLocaleId(platform::os::GetSystemLocaleId()); }
