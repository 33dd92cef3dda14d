#pragma once
// The main language of a country, for devices that report English or nothing.
#include <string>
#include <string_view>

namespace ml {

class CountryCodeUtil {
 public:
  /// Two-letter language code of the country (lower case, "fr" for "fr" and "be"), or "" when
  /// the country is unknown.
  static std::string getLanguageCodeFromCountryCode(std::string_view countryCode);
};

}  // namespace ml
