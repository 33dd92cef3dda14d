/*
 * Drives the traps of the track with chains of tweens. A phase method starts a tween through Phase
 * and passes the following phase as its completion; phases that name each other loop without end,
 * while the two ChangeTrapStatus motions run once and stop. Many targets are offsets from the pose
 * at the moment the phase is made, so the offsets around a loop must cancel out, or the trap
 * drifts further each round. Starting a loop a second time would set two chains working on the
 * same property.
 */
#include "obstacles/Obstacles.h"

#include "core/Utilities.h"

namespace ml {

namespace U = Utilities;

namespace {

// One phase of a chain: eased, after its stall, dying with its component, then `next`.
// Targets are computed by the caller when the phase is made, i.e. before the stall.
void Phase(Component& owner, TweenRef t, Ease ease, float stall, std::function<void()> next = {}) {
  // The completions capture `this`, so the link matters: without it a tween could finish after its
  // component is gone and call into it.
  t.SetEase(ease).SetDelay(stall).SetLink(owner);
  // Without `next` the chain ends with this tween.
  if (next) t.OnComplete(std::move(next));
}

Vector3 Pos(Component& c) {
  return c.transform().position();
}
Vector3 Eul(Component& c) {
  return c.transform().eulerAngles();
}

}  // namespace

// ---- Obstacle1_MovingLongBox
void Obstacle1_MovingLongBox::Start() {
  // The box slides left first, so its placed position is the right end of its travel: placed at x
  // 3 with a range of 2 it runs between 3 and 1.
  if (moving) SlideLeft();
}
void Obstacle1_MovingLongBox::SlideLeft() {
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x - U::OBS1_LONG_BOX_MOVEMENT_RANGE, movingTime),
        Ease::InOutSine, U::OBS1_LONG_BOX_STALL_TIME, [this] { SlideRight(); });
}
// Must use the same range as SlideLeft, since it starts from wherever that phase ended.
void Obstacle1_MovingLongBox::SlideRight() {
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x + U::OBS1_LONG_BOX_MOVEMENT_RANGE, movingTime),
        Ease::InOutSine, U::OBS1_LONG_BOX_STALL_TIME, [this] { SlideLeft(); });
}

// ---- Obstacle1_MovingPanel
void Obstacle1_MovingPanel::Start() {
  // horizontalMove decides first; movingFromTop is read only for a vertical panel. The "from"
  // flags name the end where the panel is placed, so movingFromLeft starts toward +x.
  if (horizontalMove) {
    if (movingFromLeft)
      FromLeft();
    else
      FromRight();
  } else if (movingFromTop) {
    FromTop();
  } else {
    FromBottom();
  }
}
void Obstacle1_MovingPanel::FromLeft() {
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x + U::OBS1_MOVING_PANEL_HORIZONTAL_MOVEMENT_RANGE,
                      U::OBS1_MOVING_PANEL_HORIZONTAL_MOVING_TIME),
        Ease::InOutCubic, U::OBS1_MOVING_PANEL_HORIZONTAL_STALL_TIME, [this] { FromRight(); });
}
void Obstacle1_MovingPanel::FromRight() {
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x - U::OBS1_MOVING_PANEL_HORIZONTAL_MOVEMENT_RANGE,
                      U::OBS1_MOVING_PANEL_HORIZONTAL_MOVING_TIME),
        Ease::InOutCubic, U::OBS1_MOVING_PANEL_HORIZONTAL_STALL_TIME, [this] { FromLeft(); });
}
// The vertical legs take their time from the component, unlike the horizontal ones, which share a
// constant.
void Obstacle1_MovingPanel::FromTop() {
  Phase(*this,
        Tweens::MoveY(gameObject(), Pos(*this).y - U::OBS1_MOVING_PANEL_VERTICAL_MOVEMENT_RANGE,
                      verticalMovingTime),
        Ease::InOutCubic, U::OBS1_MOVING_PANEL_VERTICAL_STALL_TIME, [this] { FromBottom(); });
}
void Obstacle1_MovingPanel::FromBottom() {
  Phase(*this,
        Tweens::MoveY(gameObject(), Pos(*this).y + U::OBS1_MOVING_PANEL_VERTICAL_MOVEMENT_RANGE,
                      verticalMovingTime),
        Ease::InOutCubic, U::OBS1_MOVING_PANEL_VERTICAL_STALL_TIME, [this] { FromTop(); });
}

// ---- Obstacle2_MobileSphere
void Obstacle2_MobileSphere::Start() {
  // The flag must match the placed height: an airborne sphere drops one jump height first, a
  // grounded one rises first. With the wrong choice the whole bounce runs one jump height too low
  // or too high.
  if (initOnAir)
    Fall();
  else
    Rise();
}
// OutCubic slows the sphere toward the top and InCubic in Fall speeds it up again, which gives the
// arc of a thrown ball.
void Obstacle2_MobileSphere::Rise() {
  Phase(*this,
        Tweens::MoveY(gameObject(), Pos(*this).y + U::OBS2_MOBILE_SPHERE_JUMPING_HEIGHT,
                      U::OBS2_MOBILE_SPHERE_JUMPING_TIME),
        Ease::OutCubic, 0, [this] { Fall(); });
}
void Obstacle2_MobileSphere::Fall() {
  Phase(*this,
        Tweens::MoveY(gameObject(), Pos(*this).y - U::OBS2_MOBILE_SPHERE_JUMPING_HEIGHT,
                      U::OBS2_MOBILE_SPHERE_JUMPING_TIME),
        Ease::InCubic, 0, [this] { Squash(); });
}
// Flattens the sphere on landing, then starts the next round. A full round takes 2.25 jumping
// times: with 0.8 s, 0.8 up, 0.8 down and 0.2 squashed.
void Obstacle2_MobileSphere::Squash() {
  const float t = U::OBS2_MOBILE_SPHERE_JUMPING_TIME * 0.25f;
  const Vector3 squashed{U::OBS2_MOBILE_SPHERE_SHRINKING_X_SCALE,
                         U::OBS2_MOBILE_SPHERE_SHRINKING_Y_SCALE, 1};
  Phase(*this, Tweens::Scale(gameObject(), squashed, t), kDefaultEase, 0, [this, t] {
    // The stretch back overlaps the next rise.
    Phase(*this, Tweens::Scale(gameObject(), Vec3::one, t), kDefaultEase, 0);
    // Rise alone carries the loop on; the stretch back has no completion. The two can run together
    // because one changes scale and the other position.
    Rise();
  });
}

// ---- Obstacle3_ImmobileSphere
void Obstacle3_ImmobileSphere::Grow() {
  // The scales here and in Shrink are absolute, so the loop settles between 1.5 and 0.6 whatever
  // scale the sphere was placed with, and cannot drift.
  Phase(*this, Tweens::Scale(gameObject(), 1.5f, U::OBS3_IMMOBILE_SPHERE_SCALING_TIME),
        Ease::InOutElastic, 0, [this] { Shrink(); });
}
void Obstacle3_ImmobileSphere::Shrink() {
  Phase(*this, Tweens::Scale(gameObject(), 0.6f, U::OBS3_IMMOBILE_SPHERE_SCALING_TIME),
        Ease::InOutElastic, 0, [this] { Grow(); });
}

// ---- Obstacle4_Springs_Bounce
void Obstacle4_Springs_Bounce::Bounce() {
  // Only the x scale changes, between the absolute values 1.5 and 0.5. The stall comes before both
  // phases, so the spring rests at either end.
  Phase(*this, Tweens::ScaleX(gameObject(), 1.5f, U::OBS4_SPRINGS_BOUNCING_TIME), Ease::OutElastic,
        U::OBS4_SPRINGS_STALL_TIME, [this] { Shrink(); });
}
void Obstacle4_Springs_Bounce::Shrink() {
  Phase(*this, Tweens::ScaleX(gameObject(), 0.5f, U::OBS4_SPRINGS_SHRINKING_TIME), Ease::OutCubic,
        U::OBS4_SPRINGS_STALL_TIME, [this] { Bounce(); });
}

// ---- Obstacle5_Saw_Horizontal_Movement
void Obstacle5_Saw_Horizontal_Movement::Start() {
  // A saw that is not moving starts no chain at all. Otherwise moveFromLeft says that it stands at
  // the left end and goes right first.
  if (!moving) return;
  if (moveFromLeft)
    Right();
  else
    Left();
}
// movementRange is read anew in each phase; changing it between Right and Left would shift the
// whole path.
void Obstacle5_Saw_Horizontal_Movement::Right() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x + movementRange, U::OBS5_SAW_MOVING_TIME),
        Ease::InOutQuad, U::OBS5_SAW_STALL_TIME, [this] { Left(); });
}
void Obstacle5_Saw_Horizontal_Movement::Left() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x - movementRange, U::OBS5_SAW_MOVING_TIME),
        Ease::InOutQuad, U::OBS5_SAW_STALL_TIME, [this] { Right(); });
}

// ---- Obstacle5_Saw_ManualTrigger
void Obstacle5_Saw_ManualTrigger::ChangeTrapStatus() {
  // Runs once: up 2.5 in half a phase, 11 toward -x in a full phase, down 2.5 in half a phase, two
  // phase times in all. The saw ends at its old height but 11 further along, and another call
  // starts from there.
  const float phase = U::OBS5_SAW_MANUAL_MOVING_PHASE_TIME;
  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y + 2.5f, phase * 0.5f), kDefaultEase, 0,
        [this, phase] {
          // The steps are nested so that each reads the position after the one before has
          // finished; the last drop, measured from the raised height, then lands on the original
          // one.
          Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x - 11.f, phase), kDefaultEase, 0,
                [this, phase] {
                  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y - 2.5f, phase * 0.5f),
                        kDefaultEase, 0);
                });
        });
}

// ---- Obstacle8_SlamHammer
void Obstacle8_SlamHammer::Slam() {
  // Turns 45 degrees from the current angle, and Raise turns the same amount back. OutBounce makes
  // the head rebound at the end of the blow.
  Phase(*this, Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, -45), U::OBS8_SLAMMING_TIME),
        Ease::OutBounce, U::OBS8_STALL_TIME, [this] { Raise(); });
}
void Obstacle8_SlamHammer::Raise() {
  Phase(*this, Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, 45), U::OBS8_SLAMMING_TIME),
        Ease::InCubic, U::OBS8_STALL_TIME, [this] { Slam(); });
}

// ---- Obstacle9_Axe
void Obstacle9_Axe::SwingRight() {
  // Both ends are absolute angles, 255 and 105, so the axe swings 150 degrees centred on 180 and
  // cannot drift. The x and y angles are driven to 0 as well.
  Phase(*this, Tweens::Rotate(gameObject(), {0, 0, 255}, U::OBS9_AXE_SLIDE_TIME), Ease::InOutSine,
        0, [this] { SwingLeft(); });
}
void Obstacle9_Axe::SwingLeft() {
  Phase(*this, Tweens::Rotate(gameObject(), {0, 0, 105}, U::OBS9_AXE_SLIDE_TIME), Ease::InOutSine,
        0, [this] { SwingRight(); });
}

// ---- Obstacle11_SpikeWall_Stab
void Obstacle11_SpikeWall_Stab::Start() {
  // The first retract is made with the range as set; a right wall then stabs the other way.
  Retract();
  // The sign must flip after Retract has fixed its target. For a right wall at x 5 with range 2,
  // the first retract goes to 3, then the range is -2, so Stab goes to 1 and Retract back to 3.
  // Flipped earlier, the wall would move between 7 and 5.
  if (!leftSide) movementRange = -movementRange;
}
void Obstacle11_SpikeWall_Stab::Retract() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x - movementRange, U::OBS11_SHRINKING_TIME),
        Ease::OutCirc, 0, [this] { Stab(); });
}
// The stall sits here, so the wall waits retracted before it strikes; Retract follows a stab at
// once.
void Obstacle11_SpikeWall_Stab::Stab() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x + movementRange, U::OBS11_STABBING_TIME),
        Ease::OutBounce, U::OBS11_STALL_TIME, [this] { Retract(); });
}

// ---- Obstacle12_StabbingSpikes_Stab
void Obstacle12_StabbingSpikes_Stab::Start() {
  if (stabbing) Stab();
}
// Rises 2.4 from the current height, so the spikes must be placed in their sunk position.
void Obstacle12_StabbingSpikes_Stab::Stab() {
  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y + 2.4f, U::OBS12_STABBING_TIME),
        Ease::OutBounce, 0, [this] { Sink(); });
}
void Obstacle12_StabbingSpikes_Stab::Sink() {
  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y - 2.4f, U::OBS12_SHRINKING_TIME),
        Ease::InOutSine, 0, [this] { StartCoroutine(WaitThenStab()); });
}
// The pause is a coroutine instead of a tween delay, so Stab reads the position after the wait,
// not before it.
Routine Obstacle12_StabbingSpikes_Stab::WaitThenStab() {
  co_await Wait(U::OBS12_STALL_TIME);
  Stab();
}

// ---- Obstacle13_SpikePit
void Obstacle13_SpikePit::SlideLeft() {
  // Goes toward -x first, so the placed position is the right end. The range is shared by these
  // pits, while movingTime belongs to the component.
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x - U::OBS13_SPIKEPIT_MOVEMENT_RANGE, movingTime),
        Ease::InOutSine, U::OBS13_SPIKEPIT_STALL_TIME, [this] { SlideRight(); });
}
void Obstacle13_SpikePit::SlideRight() {
  Phase(*this,
        Tweens::MoveX(gameObject(), Pos(*this).x + U::OBS13_SPIKEPIT_MOVEMENT_RANGE, movingTime),
        Ease::InOutSine, U::OBS13_SPIKEPIT_STALL_TIME, [this] { SlideLeft(); });
}

// ---- Obstacle15_SpikeBarrier_Open
void Obstacle15_SpikeBarrier_Open::ChangeTrapStatus() {
  // Clockwise is a negative turn about z. The barrier overshoots and settles: from 0 it goes to
  // -82.5 and back to -80. With t = 1.8 that takes 0.6 s and then 0.4 s, after the stall. It does
  // not close again, and another call turns it 80 degrees further.
  const float sign = startRotateCloclwise ? -1.f : 1.f;
  const float t = U::OBS15_SPIKEBARRIER_MOVING_TIME;
  Phase(*this,
        Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, sign * 82.5f), t / 3.f,
                       RotateMode::FastBeyond360),
        Ease::InSine, U::OBS15_SPIKEBARRIER_STALL_TIME, [this, sign, t] {
          Phase(*this,
                Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, -sign * 2.5f), t / 4.5f),
                Ease::OutCubic, 0);
        });
}

// ---- Obstacle15_SpikeBarrier_Spin
void Obstacle15_SpikeBarrier_Spin::Anticlockwise() {
  // A half turn with overshoot: 182.5 forward, then 2.5 back, 180 in all. Clockwise mirrors both
  // numbers, so a pair of turns restores the angle. FastBeyond360 keeps the turn as given; the
  // shortest way to 182.5 would be 177.5 in the other direction.
  const float t = U::OBS15_SPIKEBARRIER_MOVING_TIME;
  Phase(*this,
        Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, 182.5f), t,
                       RotateMode::FastBeyond360),
        Ease::InSine, U::OBS15_SPIKEBARRIER_STALL_TIME, [this, t] {
          Phase(*this, Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, -2.5f), t / 6.f),
                Ease::OutCubic, 0, [this] { Clockwise(); });
        });
}
void Obstacle15_SpikeBarrier_Spin::Clockwise() {
  const float t = U::OBS15_SPIKEBARRIER_MOVING_TIME;
  Phase(*this,
        Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, -182.5f), t,
                       RotateMode::FastBeyond360),
        Ease::InSine, U::OBS15_SPIKEBARRIER_STALL_TIME, [this, t] {
          Phase(*this, Tweens::Rotate(gameObject(), Eul(*this) + Vector3(0, 0, 2.5f), t / 6.f),
                Ease::OutCubic, 0, [this] { Anticlockwise(); });
        });
}

// ---- Obstacle16_RollingSpikeCylinder_Movement
void Obstacle16_RollingSpikeCylinder_Movement::Forward() {
  // First side of a rectangle in y and z, run in the order -z, -y, +z, +y. Placed at y 3, z 10
  // with yRange 2 and zRange 4, it visits z 6, y 1, z 10 and y 3 again. Each side takes phaseTime,
  // so a longer side is covered faster.
  Phase(*this, Tweens::MoveZ(gameObject(), Pos(*this).z - zRange, phaseTime), Ease::InOutSine,
        stallTime, [this] { Down(); });
}
void Obstacle16_RollingSpikeCylinder_Movement::Down() {
  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y - yRange, phaseTime), Ease::InOutSine,
        stallTime, [this] { Backward(); });
}
void Obstacle16_RollingSpikeCylinder_Movement::Backward() {
  Phase(*this, Tweens::MoveZ(gameObject(), Pos(*this).z + zRange, phaseTime), Ease::InOutSine,
        stallTime, [this] { Up(); });
}
void Obstacle16_RollingSpikeCylinder_Movement::Up() {
  Phase(*this, Tweens::MoveY(gameObject(), Pos(*this).y + yRange, phaseTime), Ease::InOutSine,
        stallTime, [this] { Forward(); });
}

// ---- Obstacle17_FragileObstacle
void Obstacle17_FragileObstacle::Start() {
  StartCoroutine(Release());
}
// Leaves the body's constraints as placed for half a second, then lifts them all. WakeUp is needed
// because a sleeping body is not simulated and could hang in place though free to fall.
Routine Obstacle17_FragileObstacle::Release() {
  co_await Wait(0.5f);
  if (Rigidbody* rb = rig.get()) {
    rb->constraints = RigidbodyConstraints::None;
    rb->WakeUp();
  }
}
// Only a collider with the neutral tag triggers this. The object is switched off, not destroyed.
void Obstacle17_FragileObstacle::OnTriggerEnter(Collider& other) {
  if (other.CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) gameObject().SetActive(false);
}

// ---- Obstacle19_DualRotatingPendulums
void Obstacle19_DualRotatingPendulums::Lift1() {
  // The parts take turns: part 1 out to -60 and back to 0, then part 2 out to 60 and back. As it
  // is a single chain, a missing part stops both pendulums when its turn comes.
  GameObject* p = rotatingPart1.get();
  if (!p) return;
  Phase(*this, Tweens::Rotate(*p, {0, 0, -60}, U::OBS19_DUAL_ROTATING_PENDULUMS_MOVING_TIME),
        Ease::OutCubic, 0, [this] { Drop1(); });
}
void Obstacle19_DualRotatingPendulums::Drop1() {
  GameObject* p = rotatingPart1.get();
  if (!p) return;
  Phase(*this, Tweens::Rotate(*p, {0, 0, 0}, U::OBS19_DUAL_ROTATING_PENDULUMS_MOVING_TIME),
        Ease::InCubic, 0, [this] { Lift2(); });
}
void Obstacle19_DualRotatingPendulums::Lift2() {
  GameObject* p = rotatingPart2.get();
  if (!p) return;
  Phase(*this, Tweens::Rotate(*p, {0, 0, 60}, U::OBS19_DUAL_ROTATING_PENDULUMS_MOVING_TIME),
        Ease::OutCubic, 0, [this] { Drop2(); });
}
void Obstacle19_DualRotatingPendulums::Drop2() {
  GameObject* p = rotatingPart2.get();
  if (!p) return;
  Phase(*this, Tweens::Rotate(*p, {0, 0, 0}, U::OBS19_DUAL_ROTATING_PENDULUMS_MOVING_TIME),
        Ease::InCubic, 0, [this] { Lift1(); });
}

// ---- Obstacle_SelfSpinner
void Obstacle_SelfSpinner::Start() {
  Vector3 target = Eul(*this);
  // The enum value is used directly as the vector index, so its order has to match x, y, z.
  target[static_cast<int>(spinningAxis)] += clockwise ? 360.f : -360.f;
  // A target 360 degrees away is the same orientation, so FastBeyond360 is needed for any turn at
  // all. Restart jumps back to the start angle, which looks identical, and linear easing keeps the
  // speed even across that seam.
  Tweens::Rotate(gameObject(), target, timePerRound, RotateMode::FastBeyond360)
      .SetEase(Ease::Linear)
      .SetLoops(-1, LoopType::Restart)
      .SetLink(*this);
}

// ---- Obstacle_XMovement
void Obstacle_XMovement::Start() {
  // Begins toward -x, so the placed position is the right end of the path; a piece with moving off
  // stays where it is.
  if (moving) SlideLeft();
}
void Obstacle_XMovement::SlideLeft() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x - movingRange, movingTime),
        Ease::InOutCubic, stallTime, [this] { SlideRight(); });
}
// Adds back what SlideLeft took off; movingRange must stay the same between the two for the piece
// to return to its place.
void Obstacle_XMovement::SlideRight() {
  Phase(*this, Tweens::MoveX(gameObject(), Pos(*this).x + movingRange, movingTime),
        Ease::InOutCubic, stallTime, [this] { SlideLeft(); });
}

}  // namespace ml
