/*
 * Maps a country code to a language code by a linear search through a fixed table. The input is
 * lowered first, so "BE" becomes "be" and yields "fr". Rows need no particular order, but their
 * codes must be lower case or they can never match.
 */
#include "services/CountryCodeUtil.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ml {

namespace {
// Country code to the language most of its players read.
constexpr std::pair<std::string_view, std::string_view> kTable[] = {
    {"ad", "ca"}, {"ae", "ar"}, {"ar", "es"}, {"at", "de"}, {"au", "en"}, {"az", "az"},
    {"ba", "bs"}, {"bd", "bn"}, {"be", "fr"}, {"bg", "bg"}, {"bh", "ar"}, {"bo", "es"},
    {"br", "pt"}, {"by", "be"}, {"ca", "en"}, {"ch", "de"}, {"cl", "es"}, {"cn", "zh"},
    {"co", "es"}, {"cr", "es"}, {"cu", "es"}, {"cy", "el"}, {"cz", "cs"}, {"de", "de"},
    {"dk", "da"}, {"do", "es"}, {"dz", "ar"}, {"ec", "es"}, {"ee", "et"}, {"eg", "ar"},
    {"es", "es"}, {"fi", "fi"}, {"fr", "fr"}, {"gb", "en"}, {"ge", "ka"}, {"gr", "el"},
    {"gt", "es"}, {"hk", "zh"}, {"hn", "es"}, {"hr", "hr"}, {"hu", "hu"}, {"id", "id"},
    {"ie", "en"}, {"il", "he"}, {"in", "hi"}, {"iq", "ar"}, {"ir", "fa"}, {"is", "is"},
    {"it", "it"}, {"jo", "ar"}, {"jp", "ja"}, {"ke", "sw"}, {"kh", "km"}, {"kr", "ko"},
    {"kw", "ar"}, {"kz", "kk"}, {"la", "lo"}, {"lb", "ar"}, {"lk", "si"}, {"lt", "lt"},
    {"lu", "fr"}, {"lv", "lv"}, {"ly", "ar"}, {"ma", "ar"}, {"md", "ro"}, {"me", "sr"},
    {"mk", "mk"}, {"mm", "my"}, {"mn", "mn"}, {"mx", "es"}, {"my", "ms"}, {"ng", "en"},
    {"ni", "es"}, {"nl", "nl"}, {"no", "nb"}, {"np", "ne"}, {"nz", "en"}, {"om", "ar"},
    {"pa", "es"}, {"pe", "es"}, {"ph", "tl"}, {"pk", "ur"}, {"pl", "pl"}, {"pr", "es"},
    {"pt", "pt"}, {"py", "es"}, {"qa", "ar"}, {"ro", "ro"}, {"rs", "sr"}, {"ru", "ru"},
    {"sa", "ar"}, {"se", "sv"}, {"sg", "en"}, {"si", "sl"}, {"sk", "sk"}, {"sv", "es"},
    {"sy", "ar"}, {"th", "th"}, {"tn", "ar"}, {"tr", "tr"}, {"tw", "zh"}, {"ua", "uk"},
    {"us", "en"}, {"uy", "es"}, {"uz", "uz"}, {"ve", "es"}, {"vn", "vi"}, {"ye", "ar"},
    {"za", "en"},
};
}  // namespace

// The code is compared whole, without trimming: "us " and "usa" match no row and give "", as does
// empty input.
std::string CountryCodeUtil::getLanguageCodeFromCountryCode(std::string_view countryCode) {
  std::string c(countryCode);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold for non-ASCII bytes.
  for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The first matching row wins, so a second row for the same country would have no effect.
  const auto* it = std::find_if(std::begin(kTable), std::end(kTable),
                                [&](const auto& e) { return e.first == c; });
  // Reaching the end of the table is the unknown case, and `it` must not be dereferenced there.
  return it == std::end(kTable) ? "" : std::string(it->second);
}

}  // namespace ml
