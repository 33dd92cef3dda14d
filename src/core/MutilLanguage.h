#pragma once
// Localised texts: "Langs/" + language code, a JSON object from key to text, with
// "Langs/default" behind it. The language is the stored choice "mem_set_lang", or the device's
// language when that is "default".
#include <string>
#include <string_view>

namespace ml {

enum class StateCapText { None, FirstCap, FirstCapOnly, AllCap, AllLow };

class MutilLanguage {
 public:
  /// The text of `key` in the current language, or `fallback`, with `cap` applied.
  static std::string getStringWithKey(std::string_view key, StateCapText cap,
                                      std::string_view fallback);
  /// Applies a capitalisation (ASCII letters).
  static std::string Capitalise(std::string_view text, StateCapText cap);
  /// Forgets loaded texts (the language changed, or a test swaps resources).
  static void Reload();
  /// The device's language code (from the system locale), "en" when unknown.
  static std::string DeviceLanguage();
};

}  // namespace ml
