// The screenshot through the desktop window, where one can be opened (offscreen driver).
#if __has_include(<SDL2/SDL.h>)
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop/DesktopApp.h"
#include "platform/dispatcher.h"
#include "platform/picture.h"
#include "platform/render.h"
#include "services/SDKManager.h"

namespace ml {
namespace {

TEST(ScreenshotWindow, TheWindowHandsTheFrameToTheGame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // The window stays open until the process ends: closing it unloads Mesa, whose leftovers
  // the leak checker could then no longer tell from ours.
  static desktop::DesktopApp* window = nullptr;
  static std::string error;
  if (!window) {
    window = new desktop::DesktopApp;
    desktop::Options o;
    o.width = 90;
    o.height = 160;
    o.vsync = false;
    if (!window->Open(o, &error)) window->Close();
  }
  if (!error.empty()) GTEST_SKIP() << "no window on this machine: " << error;
  desktop::DesktopApp& app = *window;
  EXPECT_TRUE(FrameCapture::Available());
  Scene scene;
  GameObject& cam = scene.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>().backgroundColor = Color{1, 0, 0, 1};
  SDKManager& m = scene.CreateObject("Services").AddComponent<SDKManager>();
  Picture got;
  int calls = 0;
  m.Screenshot([&](const Picture& p) {
    got = p;
    ++calls;
  });
  for (int i = 0; i < 3; ++i) app.Frame(scene, 1.f / 60.f);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(got.width, app.drawableWidth());
  EXPECT_EQ(got.height, app.drawableHeight());
  ASSERT_EQ(got.channels, 3);
  ASSERT_FALSE(got.pixels.empty());
  EXPECT_GT(got.pixels[0], 200) << "the red sky of the frame";
  EXPECT_LT(got.pixels[1], 50);
  FrameCapture::Set(nullptr);  // the other tests run as headless
}

}  // namespace
}  // namespace ml
#endif
