/*
 * Declares the hazards of a level as scene components of two main kinds. Those on
 * ObstacleBehaviour that declare a Start begin there and carry their motion in the named phase
 * methods, while those on TrapBehaviour can be reached through Obstacle_Trigger_Interface:
 * TriggerButton calls ChangeTrapStatus on its trapElements without knowing the concrete class.
 * Obstacle17_FragileObstacle stands apart, built directly on Behaviour and reacting to a trigger
 * contact. Public fields hold each instance's own settings and references, and a class that refers
 * to other objects passes those references through the CloneMap in OnCloned.
 */
#pragma once
// The obstacle family: each drives its own object through an endless chain of motion phases
// (a tween of one property, optionally after a stall), started when the object starts; the
// triggered traps wait for their button. What kills is the obstacle's collider tag, not this.
#include "obstacles/TriggerButton.h"
#include "platform/physics.h"
#include "platform/tween.h"

namespace ml {

// Supplies Clone for traps, which derive from the trigger interface and so do not go through
// Behaviour<T>. T must be the class that derives from TrapBehaviour<T>; with another type the
// static_cast in Clone would be undefined behaviour.
template <class T>
class TrapBehaviour : public Obstacle_Trigger_Interface {
 public:
  std::unique_ptr<Component> Clone() const override {
    // Copy-constructs the full derived type, so the fields a trap adds, such as stabbing, come
    // along without a Clone of its own.
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

/// Base of the moving obstacles: `Phase` starts one phase of the chain.
template <class T>
class ObstacleBehaviour : public Behaviour<T> {
 protected:
  // The obstacles built on this declare no per-frame method; their motion is begun from Start or
  // from outside. A subclass that adds a per-frame method has to override this again.
  bool WantsFrameCalls() const override { return false; }
};

class Obstacle1_MovingLongBox : public ObstacleBehaviour<Obstacle1_MovingLongBox> {
 public:
  bool moving = false;
  float movingTime = 1.6f;
  void Start() override;
  void SlideLeft();
  void SlideRight();
};

class Obstacle1_MovingPanel : public ObstacleBehaviour<Obstacle1_MovingPanel> {
 public:
  bool horizontalMove = false;
  float verticalMovingTime = 1.2f;
  bool movingFromLeft = false;
  bool movingFromTop = false;
  void Start() override;
  void FromLeft();
  void FromRight();
  void FromTop();
  void FromBottom();
};

class Obstacle2_MobileSphere : public ObstacleBehaviour<Obstacle2_MobileSphere> {
 public:
  bool initOnAir = false;
  void Start() override;
  void Rise();
  void Fall();
  void Squash();
};

class Obstacle3_ImmobileSphere : public ObstacleBehaviour<Obstacle3_ImmobileSphere> {
 public:
  void Start() override { Grow(); }
  void Grow();
  void Shrink();
};

class Obstacle4_Springs_Bounce : public ObstacleBehaviour<Obstacle4_Springs_Bounce> {
 public:
  void Start() override { Bounce(); }
  void Bounce();
  void Shrink();
};

/// Goes round only through its trap animation (its button's "ButtonClicked").
class Obstacle5_Saw_GoAround : public ObstacleBehaviour<Obstacle5_Saw_GoAround> {};

class Obstacle5_Saw_Horizontal_Movement
    : public ObstacleBehaviour<Obstacle5_Saw_Horizontal_Movement> {
 public:
  bool moving = false;
  bool moveFromLeft = false;
  float movementRange = 10.f;
  void Start() override;
  void Right();
  void Left();
};

// Has no Start of its own, so nothing declared here moves it before ChangeTrapStatus is called. A
// TriggerButton makes that call only with usingScript set and this trap listed in trapElements.
class Obstacle5_Saw_ManualTrigger : public TrapBehaviour<Obstacle5_Saw_ManualTrigger> {
 public:
  /// Up, across, down, once.
  void ChangeTrapStatus() override;
};

class Obstacle8_SlamHammer : public ObstacleBehaviour<Obstacle8_SlamHammer> {
 public:
  void Start() override { Slam(); }
  void Slam();
  void Raise();
};

class Obstacle9_Axe : public ObstacleBehaviour<Obstacle9_Axe> {
 public:
  void Start() override { SwingRight(); }
  void SwingRight();
  void SwingLeft();
};

class Obstacle11_SpikeWall_Stab : public ObstacleBehaviour<Obstacle11_SpikeWall_Stab> {
 public:
  bool leftSide = false;
  float movementRange = 2.7f;
  void Start() override;
  void Retract();
  void Stab();
};

// Besides the button entry this trap has its own Start and a WaitThenStab routine. The button path
// goes straight to Stab and does not consult the stabbing flag.
class Obstacle12_StabbingSpikes_Stab : public TrapBehaviour<Obstacle12_StabbingSpikes_Stab> {
 public:
  bool stabbing = true;
  void Start() override;
  /// Starts a stab (another chain when one runs).
  void ChangeTrapStatus() override { Stab(); }
  void Stab();
  void Sink();

 private:
  Routine WaitThenStab();
};

class Obstacle13_SpikePit : public ObstacleBehaviour<Obstacle13_SpikePit> {
 public:
  float movingTime = 2.f;
  void Start() override { SlideLeft(); }
  void SlideLeft();
  void SlideRight();
};

class Obstacle15_SpikeBarrier_Open : public TrapBehaviour<Obstacle15_SpikeBarrier_Open> {
 public:
  bool startRotateCloclwise = false;
  /// Opens once: turns 82.5 degrees and settles back 2.5.
  void ChangeTrapStatus() override;
};

class Obstacle15_SpikeBarrier_Spin : public ObstacleBehaviour<Obstacle15_SpikeBarrier_Spin> {
 public:
  void Start() override { Anticlockwise(); }
  void Anticlockwise();
  void Clockwise();
};

class Obstacle16_RollingSpikeCylinder_Movement
    : public ObstacleBehaviour<Obstacle16_RollingSpikeCylinder_Movement> {
 public:
  float yRange = 3, zRange = 12;
  float phaseTime = 1.5f, stallTime = 0.4f;
  void Start() override { Forward(); }
  void Forward();
  void Down();
  void Backward();
  void Up();
};

// Derives from Behaviour directly, not from ObstacleBehaviour, because it runs no phase chain;
// that is why it repeats the WantsFrameCalls override below.
class Obstacle17_FragileObstacle : public Behaviour<Obstacle17_FragileObstacle> {
 public:
  Ref<Rigidbody> rig;
  void Start() override;
  /// A character's body breaks the piece: it switches itself off.
  void OnTriggerEnter(Collider& other) override;
  // The clone's rig has to be looked up in the map so that it can refer to the cloned body instead
  // of the source's.
  void OnCloned(const CloneMap& map) override { map.Remap(rig); }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine Release();
};

class Obstacle19_DualRotatingPendulums
    : public ObstacleBehaviour<Obstacle19_DualRotatingPendulums> {
 public:
  Ref<GameObject> rotatingPart1, rotatingPart2;
  void Start() override { Lift1(); }
  void Lift1();
  void Drop1();
  void Lift2();
  void Drop2();
  // Each part is a separate object held by reference, so each needs its own Remap. A Ref field
  // added to this class must be added here too, or clones would miss it.
  void OnCloned(const CloneMap& map) override {
    map.Remap(rotatingPart1);
    map.Remap(rotatingPart2);
  }
};

// The explicit values pin x, y and z to 0, 1 and 2, so reordering the names would not change a
// number already stored for an axis.
enum class spinAxis { x = 0, y = 1, z = 2 };

class Obstacle_SelfSpinner : public ObstacleBehaviour<Obstacle_SelfSpinner> {
 public:
  spinAxis spinningAxis = spinAxis::x;
  float timePerRound = 2.5f;
  bool clockwise = true;
  void Start() override;
};

class Obstacle_XMovement : public ObstacleBehaviour<Obstacle_XMovement> {
 public:
  bool moving = false;
  float movingRange = 8, movingTime = 1.8f, stallTime = 0.3f;
  void Start() override;
  void SlideLeft();
  void SlideRight();
};

}  // namespace ml
