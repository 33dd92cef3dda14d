#pragma once
// Localised texts: "Langs/" + language code, a JSON object from key to text, with
// "Langs/default" behind it. The language is the stored choice "mem_set_lang", or the device's
// language when that is "default".
#include <string>
#include <string_view>
#include <vector>

namespace ml {

enum class StateCapText { None, FirstCap, FirstCapOnly, AllCap, AllLow };

class MutilLanguage {
 public:
  /// The text of `key` in the current language, or `fallback`, with `cap` applied.
  static std::string getStringWithKey(std::string_view key, StateCapText cap,
                                      std::string_view fallback);
  /// Applies a capitalisation to UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and
  /// Cyrillic letters change case; anything else (and invalid bytes) is kept as it is.
  static std::string Capitalise(std::string_view text, StateCapText cap);
  /// Case of one code point; unchanged when it has no other case we know.
  static char32_t ToUpper(char32_t c);
  static char32_t ToLower(char32_t c);
  /// Every key asked for since the start (tests check each is in every language file).
  static std::vector<std::string> AskedKeys();
  /// The language whose texts are in use ("en", "fr", ...).
  static std::string CurrentLanguage();
  /// Forgets loaded texts (the language changed, or a test swaps resources).
  static void Reload();
  /// The device's language code (from the system locale), "en" when unknown.
  static std::string DeviceLanguage();
};

}  // namespace ml
