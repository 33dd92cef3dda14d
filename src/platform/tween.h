#pragma once
// Tweens: timed moves, turns, scalings, shakes and values with Penner easing.
//   TweenRef        handle to one tween with the fluent options (ease, delay, loops, relative,
//                   unscaled time, link) and callbacks; a stale handle does nothing
//   TweenManager    the scene's tweens (scene.tweens()), ticked once a frame after routines,
//                   with bulk control (Kill, KillAll, queries)
//   Tweens::        the creators, on the target's scene (Scene::Active() for bare values);
//                   Value is one template over float, Vector2, Vector3 and Color
//   RotateMode      Fast: shortest way per Euler angle; FastBeyond360: Euler values taken
//                   literally, so 0 -> 360 spins once
//   LoopType        Restart, Yoyo (forth and back counts two loops), Incremental
//   AxisConstraint  LookAt only: leave that axis of the direction out (Y: turn about y only)
// How a tween lives:
//   - Start values are read when it starts playing, after its delay, not when it is made.
//   - A tween whose target (or link) is destroyed dies without completing and calls OnKill.
//   - A tween made during a tween callback starts on the next tick; one made elsewhere
//     (Update, routines) starts on the coming tick and is advanced by that tick's time.
//   - Ending mid-tick writes the exact end value; then OnUpdate, OnStepComplete,
//     OnComplete and OnKill run, in that order, each at most once.
//   - Callbacks may make, kill and complete tweens and destroy objects.
// Main thread only.
#include <cassert>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/ease.h"
#include "platform/math.h"
#include "platform/object.h"

namespace ml {

class Scene;
class GameObject;
namespace detail {
struct TweenAccess;
}

enum class RotateMode { Fast, FastBeyond360 };
enum class LoopType { Restart, Yoyo, Incremental };
enum class AxisConstraint { None, X, Y, Z };

/// Handle to a tween. Copyable, cheap; every call on a dead tween is a no-op (queries answer
/// false or 0). Options that shape the start (delay, relative) only count before it starts.
class TweenRef {
 public:
  using Callback = std::function<void()>;

  TweenRef() = default;

  /// Penner ease of each loop (OutQuad unless set).
  TweenRef SetEase(Ease ease) const;
  /// Ease with Back's overshoot or Elastic's amplitude, and Elastic's period (0: default).
  TweenRef SetEase(Ease ease, float overshootOrAmplitude, float period = 0.f) const;
  /// Seconds to wait before starting (once, not per loop). Before the start only.
  TweenRef SetDelay(float seconds) const;
  /// Number of plays, -1 (any negative) for endless; Yoyo counts each way as one loop.
  TweenRef SetLoops(int loops, LoopType type = LoopType::Restart) const;
  /// The end value is an offset from the start value (read when it starts). Before the start
  /// only. A relative rotation turns by exactly that many degrees, whatever the mode.
  TweenRef SetRelative(bool relative = true) const;
  /// Runs on unscaled frame time when true (ignores Time::timeScale).
  TweenRef SetUpdate(bool unscaled) const;
  /// Also dies with `owner` (a component or object), like with its target; Kill(owner) finds it.
  TweenRef SetLink(const Object& owner) const;

  /// Once, when it starts playing (after its delay), after the start values are read.
  TweenRef OnStart(Callback f) const;
  /// After each write of the value.
  TweenRef OnUpdate(Callback f) const;
  /// When a loop ends (at most once per tick), also the last one.
  TweenRef OnStepComplete(Callback f) const;
  /// When the last loop ends or on Complete(); never for endless loops or a killed tween.
  TweenRef OnComplete(Callback f) const;
  /// Last call of every tween: completed, killed, or its target destroyed.
  TweenRef OnKill(Callback f) const;

  /// Stops it now (OnKill runs); with `complete` it first jumps to its end like Complete().
  void Kill(bool complete = false) const;
  /// Jumps to the end value now (starting it first if it waits), OnComplete, then dies.
  /// Does nothing for endless loops.
  void Complete() const;
  /// Holds it where it is; time does not run, its delay included.
  void Pause() const;
  /// Resumes a paused tween.
  void Play() const;

  /// Alive: not killed, not completed, target and link not destroyed.
  bool IsActive() const;
  /// Active and not paused (true while it waits out its delay).
  bool IsPlaying() const;
  /// Started: the delay is over and the start values are read.
  bool IsStarted() const;
  /// Seconds played since the start, over all loops; 0 before it starts.
  float Elapsed() const;
  /// Loops finished so far.
  int CompletedLoops() const;

  explicit operator bool() const { return IsActive(); }
  friend bool operator==(const TweenRef&, const TweenRef&) = default;

 private:
  friend class TweenManager;
  TweenRef(uint32_t manager, uint64_t id) : manager_(manager), id_(id) {}
  uint32_t manager_ = 0;
  uint64_t id_ = 0;
};

/// The tweens of one scene (scene.tweens()): ticks them and controls them in bulk. Tweens are
/// made with the Tweens:: creators below, on the target's scene. Durations are in seconds; a
/// duration of 0 or less ends the tween on its first tick. Transform tweens hold their target
/// by handle and die with it.
class TweenManager {
 public:
  explicit TweenManager(Scene& scene);
  /// Drops every tween without calling anything (the scene's objects are gone by then).
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  /// Advances every tween by `dt` (scaled) or `unscaledDt` seconds. Called by Scene::Frame.
  void Tick(float dt, float unscaledDt);

  /// Kills every tween whose target or link is `target` (for a component link, also its
  /// object); with `complete` each jumps to its end first. Returns how many died.
  int Kill(const Object& target, bool complete = false);
  /// Kills every tween. Returns how many died.
  int KillAll(bool complete = false);
  /// True when some active tween has `target` as its target or link.
  bool IsTweening(const Object& target) const;
  /// Number of active tweens.
  int ActiveCount() const;
  /// Reseeds the generator of shakes (seeded from a fixed value, so runs repeat).
  void SeedShakes(uint64_t seed);

  struct Impl;

 private:
  friend class TweenRef;
  friend struct detail::TweenAccess;
  static TweenRef MakeRef(uint32_t manager, uint64_t id) { return TweenRef(manager, id); }
  Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

namespace detail {
/// The kinds of value a Value tween can run, and how each packs into four floats.
template <class T>
struct TweenValue;
template <>
struct TweenValue<float> {
  static Vector4 Pack(float v) { return {v, 0.f, 0.f, 0.f}; }
  static float Unpack(const Vector4& v) { return v.x; }
};
template <>
struct TweenValue<Vector2> {
  static Vector4 Pack(const Vector2& v) { return {v.x, v.y, 0.f, 0.f}; }
  static Vector2 Unpack(const Vector4& v) { return {v.x, v.y}; }
};
template <>
struct TweenValue<Vector3> {
  static Vector4 Pack(const Vector3& v) { return {v.x, v.y, v.z, 0.f}; }
  static Vector3 Unpack(const Vector4& v) { return {v.x, v.y, v.z}; }
};
template <>
struct TweenValue<Color> {
  static Vector4 Pack(const Color& c) { return {c.r, c.g, c.b, c.a}; }
  static Color Unpack(const Vector4& v) { return Color{v.x, v.y, v.z, v.w}; }
};
/// The value type a getter's result tweens: a plain number tweens a float.
template <class U>
using TweenValueOf = std::conditional_t<std::is_arithmetic_v<U>, float, U>;
template <class Get>
using TweenValueOfGetter = TweenValueOf<std::remove_cvref_t<std::invoke_result_t<Get&>>>;
template <class T>
concept TweenableValue = requires(const T& v) {
  TweenValue<T>::Pack(v);
};

/// A packed value tween on `owner`'s scene (Scene::Active() without one), dying with `owner`.
TweenRef MakeValue(const Object* owner, std::function<Vector4()> get,
                   std::function<void(const Vector4&)> set, const Vector4& to, float duration);
template <class T>
TweenRef MakeValue(const Object* owner, std::function<T()> get, std::function<void(T)> set,
                   const T& to, float duration) {
  assert(get && set && "Value tween: getter and setter are both needed");
  return MakeValue(
      owner, [g = std::move(get)] { return TweenValue<T>::Pack(g()); },
      [s = std::move(set)](const Vector4& v) { s(TweenValue<T>::Unpack(v)); },
      TweenValue<T>::Pack(to), duration);
}
}  // namespace detail

/// The tween creators, each on its target's scene; bare value tweens go to Scene::Active().
namespace Tweens {
// ---- Moves (position in world units)
/// World position to `to`.
TweenRef Move(GameObject& target, const Vector3& to, float duration);
/// Local position (relative to the parent) to `to`.
TweenRef LocalMove(GameObject& target, const Vector3& to, float duration);
/// One axis of the world position; the other two are left as they are each tick.
TweenRef MoveX(GameObject& target, float to, float duration);
/// One axis of the world position; the other two are left as they are each tick.
TweenRef MoveY(GameObject& target, float to, float duration);
/// One axis of the world position; the other two are left as they are each tick.
TweenRef MoveZ(GameObject& target, float to, float duration);
/// One axis of the local position.
TweenRef LocalMoveX(GameObject& target, float to, float duration);
/// One axis of the local position.
TweenRef LocalMoveY(GameObject& target, float to, float duration);
/// One axis of the local position.
TweenRef LocalMoveZ(GameObject& target, float to, float duration);

// ---- Turns (Euler degrees, applied Z, X, Y)
/// World rotation to Euler `euler`: the shortest way per angle, or literally (FastBeyond360).
TweenRef Rotate(GameObject& target, const Vector3& euler, float duration,
                RotateMode mode = RotateMode::Fast);
/// Local rotation to Euler `euler`, as Rotate.
TweenRef LocalRotate(GameObject& target, const Vector3& euler, float duration,
                     RotateMode mode = RotateMode::Fast);
/// World rotation to `to` by spherical interpolation (the shortest arc).
TweenRef RotateQuaternion(GameObject& target, const Quaternion& to, float duration);
/// Local rotation to `to` by spherical interpolation.
TweenRef LocalRotateQuaternion(GameObject& target, const Quaternion& to, float duration);
/// Turns the shortest way until +z faces the world point `towards`, as seen at the start.
TweenRef LookAt(GameObject& target, const Vector3& towards, float duration,
                AxisConstraint constraint = AxisConstraint::None, const Vector3& up = Vec3::up);

// ---- Scale (local)
/// Local scale to `to`.
TweenRef Scale(GameObject& target, const Vector3& to, float duration);
/// Local scale to `to` on all three axes.
TweenRef Scale(GameObject& target, float to, float duration);
/// One axis of the local scale.
TweenRef ScaleX(GameObject& target, float to, float duration);
/// One axis of the local scale.
TweenRef ScaleY(GameObject& target, float to, float duration);
/// One axis of the local scale.
TweenRef ScaleZ(GameObject& target, float to, float duration);

// ---- Punches and shakes: offsets from the start value that die out; they end on the
// start value. `vibrato` is swings per second; the ease shapes each swing.
/// Local position kicked by `punch`, swinging back; elasticity 0..1 is how far past the start.
TweenRef PunchPosition(GameObject& target, const Vector3& punch, float duration, int vibrato = 10,
                       float elasticity = 1.f);
/// Local Euler angles kicked by `punch` degrees, as PunchPosition.
TweenRef PunchRotation(GameObject& target, const Vector3& punch, float duration, int vibrato = 10,
                       float elasticity = 1.f);
/// Local scale kicked by `punch`, as PunchPosition.
TweenRef PunchScale(GameObject& target, const Vector3& punch, float duration, int vibrato = 10,
                    float elasticity = 1.f);
/// Local position shaken up to `strength` per axis; `randomness` 0..180 degrees of turn
/// between swings; fadeOut makes the swings smaller and slower toward the end.
TweenRef ShakePosition(GameObject& target, float duration, const Vector3& strength,
                       int vibrato = 10, float randomness = 90.f, bool fadeOut = true);
/// ShakePosition with the same strength on every axis.
TweenRef ShakePosition(GameObject& target, float duration, float strength = 1.f, int vibrato = 10,
                       float randomness = 90.f, bool fadeOut = true);
/// Local Euler angles shaken up to `strength` degrees per axis, as ShakePosition.
TweenRef ShakeRotation(GameObject& target, float duration, const Vector3& strength,
                       int vibrato = 10, float randomness = 90.f, bool fadeOut = true);
/// ShakeRotation with the same strength on every axis.
TweenRef ShakeRotation(GameObject& target, float duration, float strength = 90.f, int vibrato = 10,
                       float randomness = 90.f, bool fadeOut = true);
/// Local scale shaken up to `strength` per axis, as ShakePosition.
TweenRef ShakeScale(GameObject& target, float duration, const Vector3& strength, int vibrato = 10,
                    float randomness = 90.f, bool fadeOut = true);
/// ShakeScale with the same strength on every axis.
TweenRef ShakeScale(GameObject& target, float duration, float strength = 1.f, int vibrato = 10,
                    float randomness = 90.f, bool fadeOut = true);

// ---- Values through a getter (read once, at the start) and a setter (every tick), one
// template over the value type T: float, Vector2, Vector3 or Color, component-wise (a Color's
// alpha too). T is what the getter returns (a plain number tweens a float); `to` converts to it.
/// A value from get() to `to` on Scene::Active().
template <class Get, class Set, detail::TweenableValue T = detail::TweenValueOfGetter<Get>>
TweenRef Value(Get get, Set set, const std::type_identity_t<T>& to, float duration) {
  static_assert(std::invocable<Set&, T>, "Value tween: the setter takes what the getter returns");
  return detail::MakeValue<T>(nullptr, std::function<T()>(std::move(get)),
                              std::function<void(T)>(std::move(set)), to, duration);
}
/// As Value, on the owner's scene (Scene::Active() for a bare Object) and dying with `owner`
/// (see TweenRef::SetLink).
template <class Get, class Set, detail::TweenableValue T = detail::TweenValueOfGetter<Get>>
TweenRef Value(const Object& owner, Get get, Set set, const std::type_identity_t<T>& to,
               float duration) {
  static_assert(std::invocable<Set&, T>, "Value tween: the setter takes what the getter returns");
  return detail::MakeValue<T>(&owner, std::function<T()>(std::move(get)),
                              std::function<void(T)>(std::move(set)), to, duration);
}

/// Kills every tween of `target` on its scene (see TweenManager::Kill). Returns how many died.
int Kill(GameObject& target, bool complete = false);
/// As Kill, on the owner's scene (Scene::Active() for a bare Object).
int Kill(const Object& target, bool complete = false);
}  // namespace Tweens

}  // namespace ml
