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
  desktop::DesktopApp app;
  desktop::Options o;
  o.width = 90;
  o.height = 160;
  o.vsync = false;
  std::string error;
  if (!app.Open(o, &error)) GTEST_SKIP() << "no window on this machine: " << error;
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
  app.Close();
  EXPECT_FALSE(FrameCapture::Available());
}

}  // namespace
}  // namespace ml
#endif
