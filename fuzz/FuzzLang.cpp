// A language file ("Langs/" + code) read by MutilLanguage, with a fixed default file behind it:
// every text of the file must come back by its key, everything else from the default file or
// the caller's fallback.
#include "core/JsonDecoder.h"
#include "core/MutilLanguage.h"
#include "fuzz/FuzzSupport.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "lang";
constexpr std::string_view kDefaultFile = R"({"only_default":"From default","shared":"default"})";
constexpr std::string_view kFallback = "\x01no text";
constexpr size_t kMostKeys = 64;

const std::filesystem::path& LangRoot() {
  static const std::filesystem::path root = [] {
    std::filesystem::path r = ScratchDir() / "lang";
    WriteFile(r / "Langs" / "default.json", kDefaultFile);
    return r;
  }();
  return root;
}

// What the default file gives for `key`, else the fallback.
std::string Behind(std::string_view key) {
  if (key == "only_default") return "From default";
  if (key == "shared") return "default";
  return std::string(kFallback);
}

}  // namespace

int FuzzLang(const uint8_t* data, size_t size) {
  QuietLog();
  std::string_view text = AsText(data, size);
  ResourceRoot root(LangRoot());
  if (!WriteFile(LangRoot() / "Langs" / "fz.json", text)) return 0;
  FreshStore fresh;
  PlayerPrefs::SetString("mem_set_lang", "fz");
  MutilLanguage::Reload();

  // The reference: the file's own members, read as the resource loader hands them over.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  JsonDecoder decoder;
  const JsonValue file = decoder.DecodeText(text);
  size_t checked = 0;
  for (const auto& [key, value] : file.AsObject()) {
    if (++checked > kMostKeys) break;
    const std::string got = MutilLanguage::getStringWithKey(key, StateCapText::None, kFallback);
    const std::string want = value.IsString() ? value.AsString() : Behind(key);
    ML_FUZZ_CHECK(got == want, "key \"" + key + "\" gave \"" + got + "\", not \"" + want + "\"");
    for (StateCapText cap : {StateCapText::FirstCap, StateCapText::FirstCapOnly,
                             StateCapText::AllCap, StateCapText::AllLow})
      ML_FUZZ_CHECK(MutilLanguage::getStringWithKey(key, cap, kFallback).size() == want.size(),
                    "capitalising \"" + want + "\" changed its length");
  }
  for (std::string_view key : {"only_default", "shared", "\x02missing"})
    if (!file.Find(key))
      ML_FUZZ_CHECK(
          MutilLanguage::getStringWithKey(key, StateCapText::None, kFallback) == Behind(key),
          "key \"" + std::string(key) + "\" missed the default file");
  MutilLanguage::Reload();  // the texts of this input must not leak into the next
  return 0;
}

}  // namespace ml::fuzz
