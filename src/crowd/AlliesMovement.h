#pragma once
// Turns the one-finger drag into motion of every crowd member: forward along +z while the finger
// is held (always during a boost), sideways with a ramped speed between the walls of the path,
// and a yaw toward the sideways direction that returns to straight ahead. Owns the boost.
// Lives on the crowd object beside AlliesController; all members move by the same displacement.
#include <cstdint>
#include <vector>

#include "platform/scene.h"

namespace ml {

class GameMaster;
class EndgameController;
class AlliesController;
class CharacterAnimator;
class TuningSlider;

class AlliesMovement : public Behaviour<AlliesMovement> {
 public:
  Ref<GameMaster> gameMaster;
  Ref<EndgameController> endgameController;
  Ref<AlliesController> alliesController;

  bool boosting = false;
  float boostingTime = 0;            // seconds since the boost started
  float speedmoveHozi = 0;           // sideways speed, units/s
  float maxSpeedHori = 12.5f;        // sideways cap before the boost factor
  float kIncreaseSpeedHori = 1;      // per-frame increment of the sideways speed
  float kConvertPxtoWorldUnit = 45;  // pixels per unit
  float kModeSpeed = 1.5f;
  float kcheckzero = 0.005f;  // dead zone of the pending input, units
  float kcheckpx = 2;         // finger motion that counts as a reversal, pixels
  float kSpeedCurr = 1;
  float XAxisInput = 0;          // pending sideways displacement, units (negative is left)
  float prePos = -10000;         // finger x at the previous frame, pixels
  Vector3 currRotaion{0, 0, 0};  // local Euler angles of every member; only y changes
  float CurrRotationY = 0;       // target yaw
  float minsh = 10, maxsh = 16;  // sideways cap for a small and a large pending input
  float minksh = 0.8f, maxksh = 2;
  float mindxin = 0.05f, maxndxin = 1;
  Ref<GameObject> speedWarpFX;
  Ref<TuningSlider> slHspeed, slds;  // optional

  bool Boosting() const { return boosting; }
  /// Starts a boost, or restarts its timer when one runs.
  void StartBoosting();
  /// Ends a boost at once, effect and all, without touching the members (the crowd is being
  /// reset, so nothing of one run's boost reaches the next).
  void StopBoosting();

  void Start() override;
  void Update() override;

  // The steps of a frame, public for tests and tools.
  void MoveVertically();
  void InputStep(float dragFactor, float fingerX);
  void MoveHorizontally();
  void increaseSpeed();
  void calcurotation();
  void changeRotation();
  void decreaseRotation();

  /// The left and right limits of the crowd's outermost members (-7 and +7).
  static float LeftLimit();
  static float RightLimit();

 private:
  // A member and its animator, found once per change of the crowd.
  struct Member {
    Ref<GameObject> object;
    Ref<CharacterAnimator> animator;
  };
  Routine DisableSpeedFX();
  void WireSlider(TuningSlider& slider, float AlliesMovement::*field);
  void IdleAll();
  /// The members of the crowd, up to date with it.
  std::vector<Member>& Members(AlliesController& allies);
  /// Its animator, looked up again only when the one found before is gone.
  static CharacterAnimator* AnimatorOf(Member& m, GameObject& o);
  /// Moves every member by `delta` (world units); with `euler` sets its local angles, with
  /// `runMultiplier` sets its run speed and asks it to run.
  void MoveAll(AlliesController& allies, const Vector3& delta, const Vector3* euler,
               const float* runMultiplier);

  std::vector<Member> members_;
  const AlliesController* membersOf_ = nullptr;
  uint64_t membersVersion_ = 0;
};

}  // namespace ml
