// Command-line flags of the desktop front end and SDL events becoming the one pointer.
#include <gtest/gtest.h>

#include "platform/desktop/DesktopApp.h"
#include "platform/desktop/SdlInput.h"

namespace ml::desktop {
namespace {

// Each row runs against a fresh Options, so a value set by one row cannot carry over and satisfy
// another.
TEST(ParseOption, FlagsValuesAndErrors) {
  const struct {
    const char* flag;
    const char* value;
    // How many arguments were consumed: 2 for a flag and its value, 1 for a flag alone, 0 for a
    // flag this parser does not know, -1 for a bad value.
    int used;
    const char* check;  // which field to look at
    // A size is packed into one int as width * 10000 + height, so 720x1280 becomes 7201280. This
    // stays unambiguous while the height is below 10000.
    int want;
  } cases[] = {
      {"--window", "720x1280", 2, "size", 720 * 10000 + 1280},
      {"--window", "720X1280", 2, "size", 720 * 10000 + 1280},
      {"--window", "720", -1, "", 0},
      {"--window", "720x", -1, "", 0},
      {"--window", "x1280", -1, "", 0},
      {"--window", "10x10", -1, "", 0},
      {"--window", "99999x100", -1, "", 0},
      {"--window", "-540x960", -1, "", 0},
      {"--window", "", -1, "", 0},
      {"--fps", "30", 2, "fps", 30},
      {"--fps", "0", 2, "fps", 0},
      {"--fps", "-1", -1, "", 0},
      {"--fps", "thirty", -1, "", 0},
      {"--fps", "30fps", -1, "", 0},
      {"--frames", "120", 2, "frames", 120},
      {"--screenshot", "/tmp/a.png", 2, "", 0},
      {"--font", "/x/y.ttf", 2, "", 0},
      {"--no-vsync", "", 1, "vsync", 0},
      {"--no-vsync", "30", 1, "vsync", 0},  // takes no value: the next argument is left alone
      {"--headless", "", 0, "", 0},
      {"--seed", "3", 0, "", 0},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_EQ(ParseOption(o, c.flag, c.value, &error), c.used) << c.flag << " " << c.value;
    // Only a bad value fills in the error. An unknown flag returns 0 and leaves the text empty, so
    // a caller can tell "not mine" from "wrong".
    EXPECT_EQ(error.empty(), c.used >= 0) << c.flag << " " << c.value << ": " << error;
    // Made a std::string so that == below compares the text and not two pointers.
    const std::string check = c.check;
    if (check == "size") {
      EXPECT_EQ(o.width * 10000 + o.height, c.want);
    }
    if (check == "fps") {
      EXPECT_EQ(o.fps, c.want);
    }
    if (check == "frames") {
      EXPECT_EQ(o.frames, c.want);
    }
    if (check == "vsync") {
      EXPECT_FALSE(o.vsync);
    }
    // 540, 960 and 0 are the values a new Options starts with. For "720x" this means the width
    // must not be stored before the height has been accepted.
    if (c.used < 0) {  // a bad value leaves the options as they were
      EXPECT_EQ(o.width, 540);
      EXPECT_EQ(o.height, 960);
      EXPECT_EQ(o.fps, 0);
    }
  }
  Options o;
  // The error pointer may be null, here with values that parse.
  ParseOption(o, "--screenshot", "shot.png", nullptr);
  ParseOption(o, "--font", "f.ttf", nullptr);
  EXPECT_EQ(o.screenshot, "shot.png");
  EXPECT_EQ(o.fontPath, "f.ttf");
}

// SDL_Event is a union, so the coordinates go into the member that the type selects. A motion
// event has no single button, and the button argument is ignored for it.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x, e.motion.y = y, e.motion.which = which;
  } else {
    e.button.x = x, e.button.y = y, e.button.button = button, e.button.which = which;
  }
  return e;
}

// Finger positions are fractions of the window from its top left corner, unlike the mouse's, which
// are in points.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x, e.tfinger.y = y;
  return e;
}

using K = PointerAction::Kind;

TEST(PointerTranslator, MouseMapsToDrawablePixelsWithYUp) {
  PointerTranslator t;
  t.SetSizes(540, 960, 1080, 1920);  // a high-DPI screen: two pixels a point
  // A mouse position counts as the middle of its point: x = (0 + 0.5) * 2 = 1 and y = 1920 - (0 +
  // 0.5) * 2 = 1919. The far corner mirrors it, with 539.5 * 2 = 1079 across and 1920 - 959.5 * 2
  // = 1 up.
  PointerAction a = t.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 0, 0));
  EXPECT_EQ(a.kind, K::Down);
  EXPECT_FLOAT_EQ(a.x, 1.f);
  EXPECT_FLOAT_EQ(a.y, 1919.f);
  a = t.Translate(Mouse(SDL_MOUSEMOTION, 539, 959));
  EXPECT_EQ(a.kind, K::Move);
  EXPECT_FLOAT_EQ(a.x, 1079.f);
  EXPECT_FLOAT_EQ(a.y, 1.f);
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONUP, 10, 10)).kind, K::Up);
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONUP, 10, 10)).kind, K::None) << "no second release";
}

TEST(PointerTranslator, OnlyTheLeftButtonAndRealMousePress) {
  PointerTranslator t;
  t.SetSizes(100, 100, 100, 100);
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT)).kind, K::None);
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)).kind,
            K::None)
      << "a mouse event SDL made up from a touch would press twice";
  // Neither refused press may leave the translator believing that a pointer is down.
  EXPECT_FALSE(t.held());
}

TEST(PointerTranslator, FirstFingerOnlyAndMouseWaitsForIt) {
  PointerTranslator t;
  t.SetSizes(540, 960, 540, 960);
  // Fractions are scaled with no half-point shift: 0.5 * 540 = 270, and y flips to (1 - 0.25) *
  // 960 = 720.
  PointerAction a = t.Translate(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
  EXPECT_EQ(a.kind, K::Down);
  EXPECT_FLOAT_EQ(a.x, 270.f);
  EXPECT_FLOAT_EQ(a.y, 720.f);
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f)).kind, K::None);
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f)).kind, K::None);
  // Releases are matched by finger id, so lifting finger 8 must not end the press that finger 7
  // holds.
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERUP, 8, 0.2f, 0.2f)).kind, K::None);
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1)).kind, K::None);
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f)).kind, K::Move);
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f)).kind, K::Up);
  EXPECT_EQ(t.Translate(Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f)).kind, K::Down) << "next finger";
}

TEST(PointerTranslator, CancelLiftsAHeldPointerOnce) {
  PointerTranslator t;
  t.SetSizes(100, 100, 100, 100);
  // With nothing held Cancel yields None, so it can be called without checking first.
  EXPECT_EQ(t.Cancel().kind, K::None);
  t.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
  t.Translate(Mouse(SDL_MOUSEMOTION, 30, 40));
  // The release comes at the last position seen, not where the press began: 30 + 0.5 = 30.5 and
  // 100 - 40.5 = 59.5.
  const PointerAction a = t.Cancel();
  EXPECT_EQ(a.kind, K::Up);
  EXPECT_FLOAT_EQ(a.x, 30.5f);
  EXPECT_FLOAT_EQ(a.y, 59.5f);
  EXPECT_EQ(t.Cancel().kind, K::None);
  // The real button release arriving after a cancel is swallowed, since the press has already been
  // ended.
  EXPECT_EQ(t.Translate(Mouse(SDL_MOUSEBUTTONUP, 30, 40)).kind, K::None);
}

}  // namespace
}  // namespace ml::desktop
