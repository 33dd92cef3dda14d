// The desktop front end with a real GL ES context (Mesa's EGL without a display): pictures of a
// fixed scene, shared materials, fog and sky, batching, window events, and the game's own
// screenshot run. Skipped, saying so, where no context can be made.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/GameApp.h"
#include "bonus/ThemePalettes.h"
#include "content/ParticlePresets.h"
#include "game/GameMaster.h"
#include "platform/desktop/DesktopApp.h"
#include "platform/gl/DrawList.h"
#include "platform/gl/Image.h"
#include "platform/gl/SceneRenderer.h"
#include "platform/gl/gl.h"
#include "platform/input.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/resources.h"
#include "platform/ui.h"

// Mesa and LLVM keep allocations for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this hook up by name, hence the C linkage outside the namespaces. Each
  // newline-ended entry is matched against the frames of a leak's stack, so a leak that passes
  // through one of these libraries is not reported.
  return "leak:libEGL\nleak:libGLES\nleak:libgallium\nleak:_dri.so\nleak:libLLVM\nleak:libglapi\n"
         "leak:libSDL2\nleak:libdrm\nleak:libX11\nleak:libxcb\n";
}

namespace ml::desktop {
namespace {

namespace fs = std::filesystem;

// Every picture of the fixture has this size. The stored reference must match it, and the sprite
// and press positions below are worked out from it, so a change here needs a new reference
// picture.
constexpr int kW = 180, kH = 320;

class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // no X server needed; a set value is kept
    // The lighter level with its shadow map, as the page draws: a window on llvmpipe leaves
    // the map out by default, and these pictures are of the map's shadows.
    setenv("ML_RENDER_QUALITY", "0,1024,1,2,1", 1);
    app_ = new DesktopApp;
    Options o;
    o.width = kW;
    o.height = kH;
    o.vsync = false;
    if (!app_->Open(o, &error_)) {
      delete app_;
      app_ = nullptr;
    }
  }
  // The window stays open until the process ends: closing it unloads Mesa, whose leftovers
  // the leak checker could then no longer name, and so no longer tell from ours.
  static void TearDownTestSuite() {}
  void SetUp() override {
    if (!app_)
      GTEST_SKIP() << "no OpenGL ES 3.0 context could be created (" << error_
                   << "); the renderer is not tested on this machine";
    RenderSettings::Reset();
    Input::Reset();
    Input::SetScreenSize(app_->drawableWidth(), app_->drawableHeight());
  }
  void TearDown() override { RenderSettings::Reset(); }

  // Shot hands Frame the scene and no camera, so a test that wants a picture puts one into the
  // scene with this first. The returned reference is what PixelAt needs to project points.
  Camera& MakeCamera(Vector3 pos, Vector3 euler, Color background) {
    GameObject& c = scene.CreateObject("Main Camera");
    c.SetTag("MainCamera");
    c.transform().SetPosition(pos);
    c.transform().SetEulerAngles(euler);
    Camera& cam = c.AddComponent<Camera>();
    cam.backgroundColor = background;
    return cam;
  }
  // Mesh and material are shared pointers, so passing the same ones again makes several objects
  // use one copy, which the recolouring and batching tests build on. The renderer is returned so
  // that a caller can hang children on its transform.
  MeshRenderer& Add(const MeshPtr& mesh, const MaterialPtr& mat, Vector3 pos, Vector3 euler = {},
                    Vector3 scale = Vec3::one) {
    GameObject& o = scene.CreateObject(mesh->name);
    o.transform().SetPosition(pos);
    o.transform().SetEulerAngles(euler);
    o.transform().SetLocalScale(scale);
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.mesh = mesh;
    mr.material = mat;
    return mr;
  }
  static MaterialPtr Paint(Color c) {
    // The four values fill Material's fields by position, so reordering that struct would change
    // their meaning here. Each call makes a new material; to share one, keep the pointer and pass
    // it twice.
    return std::make_shared<Material>(Material{"", c, "", false});
  }
  static MeshPtr Share(Mesh m) { return std::make_shared<Mesh>(std::move(m)); }

  // A shot is also a step of the scene: it runs one frame of 1/60 s and copies out what was drawn.
  // Two shots in a row are therefore a frame apart in time.
  ImageRGBA Shot() {
    ImageRGBA img;
    app_->Frame(scene, 1.f / 60.f, &img);
    return img;
  }
  // The colour drawn where `world` lands on screen.
  static Color PixelAt(const ImageRGBA& img, const Camera& cam, Vector3 world) {
    const Vector3 s = cam.WorldToScreenPoint(world);
    // A point off the screen is clamped to the nearest edge pixel, so the lookup stays inside the
    // buffer.
    const int x = std::clamp(static_cast<int>(s.x), 0, img.width - 1);
    // Screen points count y from the bottom, picture rows from the top. In a picture 320 high, a
    // point at y 100 is read from row 320 - 1 - 100 = 219.
    const int y = std::clamp(img.height - 1 - static_cast<int>(s.y), 0, img.height - 1);
    return PixelXY(img, x, y);
  }
  static Color PixelXY(const ImageRGBA& img, int x, int y) {
    // Pixels are four bytes each, row after row without padding, top row first: in a picture 180
    // wide, (2, 2) starts at byte (2 * 180 + 2) * 4 = 1448. The position is not clamped here, so x
    // and y must lie inside the picture.
    const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
  }
  // Compares red, green and blue and leaves alpha out. A tolerance of 0.02 is about five steps of
  // a 0 to 255 channel, enough for rounding but not for a wrong light or colour.
  static void ExpectNear(const Color& got, const Color& want, float tol, const char* what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
  }

  // Null means that no context could be made. Once open, the window is shared by all tests of the
  // suite, so a test that changes its state, such as the overlay, has to put it back.
  static DesktopApp* app_;
  static std::string error_;
  Scene scene;
};
DesktopApp* RenderTest::app_ = nullptr;
std::string RenderTest::error_;

// Draws one picture that mixes meshes, fog, particles and interface, then compares it with a
// stored one in two ways: by the mean difference, and by the number of pixels that are far off.
TEST_F(RenderTest, SmallSceneMatchesReference) {
  MakeCamera({0, 6, -11}, {18, 0, 0}, {0.45f, 0.7f, 0.95f, 1});
  RenderSettings::fogStartDistance = 12;
  RenderSettings::fogEndDistance = 45;
  RenderSettings::fogColor = {0.8f, 0.86f, 0.95f, 1};
  const MaterialPtr ground = Paint({0.75f, 0.72f, 0.64f, 1}), red = Paint({0.9f, 0.2f, 0.2f, 1}),
                    blue = Paint({0.2f, 0.4f, 0.95f, 1}), green = Paint({0.3f, 0.8f, 0.35f, 1}),
                    gold = Paint({1, 0.8f, 0.2f, 1});
  Add(Share(MeshGen::Plane(16, 120)), ground, {0, 0, 50});
  const MeshPtr box = Share(MeshGen::Box());
  // Three rows of four boxes, with i % 4 as the column and i / 4 as the row. Box 7 is in column 3
  // of row 1, so it stands at x 4.9 and z 11 and is turned by 105 degrees.
  for (int i = 0; i < 12; ++i)
    Add(box, red, {-5.f + (i % 4) * 3.3f, 0.5f, 2.f + (i / 4) * 9.f}, {0, i * 15.f, 0});
  Add(Share(MeshGen::Sphere(0.8f, 12, 8)), blue, {-2.5f, 0.8f, 5});
  Add(Share(MeshGen::Cylinder(0.6f, 1.6f, 10)), green, {2.5f, 0.8f, 5});
  Add(Share(MeshGen::Cone(0.7f, 1.6f, 10)), gold, {0, 0.8f, 9});
  Add(Share(MeshGen::Capsule(0.4f, 1.8f, 10, 3)), blue, {-1.2f, 0.9f, 1});
  Add(Share(MeshGen::Torus(0.6f, 0.2f, 16, 8)), gold, {1.3f, 1.2f, 1}, {60, 0, 0});
  MeshBuilder b;  // a figure in one mesh: body, head and arms in their own colours
  b.Add(MeshGen::Capsule(0.35f, 1.2f, 8, 2), {0, 0.6f, 0}, {}, Vec3::one, {0.2f, 0.5f, 1, 1});
  b.Add(MeshGen::Sphere(0.28f, 8, 6), {0, 1.45f, 0}, {}, Vec3::one, {1, 0.8f, 0.6f, 1});
  b.Add(MeshGen::Box({0.18f, 0.7f, 0.18f}), {0.45f, 0.7f, 0}, {0, 0, 20}, Vec3::one,
        {0.2f, 0.5f, 1, 1});
  b.Add(MeshGen::Box({0.18f, 0.7f, 0.18f}), {-0.45f, 0.7f, 0}, {0, 0, -20}, Vec3::one,
        {0.2f, 0.5f, 1, 1});
  // The paint is white so that the colours given to the parts above are the ones that show.
  Add(b.BuildShared("Figure"), Paint({1, 1, 1, 1}), {0, 0, 3}, {0, 200, 0});

  GameObject& fx = scene.CreateObject("fx");
  fx.transform().SetPosition({0, 2.5f, 6});
  auto& ps = fx.AddComponent<ParticleSystem>();
  ApplyPreset(ps, ParticlePreset::Firework, {1, 0.4f, 0.9f, 1});
  // A fixed seed and a fixed simulated time put the particles in the same places on every run;
  // without them the comparison with a stored picture could not hold.
  ps.randomSeed = 7;
  ps.Stop(false, ParticleStopBehavior::StopEmittingAndClear);  // it played when added
  ps.Play();                                                   // from the seed
  ps.Simulate(0.25f);

  GameObject& canvas = scene.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<RectTransform>();
  GameObject& panel = scene.CreateObject("panel", &canvas.transform());
  auto& prt = panel.AddComponent<RectTransform>();
  // Both anchors are the same point, the middle of the canvas's bottom edge, so sizeDelta is the
  // panel's full size. With the pivot on the bottom edge too, the panel starts 120 units above the
  // bottom.
  prt.anchorMin = prt.anchorMax = {0.5f, 0.f};
  prt.pivot = {0.5f, 0.f};
  prt.sizeDelta = {800, 260};
  prt.anchoredPosition = {0, 120};
  auto& pimg = panel.AddComponent<Image>();
  pimg.sprite = "#rounded:40";
  pimg.color = {0.1f, 0.1f, 0.2f, 0.7f};
  GameObject& bar = scene.CreateObject("bar", &panel.transform());
  auto& brt = bar.AddComponent<RectTransform>();
  // Here the anchors differ and sizeDelta is zero, so the bar follows its parent: 10% to 90% of
  // 800 is 640 units wide, 15% to 35% of 260 is 52 high. A fill of 0.6 then covers 384 of the 640.
  brt.anchorMin = {0.1f, 0.15f};
  brt.anchorMax = {0.9f, 0.35f};
  brt.sizeDelta = {0, 0};
  auto& bimg = bar.AddComponent<Image>();
  bimg.color = {0.3f, 1, 0.4f, 1};
  bimg.filled = true;
  bimg.fillAmount = 0.6f;
  GameObject& label = scene.CreateObject("label", &panel.transform());
  auto& lrt = label.AddComponent<RectTransform>();
  // Stretches over the panel first and then lifts the lower edge to 45% of its height, clear of
  // the bar, which ends at 35%. The order matters, because stretching sets the anchors itself.
  lrt.StretchFull();
  lrt.anchorMin = {0, 0.45f};
  auto& text = label.AddComponent<Text>();
  text.text = "Level 12";
  text.fontSize = 90;
  GameObject& dot = scene.CreateObject("dot", &canvas.transform());
  auto& drt = dot.AddComponent<RectTransform>();
  // Anchor and pivot are both the top right corner, so the negative offset moves the dot inwards,
  // 40 units from each edge.
  drt.anchorMin = drt.anchorMax = {1, 1};
  drt.pivot = {1, 1};
  drt.sizeDelta = {160, 160};
  drt.anchoredPosition = {-40, -40};
  auto& dimg = dot.AddComponent<Image>();
  dimg.sprite = "#circle";
  dimg.color = {1, 0.9f, 0.2f, 1};

  const ImageRGBA img = Shot();
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  const std::string ref = ML_TEST_DATA_DIR "/desktop/small_scene.png";
  // With this variable set the test writes the reference instead of comparing. It then skips, so
  // that such a run is not counted as a pass.
  if (std::getenv("ML_UPDATE_REFERENCE")) {
    ASSERT_TRUE(SavePng(ref, img));
    GTEST_SKIP() << "reference written to " << ref;
  }
  ImageRGBA want;
  std::string error;
  // Fatal on purpose: without a loaded reference the pixel loop below would have nothing to index.
  ASSERT_TRUE(LoadPng(ref, want, &error)) << error;
  const double diff = MeanAbsDifference(img, want);
  // Rasterisers differ a little at edges and in text; a wrong light, fog, order or layout moves
  // the mean by far more.
  const fs::path out = fs::temp_directory_path() / "marchlight_small_scene.png";
  // A difference in size is reported as a negative mean, which would slip through the upper limit
  // on the next line, so it needs a check of its own.
  EXPECT_GE(diff, 0.0) << "size differs from the reference";
  EXPECT_LT(diff, 2.0) << "this run's picture: " << out.string();
  // Counts pixels with at least one channel more than 48 steps off. The mean can hide a small
  // object that is missing or misplaced; this count does not.
  size_t far = 0;
  for (size_t i = 0; i < img.pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(img.pixels[i + c]) - int(want.pixels[i + c])) > 48) {
        // One bad channel is enough, and leaving the channel loop keeps a pixel from being counted
        // up to three times.
        ++far;
        break;
      }
  // One pixel in a hundred may be far off: 180 * 320 is 57600 pixels, so the count has to stay
  // below 576.
  EXPECT_LT(far, img.pixels.size() / 4 / 100)
      << "pixels far off the reference; see " << out.string();
  // The picture is written just when a check has failed, under the path that the messages above
  // name.
  if (HasFailure()) SavePng(out.string(), img);
}

TEST_F(RenderTest, SharedMaterialRecoloursEveryUserAtOnce) {
  Camera& cam = MakeCamera({0, 0, -10}, {0, 0, 0}, {0, 0, 0, 1});
  RenderSettings::fog = false;
  RenderSettings::ambientLight = {1, 1, 1, 1};  // unshaded: the picture shows the material colour
  RenderSettings::sunColor = {0, 0, 0, 1};
  const MaterialPtr shared = Paint({1, 0, 0, 1});
  const MeshPtr box = Share(MeshGen::Box());
  Add(box, shared, {-2, 0, 0});
  Add(box, shared, {2, 0, 0});
  ImageRGBA img = Shot();
  // The camera looks along +z from z -10, so the face it sees of a unit box at z 0 lies at z -0.5.
  // The point read is the middle of that face, well away from its edges.
  ExpectNear(PixelAt(img, cam, {-2, 0, -0.5f}), {1, 0, 0, 1}, 0.02f, "left before");
  ExpectNear(PixelAt(img, cam, {2, 0, -0.5f}), {1, 0, 0, 1}, 0.02f, "right before");
  // Changes the material alone and touches neither renderer. Both boxes must follow in the next
  // frame, which fails if a colour is kept from the first one.
  shared->color = {0, 0.5f, 1, 1};
  img = Shot();
  ExpectNear(PixelAt(img, cam, {-2, 0, -0.5f}), {0, 0.5f, 1, 1}, 0.02f, "left after");
  ExpectNear(PixelAt(img, cam, {2, 0, -0.5f}), {0, 0.5f, 1, 1}, 0.02f, "right after");
}

TEST_F(RenderTest, SkyFogAndLight) {
  Camera& cam = MakeCamera({0, 0, -10}, {0, 0, 0}, {0.1f, 0.2f, 0.3f, 1});
  RenderSettings::fogStartDistance = 10;
  RenderSettings::fogEndDistance = 30;
  RenderSettings::fogColor = {0.9f, 0.9f, 0.9f, 1};
  // Ambient 0.3 and sun 0.7 add up to 1 on a face that looks straight at the sun, so a white box
  // must come out fully white there, and 0.3 grey without the sun.
  RenderSettings::ambientLight = {0.3f, 0.3f, 0.3f, 1};
  RenderSettings::sunColor = {0.7f, 0.7f, 0.7f, 1};
  RenderSettings::sunDirection = {0, 0,
                                  1};  // straight away from the camera: faces toward it are lit
  const MaterialPtr white = Paint({1, 1, 1, 1});
  const MeshPtr box = Share(MeshGen::Box());
  Add(box, white, {-1.5f, 0, -4});  // 5.5 from the eye: before the fog starts
  Add(box, white, {1.5f, 0, 40});   // past the fog's end
  Add(box, white, {0, 3, 10}, {0, 90, 0}, {1, 1, 1});
  const ImageRGBA img = Shot();
  // A pixel near the top left corner, where no box reaches, shows the cleared background. It is
  // not the fog colour, so fog must not tint the sky.
  ExpectNear(PixelXY(img, 2, 2), {0.1f, 0.2f, 0.3f, 1}, 0.01f, "sky is the camera background");
  ExpectNear(PixelAt(img, cam, {-1.5f, 0, -4.5f}), {1, 1, 1, 1}, 0.02f, "lit face, no fog");
  ExpectNear(PixelAt(img, cam, {1.5f, 0, 39.5f}), {0.9f, 0.9f, 0.9f, 1}, 0.01f, "fogged out");
  // Fog half way: 20 units from the eye.
  Add(box, white, {-3, 0, 10.5f});
  const ImageRGBA half = Shot();
  // The near face is at z 10, so 20 from the eye, and (20 - 10) / (30 - 10) gives half fog. Half
  // of white 1.0 and half of fog 0.9 make 0.95.
  ExpectNear(PixelAt(half, cam, {-3, 0, 10}), {0.95f, 0.95f, 0.95f, 1}, 0.03f, "fog half way");

  RenderSettings::sunDirection = {0, 0, -1};  // now from behind the boxes: only ambient reaches us
  const ImageRGBA dark = Shot();
  ExpectNear(PixelAt(dark, cam, {-1.5f, 0, -4.5f}), {0.3f, 0.3f, 0.3f, 1}, 0.02f, "ambient only");
}

// Lit, the crowd still stands out from the road in every palette pairing, in the sun and in
// a soldier's own shadow, and that shadow is darker than the road beside it.
TEST_F(RenderTest, LitCrowdStandsOutFromTheRoadAndCastsAShadow) {
  Camera& cam = MakeCamera({0, 6, -8}, {30, 0, 0}, {0.6f, 0.75f, 0.9f, 1});
  RenderSettings::fog = false;
  const ThemePalettes palettes = ThemePalettes::BuiltIn();
  const MaterialPtr body = Paint({1, 1, 1, 1}), road = Paint({1, 1, 1, 1});
  Add(Share(MeshGen::Plane(20, 20)), road, {0, 0, 0});
  Add(Share(MeshGen::Box({0.8f, 1.8f, 0.8f})), body, {0, 0.9f, 0});
  // The sun travels +x, -y, +z: the box's shadow falls behind it to the right, where the
  // camera still sees the ground past the box's side.
  const Vector3 front{0, 0.9f, -0.41f}, inShadow{0.9f, 0, 0.6f}, inSun{-1.6f, 0, 0};
  float least = 1e9f;
  for (const Color& crowd : palettes.crowd)
    for (const ThemePalettes::Path& path : palettes.paths) {
      body->color = crowd;
      road->color = path.path;
      Shot();  // a shadow map may be kept for a frame: the second frame is this scene's own
      const ImageRGBA img = Shot();
      const Color soldier = PixelAt(img, cam, front), shade = PixelAt(img, cam, inShadow),
                  sunlit = PixelAt(img, cam, inSun);
      const float lumaShade = 0.3f * shade.r + 0.59f * shade.g + 0.11f * shade.b;
      const float lumaSun = 0.3f * sunlit.r + 0.59f * sunlit.g + 0.11f * sunlit.b;
      EXPECT_LT(lumaShade, lumaSun * 0.8f) << "the shadow must darken the road";
      least = std::min({least, ColorDistance(soldier, shade), ColorDistance(soldier, sunlit)});
    }
  // The palettes keep 25 apart unlit; lit, at least 15 remains (light darkens both alike).
  EXPECT_GE(least, 15.f);
}

// Every quality level compiles its shaders and draws the same scene: the box lit, its shadow
// on the ground, the multisampled and smoothed targets resolved into the window. The game's
// own window only ever runs llvmpipe's level here, so the others are drawn by a renderer of
// their own on the same context.
struct QualityCase {
  const char* name;
  RenderQuality quality;
  bool shadows;
};

TEST_F(RenderTest, EveryQualityLevelDrawsLightAndShadow) {
  // Each renderer here takes the level it is given, not the suite's pinned one.
  const std::string pinned =
      std::getenv("ML_RENDER_QUALITY") ? std::getenv("ML_RENDER_QUALITY") : "";
  unsetenv("ML_RENDER_QUALITY");
  struct Restore {
    std::string value;
    ~Restore() {
      if (!value.empty()) setenv("ML_RENDER_QUALITY", value.c_str(), 1);
    }
  } restore{pinned};
  RenderQuality hardware;  // the defaults: what a GPU gets
  RenderQuality software = RenderQuality::For(true);
  RenderQuality low = software;
  low.shadowMapSize = 0;
  const QualityCase cases[] = {
      {"hardware", hardware, true}, {"software", software, true}, {"low", low, false}};
  Camera& cam = MakeCamera({0, 6, -8}, {30, 0, 0}, {0.6f, 0.75f, 0.9f, 1});
  RenderSettings::fog = false;
  Add(Share(MeshGen::Plane(20, 20)), Paint({0.8f, 0.8f, 0.8f, 1}), {0, 0, 0});
  Add(Share(MeshGen::Box({0.8f, 1.8f, 0.8f})), Paint({0.9f, 0.2f, 0.2f, 1}), {0, 0.9f, 0});
  const int w = app_->drawableWidth(), h = app_->drawableHeight();
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    SceneRenderer r;
    r.SetQuality(c.quality);
    std::string error;
    ASSERT_TRUE(r.Init(&error)) << error;
    RenderStats stats;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.Render(scene, w, h, stats);
    EXPECT_EQ(r.shadowsActive(), c.shadows);
    EXPECT_TRUE(r.activeSamples() >= 2 || r.postAntialiasActive())
        << "no smoothing of edges at this level";
    ImageRGBA img;
    img.width = w, img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL's first row is the bottom one.
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(img.pixels.begin() + static_cast<ptrdiff_t>(y) * w * 4,
                       img.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * w * 4,
                       img.pixels.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w * 4);
    const Color box = PixelAt(img, cam, {0, 0.9f, -0.41f});
    const Color shade = PixelAt(img, cam, {0.9f, 0, 0.6f}), sun = PixelAt(img, cam, {-1.6f, 0, 0});
    EXPECT_GT(box.r, 0.3f) << "the box is lit in its own colour";
    EXPECT_LT(box.g, box.r * 0.6f);
    EXPECT_GT(sun.g, 0.5f) << "the ground in the sun";
    if (c.shadows)
      EXPECT_LT(shade.g, sun.g * 0.8f) << "the shadow darkens the ground";
    else
      EXPECT_NEAR(shade.g, sun.g, 0.08f) << "no shadow at this level";
    r.Shutdown();
  }
}

// A picture found by resource path below the assets folder, upright; a missing one is a plain
// rect in the image's colour.
TEST_F(RenderTest, SpritesFromAssetsAndTheirFallback) {
  MakeCamera({0, 0, -10}, {0, 0, 0}, {0, 0, 0, 1});
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const fs::path root =
      fs::temp_directory_path() / ("marchlight_assets_" + std::to_string(getpid()));
  fs::create_directories(root / "Images");
  ImageRGBA pic;  // top half red, bottom half blue
  pic.width = 4;
  pic.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Row 0 is the top of the picture, so rows 0 and 1 are red and rows 2 and 3 blue. A picture
      // drawn upside down would swap the two colours checked below.
      const uint8_t px[4] = {uint8_t(y < 2 ? 255 : 0), 0, uint8_t(y < 2 ? 0 : 255), 255};
      pic.pixels.insert(pic.pixels.end(), px, px + 4);
    }
  ASSERT_TRUE(SavePng((root / "Images" / "Split.png").string(), pic));
  // The root is shared by the whole process, so the old one is kept for later. It is switched
  // after the fatal check on saving, so a failure there does not leave it changed.
  const fs::path oldRoot = Resources::Root();
  Resources::SetRoot(root);

  GameObject& canvas = scene.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<RectTransform>();
  // Makes an image that fills 40% of the canvas's width and the middle half of its height. The
  // sprite name is a path below the root without the file's extension.
  auto element = [&](const char* sprite, float anchorX) -> Image& {
    GameObject& o = scene.CreateObject(sprite, &canvas.transform());
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = {anchorX, 0.25f};
    rt.anchorMax = {anchorX + 0.4f, 0.75f};
    rt.sizeDelta = {0, 0};
    Image& img = o.AddComponent<Image>();
    img.sprite = sprite;
    return img;
  };
  element("Images/Split", 0.05f);
  element("Images/Missing", 0.55f).color = {0, 1, 0, 1};
  const ImageRGBA img = Shot();
  // The picture is already in memory, so the root and the folder can be put back before the
  // checks.
  Resources::SetRoot(oldRoot);
  fs::remove_all(root);
  // The middle columns of the two elements: 5% to 45% has its middle at 25%, column 45, and 55% to
  // 95% at 75%, column 135.
  const int left = kW * 25 / 100, right = kW * 75 / 100;
  // The elements span rows 80 to 240, so the two halves of the picture meet at row 160. Rows 112
  // and 208 lie clearly inside the red and the blue half.
  ExpectNear(PixelXY(img, left, kH * 35 / 100), {1, 0, 0, 1}, 0.02f, "picture's top at the top");
  ExpectNear(PixelXY(img, left, kH * 65 / 100), {0, 0, 1, 1}, 0.02f, "picture's bottom below");
  ExpectNear(PixelXY(img, right, kH / 2), {0, 1, 0, 1}, 0.02f, "missing picture: plain colour");
}

TEST_F(RenderTest, ThreeHundredCharactersInAHandfulOfDrawCalls) {
  MakeCamera({0, 12, -20}, {30, 0, 0}, {0.5f, 0.7f, 0.9f, 1});
  const MeshPtr body = Share(MeshGen::Capsule(0.3f, 1.2f, 8, 2));
  const MeshPtr head = Share(MeshGen::Sphere(0.25f, 8, 6));
  const MaterialPtr ally = Paint({0.2f, 0.5f, 1, 1}), skin = Paint({1, 0.8f, 0.6f, 1});
  for (int i = 0; i < 300; ++i) {
    // Fifteen rows of twenty, 0.8 apart. i / 20 must stay an integer division to give the row:
    // character 45 is in column 5 of row 2, at x -4 and z 1.6.
    MeshRenderer& b = Add(body, ally, {(i % 20) * 0.8f - 8.f, 0.6f, (i / 20) * 0.8f});
    // The head is a child of its body and placed by a local position, which Add does not offer, so
    // it is built by hand here.
    GameObject& h = scene.CreateObject("head", &b.transform());
    h.transform().SetLocalPosition({0, 0.8f, 0});
    auto& mr = h.AddComponent<MeshRenderer>();
    mr.mesh = head;
    mr.material = skin;
  }
  // The overlay is on for the counted frame, so its own draw calls are part of the limit below. It
  // is turned off again because the window is shared and the window event test expects it to start
  // hidden.
  app_->SetOverlay(true);
  Shot();
  app_->SetOverlay(false);
  // 300 bodies and 300 heads: each is either drawn or culled, none lost or counted twice.
  EXPECT_EQ(app_->stats().instances + app_->stats().culled, 600);
  // Most of the crowd has to be in view, or few draw calls would prove nothing about batching.
  EXPECT_GT(app_->stats().instances, 500);
  // Each mesh draws in one batch per size it is drawn at (small ones from coarser copies).
  const size_t batches = 2 + MakeLods(*body).size() + MakeLods(*head).size();
  // An upper limit and not an exact count, since not every coarser copy need be in use at this
  // distance.
  EXPECT_LE(app_->stats().drawCalls, static_cast<int>(batches) + 2) << "batches and the overlay";
  EXPECT_EQ(app_->stats().objects, scene.objectCount());
}

TEST_F(RenderTest, WindowEventsQuitPauseAndOverlay) {
  // The event is taken by value and SDL copies it into its queue, so one struct can be altered and
  // pushed again. SDL_PushEvent returns 1 when the event was queued.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.event = SDL_WINDOWEVENT_MINIMIZED;
  push(w);
  // PumpEvents returns true while the window should go on; Escape at the end of this test is what
  // makes it false.
  EXPECT_TRUE(app_->PumpEvents(scene));
  EXPECT_TRUE(scene.paused());
  EXPECT_TRUE(app_->minimized());
  const float before = Time::time();
  // A step of half a second would show plainly in the clock if the pause did not hold.
  app_->Frame(scene, 0.5f);
  EXPECT_EQ(Time::time(), before) << "a minimised game keeps its time still";
  w.window.event = SDL_WINDOWEVENT_RESTORED;
  push(w);
  EXPECT_TRUE(app_->PumpEvents(scene));
  EXPECT_FALSE(scene.paused());

  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_F3;
  push(k);
  EXPECT_TRUE(app_->PumpEvents(scene));
  EXPECT_TRUE(app_->overlay());
  // The same key press again: F3 switches the overlay on and off in turn.
  push(k);
  app_->PumpEvents(scene);
  EXPECT_FALSE(app_->overlay());

  // The left button is the finger.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  m.button.x = 10;
  m.button.y = 0;
  push(m);
  app_->PumpEvents(scene);
  app_->Frame(scene, 1.f / 60.f);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // SDL counts y from the top of the window, Input from the bottom, so a press at y 0 has to
  // arrive close to the full height.
  EXPECT_GT(Input::mousePosition().y, app_->drawableHeight() - 3.f) << "top of the window, y up";
  // Losing focus lifts it: the release would never come.
  w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(w);
  app_->PumpEvents(scene);
  app_->Frame(scene, 1.f / 60.f);
  // No button release was pushed, so this one can come from nothing but the lost focus.
  EXPECT_TRUE(Input::GetMouseButtonUp(0));

  k.key.keysym.sym = SDLK_ESCAPE;
  push(k);
  EXPECT_FALSE(app_->PumpEvents(scene));
}

// The real game in the window: the menu waits over the scene, a press with the mouse on the start
// panel starts the run and the camera swings from the waiting view into the running one.
TEST_F(RenderTest, GameStartsOnAPressAndTheCameraSwings) {
  GameOptions options;
  // The game gets the window's size, so that a press in window pixels falls on the same spot of
  // its menu.
  options.screenWidth = kW;
  options.screenHeight = kH;
  GameApp game(options);
  game.Build();
  Scene& s = *game.scene();
  // Half a second of frames without input; the game must still be in its menu afterwards.
  for (int i = 0; i < 30; ++i) app_->Frame(s, 1.f / 60.f);
  ASSERT_EQ(GameMaster::gameStates, GameStates::MENU);
  const Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  // Position and pitch are copied as values, because the camera they come from moves during the
  // run.
  const Vector3 waiting = cam->transform().position();
  const float pitch = cam->transform().eulerAngles().x;
  EXPECT_GT(app_->stats().instances, 0) << "the level stands ready behind the menu";

  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = kW / 2;
  // Two thirds of the way down the window: 320 * 2 / 3 is row 213.
  down.button.y = kH * 2 / 3;
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  // Two seconds of frames. The single press counts as held all the while, since its release is
  // pushed after the checks.
  for (int i = 0; i < 120; ++i) {
    app_->PumpEvents(s);
    app_->Frame(s, 1.f / 60.f);
  }
  EXPECT_EQ(GameMaster::gameStates, GameStates::INGAME);
  const Camera* now = Camera::main();
  ASSERT_NE(now, nullptr);
  // Adds the distance moved to the change in pitch, so a move, a turn or a bit of both can pass
  // the limit.
  EXPECT_GT(glm::distance(now->transform().position(), waiting) +
                std::fabs(now->transform().eulerAngles().x - pitch),
            1.f)
      << "the camera did not move into the running view";
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&up);
  app_->PumpEvents(s);
  app_->Frame(s, 1.f / 60.f);
}

// The game's own run: `marchlight --screenshot FILE --frames N` in a process of its own.
TEST(Screenshot, GameRunWritesThePicture) {
  const fs::path exe = ML_MARCHLIGHT_EXE;
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built";
  // The log lies beside this folder and not in it, because the shell opens the log before the game
  // runs and nothing here creates the folder.
  const fs::path dir = fs::temp_directory_path() / ("marchlight_shot_" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path png = dir / "shot.png";
  // The shell falls back to the offscreen driver if the variable is unset or empty. Paths stand in
  // single quotes so that spaces do not split them.
  const std::string cmd =
      "SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ASAN_OPTIONS=detect_leaks=0 '" + exe.string() +
      "' --data-dir '" + (dir / "data").string() + "' --window 270x480 --frames 30 --screenshot '" +
      png.string() + "' >'" + (dir.string() + ".log") + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // The exit status tells the cases apart: 0 is a picture written, 1 no context, which skips, and
  // 2 a picture that could not be saved, tested further down.
  if (WEXITSTATUS(status) == 1)
    GTEST_SKIP() << "no OpenGL ES 3.0 context could be created for the game (see " << dir.string()
                 << ".log)";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "see " << dir.string() << ".log";
  ImageRGBA img;
  std::string error;
  ASSERT_TRUE(LoadPng(png.string(), img, &error)) << error;
  EXPECT_EQ(img.width, 270);
  EXPECT_EQ(img.height, 480);
  // Not a blank clear: the scene and the menu's texts give many colours.
  std::vector<uint32_t> colours;
  // Looks at every seventh pixel and packs its red, green and blue into one number, so that
  // colours can be counted by sorting and dropping equal neighbours.
  for (size_t i = 0; i < img.pixels.size(); i += 4 * 7)
    colours.push_back(img.pixels[i] << 16 | img.pixels[i + 1] << 8 | img.pixels[i + 2]);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_GT(colours.size(), 20u);

  // A picture that cannot be written is reported in the log and the exit status.
  const std::string bad =
      "SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ASAN_OPTIONS=detect_leaks=0 '" + exe.string() +
      "' --data-dir '" + (dir / "data").string() +
      "' --window 90x160 --frames 2 --screenshot /proc/marchlight/shot.png >'" +
      (dir.string() + ".log") + "' 2>&1";
  // Folders cannot be made under /proc, whatever rights the test has, so saving must fail. The
  // shell empties the log first, so the text read below comes from this run alone.
  const int badStatus = std::system(bad.c_str());
  ASSERT_TRUE(WIFEXITED(badStatus));
  EXPECT_EQ(WEXITSTATUS(badStatus), 2);
  std::ifstream log(dir.string() + ".log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("screenshot not saved"), std::string::npos) << text;
  // Reached when no fatal check has ended the test, so a run that stops early leaves its folder
  // and log to look at.
  fs::remove_all(dir);
  fs::remove(dir.string() + ".log");
}

}  // namespace
}  // namespace ml::desktop
