// Renders the interface pictures into a folder (assets/Images): every costume icon from its own
// costume mesh on the hero's head, the chest and gift box from their meshes, and the flat
// pictures (item tiles, coin, key, lock, video); given a second folder, also the web page's app
// icons (the hero's head on the page's colours, 192 and 512 px). A small software rasteriser,
// so it needs no window and gives the same pixels on every machine.
//   make_icons OUT_DIR [APP_ICON_DIR]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "content/Characters.h"
#include "platform/gl/Image.h"
#include "platform/mesh.h"
#include "platform/scene.h"

using namespace ml;

namespace {

// Colour with straight alpha: r, g and b are not multiplied by a. Lighting can push components
// above 1; they are clamped when the image is made. The default is fully transparent.
struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

// A square canvas drawn at `ss` samples per pixel side, averaged on save.
class Canvas2 {
 public:
  Canvas2(int size, int ss)
      : size_(size), ss_(ss), n_(size * ss), px_(n_ * n_), depth_(n_ * n_, 1e9f) {}
  int n() const { return n_; }
  // Does no range check, so callers must stay within 0 to n - 1; Blend() and DrawParts() clip
  // first.
  RGBA& at(int x, int y) { return px_[static_cast<size_t>(y * n_ + x)]; }
  // Blends `c` over the sample.
  void Blend(int x, int y, RGBA c) {
    if (x < 0 || y < 0 || x >= n_ || y >= n_ || c.a <= 0) return;
    RGBA& d = at(x, y);
    // Source over destination with straight alpha: colours are weighted by their alpha, then
    // divided by the combined one. White at 0.5 over opaque black gives a = 0.5 + 1 * 0.5 = 1 and
    // r = 0.5.
    const float a = c.a + d.a * (1 - c.a);
    if (a <= 0) return;
    d.r = (c.r * c.a + d.r * d.a * (1 - c.a)) / a;
    d.g = (c.g * c.a + d.g * d.a * (1 - c.a)) / a;
    d.b = (c.b * c.a + d.b * d.a * (1 - c.a)) / a;
    d.a = a;
  }
  // Calls `f(u, v)` for every sample, u and v in [0, 1] from the top left; blends its colour.
  void Shade(const std::function<RGBA(float, float)>& f) {
    // Half a step is added so that f sees sample centres, which keeps shapes symmetric about 0.5.
    for (int y = 0; y < n_; ++y)
      for (int x = 0; x < n_; ++x) Blend(x, y, f((x + 0.5f) / n_, (y + 0.5f) / n_));
  }
  float& depth(int x, int y) { return depth_[static_cast<size_t>(y * n_ + x)]; }
  desktop::ImageRGBA Resolve() const {
    desktop::ImageRGBA img;
    img.width = img.height = size_;
    img.pixels.resize(static_cast<size_t>(size_ * size_ * 4));
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int j = 0; j < ss_; ++j)
          for (int i = 0; i < ss_; ++i) {
            const RGBA& p = px_[static_cast<size_t>((y * ss_ + j) * n_ + x * ss_ + i)];
            // Colours are weighted by alpha so that empty samples do not darken an edge. With 3 of
            // 9 samples opaque red, red is 3 / 3 = 1 and alpha 3 / 9, stored as 85.
            r += p.r * p.a, g += p.g * p.a, b += p.b * p.a, a += p.a;
          }
        const float k = 1.f / static_cast<float>(ss_ * ss_);
        uint8_t* o = &img.pixels[static_cast<size_t>((y * size_ + x) * 4)];
        // Clamps before converting, because a value above 1 would not fit the byte. The added 0.5
        // rounds to nearest.
        const auto byte = [](float v) {
          return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
        };
        // A pixel that nothing covers becomes transparent black, which also avoids dividing by
        // zero.
        o[0] = byte(a > 0 ? r / a : 0), o[1] = byte(a > 0 ? g / a : 0),
        o[2] = byte(a > 0 ? b / a : 0);
        o[3] = byte(a * k);
      }
    return img;
  }

 private:
  // n_ has to stay declared before the two vectors: members are initialised in this order and both
  // take their size from it. A 256-pixel icon at 3 samples per side has n_ = 768.
  int size_, ss_, n_;
  std::vector<RGBA> px_;
  std::vector<float> depth_;
};

// ---- 3D: flat-shaded meshes, seen from the front and a little above, orthographic.

struct Part {
  // Borrowed: the mesh must live until DrawParts() returns.
  const Mesh* mesh;
  Color color;
  // Places the mesh in the space the parts share. The parts made in this program leave it as
  // identity, so their vertices are used as they stand.
  Matrix4 model{1.f};
};

// Angles are in radians, yaw applied before pitch. A yaw of about pi maps (x, y, z) to (-x, y,
// -z), so a face looking down +z turns to -z, towards the viewer. A positive pitch brings the top
// nearer.
Vector3 ViewOf(const Vector3& p, float yaw, float pitch) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const Vector3 a{cy * p.x - sy * p.z, p.y, sy * p.x + cy * p.z};  // turn about y
  return {a.x, cp * a.y + sp * a.z, -sp * a.y + cp * a.z};  // seen from above: +z into the screen
}

// Works in two passes: the first measures all vertices in view space, the second fills triangles
// against the depth buffer. The parts together need some width or height, because the scale
// divides by their extent.
void DrawParts(Canvas2& c, const std::vector<Part>& parts, float yaw, float pitch, float margin) {
  // Fit the union of every vertex into the canvas.
  Vector3 lo(1e9f), hi(-1e9f);
  for (const Part& p : parts)
    for (const Vector3& v : p.mesh->positions) {
      const Vector3 w = ViewOf(Vector3(p.model * glm::vec4(v, 1)), yaw, pitch);
      lo = glm::min(lo, w), hi = glm::max(hi, w);
    }
  // The longer side decides, so proportions are kept. With an extent of 2, a margin of 0.28 and
  // 768 samples, span is 2.56 and scale 300: the model takes 600 samples with 84 free at either
  // side.
  const float span = std::max(hi.x - lo.x, hi.y - lo.y) * (1 + margin);
  const Vector2 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
  const float scale = static_cast<float>(c.n()) / span;
  // Points from the surface to the light: left, up and towards the viewer. It is fixed in view
  // space, so turning a model does not move its light.
  const Vector3 light = glm::normalize(Vector3(-0.45f, 0.75f, -0.5f));
  for (const Part& p : parts) {
    const Mesh& m = *p.mesh;
    // Written as t + 2 < size because size() - 2 would wrap round for an empty index list;
    // leftover indices short of a triangle are ignored.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      Vector3 w[3], s[3];
      Color vc{1, 1, 1, 1};
      for (int k = 0; k < 3; ++k) {
        const uint32_t idx = m.indices[t + static_cast<size_t>(k)];
        w[k] = ViewOf(Vector3(p.model * glm::vec4(m.positions[idx], 1)), yaw, pitch);
        // View y goes up and canvas y goes down, hence mid.y - w.y. The depth is kept in view
        // units.
        s[k] = {(w[k].x - mid.x) * scale + c.n() * 0.5f, (mid.y - w[k].y) * scale + c.n() * 0.5f,
                w[k].z};
        // Overwritten at each corner, so the third corner's colour fills the whole triangle.
        // Without vertex colours it stays white and the part's colour shows unchanged.
        if (!m.colors.empty()) vc = m.colors[idx];
      }
      Vector3 nrm = glm::cross(w[1] - w[0], w[2] - w[0]);
      // A triangle collapsed to a line or point has no normal, and normalising would divide by
      // zero.
      if (glm::length(nrm) < 1e-9f) continue;
      nrm = glm::normalize(nrm);
      // Makes shading independent of the winding; triangles facing away are not dropped but left
      // to the depth test.
      if (nrm.z > 0) nrm = -nrm;  // the side facing the viewer
      const float diffuse = std::max(0.f, glm::dot(nrm, light));
      const float rim = std::pow(1.f - std::abs(nrm.z), 3.f) * 0.25f;
      // Ambient, diffuse and rim light added up. A face square to the viewer gets about 0.42 +
      // 0.62 * 0.5 = 0.73, one turned right to the light about 1.07. The excess is clamped in
      // Resolve().
      const float k = 0.42f + 0.62f * diffuse + rim;
      const RGBA col{p.color.r * vc.r * k, p.color.g * vc.g * k, p.color.b * vc.b * k, 1};
      const float x0 = std::floor(std::min({s[0].x, s[1].x, s[2].x})),
                  x1 = std::ceil(std::max({s[0].x, s[1].x, s[2].x}));
      const float y0 = std::floor(std::min({s[0].y, s[1].y, s[2].y})),
                  y1 = std::ceil(std::max({s[0].y, s[1].y, s[2].y}));
      // Twice the signed area of the triangle a, b, (x, y); the sign tells on which side of the
      // line a-b the point lies.
      const auto edge = [](const Vector3& a, const Vector3& b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      };
      const float area = edge(s[0], s[1], s[2].x, s[2].y);
      // Seen edge-on, the triangle covers no sample, and `area` is the divisor below.
      if (std::abs(area) < 1e-6f) continue;
      // The bounding box is clipped to the canvas, which the unchecked depth() and at() depend on.
      for (int y = std::max(0, static_cast<int>(y0)); y < std::min(c.n(), static_cast<int>(y1) + 1);
           ++y)
        for (int x = std::max(0, static_cast<int>(x0));
             x < std::min(c.n(), static_cast<int>(x1) + 1); ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          // Weights of the three corners, summing to 1. Dividing by the signed area makes them
          // positive inside for either winding.
          const float e0 = edge(s[1], s[2], px, py) / area, e1 = edge(s[2], s[0], px, py) / area,
                      e2 = edge(s[0], s[1], px, py) / area;
          // A zero weight counts as inside, so a sample exactly on a shared edge is taken by both
          // neighbours and no gap opens between them.
          if (e0 < 0 || e1 < 0 || e2 < 0) continue;
          const float z = e0 * s[0].z + e1 * s[1].z + e2 * s[2].z;
          // Smaller z is nearer. At equal depth the earlier triangle stays, so surfaces meant to
          // show must stand slightly proud of those drawn before them.
          if (z >= c.depth(x, y)) continue;
          c.depth(x, y) = z;
          // Replaces the sample instead of blending, since mesh colours are opaque. A background
          // therefore has to be shaded before the meshes are drawn.
          c.at(x, y) = col;
        }
    }
  }
}

// ---- 2D helpers (u, v in [0, 1], v down)

float RoundedBox(float u, float v, float cx, float cy, float hw, float hh, float r) {
  // Signed distance to a box with rounded corners: negative inside, 0 on the outline. hw and hh
  // are half sizes that already include the radius, so r must not exceed them. For half sizes of
  // 0.47 and r = 0.14 the centre gives -0.33 - 0.14 = -0.47.
  const float qx = std::abs(u - cx) - hw + r, qy = std::abs(v - cy) - hh + r;
  return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}
// Negative inside. The pictures below combine such distances: min joins shapes, max keeps their
// overlap, and abs(d) - w turns an outline into a band of half width w.
float Circle(float u, float v, float cx, float cy, float r) {
  return std::hypot(u - cx, v - cy) - r;
}
// Gives 0.5 on the outline, 1 from half of `px` inside and 0 from half of `px` outside. Callers
// pass a multiple of the sample width for a soft edge.
float Cover(float d, float px) {  // signed distance to coverage, one-pixel edge
  return std::clamp(0.5f - d / px, 0.f, 1.f);
}
// `t` is not clamped, so a value outside 0 to 1 runs past the end colours. Alpha is mixed as well,
// which is why the shapes mostly set it last.
RGBA Mix(RGBA a, RGBA b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// A rounded tile with a vertical gradient, a light inner line and a soft top sheen.
void Tile(Canvas2& c, RGBA top, RGBA bottom, RGBA line) {
  // The width of one sample in u and v units, 1 / 768 for the icons.
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    const float d = RoundedBox(u, v, 0.5f, 0.5f, 0.47f, 0.47f, 0.14f);
    RGBA col = Mix(top, bottom, v);
    const float inner = std::abs(RoundedBox(u, v, 0.5f, 0.5f, 0.43f, 0.43f, 0.11f)) - 0.008f;
    col = Mix(col, line, Cover(inner, px) * line.a);
    const float sheen = RoundedBox(u, v, 0.5f, 0.25f, 0.4f, 0.16f, 0.12f);
    // The edge is spread over 40 samples so that the sheen has no visible outline, and it adds at
    // most 12 % white.
    col = Mix(col, RGBA{1, 1, 1, 1}, Cover(sheen, px * 40) * 0.12f);
    // Set last, because the mixes above have changed alpha; the outer shape alone decides what is
    // opaque.
    col.a = Cover(d, px);
    return col;
  });
}

// A failed picture is reported and counted and the run goes on, so one run names all that could
// not be written. main() turns the count into the exit code.
void Save(const desktop::ImageRGBA& img, const std::string& path, int& failures) {
  std::string error;
  if (!desktop::SavePng(path, img, &error)) {
    std::fprintf(stderr, "make_icons: %s\n", error.c_str());
    ++failures;
  }
}

const RGBA kGoldHi{1.f, 0.92f, 0.45f, 1}, kGoldLo{0.92f, 0.6f, 0.1f, 1},
    kGoldDark{0.6f, 0.36f, 0.05f, 1};

void Coin(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    const float d = Circle(u, v, 0.5f, 0.5f, 0.46f);
    // The face is centred 0.03 higher than the dark disc, so about 0.05 of the disc shows below it
    // as the coin's thickness. Where the face reaches past the disc at the top, the alpha set at
    // the end cuts it off.
    RGBA col = Mix(kGoldDark, kGoldLo, Cover(Circle(u, v, 0.5f, 0.47f, 0.44f), px));
    col = Mix(col, Mix(kGoldHi, kGoldLo, v), Cover(Circle(u, v, 0.5f, 0.47f, 0.36f), px));
    const float ring = std::abs(Circle(u, v, 0.5f, 0.47f, 0.3f)) - 0.025f;
    col = Mix(col, kGoldDark, Cover(ring, px) * 0.6f);
    // An upright rounded bar, 0.12 wide and 0.34 high, as the mark on the face.
    const float star = RoundedBox(u, v, 0.5f, 0.47f, 0.06f, 0.17f, 0.05f);
    col = Mix(col, kGoldDark, Cover(star, px) * 0.7f);
    col = Mix(col, RGBA{1, 1, 1, 1}, Cover(Circle(u, v, 0.36f, 0.3f, 0.07f), px * 10) * 0.5f);
    col.a = Cover(d, px);
    return col;
  });
}

// A key lying diagonally: a ring bow, a shaft and two teeth.
void Key(Canvas2& c, RGBA hi, RGBA lo, RGBA dark) {
  const float px = 1.f / c.n();
  c.Shade([&](float u0, float v0) {
    // Rotate 45 degrees about the centre.
    const float x = (u0 - 0.5f) * 0.7071f - (v0 - 0.5f) * 0.7071f + 0.5f;
    // The key is described upright, bow on top, and the sample is turned instead of the shape. The
    // bow at (0.5, 0.22) ends up near (0.3, 0.3), so it lies at the top left and the teeth at the
    // bottom right.
    const float y = (u0 - 0.5f) * 0.7071f + (v0 - 0.5f) * 0.7071f + 0.5f;
    const float bow = std::abs(Circle(x, y, 0.5f, 0.22f, 0.15f)) - 0.055f;
    const float shaft = RoundedBox(x, y, 0.5f, 0.58f, 0.045f, 0.24f, 0.03f);
    const float tooth1 = RoundedBox(x, y, 0.59f, 0.74f, 0.07f, 0.035f, 0.015f);
    const float tooth2 = RoundedBox(x, y, 0.57f, 0.64f, 0.05f, 0.03f, 0.015f);
    const float d = std::min({bow, shaft, tooth1, tooth2});
    RGBA col = Mix(hi, lo, std::clamp(y, 0.f, 1.f));
    col = Mix(col, dark, Cover(-d - 0.03f, px) < 1 ? 0.f : 0.f);
    // Full colour starts 0.018 inside the silhouette; the band between is the dark outline.
    col = Mix(dark, col, Cover(d + 0.018f, px));
    col.a = Cover(d, px);
    return col;
  });
}

void Lock(Canvas2& c) {
  const float px = 1.f / c.n();
  const RGBA body{0.95f, 0.75f, 0.2f, 1}, dark{0.45f, 0.28f, 0.05f, 1},
      steel{0.82f, 0.84f, 0.9f, 1};
  c.Shade([&](float u, float v) {
    // A ring of radius 0.2 cut off below v = 0.5 by the max, leaving an arch whose ends the body
    // covers.
    const float shackle = std::max(std::abs(Circle(u, v, 0.5f, 0.38f, 0.2f)) - 0.055f, v - 0.5f);
    const float b = RoundedBox(u, v, 0.5f, 0.66f, 0.3f, 0.24f, 0.07f);
    const float hole = std::min(Circle(u, v, 0.5f, 0.62f, 0.06f),
                                RoundedBox(u, v, 0.5f, 0.72f, 0.025f, 0.08f, 0.02f));
    RGBA col = Mix(steel, RGBA{0.5f, 0.52f, 0.6f, 1}, v);
    col.a = Cover(shackle, px);
    RGBA front = Mix(body, RGBA{0.85f, 0.55f, 0.1f, 1}, v);
    front = Mix(front, dark, Cover(hole, px));
    front.a = Cover(b, px);
    // Lays the body over the shackle. Where there is no shackle the body is mixed with itself: its
    // colour stays pure and its alpha still fades, while mixing with the empty shackle would tint
    // the edge steel.
    return front.a > 0 ? Mix(col.a > 0 ? col : front, front, front.a) : col;
  });
}

void Video(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    // The body ends at u = 0.72 and the lens begins at 0.74, which leaves a narrow gap. The lens's
    // half height, (u - 0.72) * 0.9, grows from about 0.02 to 0.21 at its right end, so its narrow
    // side is next to the body.
    const float body = RoundedBox(u, v, 0.42f, 0.5f, 0.3f, 0.24f, 0.07f);
    // The lens: a triangle pointing right beside the body.
    const float tri = std::max({0.74f - u, u - 0.95f, std::abs(v - 0.5f) - (u - 0.72f) * 0.9f});
    const float play = std::max({0.34f - u, std::abs(v - 0.5f) - (0.54f - u) * 0.75f});
    RGBA col{1, 1, 1, Cover(std::min(body, tri), px)};
    // The play mark carries the picture's own alpha, so this mix changes the colour and leaves the
    // transparency alone.
    col = Mix(col, RGBA{0.58f, 0.3f, 0.9f, col.a}, Cover(play, px));
    return col;
  });
}

// The upgrade cards' emblems: a sword, a shield and a bag of coins, with a dark outline.
RGBA Outlined(RGBA fill, float d, float px) {
  // Keeps the outermost 0.025 of the shape dark and shows `fill` deeper in. The alpha of `fill` is
  // replaced by the coverage of `d`.
  RGBA col = Mix(RGBA{0.12f, 0.1f, 0.14f, 1}, fill, Cover(d + 0.025f, px));
  col.a = Cover(d - 0.0f, px);
  return col;
}

void Sword(Canvas2& c) {
  const float px = 1.f / c.n();
  const RGBA steelHi{0.95f, 0.97f, 1, 1}, steelLo{0.62f, 0.66f, 0.76f, 1};
  const RGBA grip{0.55f, 0.3f, 0.15f, 1};
  c.Shade([&](float u0, float v0) {
    // Point up and to the right.
    const float x = (u0 - 0.5f) * 0.7071f + (v0 - 0.5f) * 0.7071f + 0.5f;
    const float y = -(u0 - 0.5f) * 0.7071f + (v0 - 0.5f) * 0.7071f + 0.5f;
    // The box is narrowed to a tip by a wedge: the half width (y - 0.1) * 0.55 reaches the full
    // 0.075 at y = 0.236, below which the sides are straight.
    const float blade = std::max(RoundedBox(x, y, 0.5f, 0.42f, 0.075f, 0.3f, 0.01f),
                                 std::abs(x - 0.5f) - (y - 0.1f) * 0.55f);
    const float guard = RoundedBox(x, y, 0.5f, 0.74f, 0.2f, 0.04f, 0.03f);
    const float handle = RoundedBox(x, y, 0.5f, 0.84f, 0.04f, 0.08f, 0.02f);
    const float pommel = Circle(x, y, 0.5f, 0.93f, 0.055f);
    const float metal = std::min(guard, pommel);
    const float d = std::min({blade, metal, handle});
    // A hard change of colour at the middle line makes two facets, as if the blade had a ridge.
    RGBA fill = Mix(steelHi, steelLo, x > 0.5f ? 1.f : 0.f);
    fill = Mix(fill, Mix(kGoldHi, kGoldLo, y - 0.6f), Cover(metal, px));
    // Painted after the metal, so the grip covers the pommel where they overlap.
    fill = Mix(fill, grip, Cover(handle, px));
    return Outlined(fill, d, px);
  });
}

void Shield(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    // A flat top with round corners narrowing to a point below.
    const float box = RoundedBox(u, v, 0.5f, 0.5f, 0.33f, 0.42f, 0.08f);
    // The half width shrinks from 0.33 at v = 0.48 to 0 at v = 0.92. The slope is 0.33 / 0.44 =
    // 0.75, so the factor 0.8, which is 1 / sqrt(1 + 0.75 * 0.75), turns the value into a true
    // distance and keeps the rim equally thick there.
    const float point = (std::abs(u - 0.5f) - 0.33f * (0.92f - v) / 0.44f) * 0.8f;
    const float d = std::max(box, point);
    // The shape shrunk by 0.07. Gold fills what lies outside it, and Outlined() darkens the outer
    // 0.025 of that, leaving a gold rim of 0.045.
    const float inner = d + 0.07f;
    RGBA fill = Mix(RGBA{0.35f, 0.62f, 1, 1}, RGBA{0.13f, 0.3f, 0.75f, 1}, v);
    fill = Mix(Mix(kGoldHi, kGoldLo, v), fill, Cover(inner, px));
    const float cross = std::min(RoundedBox(u, v, 0.5f, 0.48f, 0.045f, 0.26f, 0.02f),
                                 RoundedBox(u, v, 0.5f, 0.38f, 0.17f, 0.045f, 0.02f));
    fill = Mix(fill, RGBA{1, 1, 1, 1}, Cover(std::max(cross, inner), px) * 0.85f);
    return Outlined(fill, d, px);
  });
}

void CoinBag(Canvas2& c) {
  const float px = 1.f / c.n();
  const RGBA sackHi{0.85f, 0.62f, 0.35f, 1}, sackLo{0.55f, 0.35f, 0.16f, 1};
  c.Shade([&](float u, float v) {
    // A round sack gathered at the neck under a flared top, a coin on its front.
    const float sack = Circle(u, v, 0.5f, 0.64f, 0.3f);
    const float neck = RoundedBox(u, v, 0.5f, 0.32f, 0.09f, 0.07f, 0.03f);
    // The flare: half width is 0.08 at v = 0.26 and grows upwards until the box stops it at 0.17.
    const float top = std::max(RoundedBox(u, v, 0.5f, 0.19f, 0.17f, 0.07f, 0.05f),
                               std::abs(u - 0.5f) - 0.08f - (0.26f - v) * 1.1f);
    const float band = RoundedBox(u, v, 0.5f, 0.3f, 0.12f, 0.03f, 0.02f);
    const float coin = Circle(u, v, 0.5f, 0.66f, 0.14f);
    // Band and coin are left out of the silhouette, so they colour the bag without widening it.
    const float d = std::min({sack, neck, top});
    RGBA fill = Mix(sackHi, sackLo, v);
    fill = Mix(fill, RGBA{0.4f, 0.22f, 0.1f, 1}, Cover(band, px));
    // The coin spans v from 0.52 to 0.80, so this runs the gradient from 0 to 1 across it.
    RGBA gold = Mix(kGoldHi, kGoldLo, (v - 0.52f) / 0.28f);
    gold = Mix(gold, kGoldDark, Cover(RoundedBox(u, v, 0.5f, 0.66f, 0.025f, 0.08f, 0.01f), px));
    // A dark disc first, then the coin 0.02 smaller on top, which leaves a thin rim.
    fill = Mix(fill, kGoldDark, Cover(coin, px));
    fill = Mix(fill, gold, Cover(coin + 0.02f, px));
    return Outlined(fill, d, px);
  });
}

// Settings: a speaker with its sound waves and a phone that shakes, white on the button.
void Speaker(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    const float box = RoundedBox(u, v, 0.25f, 0.5f, 0.08f, 0.12f, 0.02f);
    const float cone =
        std::max({0.28f - u, u - 0.5f, std::abs(v - 0.5f) - (0.12f + (u - 0.28f) * 0.9f)});
    // Starts as a distance far outside, so that the first min takes the first wave whole.
    float waves = 1;
    for (float r : {0.2f, 0.33f}) {
      const float ring = std::abs(Circle(u, v, 0.45f, 0.5f, r)) - 0.03f;
      // Each ring is kept right of u = 0.55 and inside a wedge opening from (0.45, 0.5), which
      // leaves an arc facing away from the cone.
      waves = std::min(waves, std::max({ring, 0.55f - u, std::abs(v - 0.5f) - (u - 0.45f) * 0.9f}));
    }
    return RGBA{1, 1, 1, Cover(std::min({box, cone, waves}), px)};
  });
}

void Vibration(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    const float phone = RoundedBox(u, v, 0.5f, 0.5f, 0.15f, 0.28f, 0.05f);
    const float screen = RoundedBox(u, v, 0.5f, 0.47f, 0.1f, 0.19f, 0.02f);
    float lines = 1;
    for (float side : {-1.f, 1.f}) {
      // The inner pair of lines is 0.30 high, the outer pair 0.18, so the shaking seems to fade
      // outwards.
      lines = std::min(lines, RoundedBox(u, v, 0.5f + side * 0.24f, 0.5f, 0.022f, 0.15f, 0.02f));
      lines = std::min(lines, RoundedBox(u, v, 0.5f + side * 0.33f, 0.5f, 0.022f, 0.09f, 0.02f));
    }
    // max with the negated distance cuts the screen out of the phone, so the button shows through
    // it.
    const float body = std::max(phone, -screen);
    return RGBA{1, 1, 1, Cover(std::min(body, lines), px)};
  });
}

// The highlight frame: a glowing gold rim with a clear middle.
void Frame(Canvas2& c) {
  const float px = 1.f / c.n();
  c.Shade([&](float u, float v) {
    const float d = std::abs(RoundedBox(u, v, 0.5f, 0.5f, 0.455f, 0.455f, 0.15f)) - 0.022f;
    RGBA col = Mix(kGoldHi, kGoldLo, v);
    // A sharp line joined with a glow whose edge is 30 samples wide. Taking the larger of the two
    // keeps the line opaque, with the glow at 0.45 or less around it.
    col.a = std::max(Cover(d, px), Cover(d, px * 30) * 0.45f);
    return col;
  });
}

// The front is -z, the side nearer the viewer at a small yaw: the lock plate sits there, and the
// open lid leans back at +z.
Mesh Chest(bool open) {
  const Color wood{0.62f, 0.36f, 0.16f, 1}, dark{0.42f, 0.22f, 0.1f, 1}, gold{1.f, 0.78f, 0.2f, 1};
  MeshBuilder b;
  b.Add(MeshGen::Box({1.2f, 0.62f, 0.78f}), {0, 0.31f, 0}, Vec3::zero, Vec3::one, wood);
  b.Add(MeshGen::Box({1.24f, 0.08f, 0.82f}), {0, 0.06f, 0}, Vec3::zero, Vec3::one, dark);
  // The bands are 0.02 deeper than the wood on the front and back, so the depth test shows them
  // instead of the box.
  for (float x : {-0.42f, 0.42f})
    b.Add(MeshGen::Box({0.1f, 0.66f, 0.82f}), {x, 0.32f, 0}, Vec3::zero, Vec3::one, gold);
  if (open) {
    // The slab's top, at 0.63, is just above the box's 0.62, so it reads as a bright filling under
    // the coins.
    b.Add(MeshGen::Box({1.12f, 0.06f, 0.7f}), {0, 0.6f, 0}, Vec3::zero, Vec3::one,
          {1.f, 0.9f, 0.4f, 1});
    for (int i = 0; i < 5; ++i)
      b.Add(MeshGen::Cylinder(0.12f, 0.04f, 12),
            {-0.36f + 0.18f * i, 0.66f + 0.04f * (i % 2), 0.05f * (i % 3)}, {90, 0, 0}, Vec3::one,
            gold);
    b.Add(MeshGen::Box({1.22f, 0.36f, 0.8f}), {0, 0.95f, 0.5f}, {-70, 0, 0}, Vec3::one, wood);
  } else {
    // The lid is a cylinder on its side, centred at the top edge of the box; its lower half is
    // hidden within.
    b.Add(MeshGen::Cylinder(0.4f, 1.22f, 12), {0, 0.62f, 0}, {0, 0, 90}, {1, 1, 0.98f}, wood);
    for (float x : {-0.42f, 0.42f})
      b.Add(MeshGen::Cylinder(0.41f, 0.1f, 12), {x, 0.62f, 0}, {0, 0, 90}, {1, 1, 1}, gold);
    b.Add(MeshGen::Box({0.18f, 0.24f, 0.06f}), {0, 0.6f, -0.42f}, Vec3::zero, Vec3::one, gold);
  }
  return b.Build(open ? "ChestOpen" : "ChestClosed");
}

Mesh GiftBox() {
  const Color red{0.9f, 0.2f, 0.3f, 1}, ribbon{1.f, 0.85f, 0.25f, 1};
  MeshBuilder b;
  b.Add(MeshGen::Box({1, 0.8f, 1}), {0, 0.4f, 0}, Vec3::zero, Vec3::one, red);
  b.Add(MeshGen::Box({1.12f, 0.22f, 1.12f}), {0, 0.86f, 0}, Vec3::zero, Vec3::one, red);
  // The ribbons stand 0.01 out from the lid at the sides and 0.015 above it, enough to win the
  // depth test.
  b.Add(MeshGen::Box({0.16f, 0.99f, 1.14f}), {0, 0.49f, 0}, Vec3::zero, Vec3::one, ribbon);
  b.Add(MeshGen::Box({1.14f, 0.99f, 0.16f}), {0, 0.49f, 0}, Vec3::zero, Vec3::one, ribbon);
  b.Add(MeshGen::Torus(0.18f, 0.06f, 12, 6), {-0.16f, 1.08f, 0}, {0, 0, 60}, Vec3::one, ribbon);
  b.Add(MeshGen::Torus(0.18f, 0.06f, 12, 6), {0.16f, 1.08f, 0}, {0, 0, -60}, Vec3::one, ribbon);
  return b.Build("GiftBox");
}

// Gives null when the path does not exist, and callers check for it. The pointer is borrowed from
// the scene object.
const MeshRenderer* RendererAt(GameObject& root, const std::string& path) {
  Transform* t = root.transform().Find(path);
  return t ? t->gameObject().GetComponent<MeshRenderer>() : nullptr;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 if the hero lacks a head or hair or a picture
// failed, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR [APP_ICON_DIR]\n");
    return 2;
  }
  const std::string out = argv[1];
  int failures = 0;
  constexpr int kIcon = 256, kSS = 3;

  // The costumes as the hero wears them: head, hair, costume, in the head slot's space.
  Scene scene;
  auto ally = std::make_shared<Material>(Material{"Ally", {0.2f, 0.45f, 0.95f, 1}, "", false});
  const content::CharacterTemplates t = content::BuildCharacters(scene, ally);
  // Borrowed from `t`, which must stay alive while the hero's renderers, meshes and materials are
  // used below.
  GameObject* hero = t.hero.get();
  const MeshRenderer* head = hero ? RendererAt(*hero, "Model/Head") : nullptr;
  const MeshRenderer* hair = hero ? RendererAt(*hero, "Model/Head/HeadSlot/Hair") : nullptr;
  if (!head || !hair) {
    std::fprintf(stderr, "make_icons: the hero has no head or hair to wear the costumes\n");
    return 1;
  }
  // Builds a new list per call, so a costume added for one icon does not carry over to the next.
  const auto headParts = [&] {
    return std::vector<Part>{{head->mesh.get(), head->material->color},
                             {hair->mesh.get(), hair->material->color}};
  };
  // Index 0 is the bare head, saved as none.png. Costumes count from 1 up to and including
  // kCostumeCount, so i = 3 looks up and saves "head3".
  for (int i = 0; i <= content::kCostumeCount; ++i) {
    std::vector<Part> parts = headParts();
    std::string name = "none";
    if (i > 0) {
      name = "head" + std::to_string(i);
      const MeshRenderer* costume = RendererAt(*hero, "Model/Head/HeadSlot/" + name);
      if (!costume) {
        std::fprintf(stderr, "make_icons: no costume %s under the head slot\n", name.c_str());
        // A missing costume makes the run fail in the end but does not stop the remaining icons.
        ++failures;
        continue;
      }
      parts.push_back({costume->mesh.get(), costume->material->color});
    }
    // A new canvas for each icon, since nothing resets the depth buffer of a used one.
    Canvas2 c(kIcon, kSS);
    // The face looks down +z: seen from the front, a little to the side.
    DrawParts(c, parts, 3.14159f + 0.5f, 0.32f, 0.28f);
    Save(c.Resolve(), out + "/IconOutfit/" + name + ".png", failures);
  }

  const auto draw3d = [&](const Mesh& m, const std::string& file, float yaw, float pitch) {
    Canvas2 c(kIcon, kSS);
    // The white part colour leaves the mesh's vertex colours as they are. The mesh may be a
    // temporary, because it lives until the draw3d call has ended.
    DrawParts(c, {{&m, {1, 1, 1, 1}}}, yaw, pitch, 0.1f);
    Save(c.Resolve(), out + "/" + file, failures);
  };
  draw3d(Chest(false), "ChestClosed.png", 0.45f, 0.35f);
  draw3d(Chest(true), "ChestOpen.png", 0.45f, 0.35f);
  draw3d(GiftBox(), "GiftBox.png", 0.6f, 0.4f);

  const auto flat = [&](const std::string& file, const std::function<void(Canvas2&)>& f) {
    Canvas2 c(kIcon, kSS);
    f(c);
    Save(c.Resolve(), out + "/" + file, failures);
  };
  flat("ItemBackground.png", [](Canvas2& c) {
    Tile(c, {0.3f, 0.5f, 0.95f, 1}, {0.16f, 0.26f, 0.66f, 1}, {0.55f, 0.75f, 1, 0.6f});
  });
  flat("ItemSelect.png", [](Canvas2& c) {
    Tile(c, {0.35f, 0.88f, 0.45f, 1}, {0.1f, 0.55f, 0.25f, 1}, {1.f, 0.9f, 0.4f, 1});
  });
  flat("ItemLocked.png", [](Canvas2& c) {
    Tile(c, {0.28f, 0.3f, 0.4f, 1}, {0.16f, 0.17f, 0.25f, 1}, {0.45f, 0.48f, 0.6f, 0.5f});
  });
  flat("ItemHighlight.png", Frame);
  flat("Coin.png", Coin);
  flat("Key.png", [](Canvas2& c) { Key(c, kGoldHi, kGoldLo, kGoldDark); });
  flat("KeyEmpty.png", [](Canvas2& c) {
    Key(c, {1, 1, 1, 0.28f}, {1, 1, 1, 0.2f}, {0, 0, 0, 0.3f});
  });
  flat("Lock.png", Lock);
  flat("Video.png", Video);
  flat("EmblemSword.png", Sword);
  flat("EmblemShield.png", Shield);
  flat("EmblemCoinBag.png", CoinBag);
  flat("Speaker.png", Speaker);
  flat("Vibration.png", Vibration);
  if (argc == 3) {
    // The hero in the pointed hat, full bleed with the head well inside the middle: a launcher
    // may cut the icon to any round shape.
    std::vector<Part> parts = headParts();
    // Unlike a missing costume above, a missing hat is no failure: the icon then shows head and
    // hair alone.
    if (const MeshRenderer* hat = RendererAt(*hero, "Model/Head/HeadSlot/head12"))
      parts.push_back({hat->mesh.get(), hat->material->color});
    for (const int size : {192, 512}) {
      Canvas2 c(size, kSS);
      // Fills all samples with an opaque gradient first; the meshes then overwrite what they
      // cover.
      c.Shade([](float, float v) {
        return Mix(RGBA{0.106f, 0.165f, 0.369f, 1}, RGBA{0.043f, 0.063f, 0.149f, 1}, v);
      });
      // A margin of 0.8 limits the head to 1 / 1.8 of the side, about 107 of 192 pixels.
      DrawParts(c, parts, 3.14159f + 0.5f, 0.32f, 0.8f);
      Save(c.Resolve(), std::string(argv[2]) + "/icon-" + std::to_string(size) + ".png", failures);
    }
  }
  if (failures) return 1;
  std::printf("make_icons: wrote the pictures to %s\n", out.c_str());
  return 0;
}
