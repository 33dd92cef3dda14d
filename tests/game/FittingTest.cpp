#include <gtest/gtest.h>

#include "game/DriverFixture.h"
#include "game/UIController.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ml::testing {
namespace {

class Fitting : public DriverTest {
 protected:
  void TearDown() override { Input::SetSafeArea({0, 0, 1080, 1920}); }
  static RectTransform& Rt(const Ref<GameObject>& o) { return *o->GetComponent<RectTransform>(); }
};

// Room at the top: the device's inset plus 80 units, taken once on the first frame.
TEST_F(Fitting, TheTopOfTheScreenMakesRoomForTheDeviceInset) {
  struct Case {
    float inset;  // pixels at 1080 x 1920, one pixel a reference unit
    float room;
  };
  const Case cases[] = {{0, 80}, {100, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inset);
    Input::SetSafeArea({0, c.inset, 1080, 1920 - c.inset});
    Ok(&c == cases ? "boot" : "restart");
    auto* fit = UIController::Instance->gameObject().GetComponent<UiForAndroid>();
    ASSERT_NE(fit, nullptr);
    EXPECT_FLOAT_EQ(fit->roomTop, c.room);
    EXPECT_FLOAT_EQ(Rt(fit->txtlevel).anchoredPosition.y, -c.room);
    EXPECT_FLOAT_EQ(Rt(fit->btsetting).anchoredPosition.y, -c.room);
    EXPECT_FLOAT_EQ(Rt(fit->engame).anchoredPosition.y, -c.room / 2);
    EXPECT_FLOAT_EQ(Rt(fit->engame).sizeDelta.y, -c.room);
    EXPECT_FLOAT_EQ(Rt(fit->ingameKeys).sizeDelta.y, -c.room);
    const RectTransform& grid = Rt(fit->groupBtUpdate);
    EXPECT_FLOAT_EQ(grid.anchorMin.x, 0);
    EXPECT_FLOAT_EQ(grid.anchorMax.x, 1);
    EXPECT_FLOAT_EQ(grid.anchorMin.y, 0.025f);
    const RectTransform& hint = Rt(fit->tuttran);
    EXPECT_FLOAT_EQ(hint.anchorMin.y, 0.26623f);
    EXPECT_GT(hint.rect().width, 0) << "the hint keeps its width";
    EXPECT_GT(hint.rect().height, 0);
    // The end-game root still covers the screen below the room.
    const Rect end = Rt(fit->engame).rect();
    EXPECT_NEAR(end.y, 0, 0.01);
    EXPECT_NEAR(end.y + end.height, 1920 - c.room, 0.01);
  }
}

}  // namespace
}  // namespace ml::testing
