/*
 * Assembles the battle's object templates from generated meshes, clips and colliders, then hands
 * them out for copying. BuildBattleBodies sets the layer rules, builds the bullet and rocket, then
 * the troop, boss, king and gunman, and last the two pools that hold the troop and bullet
 * templates. Troop, boss and gunman share one soldier builder, and the caller adds what sets each
 * apart. Clips find body parts by name, and fire points sit just beyond the muzzles of the gun
 * meshes, so names and measurements here depend on each other. BuildGunman works from the gunman
 * template that the latest build left behind.
 */
#include "content/BattleBodies.h"

#include <string>
#include <vector>

#include "battle/BossEquipment.h"
#include "battle/BossHealthBar.h"
#include "battle/BulletController.h"
#include "battle/EnemyAnimationEvent.h"
#include "battle/EnemyAnimators.h"
#include "battle/EnemyColliderHandle.h"
#include "battle/FloatingBar.h"
#include "battle/GunFight.h"
#include "battle/Gunfire.h"
#include "battle/KingDeathFX.h"
#include "battle/PoolingBullet.h"
#include "battle/RocketController.h"
#include "content/Characters.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "crowd/CharactersDeathFX.h"
#include "level/BaseEnemyObj.h"
#include "level/PoolEnemy.h"
#include "platform/animation.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace ml::content {

namespace U = Utilities;

namespace {

// Written only at the end of BuildBattleBodies and read by BuildGunman. Each build replaces it, so
// copies come from the latest build, whichever scene is passed to BuildGunman.
Ref<GameObject> gLastGunman;

// ---------------------------------------------------------------- clips

// The shooting events of one gun kind: (point of the cycle, event).
using Shots = std::vector<AnimationEvent>;

// Builds one shooting pose around its event list: the gun slides back by `kick` and the body rocks
// by 40 times that in degrees, so a kick of 0.04 rocks it 1.6 degrees. `raise` goes to HoldGun and
// is what separates the two poses when they share a shot list.
AnimationClip ShootClip(const std::string& name, float length, const Shots& shots, float raise,
                        float kick) {
  AnimationClip c{name, length, true, {}, shots};
  HoldGun(c.channels, raise);
  AnimationChannel recoil;
  recoil.bone = "gun";
  recoil.swingPosition = {0, 0, -kick};
  // One recoil per event: the gatling's four events give four kicks a cycle. The count includes
  // sound events, and an empty list still gives one kick rather than a still gun.
  recoil.cycles = std::max<float>(1.f, static_cast<float>(shots.size()));
  c.channels.push_back(recoil);
  c.channels.push_back(Ch("Body", {-4, 0, 0}, {kick * 40, 0, 0}, recoil.cycles));
  return c;
}

// Idle, Run, Dance and the two shooting poses, under `prefix`.
void AddClips(AnimatorController& ctl, const std::string& prefix, const Shots& shoot1,
              const Shots& shoot2, float shootLength, float kick) {
  {
    AnimationClip c{prefix + "Idle", 2.f, true, {}, {}};
    HoldGun(c.channels);
    c.channels.push_back(Bob("Body", {0, 0.015f, 0}, 1));
    c.channels.push_back(Ch("Head", Vec3::zero, {0, 6, 0}, 1));
    // The state is keyed by the clip's full name, so the prefix "Gatling_" gives "Gatling_Idle".
    // Whoever plays a state must use the prefix its gun was added with.
    ctl.AddState(c.name, c);
  }
  {
    AnimationClip c{prefix + "Run", 0.6f, true, {}, {}};
    HoldGun(c.channels);
    // Both legs take the same swing, half a cycle apart, so one goes forward while the other goes
    // back.
    c.channels.push_back(Ch("LegL", Vec3::zero, {40, 0, 0}, 1, 0));
    c.channels.push_back(Ch("LegR", Vec3::zero, {40, 0, 0}, 1, 0.5f));
    c.channels.push_back(Ch("Body", {8, 0, 0}, {0, 4, 0}, 1));
    // Two bobs for each leg cycle, one for each step; an odd count would make the left and right
    // steps look different.
    c.channels.push_back(Bob("Body", {0, 0.05f, 0}, 2));
    ctl.AddState(c.name, c);
  }
  // The two poses differ by their shot lists and by the raise of 0 or 8. A gun that passes one
  // list twice still gets two distinct poses.
  ctl.AddState(prefix + "Shoot1", ShootClip(prefix + "Shoot1", shootLength, shoot1, 0, kick));
  ctl.AddState(prefix + "Shoot2", ShootClip(prefix + "Shoot2", shootLength, shoot2, 8, kick));
  {
    // The one clip here that does not call HoldGun: the arms are thrown up by channels of their
    // own, half a cycle apart.
    AnimationClip c{prefix + "Dance", 1.f, true, {}, {}};
    c.channels.push_back(Ch("Body", Vec3::zero, {0, 0, 12}, 1));
    c.channels.push_back(Ch("ArmL", {-160, 0, 20}, {0, 0, 25}, 2));
    c.channels.push_back(Ch("ArmR", {-160, 0, -20}, {0, 0, 25}, 2, 0.5f));
    c.channels.push_back(Ch("LegL", Vec3::zero, {20, 0, 0}, 2));
    c.channels.push_back(Ch("LegR", Vec3::zero, {20, 0, 0}, 2, 0.5f));
    c.channels.push_back(Bob("Body", {0, 0.08f, 0}, 2));
    ctl.AddState(c.name, c);
  }
}

// Troop and gunman share this controller. Its states carry no prefix, since their gun never
// changes kind here. The rifle pose's sound event counts as a kick, so the gun recoils twice a
// cycle in both poses.
AnimatorControllerPtr TroopController() {
  auto ctl = std::make_shared<AnimatorController>();
  // A rifle: a burst with its sound, then a second round; the pistol pose fires twice.
  AddClips(*ctl, "", {{0.1f, "PlayRifleGunSound"}, {0.55f, "PlayRifleGunFX"}},
           {{0.2f, "PlayPistolFX"}, {0.7f, "PlayPistolFX"}}, 0.5f, 0.04f);
  return ctl;
}

// One set of five clips for each of six guns, 30 states in a single controller, so a change of gun
// is a change of prefix. Each gun uses one shot list for both poses. The prefixes come in the same
// order as the meshes in LuxuryGuns; a new gun needs an entry in both.
AnimatorControllerPtr BossController() {
  auto ctl = std::make_shared<AnimatorController>();
  // The two events are half a cycle apart, so the pistols alternate evenly even across the loop.
  // With a length of 0.6 they fall at 0.12 and 0.42.
  const Shots dual{{0.2f, "PlayDualHandGun1"}, {0.7f, "PlayDualHandGun2"}};
  const Shots rifle{
      {0.1f, "PlayRifleGunSound"}, {0.4f, "PlayRifleGunFX"}, {0.7f, "PlayRifleGunFX"}};
  // Spaced by a quarter cycle, and the step from 0.8 round to the next 0.05 is a quarter too, so
  // the fire has no gap where the clip repeats. At a length of 0.5 that is one event every 0.125.
  const Shots gatling{{0.05f, "PlayMachineGunFX"},
                      {0.3f, "PlayMachineGunFX"},
                      {0.55f, "PlayMachineGunFX"},
                      {0.8f, "PlayMachineGunFX"}};
  const Shots nova{{0.3f, "PlayShotGunFX"}};
  const Shots rocket{{0.5f, "PlayRocketFX"}};
  const Shots canon{{0.5f, "PlayCanonGunFX"}};
  AddClips(*ctl, "Dual_Pistol_", dual, dual, 0.6f, 0.05f);
  AddClips(*ctl, "Rifle_", rifle, rifle, 0.6f, 0.05f);
  AddClips(*ctl, "Gatling_", gatling, gatling, 0.5f, 0.03f);
  AddClips(*ctl, "Nova_", nova, nova, 0.9f, 0.1f);
  AddClips(*ctl, "Bazooka_", rocket, rocket, 2.f, 0.15f);
  AddClips(*ctl, "Canon_", canon, canon, 2.2f, 0.2f);
  return ctl;
}

// ---------------------------------------------------------------- guns

// Guns along +z; the colour is in the mesh, since equipping swaps only the mesh.
Mesh Rifle(const Color& body, const Color& trim) {
  // The barrel is 0.3 long and centred at 0.46, so it ends at 0.61. The flash and rifle fire
  // points sit at 0.62 on the same height of 0.02; move them if the barrel changes.
  return MeshBuilder()
      .Add(MeshGen::Box({0.08f, 0.12f, 0.62f}), Vec3::zero, Vec3::zero, Vec3::one, body)
      .Add(MeshGen::Cylinder(0.025f, 0.3f, 6), {0, 0.02f, 0.46f}, {90, 0, 0}, Vec3::one, body)
      .Add(MeshGen::Box({0.07f, 0.1f, 0.22f}), {0, -0.03f, -0.41f}, Vec3::zero, Vec3::one, trim)
      .Add(MeshGen::Box({0.06f, 0.2f, 0.08f}), {0, -0.13f, 0.08f}, {15, 0, 0}, Vec3::one, trim)
      .Build("EnemyRifle");
}

// The order follows the clip prefixes in BossController: pistol, rifle, gatling, nova, bazooka,
// canon. The muzzles differ from gun to gun, and BuildBattleBodies gives the boss fire points to
// suit them.
std::vector<MeshPtr> LuxuryGuns() {
  const Color gold{1.f, 0.8f, 0.25f, 1}, dark{0.25f, 0.2f, 0.15f, 1}, white{0.95f, 0.95f, 0.95f, 1};
  std::vector<MeshPtr> g;
  g.push_back(
      MeshBuilder()  // Dual_Pistol
          .Add(MeshGen::Box({0.07f, 0.1f, 0.32f}), {0, 0, 0.08f}, Vec3::zero, Vec3::one, gold)
          .Add(MeshGen::Box({0.06f, 0.18f, 0.08f}), {0, -0.11f, -0.04f}, {-15, 0, 0}, Vec3::one,
               dark)
          .BuildShared("Dual_Pistol"));
  g.push_back(Share(Rifle(gold, white)));  // AKM
  {
    MeshBuilder b;  // Gatling: six barrels round a drum
    b.Add(MeshGen::Cylinder(0.12f, 0.3f, 10), {0, 0, -0.1f}, {90, 0, 0}, Vec3::one, dark);
    // Barrels stand 60 degrees apart on a ring of radius 0.07: barrel 1 lands at about (0.035,
    // 0.061). Each is 0.7 long and centred at 0.4, so the muzzles are at 0.75, just behind the
    // machine gun's fire point at 0.78.
    for (int i = 0; i < 6; ++i) {
      const float a = 6.2832f * static_cast<float>(i) / 6.f;
      b.Add(MeshGen::Cylinder(0.025f, 0.7f, 6), {0.07f * std::cos(a), 0.07f * std::sin(a), 0.4f},
            {90, 0, 0}, Vec3::one, gold);
    }
    g.push_back(b.BuildShared("Gatling"));
  }
  g.push_back(
      MeshBuilder()  // Nova: a pump shotgun
          .Add(MeshGen::Cylinder(0.045f, 0.8f, 8), {0, 0.03f, 0.25f}, {90, 0, 0}, Vec3::one, gold)
          .Add(MeshGen::Cylinder(0.05f, 0.25f, 8), {0, -0.04f, 0.3f}, {90, 0, 0}, Vec3::one, dark)
          .Add(MeshGen::Box({0.08f, 0.14f, 0.3f}), {0, -0.02f, -0.25f}, Vec3::zero, Vec3::one, dark)
          .BuildShared("Nova"));
  // The gold ring ends at 0.795 and the tube's axis is raised to 0.15, which is why the rocket
  // fire point sits at height 0.15 and 0.8 forward rather than on the gun's own axis.
  g.push_back(
      MeshBuilder()  // Bazooka: a tube on the shoulder
          .Add(MeshGen::Cylinder(0.11f, 1.3f, 10), {0, 0.15f, 0.1f}, {90, 0, 0}, Vec3::one,
               {0.35f, 0.45f, 0.25f, 1})
          .Add(MeshGen::Cylinder(0.14f, 0.15f, 10), {0, 0.15f, 0.72f}, {90, 0, 0}, Vec3::one, gold)
          .Add(MeshGen::Box({0.06f, 0.18f, 0.08f}), {0, -0.02f, 0}, Vec3::zero, Vec3::one, dark)
          .BuildShared("Bazooka"));
  g.push_back(
      MeshBuilder()  // Canon: a short fat barrel on a carriage
          .Add(MeshGen::Cylinder(0.18f, 1.f, 12), {0, 0.05f, 0.2f}, {90, 0, 0}, Vec3::one, dark)
          .Add(MeshGen::Torus(0.19f, 0.04f, 12, 5), {0, 0.05f, 0.7f}, {90, 0, 0}, Vec3::one, gold)
          .Add(MeshGen::Sphere(0.2f, 8, 6), {0, 0.05f, -0.3f}, Vec3::zero, Vec3::one, gold)
          .BuildShared("Canon"));
  return g;
}

// ---------------------------------------------------------------- soldier

struct SoldierLook {
  // Handles to materials and meshes, not the data itself. The boss starts from a copy of the enemy
  // look and replaces only shirt and trousers, which leaves the troop's look untouched and shares
  // the rest.
  MaterialPtr shirt, skin, trousers, helmet, shadow, gun;
  MeshPtr body, head, arm, leg, helmetMesh, shadowMesh, rifle;
};

SoldierLook EnemyLook() {
  SoldierLook k;
  k.shirt = Paint("EnemyShirt", {0.78f, 0.16f, 0.14f, 1});
  k.skin = Paint("EnemySkin", {0.93f, 0.74f, 0.58f, 1});
  k.trousers = Paint("EnemyTrousers", {0.25f, 0.12f, 0.1f, 1});
  k.helmet = Paint("EnemyHelmet", {0.3f, 0.08f, 0.08f, 1});
  k.shadow = Paint("Shadow", {0.1f, 0.1f, 0.1f, 0.5f});
  // White, because the guns carry their colours in the mesh and a tint here would alter every gun.
  k.gun = Paint("Gun", {1, 1, 1, 1});
  k.body = Share(MeshBuilder()
                     .Add(MeshGen::Box({0.52f, 0.56f, 0.32f}), {0, 0.28f, 0})
                     .Add(MeshGen::Box({0.5f, 0.1f, 0.34f}), {0, 0.05f, 0}, Vec3::zero, Vec3::one,
                          {0.2f, 0.15f, 0.1f, 1})
                     .Add(MeshGen::Box({0.1f, 0.5f, 0.34f}), {0.12f, 0.3f, 0}, {0, 0, 25},
                          Vec3::one, {0.2f, 0.15f, 0.1f, 1})
                     .Build("EnemyBody"));
  k.head = Share(MeshGen::Sphere(0.2f, 10, 6));
  // The box hangs below its origin, from 0.03 down to -0.47, so rotating the part swings the arm
  // from the shoulder. The leg below is built the same way, from 0 to -0.62, to turn at the hip.
  k.arm = Share(MeshBuilder().Add(MeshGen::Box({0.13f, 0.5f, 0.13f}), {0, -0.22f, 0}).Build("Arm"));
  k.leg =
      Share(MeshBuilder().Add(MeshGen::Box({0.18f, 0.62f, 0.18f}), {0, -0.31f, 0}).Build("Leg"));
  k.helmetMesh =
      Share(MeshBuilder()
                .Add(MeshGen::Sphere(0.23f, 10, 6), {0, 0.06f, 0}, Vec3::zero, {1, 0.7f, 1})
                .Add(MeshGen::Box({0.5f, 0.03f, 0.5f}), {0, 0.03f, 0})
                .Build("Helmet"));
  k.shadowMesh = Share(MeshGen::Cylinder(0.38f, 0.01f, 12));
  k.rifle = Share(Rifle({0.15f, 0.15f, 0.17f, 1}, {0.35f, 0.22f, 0.12f, 1}));
  return k;
}

// A fire point under `gun` at the muzzle with its own flash; `alongRight` turns it so its right
// axis runs along the barrel (else its forward does).
GameObject& FirePoint(Scene& s, GameObject& gun, const char* name, Vector3 muzzle,
                      bool alongRight = true) {
  GameObject& fp = Part(s, gun.transform(), name, nullptr, nullptr, muzzle);
  // Turning by -90 degrees about y carries the point's right axis onto the gun's forward, so code
  // that shoots along "right" shoots down the barrel.
  if (alongRight) fp.transform().SetLocalEulerAngles({0, -90, 0});
  BuildMuzzleFlash(s, &fp.transform());
  return fp;
}

// Plain pointers into a template the scene owns, passed back so the caller can finish it. `gun1`
// stays null unless two guns were asked for.
struct Soldier {
  GameObject* root = nullptr;
  GameObject* model = nullptr;
  GameObject* head = nullptr;
  GameObject* gun = nullptr;
  GameObject* gun1 = nullptr;
  Animator* animator = nullptr;
  EnemyAnimationEvent* shooter = nullptr;
};

// Builds what troop, boss and gunman have in common: the animated model, hit trigger, shadow,
// blood, shooting component and death effect. The part names "Body", "Head", "ArmL", "ArmR",
// "LegL" and "LegR" are the ones the clip channels drive; renaming one leaves it still. The caller
// must still add the animator behaviour and the rocket template.
Soldier BuildSoldier(Scene& s, const SoldierLook& k, const char* name,
                     const AnimatorControllerPtr& controller, bool twoGuns,
                     const CharacterTemplates& chars) {
  Soldier out;
  GameObject& c = s.CreateTemplate(name);
  out.root = &c;
  // The temporary string lives until this statement ends, so its c_str() is good for the call
  // itself but must not be kept in a variable.
  GameObject& model = Part(s, c.transform(), std::string(U::CHARACTER_MESH_NAME).c_str(), nullptr,
                           nullptr, Vec3::zero);
  out.model = &model;
  auto& animator = model.AddComponent<Animator>();
  animator.controller = controller;
  out.animator = &animator;
  Part(s, model.transform(), "Body", k.body, k.shirt, {0, 0.95f, 0});
  GameObject& head = Part(s, model.transform(), "Head", k.head, k.skin, {0, 1.52f, 0});
  out.head = &head;
  GameObject& gun = Part(s, model.transform(), std::string(U::GUN_NAME).c_str(), k.rifle, k.gun,
                         {0.08f, 1.15f, 0.42f});
  out.gun = &gun;
  if (twoGuns) {
    GameObject& gun1 = Part(s, model.transform(), std::string(U::GUN1_NAME).c_str(), k.rifle, k.gun,
                            {-0.2f, 1.15f, 0.42f});
    out.gun1 = &gun1;
  }
  Part(s, model.transform(), "ArmL", k.arm, k.skin, {-0.33f, 1.45f, 0});
  Part(s, model.transform(), "ArmR", k.arm, k.skin, {0.33f, 1.45f, 0});
  Part(s, model.transform(), "LegL", k.leg, k.trousers, {-0.13f, 0.9f, 0});
  Part(s, model.transform(), "LegR", k.leg, k.trousers, {0.13f, 0.9f, 0});

  // The trigger hangs from the root rather than the model, so clips that move the body do not move
  // the target. The capsule runs from the ground to 1.9. Its layer matters: SetupBattleLayers lets
  // only ally bullets meet it.
  GameObject& hit = s.CreateObject("HitTrigger", &c.transform());
  hit.SetLayer(Gunfire::EnemyCharsLayer());
  auto& capsule = hit.AddComponent<CapsuleCollider>();
  capsule.isTrigger = true;
  capsule.radius = 0.4f;
  capsule.height = 1.9f;
  capsule.center = {0, 0.95f, 0};
  auto& handle = hit.AddComponent<EnemyColliderHandle>();
  handle.hitCollider = capsule;

  Part(s, c.transform(), "Shadow", k.shadowMesh, k.shadow, {0, 0.01f, 0});
  GameObject& blood =
      Particle(s, &c.transform(), "BloodFX", ParticlePreset::Blood, {0.75f, 0.05f, 0.05f, 1});
  blood.transform().SetLocalPosition({0, 1.2f, 0});
  handle.bloodFX = blood;

  // The gun's first child is its flash (the pistol's muzzle), the fire points follow.
  BuildMuzzleFlash(s, &gun.transform()).transform().SetLocalPosition({0, 0.02f, 0.62f});
  auto& shooter = c.AddComponent<EnemyAnimationEvent>();
  out.shooter = &shooter;
  shooter.gun = gun;
  shooter.firePointRifle = FirePoint(s, gun, "firePointRifle", {0, 0.02f, 0.62f});
  // This point keeps its forward along the barrel, while the rifle point above uses its right
  // axis. The boss replaces both with points of the right-axis kind.
  shooter.firePoint = FirePoint(s, gun, "firePoint", {0, 0.02f, 0.62f}, false);

  auto& death = c.AddComponent<CharactersDeathFX>();
  death.deathFXPrefab = chars.deathFX;
  PaintDeathPieces(death);
  return out;
}

// ---------------------------------------------------------------- boss extras

void BossCostumeSet(Scene& s, GameObject& head) {
  // BuildBattleBodies looks this anchor up by name to fill BossCostumes, so the two strings must
  // match.
  GameObject& anchor = Part(s, head.transform(), "HeadAnchor", nullptr, nullptr, Vec3::zero);
  const Color gold{1, 0.8f, 0.2f, 1};
  // Holds the mesh by value so the list can be written out in one place; the loop at the end moves
  // each mesh into a shared one, after which the list is spent.
  struct Costume {
    const char* name;
    Color color;
    Mesh mesh;
  };
  std::vector<Costume> list;
  {
    MeshBuilder b;  // a crown
    b.Add(MeshGen::Cylinder(0.2f, 0.12f, 10), {0, 0.22f, 0});
    // Five spikes at 72-degree steps on a ring of radius 0.17, slightly inside the band's 0.2 so
    // that they grow out of it.
    for (int i = 0; i < 5; ++i) {
      const float a = 6.2832f * static_cast<float>(i) / 5.f;
      b.Add(MeshGen::Cone(0.05f, 0.14f, 5), {0.17f * std::cos(a), 0.34f, 0.17f * std::sin(a)});
    }
    list.push_back({"bossHead1", gold, b.Build("Crown")});
  }
  list.push_back({"bossHead2",
                  {0.2f, 0.2f, 0.22f, 1},
                  MeshBuilder()
                      .Add(MeshGen::Sphere(0.24f, 10, 6), {0, 0.08f, 0}, Vec3::zero, {1, 0.8f, 1})
                      .Add(MeshGen::Box({0.3f, 0.06f, 0.06f}), {0, 0.02f, 0.22f})
                      .Build("Helm")});
  list.push_back({"bossHead3",
                  {0.1f, 0.1f, 0.1f, 1},
                  MeshBuilder()
                      .Add(MeshGen::Cylinder(0.16f, 0.35f, 10), {0, 0.35f, 0})
                      .Add(MeshGen::Cylinder(0.28f, 0.03f, 12), {0, 0.18f, 0})
                      .Build("TopHat")});
  list.push_back({"bossHead4",
                  {0.9f, 0.9f, 0.85f, 1},
                  MeshBuilder()
                      .Add(MeshGen::Cone(0.06f, 0.3f, 6), {0.16f, 0.25f, 0}, {0, 0, -30})
                      .Add(MeshGen::Cone(0.06f, 0.3f, 6), {-0.16f, 0.25f, 0}, {0, 0, 30})
                      .Build("Horns")});
  list.push_back({"bossHead5",
                  {0.15f, 0.5f, 0.2f, 1},
                  MeshBuilder()
                      .Add(MeshGen::Sphere(0.22f, 10, 6), {0, 0.1f, 0}, Vec3::zero, {1, 0.6f, 1})
                      .Add(MeshGen::Box({0.34f, 0.03f, 0.22f}), {0, 0.08f, 0.22f})
                      .Build("Cap")});
  list.push_back({"bossHead6",
                  {0.85f, 0.2f, 0.2f, 1},
                  MeshBuilder()
                      .Add(MeshGen::Torus(0.2f, 0.05f, 12, 5), {0, 0.1f, 0})
                      .Add(MeshGen::Box({0.04f, 0.25f, 0.04f}), {0, 0.08f, -0.24f}, {-40, 0, 0})
                      .Build("Bandana")});
  list.push_back(
      {"bossHead7",
       {0.6f, 0.3f, 0.9f, 1},
       MeshBuilder().Add(MeshGen::Cone(0.24f, 0.55f, 10), {0, 0.42f, 0}).Build("Wizard")});
  list.push_back(
      {"bossHead8", gold,
       MeshBuilder().Add(MeshGen::Torus(0.18f, 0.03f, 12, 5), {0, 0.42f, 0}).Build("Halo")});
  for (Costume& c : list) {
    GameObject& o = Part(s, anchor.transform(), c.name, Share(std::move(c.mesh)),
                         Paint("BossCostume", c.color), Vec3::zero);
    // All costumes start hidden, so the boss is bareheaded until one is switched on.
    o.SetActive(false);
  }
  return;
}

// The template has a full-screen root with a fixed-size plate inside it, so FloatingBar sits on
// the canvas object and not on the plate.
GameObject& HealthBarTemplate(Scene& s) {
  GameObject& bar = s.CreateTemplate("BossHPBar");
  bar.AddComponent<Canvas>().sortingOrder = -1;
  bar.AddComponent<RectTransform>().StretchFull();
  bar.AddComponent<FloatingBar>();
  GameObject& back = s.CreateObject("Bar", &bar.transform());
  auto& brt = back.AddComponent<RectTransform>();
  brt.sizeDelta = {320, 44};
  auto& bimg = back.AddComponent<Image>();
  bimg.color = {0.1f, 0.05f, 0.05f, 0.85f};
  bimg.raycastTarget = false;
  GameObject& fill = s.CreateObject("Fill", &back.transform());
  auto& frt = fill.AddComponent<RectTransform>();
  // Anchored to all four edges of the plate and 8 smaller each way: on a 320 by 44 plate the fill
  // is 312 by 36, a rim of 4 all round that follows if the plate is resized.
  frt.anchorMin = {0, 0};
  frt.anchorMax = {1, 1};
  frt.sizeDelta = {-8, -8};
  auto& fimg = fill.AddComponent<Image>();
  fimg.color = {0.9f, 0.15f, 0.12f, 1};
  fimg.filled = true;
  fimg.raycastTarget = false;
  GameObject& text = s.CreateObject("Text", &bar.transform());
  auto& trt = text.AddComponent<RectTransform>();
  trt.sizeDelta = {320, 60};
  trt.anchoredPosition = {0, 0};
  auto& t = text.AddComponent<Text>();
  t.fontSize = 40;
  t.text = "0";
  return bar;
}

}  // namespace

// Works on the global layer matrix, not on one scene, so the rules outlast the scene that was
// being built.
void SetupBattleLayers() {
  const int allyBullet = Gunfire::AllyBulletLayer();
  const int enemyBullet = Gunfire::EnemyBulletLayer();
  const int enemy = Gunfire::EnemyCharsLayer();
  const int ally = LayerMask::NameToLayer(U::ALLY_CHARACTER_LAYER);
  const int neutral = LayerMask::NameToLayer(U::NEUTRAL_CHARACTER_LAYER);
  // Bullets meet only what they can hit, so a frame's rays test few shapes; enemy hit triggers
  // meet ally bullets only.
  for (int layer = 0; layer < 32; ++layer) {
    // The third argument says whether to ignore the pair, so the test reads backwards: for the
    // enemy layer it is false and the pair collides, for every other layer it is true.
    Physics::IgnoreLayerCollision(allyBullet, layer, layer != enemy);
    Physics::IgnoreLayerCollision(enemyBullet, layer, layer != ally && layer != neutral);
    // Skipping the ally bullet layer preserves the one pair that line one of the loop opened.
    // Without the test, enemies could not be hit.
    if (layer != allyBullet) Physics::IgnoreLayerCollision(enemy, layer);
  }
}

// Order matters: the battle layers are set after the crowd's, so they win where both touch a pair,
// and the rocket comes before the soldiers because their shooters refer to it. Every call also
// creates a new pair of pool objects, so call it once for a scene.
BattleTemplates BuildBattleBodies(Scene& s, const CharacterTemplates& characters) {
  SetupCrowdLayers();
  SetupBattleLayers();
  BattleTemplates out;
  const SoldierLook look = EnemyLook();
  const AnimatorControllerPtr troopCtl = TroopController();

  // Bullet: a small glowing slug; pooled.
  GameObject& bullet = s.CreateTemplate("Bullet");
  bullet.SetTag(std::string(U::BULLET_TAG));
  bullet.AddComponent<BulletController>();
  bullet.AddComponent<SphereCollider>().isTrigger = true;
  // Disabled in the template, so copies begin with no active collider until something enables it.
  bullet.GetComponent<SphereCollider>()->SetEnabled(false);
  bullet.GetComponent<SphereCollider>()->radius = 0.12f;
  // Static, so the mesh is built on the first call and reused by later ones. The sphere of radius
  // 0.07 is stretched nine times along z into a streak 1.26 long and 0.14 wide.
  static const MeshPtr slug =
      Share(MeshBuilder()
                .Add(MeshGen::Sphere(0.07f, 6, 4), Vec3::zero, Vec3::zero, {1, 1, 9.f})
                .Build("Slug"));
  Part(s, bullet.transform(), "Mesh", slug, Paint("Tracer", {1, 0.9f, 0.35f, 1}, true), Vec3::zero);
  out.bullet = bullet;

  // Rocket: a red-nosed tube with fins, its explosion beside it.
  GameObject& rocket = s.CreateTemplate("Rocket");
  auto& rc = rocket.AddComponent<RocketController>();
  GameObject& rbody = Part(s, rocket.transform(), "Body",
                           Share(MeshBuilder()
                                     .Add(MeshGen::Cylinder(0.12f, 0.8f, 8), Vec3::zero, {90, 0, 0},
                                          Vec3::one, {0.5f, 0.52f, 0.45f, 1})
                                     .Add(MeshGen::Cone(0.12f, 0.3f, 8), {0, 0, 0.55f}, {90, 0, 0},
                                          Vec3::one, {0.9f, 0.2f, 0.15f, 1})
                                     .Add(MeshGen::Box({0.45f, 0.03f, 0.18f}), {0, 0, -0.35f},
                                          Vec3::zero, Vec3::one, {0.3f, 0.3f, 0.3f, 1})
                                     .Add(MeshGen::Box({0.03f, 0.45f, 0.18f}), {0, 0, -0.35f},
                                          Vec3::zero, Vec3::one, {0.3f, 0.3f, 0.3f, 1})
                                     .Build("Rocket")),
                           Paint("Rocket", {1, 1, 1, 1}), Vec3::zero);
  GameObject& trail =
      Particle(s, &rbody.transform(), "Trail", ParticlePreset::Boost, {1, 0.7f, 0.3f, 0.8f});
  trail.transform().SetLocalPosition({0, 0, -0.5f});
  trail.GetComponent<ParticleSystem>()->playOnAwake = true;
  // A child of the rocket's root, not of its body, so the body can be hidden while the blast still
  // shows. The trail is under the body and vanishes with it.
  GameObject& blast = Particle(s, &rocket.transform(), "Explosion", ParticlePreset::Explosion,
                               {1, 0.55f, 0.15f, 1});
  rc.bullet = rbody;
  rc.explosion = blast;
  out.rocket = rocket;

  // Castle troop: a soldier in red with a rifle; pooled.
  Soldier troop = BuildSoldier(s, look, "Endgame Enemy", troopCtl, false, characters);
  troop.root->AddComponent<FighterRecord>();
  troop.root->AddComponent<EnemyTroopAnimator>().selfAnimator = *troop.animator;
  Part(s, troop.head->transform(), "Helmet", look.helmetMesh, look.helmet, Vec3::zero);
  troop.shooter->rocketPrefab = rocket;
  out.enemyTroop = *troop.root;

  // Boss: a bigger soldier with six golden guns and eight head costumes.
  SoldierLook bossLook = look;
  bossLook.shirt = Paint("BossShirt", {0.35f, 0.08f, 0.35f, 1});
  bossLook.trousers = Paint("BossTrousers", {0.12f, 0.08f, 0.12f, 1});
  Soldier boss = BuildSoldier(s, bossLook, "Boss", BossController(), true, characters);
  GameObject& b = *boss.root;
  // Scales the whole boss, guns and fire points included, so the offsets below stay in the same
  // unscaled units as the gun meshes.
  b.transform().SetLocalScale(Vector3(1.6f));
  // Sets the boss's record apart from the troop's, which keeps the default type.
  b.AddComponent<FighterRecord>().info.typeEnemy = 1;
  auto& eq = b.AddComponent<BossEquipment>();
  eq.luxuryGuns = LuxuryGuns();
  b.AddComponent<BossAnimator>().selfAnimator = *boss.animator;
  BossCostumeSet(s, *boss.head);
  auto& costumes = b.AddComponent<BossCostumes>();
  costumes.headAnchor = boss.head->transform().Find("HeadAnchor")->gameObject();
  GameObject& barTmpl = HealthBarTemplate(s);
  b.AddComponent<BossHealthBar>().healthBarPrefab = barTmpl;
  out.bossHealthBar = barTmpl;
  EnemyAnimationEvent& bs = *boss.shooter;
  bs.rocketPrefab = rocket;
  // Takes the place of the point BuildSoldier assigned; the older object remains under the gun but
  // the shooter no longer refers to it. The pistol is shorter than the rifle, ending at 0.24,
  // hence 0.3 here against 0.62 for the rifle.
  bs.firePoint = FirePoint(s, *boss.gun, "firePointDual", {0, 0.02f, 0.3f});
  bs.firePoint1 = FirePoint(s, *boss.gun1, "firePoint1", {0, 0.02f, 0.3f});
  bs.firePointRifle = FirePoint(s, *boss.gun, "firePointRifleBoss", {0, 0.02f, 0.62f});
  bs.firePointMachineGun = FirePoint(s, *boss.gun, "firePointMachineGun", {0, 0, 0.78f});
  bs.firePointRocket = FirePoint(s, *boss.gun, "firePointRocket", {0, 0.15f, 0.8f});
  // The cannon's point faces back: its shot leaves along the negated right axis.
  GameObject& canon = FirePoint(s, *boss.gun, "firePointCanon", {0, 0.05f, 0.75f});
  // Overwrites the -90 turn FirePoint gave it. At +90 the right axis points back along the barrel,
  // so its negation points out of the muzzle.
  canon.transform().SetLocalEulerAngles({0, 90, 0});
  bs.firePointCanon = canon;
  out.boss = b;

  // The king: thrown out by a push on his body, a puff each time he lands.
  GameObject& landFx = s.CreateTemplate("KingLandFX");
  auto& lps = landFx.AddComponent<ParticleSystem>();
  ApplyPreset(lps, ParticlePreset::Death, {1, 0.85f, 0.3f, 1});
  // Set after ApplyPreset so that it holds whatever the preset chose: the puff waits to be played.
  lps.playOnAwake = false;
  Particle(s, &landFx.transform(), "Bits", ParticlePreset::Blood, {1, 1, 1, 1});
  GameObject& king = s.CreateTemplate("King");
  auto& kfx = king.AddComponent<KingDeathFX>();
  kfx.deathFXPrefab = landFx;
  kfx.king1 = Paint("King1", {0.95f, 0.75f, 0.2f, 1});
  kfx.direction = {0, 1.2f, -1};
  kfx.force = 7.5f;
  kfx.playTimes = 2;
  GameObject& kmodel = Part(s, king.transform(), "Model", nullptr, nullptr, Vec3::zero);
  GameObject& kbody = Part(s, kmodel.transform(), "Body", nullptr, nullptr, {0, 1, 0});
  auto& rb = kbody.AddComponent<Rigidbody>();
  rb.mass = 1.f;
  auto& solid = kbody.AddComponent<CapsuleCollider>();
  solid.radius = 0.45f;
  solid.height = 1.9f;
  auto& feet = kbody.AddComponent<SphereCollider>();
  feet.isTrigger = true;
  // The sphere reaches 1.05 below the body's centre and the capsule only 0.95, so the trigger
  // touches the ground 0.1 before the solid body comes to rest on it. Keep it larger than half the
  // capsule's height.
  feet.radius = 1.05f;
  // The relay sits with the rigidbody and the trigger on the body, while KingDeathFX is on the
  // root two levels up.
  kbody.AddComponent<KingLandingRelay>();
  const MaterialPtr robe = Paint("KingRobe", {0.5f, 0.12f, 0.6f, 1});
  const MaterialPtr gold = Paint("KingGold", {1, 0.8f, 0.2f, 1});
  Part(s, kbody.transform(), "Robe",
       Share(MeshBuilder()
                 .Add(MeshGen::Cone(0.5f, 1.3f, 12), {0, -0.3f, 0})
                 .Add(MeshGen::Box({0.9f, 0.12f, 0.12f}), {0, 0.15f, 0})
                 .Build("Robe")),
       robe, Vec3::zero);
  Part(s, kbody.transform(), "Head", Share(MeshGen::Sphere(0.24f, 10, 6)), look.skin,
       {0, 0.55f, 0});
  Part(s, kbody.transform(), "Beard",
       Share(
           MeshBuilder().Add(MeshGen::Cone(0.15f, 0.3f, 8), {0, 0, 0}, {180, 0, 0}).Build("Beard")),
       Paint("Beard", {0.95f, 0.95f, 0.95f, 1}), {0, 0.42f, 0.15f});
  {
    MeshBuilder crown;
    crown.Add(MeshGen::Cylinder(0.2f, 0.12f, 10), {0, 0, 0});
    // The same ring of spikes as the boss's crown, but built around the band's own centre, because
    // this crown is placed as a separate part.
    for (int i = 0; i < 5; ++i) {
      const float a = 6.2832f * static_cast<float>(i) / 5.f;
      crown.Add(MeshGen::Cone(0.05f, 0.14f, 5), {0.17f * std::cos(a), 0.12f, 0.17f * std::sin(a)});
    }
    Part(s, kbody.transform(), "Crown", crown.BuildShared("KingCrown"), gold, {0, 0.8f, 0});
  }
  out.king = king;

  // The lone gunman: a troop standing on the track with its duel trigger ahead of him.
  Soldier gm = BuildSoldier(s, look, "Gunman", troopCtl, false, characters);
  gm.root->AddComponent<EnemyTroopAnimator>().selfAnimator = *gm.animator;
  Part(s, gm.head->transform(), "Helmet", look.helmetMesh,
       Paint("GunmanHelmet", {0.1f, 0.1f, 0.1f, 1}), Vec3::zero);
  gm.shooter->rocketPrefab = rocket;
  GameObject& detector = s.CreateObject("GunFightDetector", &gm.root->transform());
  detector.SetLayer(LayerMask::NameToLayer("Crowd Trigger"));
  // The box is 3 deep and centred 9 ahead, so it spans 7.5 to 10.5 in front of him, from the
  // ground to height 2. BuildGunman turns him round, which puts it on the side the crowd comes
  // from: with him at 50 on the track it covers 39.5 to 42.5.
  detector.transform().SetLocalPosition({0, 1, 9});
  auto& box = detector.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {U::RUNNING_PATH_WIDTH, 2, 3};
  detector.AddComponent<GunFightDetector>();
  out.gunman = *gm.root;
  gLastGunman = *gm.root;

  // The pools get the finished templates, so everything added to the troop and the bullet above
  // must be in place by now.
  s.CreateObject("PoolEnemy").AddComponent<PoolEnemy>().enemyPrefab = *troop.root;
  s.CreateObject("PoolingBullet").AddComponent<PoolingBullet>().bulletPrefab = bullet;
  return out;
}

// Puts a copy of the gunman under `item`. Returns false and leaves the item untouched when there
// is no template, so BuildBattleBodies has to run first.
bool BuildGunman(Scene& s, GameObject& item) {
  GameObject* tmpl = gLastGunman.get();
  if (!tmpl) return false;
  GameObject& g = s.Instantiate(*tmpl, &item.transform());
  g.transform().SetLocalPosition(Vec3::zero);
  // He faces the crowd coming up the track.
  g.transform().SetLocalEulerAngles({0, 180, 0});
  // A child called "Mesh" is hidden rather than destroyed; an item without one is accepted as it
  // is.
  if (Transform* standIn = item.transform().Find("Mesh")) standIn->gameObject().SetActive(false);
  return true;
}

}  // namespace ml::content
