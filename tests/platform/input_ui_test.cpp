// Pointer edges, rect layout under a canvas, hit testing and pointer event dispatch.
#include <gtest/gtest.h>

#include <memory>

#include "platform/input.h"
#include "platform/ui.h"
#include "scene_fixture.h"

namespace ml::testing {
namespace {

// Drives pointer input and canvas UI one frame at a time and checks what comes out. Calls to
// Input's Feed functions stay pending until BeginFrame latches them, so a test feeds first,
// latches, then reads the edges or runs scene.Frame, which dispatches the pointer events to the
// elements. Layout is checked in canvas units through rect() and in pixels through screenRect(),
// and the hit tests take pixels. Input is static state shared by the whole process, while each UI
// test builds its own canvas and elements in the fixture's scene.
struct Edges {
  bool down, held, up;
  friend bool operator==(const Edges&, const Edges&) = default;
};
Edges Now() {
  return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0)};
}
std::ostream& operator<<(std::ostream& os, const Edges& e) {
  return os << "down " << e.down << " held " << e.held << " up " << e.up;
}

// Input outlives a single test, so it is reset on both sides: a finger left down here would
// otherwise show up as held in the next test.
class InputTest : public ::testing::Test {
 protected:
  InputTest() { Input::Reset(); }
  ~InputTest() override { Input::Reset(); }
};

TEST_F(InputTest, DownEdgeOnceHeldWhileDownUpEdgeOnce) {
  Input::FeedDown(10, 20);
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{true, true, false}));
  Input::FeedMove(15, 25);  // a move while held is no new press
  // A second down while the button is already held must not give another down edge, but its
  // position still counts.
  Input::FeedDown(15, 25);
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, true, false}));
  EXPECT_EQ(Input::mousePosition(), Vector3(15, 25, 0));
  // Nothing was fed before this frame: held persists by itself until an up arrives, while the
  // edges do not.
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, true, false}));
  Input::FeedUp();
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, false, true}));
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, false, false}));
  Input::FeedUp();  // up without down: nothing
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, false, false}));
}

// Down and up are both pending at one BeginFrame. The frame must report down, held and up together
// and count one touch, or a quick tap on a slow frame would be lost.
TEST_F(InputTest, TapWithinOneFrameIsSeen) {
  Input::FeedDown(5, 5);
  Input::FeedUp();
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{true, true, true}));
  EXPECT_EQ(Input::touchCount(), 1);
  Input::BeginFrame();
  EXPECT_EQ(Now(), (Edges{false, false, false}));
  EXPECT_EQ(Input::touchCount(), 0);
}

// Reads within one frame agree with each other because a move only becomes visible at the next
// BeginFrame.
TEST_F(InputTest, PositionIsLatchedAtTheFrameStart) {
  Input::FeedDown(1, 2);
  Input::BeginFrame();
  Input::FeedMove(100, 200);
  EXPECT_EQ(Input::mousePosition(), Vector3(1, 2, 0));
  Input::BeginFrame();
  EXPECT_EQ(Input::mousePosition(), Vector3(100, 200, 0));
}

TEST_F(InputTest, MultiTouchFlagAndOnlyButtonZero) {
  EXPECT_FALSE(Input::multiTouchEnabled());
  Input::SetMultiTouchEnabled(true);
  EXPECT_TRUE(Input::multiTouchEnabled());
  Input::FeedDown(1, 1);
  Input::BeginFrame();
  // The feed functions take no button number; what they feed belongs to button 0, so button 1
  // stays idle even with multi-touch on.
  EXPECT_FALSE(Input::GetMouseButtonDown(1));
  EXPECT_FALSE(Input::GetMouseButton(1));
}

TEST_F(InputTest, SafeAreaFollowsScreenUntilSet) {
  Input::SetScreenSize(540, 960);
  EXPECT_EQ(Input::safeArea(), Vector4(0, 0, 540, 960));
  Input::SetSafeArea({0, 40, 540, 880});
  // Once set, the safe area no longer follows the screen: it keeps 540 by 880 although the screen
  // is now 600 by 1000.
  Input::SetScreenSize(600, 1000);
  EXPECT_EQ(Input::safeArea(), Vector4(0, 40, 540, 880));
}

// Compares with a tolerance because rects are built from float products of anchors, sizes and
// scale.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

// Gives each test a canvas on a 540 by 960 screen. The reference layout is 1080 by 1920, so one
// canvas unit is half a pixel; sizes passed to Element are in canvas units, points passed to Tap
// or Raycast in pixels.
class UITest : public SceneTest {
 protected:
  UITest() : canvasObj(scene.CreateObject("Canvas")) {
    Input::SetScreenSize(540, 960);  // half the reference layout
    canvas = &canvasObj.AddComponent<Canvas>();
    canvasObj.AddComponent<RectTransform>();
  }
  // Adds an image element under the given parent, or under the fixture's canvas when parent is
  // null. Both anchors are the same point, so the size passed in is the element's real size; a
  // test that wants stretching moves anchorMax afterwards.
  GameObject& Element(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                      Vector2 size) {
    GameObject& o = scene.CreateObject(name, parent ? parent : &canvasObj.transform());
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    o.AddComponent<Image>();
    return o;
  }
  /// Finger down at a screen point, then a frame.
  void Tap(float x, float y, bool lift = true) {
    Input::FeedDown(x, y);
    // With lift the down and the up fall into the same frame. Without it the finger stays down,
    // and the caller has to feed the up itself.
    if (lift) Input::FeedUp();
    // Latching has to come before the scene frame, which dispatches events from the latched state.
    Input::BeginFrame();
    scene.Frame(1.f / 60.f);
  }

  GameObject& canvasObj;
  Canvas* canvas = nullptr;
};

TEST_F(UITest, RectsFromAnchorsPivotAndSize) {
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  GameObject& center = Element("center", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 100});
  // The anchor is the canvas middle (540, 960); half the size comes off for the centred pivot,
  // giving 440, 910. The screen rect is the same times 0.5.
  ExpectRect(center.GetComponent<RectTransform>()->rect(), 440, 910, 200, 100);
  ExpectRect(center.GetComponent<RectTransform>()->screenRect(), 220, 455, 100, 50);

  GameObject& corner = Element("corner", nullptr, {1, 1}, {-10, -20}, {100, 50});
  auto* crt = corner.GetComponent<RectTransform>();
  crt->pivot = {1, 1};
  // Anchor (1080, 1920) plus offset (-10, -20) is (1070, 1900). The pivot is the top right corner,
  // so the full size comes off: 970, 1850.
  ExpectRect(crt->rect(), 970, 1850, 100, 50);  // top right, inset

  GameObject& stretch = Element("stretch", nullptr, {0, 0}, {0, 0}, {-100, -200});
  auto* srt = stretch.GetComponent<RectTransform>();
  srt->anchorMax = {1, 1};
  // With anchors at opposite corners, sizeDelta is added to the spanned 1080 by 1920 instead of
  // being the size: 980 by 1720, with the 100 and 200 units split evenly between opposite sides.
  ExpectRect(srt->rect(), 50, 100, 980, 1720);

  // A child lays out inside its parent's rect.
  GameObject& inner = Element("inner", &center.transform(), {0, 0}, {10, 10}, {20, 20});
  // Pivot and anchor are both bottom left, so the offset (10, 10) counts from the parent's corner
  // at (440, 910).
  inner.GetComponent<RectTransform>()->pivot = {0, 0};
  ExpectRect(inner.GetComponent<RectTransform>()->rect(), 450, 920, 20, 20);
}

TEST_F(UITest, CanvasScalesByMatchingWidthAndHeight) {
  Input::SetScreenSize(1080, 1080);  // wide: width ratio 1, height ratio 0.5625
  // The default match blends the two ratios geometrically: the square root of 1 times 0.5625 is
  // 0.75. A plain average would give 0.78125.
  EXPECT_NEAR(canvas->scaleFactor(), 0.75f, 1e-5f);
  canvas->matchWidthOrHeight = 0.f;
  EXPECT_NEAR(canvas->scaleFactor(), 1.f, 1e-5f);
  canvas->matchWidthOrHeight = 1.f;
  EXPECT_NEAR(canvas->scaleFactor(), 0.5625f, 1e-5f);
  GameObject& full = Element("full", nullptr, {0, 0}, {0, 0}, {0, 0});
  // At scale 0.5625 the 1080 pixel screen is 1920 canvas units each way, so filling the canvas
  // must come out as exactly the screen.
  full.GetComponent<RectTransform>()->StretchFull();
  ExpectRect(full.GetComponent<RectTransform>()->screenRect(), 0, 0, 1080, 1080);
}

TEST_F(UITest, RaycastPicksTheTopmostAndCanvasGroupLetsClicksThrough) {
  GameObject& below = Element("below", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 400});
  GameObject& above = Element("above", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  const Vector2 middle{270, 480};
  EXPECT_EQ(UISystem::Raycast(scene, middle), &above) << "the later sibling is drawn on top";
  // The small element is 100 pixels wide and ends at x 320; the large one is 200 wide and ends at
  // 370. The point at 345 lies between the two edges.
  EXPECT_EQ(UISystem::Raycast(scene, {270 + 75, 480}), &below) << "outside the small one";
  EXPECT_EQ(UISystem::Raycast(scene, {10, 10}), nullptr);

  auto& group = above.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  EXPECT_EQ(UISystem::Raycast(scene, middle), &below);
  // Each switch is put back before the next is tried, so every check shows that one setting alone
  // takes the element out of the hit test.
  group.blocksRaycasts = true;
  above.GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(UISystem::Raycast(scene, middle), &below);
  above.GetComponent<Image>()->raycastTarget = true;
  above.SetActive(false);
  EXPECT_EQ(UISystem::Raycast(scene, middle), &below);
}

TEST_F(UITest, HigherSortingOrderCanvasWins) {
  GameObject& otherCanvas = scene.CreateObject("Overlay");
  otherCanvas.AddComponent<Canvas>().sortingOrder = 5;
  otherCanvas.AddComponent<RectTransform>();
  GameObject& top = Element("top", &otherCanvas.transform(), {0.5f, 0.5f}, {0, 0}, {100, 100});
  canvas->sortingOrder = 10;
  GameObject& base = Element("base", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100});
  EXPECT_EQ(UISystem::Raycast(scene, {270, 480}), &base);
  // Only the sorting order changes between the two casts, 10 against 5 and then 0 against 5, so
  // the flip cannot come from creation order.
  canvas->sortingOrder = 0;
  EXPECT_EQ(UISystem::Raycast(scene, {270, 480}), &top);
}

// The hit test knows the canvases, not the 3D objects: a canvas deep under a root, copies, one
// destroyed or hidden, and a canvas of another scene.
TEST_F(UITest, RaycastFindsTheCanvasesThemselves) {
  GameObject& world = scene.CreateObject("World");
  GameObject& hud =
      scene.CreateObject("Hud", &scene.CreateObject("Holder", &world.transform()).transform());
  hud.AddComponent<Canvas>();
  hud.AddComponent<RectTransform>();
  GameObject& marker = Element("marker", &hud.transform(), {0, 0}, {50, 50}, {40, 40});
  // The marker covers 30 to 70 canvas units, 15 to 35 pixels, so this point is its middle.
  const Vector2 onMarker{25, 25};  // canvas scale 0.5
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), &marker);

  GameObject& tpl = scene.CreateTemplate("PopupTemplate");
  tpl.AddComponent<Canvas>().sortingOrder = 3;
  tpl.AddComponent<RectTransform>();
  GameObject& cover = scene.CreateObject("cover", &tpl.transform());
  cover.AddComponent<RectTransform>().StretchFull();
  cover.AddComponent<Image>();
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), &marker) << "templates catch nothing";
  GameObject& popup = scene.Instantiate(tpl);
  // The hit must be the child of the new instance, not the template's own cover.
  GameObject* copy = &popup.transform().GetChild(0).gameObject();
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), copy) << "the copy's canvas sorts above";
  popup.SetActive(false);
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), &marker);
  popup.SetActive(true);
  // Only the Canvas component goes; the popup and its full-size image stay active. Destruction
  // takes effect with the frame, so the cast comes after it.
  scene.Destroy(*popup.GetComponent<Canvas>());
  scene.Frame(1.f / 60.f);
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), &marker) << "no canvas left above the cover";

  {
    Scene other;
    other.CreateObject("OtherCanvas").AddComponent<Canvas>();
    EXPECT_EQ(UISystem::Raycast(other, onMarker), nullptr);
    EXPECT_EQ(UISystem::Raycast(scene, onMarker), &marker);
  }
  // The marker's canvas sits two levels below this object, so hiding a plain ancestor has to reach
  // it.
  world.SetActive(false);
  EXPECT_EQ(UISystem::Raycast(scene, onMarker), nullptr);
}

// Press reports whether a handler ran. It refuses an element that is inactive, hidden by an
// ancestor or has its UIEvents disabled.
TEST_F(UITest, PressFiresHandlersOnlyOnShownElements) {
  GameObject& button = Element("button", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  int presses = 0, clicks = 0;
  auto& ev = button.AddComponent<UIEvents>();
  ev.onPress = [&] { ++presses; };
  EXPECT_TRUE(UISystem::Press(button));
  EXPECT_EQ(presses, 1);

  button.SetActive(false);
  EXPECT_FALSE(UISystem::Press(button));
  button.SetActive(true);
  canvasObj.SetActive(false);
  EXPECT_FALSE(UISystem::Press(button)) << "hidden by its canvas";
  canvasObj.SetActive(true);
  ev.SetEnabled(false);
  EXPECT_FALSE(UISystem::Press(button));
  ev.SetEnabled(true);
  // Still 1: the refused presses above did not reach the handler.
  EXPECT_EQ(presses, 1);

  ev.onPress = nullptr;
  ev.onClick = [&] { ++clicks; };
  EXPECT_TRUE(UISystem::Press(button)) << "falls back to the click handler";
  EXPECT_EQ(clicks, 1);
  ev.onClick = nullptr;
  EXPECT_FALSE(UISystem::Press(button));
}

TEST_F(UITest, ProcessInputSendsPressOnDownAndClickOnUp) {
  GameObject& button = Element("button", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  Log events;
  auto& ev = button.AddComponent<UIEvents>();
  ev.onPress = [&] { events.push_back("press"); };
  ev.onRelease = [&] { events.push_back("release"); };
  ev.onClick = [&] { events.push_back("click"); };
  // Only the horizontal part is logged, cut to a whole number so the log compares exactly.
  ev.onDrag = [&](Vector2 d) { events.push_back("drag " + std::to_string(int(d.x))); };

  Tap(270, 480, false);
  EXPECT_EQ(events, (Log{"press"})) << "press comes on the down frame";
  EXPECT_TRUE(UISystem::IsPointerOverGameObject());
  Input::FeedMove(280, 480);
  Input::BeginFrame();
  scene.Frame(1.f / 60.f);
  Input::FeedUp();
  Input::BeginFrame();
  scene.Frame(1.f / 60.f);
  // The drag is in screen pixels, 280 - 270 = 10, not divided by the canvas scale. The up frame
  // has no movement and adds no second drag; release comes before click.
  EXPECT_EQ(events, (Log{"press", "drag 10", "release", "click"}));

  events.clear();
  Tap(270, 480);  // down and up inside one frame
  EXPECT_EQ(events, (Log{"press", "release", "click"}));

  events.clear();
  Tap(10, 10);  // misses
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(UISystem::IsPointerOverGameObject());

  // Pressed on the button, lifted elsewhere: release but no click.
  events.clear();
  Tap(270, 480, false);
  Input::FeedMove(10, 10);
  Input::FeedUp();
  Input::BeginFrame();
  scene.Frame(1.f / 60.f);
  // The drag still goes to the pressed button though the finger has left it (10 - 270 = -260). A
  // click needs the lift to be on the element too.
  EXPECT_EQ(events, (Log{"press", "drag -260", "release"}));
}

// A controller that wires a button on another object and counts the presses on itself.
class PressOwner : public Behaviour<PressOwner> {
 public:
  int presses = 0;
  // Binds the three handlers to this component through UIAction. The press handler holds a copy of
  // the token, so the token's use count shows whether that handler still exists.
  void Wire(UIEvents& ev, std::shared_ptr<int> token) {
    ev.onPress = UIAction<>(*this, [this, token] { presses += *token; });
    ev.onClick = UIAction<>(*this, [this] { ++presses; });
    ev.onDrag = UIAction<Vector2>(*this, [this](Vector2) { ++presses; });
  }
};

// Before, the button kept the destroyed owner's `this` and the next press wrote into freed
// memory (ASan: heap-use-after-free).
TEST_F(UITest, AnOwnedActionDiesWithItsOwner) {
  GameObject& button = Element("button", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  auto& ev = button.AddComponent<UIEvents>();
  struct Case {
    const char* what;
    bool destroyObject;  // else only the owning component
  };
  // Both cases share one button, so the second Wire replaces the dead handlers left by the first.
  for (const Case& c : {Case{"owner object", true}, Case{"owner component", false}}) {
    SCOPED_TRACE(c.what);
    GameObject& ownerObj = scene.CreateObject("controller");
    PressOwner& owner = ownerObj.AddComponent<PressOwner>();
    auto token = std::make_shared<int>(1);
    owner.Wire(ev, token);
    EXPECT_TRUE(ev.HasAction());
    EXPECT_TRUE(UISystem::Press(button));
    EXPECT_EQ(owner.presses, 1);

    if (c.destroyObject)
      scene.Destroy(ownerObj);
    else
      scene.Destroy(owner);
    // Destroy is deferred, so a frame must pass before the owner counts as gone.
    scene.Frame(1.f / 60.f);
    EXPECT_FALSE(ev.HasAction());
    EXPECT_FALSE(UISystem::Press(button)) << "a dead owner's action runs nothing";
    Tap(270, 480, false);  // press, drag and click by the finger
    Input::FeedMove(280, 480);
    Input::FeedUp();
    Input::BeginFrame();
    scene.Frame(1.f / 60.f);
    // One reference is the test's own. A higher count would mean the button still holds the
    // handler's captures, even if it no longer runs them.
    EXPECT_EQ(token.use_count(), 1) << "the dead owner's action was not dropped";
    if (!c.destroyObject) scene.Destroy(ownerObj);
  }

  // A handler without an owner belongs to the element and keeps working.
  int own = 0;
  ev.onPress = [&own] { ++own; };
  EXPECT_TRUE(UISystem::Press(button));
  EXPECT_EQ(own, 1);
}

// A handler may replace itself while it runs: the running copy stays alive.
TEST_F(UITest, AHandlerCanReplaceItselfWhileItRuns) {
  GameObject& button = Element("button", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  auto& ev = button.AddComponent<UIEvents>();
  Log events;
  auto big = std::make_shared<std::string>("first handler");
  ev.onPress = [&ev, &events, big] {
    ev.onPress = [&events] { events.push_back("second"); };
    events.push_back(*big);  // the captures of the replaced handler are still there
  };
  // Leaves the handler's capture as the sole owner of the string. If assigning onPress freed the
  // running closure, reading the string after it would touch freed memory.
  big.reset();
  EXPECT_TRUE(UISystem::Press(button));
  EXPECT_TRUE(UISystem::Press(button));
  EXPECT_EQ(events, (Log{"first handler", "second"}));
}

// The tap hits the icon, which lies on top and has no UIEvents, so the press must climb to the
// panel's handler.
TEST_F(UITest, HandlerOnAParentCatchesPressesOnItsChildren) {
  GameObject& panel = Element("panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 400});
  Element("icon", &panel.transform(), {0.5f, 0.5f}, {0, 0}, {50, 50});
  int presses = 0;
  panel.AddComponent<UIEvents>().onPress = [&] { ++presses; };
  Tap(270, 480);
  EXPECT_EQ(presses, 1);
}

TEST_F(UITest, GridLaysOutActiveChildrenLeftToRightTopToBottom) {
  // Anchor and pivot are both top left, so the grid hangs from the canvas corner and rows go down
  // with negative y.
  GameObject& grid = Element("grid", nullptr, {0, 1}, {0, 0}, {300, 300});
  grid.GetComponent<RectTransform>()->pivot = {0, 1};
  auto& layout = grid.AddComponent<GridLayoutGroup>();
  layout.cellSize = {100, 50};
  layout.spacing = {10, 5};
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i)
    cells.push_back(Element("c" + std::to_string(i), &grid.transform(), {0, 0}, {0, 0}, {1, 1})
                        .GetComponent<RectTransform>());
  // An inactive child takes no slot: the third cell moves up into the second place.
  cells[1]->gameObject().SetActive(false);
  // A third column would need 3 * 100 + 2 * 10 = 320 units. Rows are 50 + 5 = 55 apart.
  layout.Layout();  // 300 wide fits two 100-wide cells with 10 between
  EXPECT_EQ(cells[0]->anchoredPosition, Vector2(0, 0));
  EXPECT_EQ(cells[2]->anchoredPosition, Vector2(110, 0));
  EXPECT_EQ(cells[3]->anchoredPosition, Vector2(0, -55));
  EXPECT_EQ(cells[4]->anchoredPosition, Vector2(110, -55));
  // The cells were made 1 by 1 with a bottom left anchor, so this rect also shows that Layout sets
  // their size and anchoring. The bottom edge is 1920 - 55 - 50 = 1815.
  ExpectRect(cells[3]->rect(), 0, 1920 - 55 - 50, 100, 50);
}

TEST_F(UITest, AlphaMultipliesDownTheTree) {
  GameObject& panel = Element("panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 400});
  GameObject& icon = Element("icon", &panel.transform(), {0.5f, 0.5f}, {0, 0}, {50, 50});
  panel.AddComponent<CanvasGroup>().alpha = 0.5f;
  icon.AddComponent<CanvasGroup>().alpha = 0.5f;
  // The element's own group counts as well as its parent's: 0.5 * 0.5. The panel is not affected
  // by its child.
  EXPECT_FLOAT_EQ(UISystem::Alpha(icon), 0.25f);
  EXPECT_FLOAT_EQ(UISystem::Alpha(panel), 0.5f);
}

}  // namespace
}  // namespace ml::testing
