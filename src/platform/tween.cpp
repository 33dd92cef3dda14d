/*
 * Runs timed animations of transforms and of caller-supplied vector values for a scene. The Tweens
 * functions find the manager of the object's scene, store a tween there and return a handle made
 * of a manager serial and a tween id; a handle call looks both up again, so one to an ended tween
 * does nothing. A tick takes the tweens in creation order through delay, start (read the current
 * value, fix the change) and progress (write the value, then fire callbacks). Callbacks, getters
 * and setters may kill, complete or create tweens midway, so death only sets a flag and storage is
 * reclaimed once no user code runs.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/random.h"
#include "platform/scene.h"

namespace ml {

namespace {

// Frame times arrive as floats and are summed in double; this much short of the end still
// counts as the end, so ten ticks of 0.1 s finish a 1 s tween on the tenth.
constexpr double kTimeSlack = 1e-6;
// A fixed seed, so shakes repeat from run to run; each manager starts from it until SeedShakes
// replaces it.
constexpr uint64_t kShakeSeed = 0x7E3A11C0FFEEull;

// Chooses what ReadStart reads and Write writes. A new kind needs a case in both, and one in
// Startup unless plain interpolation from start to end suits it.
enum class Kind : uint8_t {
  Move,
  LocalMove,
  MoveAxis,
  LocalMoveAxis,
  Rotate,
  LocalRotate,
  RotateQuat,
  LocalRotateQuat,
  LookAt,
  Scale,
  ScaleAxis,
  VibratePosition,  // punches and shakes: a path of offsets from the start
  VibrateRotation,
  VibrateScale,
  Value,
};

// These follow the offsets built by BuildVibration instead of going from start to end.
bool IsVibration(Kind k) {
  return k == Kind::VibratePosition || k == Kind::VibrateRotation || k == Kind::VibrateScale;
}
// These slerp from startQ to endQ and leave the vector fields unused.
bool IsQuaternion(Kind k) {
  return k == Kind::RotateQuat || k == Kind::LocalRotateQuat;
}

// Settings for a punch or a shake; `shake` tells which. For a shake, `strength` scales a random
// unit direction on each axis.
struct Vibration {
  bool shake = false;
  Vector3 strength{0};  // the punch itself for a punch
  // Swings per second: BuildVibration multiplies it by the duration.
  int vibrato = 10;
  // Degrees to either side, clamped to 0..180 when the path is built.
  float randomness = 90.f;  // shake
  // Size of the backward swings relative to the forward ones; 0 makes them stop at the start
  // value.
  float elasticity = 1.f;   // punch
  bool fadeOut = true;
};

using SharedCallback = std::shared_ptr<const TweenRef::Callback>;

// The state of one animation. It lives behind a unique_ptr, so its address holds while the list
// grows; the id map and the references held during callbacks depend on that.
struct Tween {
  uint64_t id = 0;
  Kind kind = Kind::Move;
  // Component index 0..2 for the axis kinds, whose single value travels in x of the vectors.
  int axis = 0;
  // Kept apart from the reference, so that having no target differs from having lost it.
  bool hasTarget = false;
  bool hasLink = false;
  Ref<GameObject> target;
  Ref<Object> link;
  ObjectId linkObject;  // the link's game object when the link is a component

  // Options.
  float duration = 0;
  float delay = 0;
  int loops = 1;  // < 0: endless
  LoopType loopType = LoopType::Restart;
  Ease ease = kDefaultEase;
  EaseParams easeParams;
  // When set, the requested value is an offset from the start value.
  bool relative = false;
  bool unscaled = false;
  RotateMode rotateMode = RotateMode::Fast;
  AxisConstraint constraint = AxisConstraint::None;
  Vector3 up{0, 1, 0};
  Vibration vibration;

  // What was asked for, and what the start made of it.
  Vector4 to{0};
  Quaternion toQ{1, 0, 0, 0};
  // Filled by Startup and fixed from then on; a later move of the object by other code does not
  // shift them.
  Vector4 start{0}, change{0}, end{0};
  Quaternion startQ{1, 0, 0, 0}, endQ{1, 0, 0, 0};
  std::vector<Vector3> points;    // vibration offsets; the last is zero
  std::vector<float> pointTimes;  // normalised time at which each point is reached

  // Set for Kind::Value alone, which has no target to read or write.
  std::function<Vector4()> get;
  std::function<void(const Vector4&)> set;
  // Shared, so Fire can hold a callback alive while that callback replaces or clears its own slot.
  SharedCallback onStart, onUpdate, onStepComplete, onComplete, onKill;

  // Progress.
  double waited = 0;   // delay time run so far
  // Runs on across loops without being reset, and leaves the delay out.
  double elapsed = 0;  // play time since the start
  // While the tween runs this is also the index of the current loop.
  int completedLoops = 0;
  bool started = false;
  bool paused = false;
  // Set for the closing write and callbacks, so that a Complete or a step made from inside them
  // returns at once.
  bool completing = false;
  // Out of the id map already, but the storage stays valid until Compact.
  bool dead = false;
};

// Lets a handle find its manager by number, so a handle may outlive the manager.
struct ManagerEntry {
  uint32_t serial;
  TweenManager::Impl* impl;
};
// A function-local static exists from its first use, whatever the order in which other statics are
// initialised. Nothing here locks, so managers and handles belong on one thread.
std::vector<ManagerEntry>& Managers() {
  static std::vector<ManagerEntry> managers;
  return managers;
}
// Each manager takes a fresh serial, so a handle left over from a destroyed manager does not match
// a newer one.
uint32_t g_nextManagerSerial = 1;

// Three-component values are widened with w = 0, so all vector kinds share the same arithmetic.
Vector4 V4(const Vector3& v) {
  return {v.x, v.y, v.z, 0.f};
}
Vector3 V3(const Vector4& v) {
  return {v.x, v.y, v.z};
}

}  // namespace

// Owns the tweens of one scene and does all the work behind the handles and TweenManager.
struct TweenManager::Impl {
  Scene& scene;
  uint32_t serial;
  std::vector<std::unique_ptr<Tween>> tweens;  // in creation order; dead ones until compaction
  // Filled by Compact up to 256 entries, sparing a heap allocation for each new tween.
  std::vector<std::unique_ptr<Tween>> spare;   // recycled storage
  // Holds the tweens that are not dead; Kill removes an entry at once, long before the storage
  // goes.
  std::unordered_map<uint64_t, Tween*> live;
  // Starts at 1 because ResolveTween takes 0 as no tween. Recycled storage gets a new id, so old
  // handles cannot reach its next user.
  uint64_t nextId = 1;
  // A count, not a flag, because user code can nest. Compact waits for 0, since callers further up
  // still hold references to tweens.
  int userDepth = 0;  // > 0 while user code (callback, getter, setter) runs
  bool ticking = false;
  Rng rng{kShakeSeed};

  explicit Impl(Scene& s) : scene(s), serial(g_nextManagerSerial++) {
    Managers().push_back({serial, this});
  }
  // Unregisters before the members are destroyed, so a handle used while callbacks and their
  // captures are torn down finds no manager. Tweens still running end here without their onKill.
  ~Impl() {
    auto& m = Managers();
    m.erase(std::remove_if(m.begin(), m.end(),
                           [this](const ManagerEntry& e) { return e.impl == this; }),
            m.end());
  }

  // ---- creation

  Tween& Create(Kind kind, float duration) {
    std::unique_ptr<Tween> t;
    // Recycled storage is overwritten with a default Tween, so no option or progress of its former
    // use carries over.
    if (!spare.empty()) {
      t = std::move(spare.back());
      spare.pop_back();
      *t = Tween{};
    } else {
      t = std::make_unique<Tween>();
    }
    t->id = nextId++;
    t->kind = kind;
    t->duration = duration > 0.f ? duration : 0.f;  // also turns NaN into 0
    // Stays valid after the move below, which only passes on the owning pointer.
    Tween& ref = *t;
    live.emplace(ref.id, &ref);
    // Appending keeps creation order, which is the tick order: of two tweens writing the same
    // property, the later one wins.
    tweens.push_back(std::move(t));
    return ref;
  }

  Tween& CreateOn(GameObject& target, Kind kind, float duration) {
    Tween& t = Create(kind, duration);
    t.hasTarget = true;
    t.target = Ref<GameObject>(target);
    return t;
  }

  TweenRef Handle(const Tween& t) const { return TweenManager::MakeRef(serial, t.id); }

  // ---- liveness

  bool TargetAlive(const Tween& t) const {
    // A tween with neither target nor link counts as alive until it ends or is killed.
    if (t.hasTarget) {
      const GameObject* g = t.target.get();
      if (!g || g->isDestroyed()) return false;
    }
    if (t.hasLink && !t.link.get()) return false;
    return true;
  }

  // Runs a callback with the tween kept alive; answers whether the tween still lives after it.
  bool Fire(Tween& t, const SharedCallback& cb) {
    // Without a callback the liveness check at the end still runs, so callers can treat both cases
    // alike.
    if (cb) {
      const SharedCallback keep = cb;  // the callback may replace itself
      ++userDepth;
      (*keep)();
      --userDepth;
    }
    return Check(t);
  }

  // After user code: kills a tween whose target went meanwhile; answers whether it lives.
  bool Check(Tween& t) {
    // Any reference used after user code must pass through here first; on false the caller has to
    // stop.
    if (t.dead) return false;
    if (!TargetAlive(t)) {
      Kill(t);
      return false;
    }
    return true;
  }

  // The flag and the map are updated before onKill fires, so a callback that kills the same tween
  // again changes nothing. The storage stays, so the caller's reference remains usable.
  void Kill(Tween& t) {
    if (t.dead) return;
    t.dead = true;
    live.erase(t.id);
    Fire(t, t.onKill);
  }

  // ---- start

  Vector4 ReadStart(Tween& t, GameObject* g) {
    // Null only for value tweens; the other kinds get here right after a successful Check.
    Transform* tr = g ? &g->transform() : nullptr;
    switch (t.kind) {
      case Kind::Move:
        return V4(tr->position());
      case Kind::LocalMove:
        return V4(tr->localPosition());
      case Kind::MoveAxis:
        return Vector4(tr->position()[t.axis], 0, 0, 0);
      case Kind::LocalMoveAxis:
        return Vector4(tr->localPosition()[t.axis], 0, 0, 0);
      case Kind::Rotate:
      case Kind::LookAt:
        return V4(tr->eulerAngles());
      case Kind::LocalRotate:
      case Kind::VibrateRotation:
        return V4(tr->localEulerAngles());
      case Kind::Scale:
      case Kind::VibrateScale:
        return V4(tr->localScale());
      case Kind::ScaleAxis:
        return Vector4(tr->localScale()[t.axis], 0, 0, 0);
      case Kind::VibratePosition:
        return V4(tr->localPosition());
      // A placeholder: Startup reads the rotation as a quaternion itself.
      case Kind::RotateQuat:
      case Kind::LocalRotateQuat:
        return Vector4(0);
      case Kind::Value: {
        // The getter may kill this tween or destroy things, which is why Startup checks again
        // after reading.
        ++userDepth;
        const Vector4 v = t.get();
        --userDepth;
        return v;
      }
    }
    return Vector4(0);
  }

  // Reads the start values and works out the change; false when the tween died meanwhile.
  bool Startup(Tween& t) {
    // Runs once, when the delay is over or Complete skips it, so the start value is the one found
    // then and not the one at creation.
    GameObject* g = t.hasTarget ? t.target.get() : nullptr;
    t.start = ReadStart(t, g);
    if (!Check(t)) return false;
    // Looked up again, because the getter may have run in between.
    g = t.hasTarget ? t.target.get() : nullptr;
    switch (t.kind) {
      case Kind::Rotate:
      case Kind::LocalRotate:
        // Relative angles are taken whole, without wrapping, in either mode.
        if (t.relative) {
          t.change = t.to;
        } else if (t.rotateMode == RotateMode::Fast) {
          // Takes the angle difference per axis, so from 350 to 10 the change is 20 and the end
          // 370, which is the same direction as 10.
          for (int i = 0; i < 3; ++i) t.change[i] = Mathf::DeltaAngle(t.start[i], t.to[i]);
        } else {
          // The plain difference allows full turns: from 0 to 720 spins twice.
          t.change = t.to - t.start;
        }
        t.change.w = 0;
        t.end = t.start + t.change;
        break;
      case Kind::LookAt: {
        // The direction is fixed here; the tween does not follow a point or an object that moves
        // later.
        Vector3 dir = V3(t.to) - g->transform().position();
        // Needs None to be followed by the axes in order, so that subtracting 1 gives the
        // component index 0..2. Zeroing that component keeps it out of the turn.
        if (t.constraint != AxisConstraint::None) dir[static_cast<int>(t.constraint) - 1] = 0.f;
        // With almost no distance there is no direction to face, so the start angles are kept and
        // nothing turns.
        const Vector3 endEuler =
            glm::dot(dir, dir) > 1e-12f ? EulerAngles(LookRotation(dir, t.up)) : V3(t.start);
        for (int i = 0; i < 3; ++i) t.change[i] = Mathf::DeltaAngle(t.start[i], endEuler[i]);
        t.change.w = 0;
        t.end = t.start + t.change;
        break;
      }
      case Kind::RotateQuat:
      case Kind::LocalRotateQuat: {
        const Transform& tr = g->transform();
        t.startQ = t.kind == Kind::RotateQuat ? tr.rotation() : tr.localRotation();
        // Multiplying on the right applies the relative turn about the object's own axes.
        // Normalising lets a caller pass a quaternion that is not of unit length.
        t.endQ = glm::normalize(t.relative ? t.startQ * t.toQ : t.toQ);
        break;
      }
      case Kind::VibratePosition:
      case Kind::VibrateRotation:
      case Kind::VibrateScale:
        // The exact rotation is kept so that WriteFinal can restore it without a trip through
        // Euler angles.
        t.startQ = g->transform().localRotation();
        t.end = t.start;
        BuildVibration(t);
        break;
      default:
        // Starting at 2 with `to` 3, a relative tween ends at 5 with change 3, an absolute one at
        // 3 with change 1.
        t.end = t.relative ? t.start + t.to : t.to;
        t.change = t.end - t.start;
        break;
    }
    // Set before onStart, so a Complete from that callback does not start the tween a second time.
    // From here on SetDelay and SetRelative are ignored.
    t.started = true;
    return Fire(t, t.onStart);
  }

  float Uniform() { return static_cast<float>(rng.NextDouble()); }

  // A uniform height z and a uniform angle around it spread the directions evenly over the sphere.
  // The max keeps rounding from putting a negative number under the root.
  Vector3 RandomDirection() {
    const float z = 2.f * Uniform() - 1.f;
    const float phi = Mathf::PI * 2.f * Uniform();
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
  }

  // A punch swings along its own line, each swing smaller; a shake jumps to random offsets
  // that turn roughly around between swings. Both end on the start value.
  void BuildVibration(Tween& t) {
    const Vibration& v = t.vibration;
    // Vibrato 10 over 0.5 s gives 5 points. At least 2 are made, one swing and the return to zero,
    // which also keeps the division by n - 1 below valid.
    const int n =
        std::max(2, static_cast<int>(static_cast<float>(std::max(v.vibrato, 0)) * t.duration));
    t.points.assign(static_cast<size_t>(n), Vector3(0));
    t.pointTimes.assign(static_cast<size_t>(n), 0.f);
    // Swing durations: equal, or growing when the motion fades so it settles slowly.
    float sum = 0;
    // Running sums, divided by the total afterwards: 4 fading points give 1, 3, 6, 10 and so times
    // 0.1, 0.3, 0.6, 1; without fading they are 0.25, 0.5, 0.75, 1.
    for (int i = 0; i < n; ++i) {
      sum += v.fadeOut ? static_cast<float>(i + 1) : 1.f;
      t.pointTimes[static_cast<size_t>(i)] = sum;
    }
    for (float& pt : t.pointTimes) pt /= sum;
    t.pointTimes.back() = 1.f;

    // Drawn for punches too, so a punch also advances the random sequence; moving this line would
    // change what later shakes look like for a given seed.
    Vector3 dir = RandomDirection();
    // Stops one short: the last point keeps the zero from assign, which brings the motion back to
    // the start value.
    for (int i = 0; i < n - 1; ++i) {
      const float fade = v.fadeOut ? 1.f - static_cast<float>(i) / static_cast<float>(n) : 1.f;
      Vector3 p;
      if (v.shake) {
        if (i > 0) {
          // Turn back the way we came, give or take `randomness` degrees.
          Vector3 axis = glm::cross(dir, RandomDirection());
          // Two nearly parallel directions give no usable axis, so a fixed one that is not
          // parallel to dir is used.
          if (glm::dot(axis, axis) < 1e-8f)
            axis = glm::cross(dir, std::fabs(dir.x) < 0.9f ? Vec3::right : Vec3::forward);
          // Even over plus or minus `randomness`; at 0 the shake swings back and forth along one
          // line.
          const float turn = (2.f * Uniform() - 1.f) * Mathf::Clamp(v.randomness, 0.f, 180.f);
          dir = glm::normalize(AngleAxis(turn, axis) * -dir);
        }
        // The strength works per axis, so a zero component keeps the shake out of that axis.
        p = dir * v.strength * fade;
      } else {
        // With 5 points, strength 2 and elasticity 1 the offsets are 2, -1.5, 1, -0.5 and the
        // final 0.
        const float amp = 1.f - static_cast<float>(i) / static_cast<float>(n - 1);
        p = v.strength * (i % 2 == 0 ? amp : -v.elasticity * amp);
      }
      t.points[static_cast<size_t>(i)] = p;
    }
  }

  // Finds the swing that contains u and eases inside that swing, not over the whole loop. With
  // times 0.1, 0.3, 0.6, 1 and u = 0.2, k is 1 and the result lies halfway in time between points
  // 0 and 1.
  Vector3 VibrationOffset(const Tween& t, float u) const {
    const auto it = std::upper_bound(t.pointTimes.begin(), t.pointTimes.end(), u);
    // At u = 1 no point time is greater, so the index is held at the last point.
    const size_t k = std::min(static_cast<size_t>(it - t.pointTimes.begin()), t.points.size() - 1);
    const float t0 = k == 0 ? 0.f : t.pointTimes[k - 1];
    const float t1 = t.pointTimes[k];
    const Vector3 from = k == 0 ? Vector3(0) : t.points[k - 1];
    const float local = t1 > t0 ? (u - t0) / (t1 - t0) : 1.f;
    return from + (t.points[k] - from) * Evaluate(t.ease, local, t.easeParams);
  }

  // ---- writing

  // Writes a vector value (or the quaternion) to the target; false when the tween died.
  bool Write(Tween& t, const Vector4& v, const Quaternion& q) {
    // The setter is user code, so the tween has to be checked after it.
    if (t.kind == Kind::Value) {
      ++userDepth;
      t.set(v);
      --userDepth;
      return Check(t);
    }
    GameObject* g = t.target.get();
    if (!g) return Check(t);
    Transform& tr = g->transform();
    switch (t.kind) {
      case Kind::Move:
        tr.SetPosition(V3(v));
        break;
      case Kind::LocalMove:
        tr.SetLocalPosition(V3(v));
        break;
      // Axis kinds re-read the current vector and replace one component, so tweens on x and y of
      // the same object can run together.
      case Kind::MoveAxis: {
        Vector3 p = tr.position();
        p[t.axis] = v.x;
        tr.SetPosition(p);
        break;
      }
      case Kind::LocalMoveAxis: {
        Vector3 p = tr.localPosition();
        p[t.axis] = v.x;
        tr.SetLocalPosition(p);
        break;
      }
      case Kind::Rotate:
      case Kind::LookAt:
        tr.SetRotation(Euler(V3(v)));
        break;
      case Kind::LocalRotate:
      case Kind::VibrateRotation:
        tr.SetLocalRotation(Euler(V3(v)));
        break;
      case Kind::RotateQuat:
        tr.SetRotation(q);
        break;
      case Kind::LocalRotateQuat:
        tr.SetLocalRotation(q);
        break;
      case Kind::Scale:
      case Kind::VibrateScale:
        tr.SetLocalScale(V3(v));
        break;
      case Kind::ScaleAxis: {
        Vector3 s = tr.localScale();
        s[t.axis] = v.x;
        tr.SetLocalScale(s);
        break;
      }
      case Kind::VibratePosition:
        tr.SetLocalPosition(V3(v));
        break;
      // Handled at the top; listed so that the switch covers each kind.
      case Kind::Value:
        break;
    }
    return true;
  }

  // The value in loop `loop` at normalised loop time `p` (0..1 of that loop).
  bool WriteAt(Tween& t, int loop, float p) {
    // Odd yoyo loops run backwards with the easing mirrored: loop 1 at p = 0.25 shows the same
    // value as loop 0 at 0.75.
    const bool backward = t.loopType == LoopType::Yoyo && loop % 2 == 1;
    const float u = backward ? 1.f - p : p;
    // Vibrations and quaternions do not accumulate: for them Incremental plays like Restart.
    if (IsVibration(t.kind)) {
      const Vector3 off = VibrationOffset(t, u);
      return Write(t, t.start + V4(off), t.startQ);
    }
    const float e = Evaluate(t.ease, u, t.easeParams);
    if (IsQuaternion(t.kind)) return Write(t, Vector4(0), glm::slerp(t.startQ, t.endQ, e));
    Vector4 base = t.start;
    // With start 0 and change 5, loop 2 at half way gives 10 + 2.5 = 12.5.
    if (t.loopType == LoopType::Incremental) base += t.change * static_cast<float>(loop);
    return Write(t, base + t.change * e, t.startQ);
  }

  // The exact value at the end of the last loop.
  bool WriteFinal(Tween& t) {
    // An even number of yoyo loops finishes on a backward one. Only finite tweens get here, so
    // `loops` is a real count.
    const bool endsOnStart = t.loopType == LoopType::Yoyo && t.loops % 2 == 0;
    if (IsVibration(t.kind)) {
      // Restores the stored quaternion instead of converting the start angles back.
      if (t.kind == Kind::VibrateRotation) {
        GameObject* g = t.target.get();
        if (!g) return Check(t);
        g->transform().SetLocalRotation(t.startQ);
        return true;
      }
      return Write(t, t.start, t.startQ);
    }
    if (IsQuaternion(t.kind)) return Write(t, Vector4(0), endsOnStart ? t.startQ : t.endQ);
    if (endsOnStart) return Write(t, t.start, t.startQ);
    // Start 0, change 5 and 3 loops end on 15, computed directly so no easing or frame-time error
    // remains.
    if (t.loopType == LoopType::Incremental && t.loops > 1)
      return Write(t, t.start + t.change * static_cast<float>(t.loops), t.startQ);
    return Write(t, t.end, t.startQ);
  }

  // ---- progress

  // The last loop is over: exact end value, then the closing callbacks, then death.
  void Finish(Tween& t) {
    // Must come first, before any user code can run.
    t.completing = true;
    t.completedLoops = t.loops;
    t.elapsed = static_cast<double>(t.duration) * t.loops;
    // Each step stops when the tween died in the one before, so a kill from onUpdate suppresses
    // onComplete.
    if (!WriteFinal(t)) return;
    if (!Fire(t, t.onUpdate)) return;
    if (!Fire(t, t.onStepComplete)) return;
    if (!Fire(t, t.onComplete)) return;
    Kill(t);
  }

  // Applies the current play time.
  void Apply(Tween& t) {
    const double d = t.duration;
    // A finite tween with no duration finishes all its loops here in one go, on its first step
    // after the delay.
    if (t.loops >= 0 && (d <= 0.0 || t.elapsed >= d * t.loops - kTimeSlack)) {
      Finish(t);
      return;
    }
    int loop;
    float p;
    if (d <= 0.0) {  // endless and instant: one loop per tick
      loop = t.completedLoops + 1;
      p = 1.f;
    } else {
      // With d = 1 and 2.25 s played, the loop is 2 and p is 0.25. The slack can round up to a
      // loop that has barely not begun, which makes p slightly negative; the clamp below turns
      // that into 0.
      const double whole = std::floor((t.elapsed + kTimeSlack) / d);
      loop = whole > static_cast<double>(std::numeric_limits<int>::max() - 1)
                 ? std::numeric_limits<int>::max() - 1
                 : static_cast<int>(whole);
      p = static_cast<float>(std::clamp((t.elapsed - whole * d) / d, 0.0, 1.0));
    }
    // A long frame that crosses several loops still fires onStepComplete once.
    const bool loopEnded = loop > t.completedLoops;
    // Updated before the callbacks, so CompletedLoops answers with the new count inside them.
    t.completedLoops = loop;
    if (!WriteAt(t, loop, p)) return;
    if (!Fire(t, t.onUpdate)) return;
    if (loopEnded) Fire(t, t.onStepComplete);
  }

  void Step(Tween& t, double dt) {
    if (t.dead || t.completing) return;
    // Comes before the pause test, so a paused tween still dies with its target.
    if (!Check(t)) return;
    if (t.paused) return;
    double play = dt;
    if (!t.started) {
      // A pause holds the delay too, since a paused tween returns above.
      t.waited += dt;
      if (t.waited + kTimeSlack < t.delay) return;
      // Time beyond the delay counts as play: with delay 0.5 and ticks of 0.3, the second tick
      // plays 0.1. The max covers a wait accepted through the slack.
      play = std::max(0.0, t.waited - t.delay);
      if (!Startup(t)) return;
      if (t.completing) return;  // OnStart completed it
    }
    t.elapsed += play;
    Apply(t);
  }

  // Jumps to the end. An endless tween has none and is left running.
  void Complete(Tween& t) {
    if (t.dead || t.completing || t.loops < 0) return;
    if (!Check(t)) return;
    // Skips the rest of the delay but still needs the start, since relative, incremental and yoyo
    // ends are worked out from it; onStart fires as usual.
    if (!t.started) {
      if (!Startup(t)) return;
      if (t.completing) return;
    }
    Finish(t);
  }

  void Tick(float dt, float unscaledDt) {
    if (ticking) return;  // a callback ran a frame: ignore the nested tick
    ticking = true;
    const size_t n = tweens.size();  // tweens made from here on wait for the next tick
    for (size_t i = 0; i < n; ++i) {
      // A callback may add tweens and reallocate the list, so the loop goes by index and holds the
      // tween itself. Nothing is removed while ticking, so the first n entries stay in place.
      Tween* t = tweens[i].get();
      Step(*t, t->unscaled ? unscaledDt : dt);
    }
    ticking = false;
    Compact();
  }

  // Frees dead tweens, keeping the order of the living.
  void Compact() {
    // A frame further up may hold a reference to a dead tween; a later Tick or KillMatching frees
    // it.
    if (userDepth > 0) return;
    // Most ticks end none: a stable partition would still take a buffer from the heap.
    auto first = std::find_if(tweens.begin(), tweens.end(),
                              [](const std::unique_ptr<Tween>& t) { return t->dead; });
    if (first == tweens.end()) return;
    auto keep = std::stable_partition(first, tweens.end(),
                                      [](const std::unique_ptr<Tween>& t) { return !t->dead; });
    // Functions are cleared now, so whatever they captured is released instead of waiting in the
    // spare list. Tweens beyond 256 are freed by the erase below.
    for (auto it = keep; it != tweens.end(); ++it) {
      (*it)->get = nullptr;
      (*it)->set = nullptr;
      (*it)->onStart = (*it)->onUpdate = (*it)->onStepComplete = (*it)->onComplete = (*it)->onKill =
          nullptr;
      if (spare.size() < 256) spare.push_back(std::move(*it));
    }
    tweens.erase(keep, tweens.end());
  }

  // A link to a component also matches that component's game object, so killing the object ends
  // value tweens owned by its components.
  static bool Matches(const Tween& t, ObjectId id) {
    return (t.hasTarget && t.target.id() == id) || (t.hasLink && t.link.id() == id) ||
           (t.hasLink && t.linkObject && t.linkObject == id);
  }

  int KillMatching(bool all, ObjectId id, bool complete) {
    int killed = 0;
    // Callbacks may add tweens: go by index, and only over those alive now.
    const size_t n = tweens.size();
    for (size_t i = 0; i < n; ++i) {
      Tween* t = tweens[i].get();
      if (t->dead || (!all && !Matches(*t, id))) continue;
      // Completing normally kills as well; an endless tween survives it and falls to the plain
      // kill below. Both count once.
      if (complete) Complete(*t);
      if (!t->dead) Kill(*t);
      ++killed;
    }
    // During a tick the list must keep its places for the loop in Tick, which compacts at its end.
    if (!ticking) Compact();
    return killed;
  }
};

// ---------------------------------------------------------------- TweenRef

namespace {
// Null for id 0, an unknown manager or an ended tween, and the handle methods then do nothing. The
// pointer is good only until the next compaction, so it must not be stored.
Tween* ResolveTween(uint32_t manager, uint64_t id, TweenManager::Impl** implOut = nullptr) {
  if (id == 0) return nullptr;
  for (const ManagerEntry& e : Managers()) {
    if (e.serial != manager) continue;
    auto it = e.impl->live.find(id);
    if (it == e.impl->live.end()) return nullptr;
    if (implOut) *implOut = e.impl;
    return it->second;
  }
  return nullptr;
}
}  // namespace

// Resets the parameters, so an overshoot given earlier does not carry over to the new curve.
TweenRef TweenRef::SetEase(Ease ease) const {
  if (Tween* t = ResolveTween(manager_, id_)) {
    t->ease = ease;
    t->easeParams = {};
  }
  return *this;
}

// One argument fills both overshoot and amplitude.
TweenRef TweenRef::SetEase(Ease ease, float overshootOrAmplitude, float period) const {
  if (Tween* t = ResolveTween(manager_, id_)) {
    t->ease = ease;
    t->easeParams.overshoot = overshootOrAmplitude;
    t->easeParams.amplitude = overshootOrAmplitude;
    t->easeParams.period = period;
  }
  return *this;
}

// Ignored after the start. The comparison turns negative values and NaN into 0.
TweenRef TweenRef::SetDelay(float seconds) const {
  if (Tween* t = ResolveTween(manager_, id_); t && !t->started)
    t->delay = seconds > 0.f ? seconds : 0.f;
  return *this;
}

// Any negative count becomes -1, endless; 0 becomes 1. This also works on a running tween.
TweenRef TweenRef::SetLoops(int loops, LoopType type) const {
  if (Tween* t = ResolveTween(manager_, id_)) {
    t->loops = loops < 0 ? -1 : std::max(loops, 1);
    t->loopType = type;
  }
  return *this;
}

// Ignored after the start, because the change has been worked out by then.
TweenRef TweenRef::SetRelative(bool relative) const {
  if (Tween* t = ResolveTween(manager_, id_); t && !t->started) t->relative = relative;
  return *this;
}

TweenRef TweenRef::SetUpdate(bool unscaled) const {
  if (Tween* t = ResolveTween(manager_, id_)) t->unscaled = unscaled;
  return *this;
}

// Replaces an earlier link. The component's game object id is stored now, because it could not be
// asked for once the component is gone.
TweenRef TweenRef::SetLink(const Object& owner) const {
  if (Tween* t = ResolveTween(manager_, id_)) {
    t->hasLink = true;
    t->link = Ref<Object>(owner);
    const auto* c = dynamic_cast<const Component*>(&owner);
    t->linkObject = c ? c->gameObject().GetInstanceID() : ObjectId{};
  }
  return *this;
}

namespace {
// An empty function clears the slot. A new shared object is made instead of changing the old one,
// so a callback now running is left intact.
TweenRef SetCallback(const TweenRef& self, Tween* t, SharedCallback Tween::*slot,
                     TweenRef::Callback f) {
  if (t) t->*slot = f ? std::make_shared<const TweenRef::Callback>(std::move(f)) : nullptr;
  return self;
}
}  // namespace

TweenRef TweenRef::OnStart(Callback f) const {
  return SetCallback(*this, ResolveTween(manager_, id_), &Tween::onStart, std::move(f));
}
TweenRef TweenRef::OnUpdate(Callback f) const {
  return SetCallback(*this, ResolveTween(manager_, id_), &Tween::onUpdate, std::move(f));
}
// Fires at most once per tick in which a loop ends, and once more in the closing steps of a finite
// tween.
TweenRef TweenRef::OnStepComplete(Callback f) const {
  return SetCallback(*this, ResolveTween(manager_, id_), &Tween::onStepComplete, std::move(f));
}
// Fires only when the end is reached or forced by Complete, not on a plain kill.
TweenRef TweenRef::OnComplete(Callback f) const {
  return SetCallback(*this, ResolveTween(manager_, id_), &Tween::onComplete, std::move(f));
}
// Fires for each way a tween dies: finished, killed, or target or link lost.
TweenRef TweenRef::OnKill(Callback f) const {
  return SetCallback(*this, ResolveTween(manager_, id_), &Tween::onKill, std::move(f));
}

// The pointer survives Complete, as death leaves the storage in place; the second call then
// returns at once unless the tween is endless or already completing.
void TweenRef::Kill(bool complete) const {
  TweenManager::Impl* impl = nullptr;
  Tween* t = ResolveTween(manager_, id_, &impl);
  if (!t) return;
  if (complete) impl->Complete(*t);
  impl->Kill(*t);
}

void TweenRef::Complete() const {
  TweenManager::Impl* impl = nullptr;
  if (Tween* t = ResolveTween(manager_, id_, &impl)) impl->Complete(*t);
}

void TweenRef::Pause() const {
  if (Tween* t = ResolveTween(manager_, id_)) t->paused = true;
}

void TweenRef::Play() const {
  if (Tween* t = ResolveTween(manager_, id_)) t->paused = false;
}

// Paused and delayed tweens count as active; one running its closing callbacks does not.
bool TweenRef::IsActive() const {
  TweenManager::Impl* impl = nullptr;
  Tween* t = ResolveTween(manager_, id_, &impl);
  return t && !t->completing && impl->TargetAlive(*t);
}

bool TweenRef::IsPlaying() const {
  Tween* t = ResolveTween(manager_, id_);
  return t && !t->paused && IsActive();
}

bool TweenRef::IsStarted() const {
  Tween* t = ResolveTween(manager_, id_);
  return t && t->started;
}

// Play time over all loops without the delay: half way through the second 2 s loop it is 3. An
// ended tween gives 0.
float TweenRef::Elapsed() const {
  Tween* t = ResolveTween(manager_, id_);
  return t ? static_cast<float>(t->elapsed) : 0.f;
}

int TweenRef::CompletedLoops() const {
  Tween* t = ResolveTween(manager_, id_);
  return t ? t->completedLoops : 0;
}

// ---------------------------------------------------------------- TweenManager

TweenManager::TweenManager(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(scene)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
TweenManager::~TweenManager() = default;

void TweenManager::Tick(float dt, float unscaledDt) {
  impl_->Tick(dt, unscaledDt);
}

int TweenManager::Kill(const Object& target, bool complete) {
  return impl_->KillMatching(false, target.GetInstanceID(), complete);
}

// The empty id is not looked at when everything matches.
int TweenManager::KillAll(bool complete) {
  return impl_->KillMatching(true, {}, complete);
}

// Skips dead tweens still waiting for compaction, and uses the same matching as Kill.
bool TweenManager::IsTweening(const Object& target) const {
  const ObjectId id = target.GetInstanceID();
  for (const auto& t : impl_->tweens)
    if (!t->dead && !t->completing && Impl::Matches(*t, id) && impl_->TargetAlive(*t)) return true;
  return false;
}

int TweenManager::ActiveCount() const {
  int n = 0;
  for (const auto& t : impl_->tweens)
    if (!t->dead && !t->completing && impl_->TargetAlive(*t)) ++n;
  return n;
}

// Affects paths built from now on; a vibration that has started keeps its points.
void TweenManager::SeedShakes(uint64_t seed) {
  impl_->rng.Seed(seed);
}

// ---------------------------------------------------------------- Tweens::

namespace detail {
// Gives the free functions below their way to a manager's implementation.
struct TweenAccess {
  static TweenManager::Impl& Of(TweenManager& m) { return *m.impl_; }
};
}  // namespace detail

namespace {
TweenManager& ManagerOf(GameObject& g) {
  return g.scene().tweens();
}
// An object that is neither a game object nor a component has no scene to ask, so the active one
// is used.
TweenManager& ManagerOf(const Object& o) {
  if (const auto* g = dynamic_cast<const GameObject*>(&o)) return g->scene().tweens();
  if (const auto* c = dynamic_cast<const Component*>(&o)) return c->scene().tweens();
  return Scene::Active().tweens();
}
TweenManager::Impl& ImplOf(GameObject& g) {
  return detail::TweenAccess::Of(ManagerOf(g));
}

TweenRef On(GameObject& g, Kind kind, float duration, const Vector4& to) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, kind, duration);
  t.to = to;
  return m.Handle(t);
}
TweenRef Axis(GameObject& g, Kind kind, int axis, float to, float d) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, kind, d);
  t.axis = axis;
  t.to = Vector4(to, 0, 0, 0);
  return m.Handle(t);
}
TweenRef Turn(GameObject& g, Kind kind, const Vector3& euler, float d, RotateMode mode) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, kind, d);
  t.to = V4(euler);
  t.rotateMode = mode;
  return m.Handle(t);
}
TweenRef TurnQuaternion(GameObject& g, Kind kind, const Quaternion& to, float d) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, kind, d);
  t.toQ = to;
  return m.Handle(t);
}
TweenRef Vibrate(GameObject& g, Kind kind, float duration, const Vibration& v) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, kind, duration);
  t.vibration = v;
  return m.Handle(t);
}
// Leaves fadeOut at its default true, so the swings of a punch grow longer as they grow smaller.
Vibration Punch(const Vector3& punch, int vibrato, float elasticity) {
  Vibration v;
  v.strength = punch;
  v.vibrato = vibrato;
  v.elasticity = Mathf::Clamp01(elasticity);
  return v;
}
Vibration Shake(const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
  Vibration v;
  v.shake = true;
  v.strength = strength;
  v.vibrato = vibrato;
  v.randomness = randomness;
  v.fadeOut = fadeOut;
  return v;
}
}  // namespace

TweenRef detail::MakeValue(const Object* owner, std::function<Vector4()> get,
                           std::function<void(const Vector4&)> set, const Vector4& to,
                           float duration) {
  // A bare value runs on the active scene; an owned one on its owner's and dies with it.
  TweenManager::Impl& m = TweenAccess::Of(owner ? ManagerOf(*owner) : Scene::Active().tweens());
  Tween& t = m.Create(Kind::Value, duration);
  t.get = std::move(get);
  t.set = std::move(set);
  t.to = to;
  const TweenRef ref = m.Handle(t);
  // Linking makes the tween die with its owner and lets Kill on the owner find it.
  return owner ? ref.SetLink(*owner) : ref;
}

namespace Tweens {

// This and the functions below only record the request. The object is first read when the tween
// starts, so options chained onto the handle still take effect.
TweenRef Move(GameObject& g, const Vector3& to, float d) {
  return On(g, Kind::Move, d, V4(to));
}
TweenRef LocalMove(GameObject& g, const Vector3& to, float d) {
  return On(g, Kind::LocalMove, d, V4(to));
}
TweenRef MoveX(GameObject& g, float to, float d) {
  return Axis(g, Kind::MoveAxis, 0, to, d);
}
TweenRef MoveY(GameObject& g, float to, float d) {
  return Axis(g, Kind::MoveAxis, 1, to, d);
}
TweenRef MoveZ(GameObject& g, float to, float d) {
  return Axis(g, Kind::MoveAxis, 2, to, d);
}
TweenRef LocalMoveX(GameObject& g, float to, float d) {
  return Axis(g, Kind::LocalMoveAxis, 0, to, d);
}
TweenRef LocalMoveY(GameObject& g, float to, float d) {
  return Axis(g, Kind::LocalMoveAxis, 1, to, d);
}
TweenRef LocalMoveZ(GameObject& g, float to, float d) {
  return Axis(g, Kind::LocalMoveAxis, 2, to, d);
}
TweenRef Rotate(GameObject& g, const Vector3& e, float d, RotateMode mode) {
  return Turn(g, Kind::Rotate, e, d, mode);
}
TweenRef LocalRotate(GameObject& g, const Vector3& e, float d, RotateMode mode) {
  return Turn(g, Kind::LocalRotate, e, d, mode);
}
// Blends between two orientations, so full turns cannot be expressed; Rotate with a mode other
// than Fast can.
TweenRef RotateQuaternion(GameObject& g, const Quaternion& q, float d) {
  return TurnQuaternion(g, Kind::RotateQuat, q, d);
}
TweenRef LocalRotateQuaternion(GameObject& g, const Quaternion& q, float d) {
  return TurnQuaternion(g, Kind::LocalRotateQuat, q, d);
}
TweenRef LookAt(GameObject& g, const Vector3& towards, float d, AxisConstraint constraint,
                const Vector3& up) {
  TweenManager::Impl& m = ImplOf(g);
  Tween& t = m.CreateOn(g, Kind::LookAt, d);
  t.to = V4(towards);
  t.constraint = constraint;
  t.up = up;
  return m.Handle(t);
}
TweenRef Scale(GameObject& g, const Vector3& to, float d) {
  return On(g, Kind::Scale, d, V4(to));
}
TweenRef Scale(GameObject& g, float to, float d) {
  return Scale(g, Vector3(to), d);
}
TweenRef ScaleX(GameObject& g, float to, float d) {
  return Axis(g, Kind::ScaleAxis, 0, to, d);
}
TweenRef ScaleY(GameObject& g, float to, float d) {
  return Axis(g, Kind::ScaleAxis, 1, to, d);
}
TweenRef ScaleZ(GameObject& g, float to, float d) {
  return Axis(g, Kind::ScaleAxis, 2, to, d);
}
// Position punches and shakes move the local position, so they go along with a moving parent.
TweenRef PunchPosition(GameObject& g, const Vector3& p, float d, int v, float e) {
  return Vibrate(g, Kind::VibratePosition, d, Punch(p, v, e));
}
TweenRef PunchRotation(GameObject& g, const Vector3& p, float d, int v, float e) {
  return Vibrate(g, Kind::VibrateRotation, d, Punch(p, v, e));
}
TweenRef PunchScale(GameObject& g, const Vector3& p, float d, int v, float e) {
  return Vibrate(g, Kind::VibrateScale, d, Punch(p, v, e));
}
TweenRef ShakePosition(GameObject& g, float d, const Vector3& s, int v, float r, bool f) {
  return Vibrate(g, Kind::VibratePosition, d, Shake(s, v, r, f));
}
TweenRef ShakePosition(GameObject& g, float d, float s, int v, float r, bool f) {
  return ShakePosition(g, d, Vector3(s), v, r, f);
}
TweenRef ShakeRotation(GameObject& g, float d, const Vector3& s, int v, float r, bool f) {
  return Vibrate(g, Kind::VibrateRotation, d, Shake(s, v, r, f));
}
TweenRef ShakeRotation(GameObject& g, float d, float s, int v, float r, bool f) {
  return ShakeRotation(g, d, Vector3(s), v, r, f);
}
TweenRef ShakeScale(GameObject& g, float d, const Vector3& s, int v, float r, bool f) {
  return Vibrate(g, Kind::VibrateScale, d, Shake(s, v, r, f));
}
TweenRef ShakeScale(GameObject& g, float d, float s, int v, float r, bool f) {
  return ShakeScale(g, d, Vector3(s), v, r, f);
}

// Searches only the manager of the target's own scene and returns how many tweens it ended.
int Kill(GameObject& target, bool complete) {
  return ManagerOf(target).Kill(target, complete);
}
int Kill(const Object& target, bool complete) {
  return ManagerOf(target).Kill(target, complete);
}

}  // namespace Tweens

}  // namespace ml
