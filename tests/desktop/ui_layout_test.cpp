// The interface renderer's CPU side: sprite names, fills, text decoding and layout, and the
// drawing order agreeing with the engine's hit-testing.
#include <gtest/gtest.h>

#include "platform/gl/Font.h"
#include "platform/gl/UiRenderer.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ml::desktop {
namespace {

// One row of the parsing table: the text given to ParseSprite, then the kind and size it must
// yield. Kinds that take no size expect 0.
struct SpriteCase {
  const char* sprite;
  SpriteKind kind;
  float param;
};

TEST(ParseSprite, NamesAndSizes) {
  // A size after the colon replaces the default of 12 for a ring or 24 for a rounded box. Zero is
  // a real size and is kept, while a negative, non-numeric or absent one falls back to the
  // default. An unknown name after # gives Plain, not a texture lookup.
  const SpriteCase cases[] = {
      {"", SpriteKind::Plain, 0},
      {"Images/IconOutfit/head1", SpriteKind::Texture, 0},
      {"#circle", SpriteKind::Circle, 0},
      {"#pill", SpriteKind::Pill, 0},
      {"#ring", SpriteKind::Ring, 12},
      {"#ring:3.5", SpriteKind::Ring, 3.5f},
      {"#rounded", SpriteKind::Rounded, 24},
      {"#rounded:0", SpriteKind::Rounded, 0},
      {"#rounded:-4", SpriteKind::Rounded, 24},
      {"#rounded:abc", SpriteKind::Rounded, 24},
      {"#ring:", SpriteKind::Ring, 12},
      {"#star", SpriteKind::Plain, 0},
  };
  for (const SpriteCase& c : cases) {
    const SpriteShape s = ParseSprite(c.sprite);
    EXPECT_EQ(s.kind, c.kind) << c.sprite;
    EXPECT_FLOAT_EQ(s.param, c.param) << c.sprite;
  }
}

struct FillCase {
  bool filled;
  FillMethod method;
  float amount;
  Rect rect;
  // The far texture coordinates shrink together with the rectangle, so a partly filled image is
  // cropped rather than squeezed. The radial share is carried separately because that method
  // leaves the rectangle whole.
  float u1, v1, radial;
  bool visible;
};

TEST(ComputeImageQuad, FillAmountClipsAlongItsMethod) {
  const Rect full{10, 20, 200, 100};
  // Worked from the full 200 x 100 box: a horizontal 0.25 keeps 50 of the width and ends at u
  // 0.25, a vertical 0.5 keeps 50 of the height and ends at v 0.5. The origin stays at 10, 20 in
  // both. An amount of 1.7 counts as 1; filled images at 0 or below are not visible at all.
  const FillCase cases[] = {
      {false, FillMethod::Horizontal, 0.f, full, 1, 1, 1, true},  // not filled: amount ignored
      {true, FillMethod::Horizontal, 0.25f, {10, 20, 50, 100}, 0.25f, 1, 1, true},
      {true, FillMethod::Vertical, 0.5f, {10, 20, 200, 50}, 1, 0.5f, 1, true},
      {true, FillMethod::Radial360, 0.3f, full, 1, 1, 0.3f, true},
      {true, FillMethod::Horizontal, 1.7f, full, 1, 1, 1, true},  // clamped
      {true, FillMethod::Horizontal, 0.f, full, 1, 1, 1, false},
      {true, FillMethod::Vertical, -1.f, full, 1, 1, 1, false},
  };
  for (const FillCase& c : cases) {
    const ImageQuad q = ComputeImageQuad(full, c.filled, c.method, c.amount);
    EXPECT_EQ(q.visible, c.visible) << c.amount;
    // The geometry of an invisible quad is left unspecified, so its expected values in the table
    // are mere padding.
    if (!c.visible) continue;
    EXPECT_FLOAT_EQ(q.rect.x, c.rect.x);
    EXPECT_FLOAT_EQ(q.rect.y, c.rect.y);
    EXPECT_FLOAT_EQ(q.rect.width, c.rect.width);
    EXPECT_FLOAT_EQ(q.rect.height, c.rect.height);
    EXPECT_FLOAT_EQ(q.u1, c.u1);
    EXPECT_FLOAT_EQ(q.v1, c.v1);
    EXPECT_FLOAT_EQ(q.radialFill, c.radial);
  }
}

TEST(DecodeUtf8, ValidAndBrokenSequences) {
  // Each malformed sequence must give a single U+FFFD, even the four-byte one past the range. The
  // literal before "b" is split because a \x escape takes in every hex digit that follows, and b
  // is one.
  const struct {
    const char* bytes;
    std::u32string want;
  } cases[] = {
      {"Level 3", U"Level 3"},
      {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x8E\x81", U"\U0001F381"},
      {"a\x80"
       "b",
       U"a\uFFFD"
       "b"},  // stray continuation byte
      {"\xE2\x82"
       "x",
       U"\uFFFD"
       "x"},                            // truncated, resumes at the byte that broke it
      {"\xC0\xAF", U"\uFFFD"},          // overlong
      {"\xED\xA0\x80", U"\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},  // past U+10FFFF
      {"\xFF", U"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.want) << c.bytes;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  // Skipping here also keeps the test body from running, so the tests below can use the font
  // without checking it.
  void SetUp() override {
    const std::string path = FindSystemFont("");
    if (path.empty() || !font.Load(path)) GTEST_SKIP() << "no system font (fonts-dejavu-core)";
  }
  Font font;
  // Reused by successive LayoutText calls, which must replace the earlier quads and line count
  // rather than add to them.
  TextLayout layout;
};

TEST_F(TextLayoutTest, WrapsBetweenWordsAndKeepsLongWordsWhole) {
  const Rect box{0, 0, 200, 400};
  LayoutText(font, "one two three four five six", box, 30, TextAnchor::UpperLeft, true, layout);
  EXPECT_GT(layout.lines, 1);
  EXPECT_LE(layout.width, 200.f);
  // 3 + 3 + 5 + 4 + 4 + 3 letters make 22.
  EXPECT_EQ(layout.quads.size(), 22u);  // letters only: spaces draw nothing

  LayoutText(font, "incomprehensibilities", box, 30, TextAnchor::UpperLeft, true, layout);
  EXPECT_EQ(layout.lines, 1);
  EXPECT_GT(layout.width, 200.f) << "one word overflows rather than breaking";

  // With the wrapping flag off, newlines still break the text. The blank line between b and c
  // counts, which makes four.
  LayoutText(font, "a\nb\n\nc", box, 30, TextAnchor::UpperLeft, false, layout);
  EXPECT_EQ(layout.lines, 4);
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInTheBox) {
  const Rect box{100, 100, 300, 200};
  // Lays out the word with the given anchor and returns the box around its glyph quads. This is
  // the extent of the drawn glyphs, not of the line, hence the tolerances in the checks below.
  auto bounds = [&](TextAnchor a) {
    LayoutText(font, "Start", box, 40, a, true, layout);
    // The edges start inside out, so the first quad sets all four. Without any quad the result
    // would be meaningless.
    Rect r{1e9f, 1e9f, 0, 0};
    float x1 = -1e9f, y1 = -1e9f;
    for (const GlyphQuad& q : layout.quads) {
      r.x = std::min(r.x, q.x0), r.y = std::min(r.y, q.y0);
      x1 = std::max(x1, q.x1), y1 = std::max(y1, q.y1);
    }
    r.width = x1 - r.x, r.height = y1 - r.y;
    return r;
  };
  const Rect ul = bounds(TextAnchor::UpperLeft), mc = bounds(TextAnchor::MiddleCenter),
             lr = bounds(TextAnchor::LowerRight);
  EXPECT_NEAR(ul.x, 100.f, 6.f);
  // Y grows upward: the top of the box is 100 + 200 = 300, and upper-left text has to end just
  // under it.
  EXPECT_LE(ul.y + ul.height, 300.f + 1.f);
  EXPECT_GT(ul.y + ul.height, 300.f - 20.f);
  // The box centre is 100 + 150 = 250 across and 100 + 100 = 200 up.
  EXPECT_NEAR(mc.x + mc.width * 0.5f, 250.f, 4.f);
  EXPECT_NEAR(mc.y + mc.height * 0.5f, 200.f, 8.f);
  EXPECT_NEAR(lr.x + lr.width, 400.f, 6.f);
  EXPECT_GE(lr.y, 100.f - 12.f);  // descent room below the baseline
  EXPECT_LT(lr.y, 100.f + 12.f);
  LayoutText(font, "", box, 40, TextAnchor::UpperLeft, true, layout);
  EXPECT_TRUE(layout.quads.empty());
}

TEST(FindSystemFont, ConfiguredWinsElseDejaVu) {
  // A configured path comes back unchanged; whether it can be read only shows when a font is
  // loaded from it.
  EXPECT_EQ(FindSystemFont("/somewhere/Font.ttf"), "/somewhere/Font.ttf");
  // An empty argument means nothing is configured. The answer may be empty too, on a machine
  // without the font, so the name is checked only when there is one.
  const std::string sys = FindSystemFont("");
  if (!sys.empty()) {
    EXPECT_NE(sys.find("DejaVu"), std::string::npos);
  }
}

TEST(Font, UnreadableFileIsRefused) {
  Font f;
  EXPECT_FALSE(f.Load("/nonexistent/font.ttf"));
  // Here the path names a text document, so the refusal has to cover content that is no font as
  // well as a path that cannot be opened.
  EXPECT_FALSE(f.Load(ML_TEST_DATA_DIR "/desktop/README.md"));
  EXPECT_FALSE(f.loaded());
}

TEST(UiRenderer, UnreadableConfiguredFontFallsBackToTheSystemOne) {
  if (FindSystemFont("").empty()) GTEST_SKIP() << "no system font (fonts-dejavu-core)";
  UiRenderer ui;
  EXPECT_TRUE(ui.LoadFont("/nonexistent/font.ttf"));
  EXPECT_TRUE(ui.font().loaded());
  // The path reported is that of the font in use, not the one asked for.
  EXPECT_NE(ui.font().path(), "/nonexistent/font.ttf");
}

// A menu-like tree with every case hit-testing has to agree on: canvases out of scene order,
// overlapping panels, a group that lets the pointer through, an invisible group that still
// catches it, texts that never catch it, scaled and offset elements.
class HitOrder : public ::testing::Test {
 protected:
  HitOrder() {
    // Input is static and outlives the fixture, so it is reset before the tree is built and again
    // in the destructor.
    Input::Reset();
    Input::SetScreenSize(540, 960);
    // Created first but with the higher sorting order, so the popup ends up on top only if
    // canvases are sorted by that order.
    GameObject& top = MakeCanvas("Popups", 5);
    Element(top, "popup", {1, 1}, {1, 1}, {1, 1}, {240, 200}, {-10, -10});

    GameObject& main = MakeCanvas("Main", 0);
    GameObject& bg = Element(main, "bg", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    GameObject& panel =
        Element(bg, "panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 500}, {0, 40});
    GameObject& button =
        Element(panel, "button", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {220, 90}, {0, 30});
    // The button covers 286 x 117 units instead of 220 x 90. Drawing and hit-testing must both
    // apply the scale or they disagree around its rim.
    button.transform().SetLocalScale({1.3f, 1.3f, 1});
    // The label fills the whole button and is drawn over it. If texts caught the pointer, the
    // button would never be hit.
    GameObject& label =
        Element(button, "label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    label.AddComponent<Text>().text = "PLAY";
    GameObject& ghost = Element(main, "ghost", {0, 0.7f}, {1, 0.9f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& g = ghost.AddComponent<CanvasGroup>();
    g.blocksRaycasts = false;
    GameObject& faded = Element(main, "faded", {0, 0}, {0, 0}, {0, 0}, {200, 300}, {20, 20});
    faded.AddComponent<CanvasGroup>().alpha = 0.f;
    // Anchored at the parent's centre by its lower right corner: it reaches 120 units left of a
    // point only 100 from the edge, so it sticks out 20 units past its parent.
    Element(faded, "fadedChild", {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0}, {120, 120}, {0, 0});
    GameObject& deco = Element(main, "decoration", {1, 0}, {1, 0}, {1, 0}, {150, 400}, {0, 100});
    deco.GetComponent<Image>()->raycastTarget = false;
    // Spans the whole canvas and comes last in it, so counting inactive objects would make it
    // cover everything in Main.
    GameObject& hidden = Element(main, "hidden", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    hidden.SetActive(false);
  }
  ~HitOrder() override { Input::Reset(); }

  GameObject& MakeCanvas(const char* name, int order) {
    GameObject& c = scene.CreateObject(name);
    c.AddComponent<Canvas>().sortingOrder = order;
    c.AddComponent<RectTransform>();
    return c;
  }
  // The size is added to the span between the anchors: with anchors 0 to 1 a size of 0 fills the
  // parent, with equal anchors it is the size itself.
  GameObject& Element(GameObject& parent, const char* name, Vector2 aMin, Vector2 aMax,
                      Vector2 pivot, Vector2 size, Vector2 pos, bool image = true) {
    GameObject& o = scene.CreateObject(name, &parent.transform());
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = aMin, rt.anchorMax = aMax, rt.pivot = pivot, rt.sizeDelta = size;
    rt.anchoredPosition = pos;
    if (image) o.AddComponent<Image>();
    return o;
  }
  // The last element the renderer drew at `p` that catches the pointer: what is on top there.
  const GameObject* TopDrawn(const UiRenderer& ui, Vector2 p) const {
    // Later elements overwrite earlier ones, so the last match in drawing order wins. Elements
    // that are not drawn still count if they catch the pointer; null means nothing is there.
    const GameObject* top = nullptr;
    for (const UiElement& e : ui.elements())
      if (e.catchesPointer && e.rect.Contains(p)) top = e.object;
    return top;
  }

  Scene scene;
};

TEST_F(HitOrder, TopmostDrawnElementIsWhatTheEngineHits) {
  UiRenderer ui;
  // The result is ignored on purpose: the checks compare element rectangles, so they do not need a
  // font.
  ui.LoadFont("");
  // The first two sizes share the 9:16 shape at different scales; the third is much squarer and
  // moves the anchored elements relative to each other.
  for (const Vector2 screen : {Vector2(540, 960), Vector2(1080, 1920), Vector2(900, 1000)}) {
    // Raycast is given no screen size while Build is, so Input must be set to the same one first.
    Input::SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    ui.Build(scene, static_cast<int>(screen.x), static_cast<int>(screen.y), "");
    ASSERT_FALSE(ui.elements().empty());
    EXPECT_EQ(ui.elements().front().object->name(), "bg") << "lower sorting order first";
    EXPECT_EQ(ui.elements().back().object->name(), "popup");
    int checked = 0, onButton = 0;
    // A grid of 61 rows by 37 columns gives 2257 points at each size, which the count below 2000
    // guards.
    for (float y = 1; y < screen.y; y += screen.y / 61.f) {
      for (float x = 1; x < screen.x; x += screen.x / 37.f) {
        const GameObject* hit = UISystem::Raycast(scene, {x, y});
        ASSERT_EQ(TopDrawn(ui, {x, y}), hit)
            << "at " << x << "," << y << " on " << screen.x << "x" << screen.y;
        onButton += hit && hit->name() == "button";
        ++checked;
      }
    }
    // Agreement alone would also hold if both sides missed the button, so some points must land on
    // it.
    EXPECT_GT(onButton, 0);
    EXPECT_GT(checked, 2000);
  }
  // Starts true so that a missing fadedChild fails the test as well.
  bool fadedDrawn = true;
  for (const UiElement& e : ui.elements())
    if (e.object->name() == "fadedChild") fadedDrawn = e.drawn;
  EXPECT_FALSE(fadedDrawn) << "a group at alpha 0 draws nothing, yet catches the pointer";
}

}  // namespace
}  // namespace ml::desktop
