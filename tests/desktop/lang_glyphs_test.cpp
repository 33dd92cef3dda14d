#include <gtest/gtest.h>

#include "core/JsonDecoder.h"
#include "platform/gl/Font.h"
#include "platform/resources.h"

namespace ml::desktop {
namespace {

// The window's font draws every letter of every language file (a missing one shows as a box).
TEST(LangGlyphs, TheDesktopFontCoversEveryLanguage) {
  const std::string path = FindSystemFont("");
  if (path.empty()) GTEST_SKIP() << "no DejaVu font on this machine";
  Font font;
  ASSERT_TRUE(font.Load(path));
  for (const char* lang : {"default", "fr", "ru"}) {
    auto text = Resources::LoadText(std::string("Langs/") + lang);
    ASSERT_TRUE(text) << lang;
    JsonDecoder d;
    JsonValue v = d.DecodeText(*text);
    for (const auto& [k, val] : v.AsObject())
      for (char32_t c : DecodeUtf8(val.AsString()))
        if (c != U' ') {
          EXPECT_NE(font.GetGlyph(c).index, 0)
              << lang << " " << k << " U+" << std::hex << static_cast<uint32_t>(c);
        }
  }
}

}  // namespace
}  // namespace ml::desktop
