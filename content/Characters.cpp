/*
 * Builds the hero, the neutral and two effect templates in code, meshes and animation clips
 * included. BuildCharacters sets the collision layers, fills a Kit with shared meshes, paints and
 * controllers, makes the death and destruction effects, then calls BuildCharacter once for each
 * body. The effects come first because BuildCharacter copies their references into the components
 * it adds. Clips are written once against bone names and turned into states by Controller, so the
 * part names in BuildCharacter and the bone names in Clips have to match.
 */
#include "content/Characters.h"

#include <string>

#include "battle/AlliesAnimationEventHandle.h"
#include "content/Parts.h"
#include "core/Utilities.h"
#include "crowd/AlliesGatherer.h"
#include "crowd/AllyCollidingHandler.h"
#include "crowd/AllyJumping.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/CharactersDeathFX.h"
#include "crowd/HeroEquipment.h"
#include "crowd/NeutralController.h"
#include "platform/animation.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/physics.h"

namespace ml::content {

namespace U = Utilities;

namespace {

// Everything shared by every character: meshes, paints, clips.
struct Kit {
  MeshPtr body, head, arm, leg, shadow, hair, pumpkin;
  // Indexed by gun type 0 to 3; both sets have the same shapes and differ only in colour.
  MeshPtr gunClassic[4], gunLuxury[4];
  std::vector<MeshPtr> costumes;
  // Runs parallel to costumes: entry i of both belongs to the child named "head" followed by i +
  // 1.
  std::vector<MaterialPtr> costumePaints;
  MaterialPtr skin, trousers, shadowPaint, hairPaint, gunPaint, pumpkinPaint, neutralShirt;
  AnimatorControllerPtr troopController, heroController;
};

// A gun along +z: barrel, body, stock and magazine; the four guns differ in length and stock.
// The colours are in the mesh, since equipping a gun swaps only the mesh in the hand.
Mesh Gun(int type, const Color& body, const Color& trim) {
  // Lengths are 0.55, 0.63, 0.71 and 0.79 for types 0 to 3. The other parts are placed from len /
  // 2, so they stay attached at every length.
  const float len = 0.55f + 0.08f * static_cast<float>(type);
  MeshBuilder b;
  // The barrel's back and the magazine's top lie inside the body: never seen.
  b.DropInnerFaces();
  b.Add(MeshGen::Box({0.08f, 0.12f, len}), {0, 0, 0}, Vec3::zero, Vec3::one, body);
  b.Add(MeshGen::Cylinder(0.025f, 0.3f, 6), {0, 0.02f, len / 2 + 0.15f}, {90, 0, 0}, Vec3::one,
        body);
  // The stock is 0.22 long and centred 0.1 behind the body's end, so it overlaps the body by 0.01
  // and leaves no gap.
  b.Add(MeshGen::Box({0.07f, 0.1f, 0.22f}), {0, -0.03f, -len / 2 - 0.1f}, Vec3::zero, Vec3::one,
        trim);
  b.Add(MeshGen::Box({0.06f, type == 2 ? 0.12f : 0.18f, 0.08f}), {0, -0.12f, 0.05f},
        {type == 2 ? 0.f : 15.f, 0, 0}, Vec3::one, body);
  // Type 2 alone carries a tube on top; its magazine above is also shorter and upright, where the
  // others tilt theirs by 15 degrees.
  if (type == 2)
    b.Add(MeshGen::Cylinder(0.04f, 0.18f, 6), {0, 0.1f, 0}, {90, 0, 0}, Vec3::one, trim);
  return b.Build("Gun" + std::to_string(type));
}

// Returns the clips without any prefix. The first half of a pair is the state name that Controller
// uses; the name inside the clip is overwritten there.
std::vector<std::pair<std::string, AnimationClip>> Clips() {
  std::vector<std::pair<std::string, AnimationClip>> out;
  {
    AnimationClip c{"Idle", 2.f, true, {}, {}};
    HoldGun(c.channels);
    c.channels.push_back(Bob("Body", {0, 0.015f, 0}, 1));
    c.channels.push_back(Ch("Head", Vec3::zero, {0, 4, 0}, 1));
    out.emplace_back(std::string(U::IDLE_ANIMATION_NAME), c);
  }
  {
    AnimationClip c{"Run", 0.6f, true, {}, {}};
    HoldGun(c.channels);
    // The legs share one swing and differ by half a cycle, so one goes forward while the other
    // goes back. The body bobs twice per cycle, once for each step.
    c.channels.push_back(Ch("LegL", Vec3::zero, {40, 0, 0}, 1, 0));
    c.channels.push_back(Ch("LegR", Vec3::zero, {40, 0, 0}, 1, 0.5f));
    c.channels.push_back(Ch("Body", {8, 0, 0}, {0, 4, 0}, 1));
    c.channels.push_back(Bob("Body", {0, 0.05f, 0}, 2));
    out.emplace_back(std::string(U::RUN_ANIMATION_NAME), c);
  }
  {
    AnimationClip c{"Flip", 0.8f, false, {}, {}};
    AnimationChannel spin;
    spin.bone = "";
    // One whole turn backwards over the clip, so the character ends in the orientation it started
    // with. The legs stay tucked meanwhile, and the clip does not loop.
    spin.turnEuler = {-360, 0, 0};
    c.channels.push_back(spin);
    c.channels.push_back(Ch("LegL", {-60, 0, 0}, Vec3::zero));
    c.channels.push_back(Ch("LegR", {-60, 0, 0}, Vec3::zero));
    HoldGun(c.channels, 20);
    out.emplace_back(std::string(U::FLIP_ANIMATION_NAME), c);
  }
  {
    AnimationClip c{"Dance", 1.f, true, {}, {}};
    c.channels.push_back(Ch("Body", Vec3::zero, {0, 0, 12}, 1));
    // Arms and legs run two cycles for each sway of the body, left and right half a cycle apart.
    // HoldGun is not used here, since the arms are raised.
    c.channels.push_back(Ch("ArmL", {-160, 0, 20}, {0, 0, 25}, 2));
    c.channels.push_back(Ch("ArmR", {-160, 0, -20}, {0, 0, 25}, 2, 0.5f));
    c.channels.push_back(Ch("LegL", Vec3::zero, {20, 0, 0}, 2));
    c.channels.push_back(Ch("LegR", Vec3::zero, {20, 0, 0}, 2, 0.5f));
    c.channels.push_back(Bob("Body", {0, 0.08f, 0}, 2));
    out.emplace_back(std::string(U::DANCE_ANIMATION_NAME), c);
  }
  // Both styles share the recoil and the sound events; style 2 also tilts the gun hold by -10 and
  // sets the legs apart in a fixed stride.
  for (int style = 1; style <= 2; ++style) {
    AnimationClip c{style == 1 ? "Shoot1" : "Shoot2", 0.5f, true, {}, {}};
    HoldGun(c.channels, style == 2 ? -10.f : 0.f);
    AnimationChannel recoil;
    recoil.bone = "gun";
    recoil.swingPosition = {0, 0, -0.04f};
    recoil.cycles = 1;
    c.channels.push_back(recoil);
    if (style == 2) {
      c.channels.push_back(Ch("LegL", {-50, 0, 0}, Vec3::zero));
      c.channels.push_back(Ch("LegR", {30, 0, 0}, Vec3::zero));
    }
    // A burst with its sound as the gun kicks, and a second round as it settles.
    c.events.push_back({0.1f, "PlayRifleGunSound"});
    c.events.push_back({0.55f, "PlayRifleGunFX"});
    out.emplace_back(std::string(style == 1 ? U::SHOOT1_ANIMATION_NAME : U::SHOOT2_ANIMATION_NAME),
                     c);
  }
  {
    // Soldiers behind the wall of the wave-defence level fire over it, a little down, so the
    // rounds reach the enemies' line 10 to 16 units off at their bodies' height.
    AnimationClip c{"ShootDown", 0.5f, true, {}, {}};
    HoldGun(c.channels, -2.f);
    c.channels.push_back(Ch("Head", {8, 0, 0}, Vec3::zero));
    c.channels.push_back(Ch("Body", {4, 0, 0}, Vec3::zero));
    AnimationChannel recoil;
    recoil.bone = "gun";
    recoil.swingPosition = {0, 0.03f, -0.03f};
    recoil.cycles = 1;
    c.channels.push_back(recoil);
    c.events.push_back({0.1f, "PlayRifleGunSound"});
    c.events.push_back({0.55f, "PlayRifleGunFX"});
    // This state name is a plain literal and not a constant from Utilities, so code that plays it
    // must spell it the same way.
    out.emplace_back("ShootDown", c);
  }
  {
    // Plays once: the right arm goes up and waves while the gun is turned upright by 90 degrees.
    AnimationClip c{"ShowOff", 1.5f, false, {}, {}};
    c.channels.push_back(Ch("ArmR", {-170, 0, 0}, {0, 0, 10}, 2));
    c.channels.push_back(Ch("ArmL", {-20, 0, 30}, Vec3::zero));
    c.channels.push_back(Ch("gun", {-90, 0, 0}, Vec3::zero));
    c.channels.push_back(Ch("Head", {-15, 0, 0}, Vec3::zero));
    out.emplace_back(std::string(U::SHOW_OFF_ANIMATION_NAME), c);
  }
  return out;
}

// Adds every clip once per prefix. One empty prefix gives the 8 plain states of the troop;
// "Rifle_" and "AUG_" give the hero 16, such as "Rifle_Run" and "AUG_Run".
AnimatorControllerPtr Controller(const std::vector<std::string>& prefixes) {
  auto ctl = std::make_shared<AnimatorController>();
  const std::string speed(
      AnimationSpeedMultiplierName(AnimationSpeedMultiplier::Running_Straight_Multiplier));
  const auto clips = Clips();
  for (const std::string& prefix : prefixes)
    for (const auto& [name, clip] : clips) {
      // Copied because the name changes with each prefix while the source list is reused.
      AnimationClip c = clip;
      c.name = prefix + name;
      // The test uses the name without prefix, so every variant of Run gets the speed parameter
      // and the other states get an empty one.
      ctl->AddState(prefix + name, c, name == U::RUN_ANIMATION_NAME ? speed : std::string());
    }
  return ctl;
}

// Makes each shared mesh, paint and controller once. Both characters take shared pointers from the
// kit, so these outlive the local Kit in BuildCharacters.
Kit MakeKit() {
  Kit k;
  // The belt's top lies inside the shirt: never seen.
  k.body = Share(MeshBuilder()
                     .DropInnerFaces()
                     .Add(MeshGen::Box({0.5f, 0.55f, 0.3f}), {0, 0.28f, 0})
                     .Add(MeshGen::Box({0.46f, 0.12f, 0.28f}), {0, -0.02f, 0}, Vec3::zero,
                          Vec3::one, {0.35f, 0.3f, 0.25f, 1})
                     .Build("Body"));
  k.head = Share(MeshGen::Sphere(0.2f, 10, 6));
  // The box is shifted down so that the origin lies at the shoulder; a rotation of the part then
  // swings the arm from there. The leg below does the same with the hip at its top.
  k.arm = Share(MeshBuilder().Add(MeshGen::Box({0.13f, 0.5f, 0.13f}), {0, -0.22f, 0}).Build("Arm"));
  k.leg =
      Share(MeshBuilder().Add(MeshGen::Box({0.18f, 0.62f, 0.18f}), {0, -0.31f, 0}).Build("Leg"));
  // Only its top is ever seen: the 0.01-high sides would be slivers under a pixel.
  k.shadow = Share(MeshBuilder().Add(MeshGen::Disc(0.38f, 12), {0, 0.005f, 0}).Build("Shadow"));
  k.hair =
      Share(MeshBuilder()
                .Add(MeshGen::Sphere(0.21f, 10, 6), {0, 0.04f, -0.02f}, Vec3::zero, {1, 0.7f, 1})
                .Build("Hair"));
  k.pumpkin = Share(MeshBuilder()
                        .DropInnerFaces()
                        .Add(MeshGen::Sphere(0.24f, 10, 6), {0, 0.2f, 0}, Vec3::zero, {1, 0.8f, 1})
                        .Add(MeshGen::Cylinder(0.03f, 0.1f, 5), {0, 0.42f, 0}, Vec3::zero,
                             Vec3::one, {0.3f, 0.5f, 0.15f, 1})
                        .Build("PumpkinHat"));
  k.skin = Paint("Skin", {0.95f, 0.78f, 0.62f, 1});
  k.trousers = Paint("Trousers", {0.22f, 0.24f, 0.3f, 1});
  k.shadowPaint = Paint("Shadow", {0.1f, 0.1f, 0.1f, 0.5f});
  k.hairPaint = Paint("Hair", {0.25f, 0.15f, 0.08f, 1});
  // White, so that the colours stored in the gun meshes show as they are.
  k.gunPaint = Paint("Gun", {1, 1, 1, 1});
  k.pumpkinPaint = Paint("Pumpkin", {1.f, 0.5f, 0.08f, 1});
  k.neutralShirt = Paint("NeutralShirt", {0.72f, 0.72f, 0.74f, 1});
  for (int i = 0; i < 4; ++i) {
    // Dark with a brown trim for the classic set, gold with a white trim for the luxury set.
    k.gunClassic[i] = Share(Gun(i, {0.18f, 0.18f, 0.2f, 1}, {0.45f, 0.3f, 0.15f, 1}));
    k.gunLuxury[i] = Share(Gun(i, {1.f, 0.8f, 0.25f, 1}, {0.95f, 0.95f, 0.95f, 1}));
  }
  // Costumes: hats, helmets, crowns and halos in turn, each in a colour of its own.
  for (int i = 1; i <= kCostumeCount; ++i) {
    // Runs from 1/28 to 1. The three sines are about a third of a turn apart and scaled into 0 to
    // 1: i = 7 gives hue 0.25 and roughly (1, 0.25, 0.25), a red.
    const float hue = static_cast<float>(i) / kCostumeCount;
    const Color c{0.5f + 0.5f * std::sin(6.28f * hue), 0.5f + 0.5f * std::sin(6.28f * hue + 2.1f),
                  0.5f + 0.5f * std::sin(6.28f * hue + 4.2f), 1};
    MeshBuilder b;
    b.DropInnerFaces();
    // i starts at 1, so the first costume takes case 1 and number 28 takes case 0. Changing the
    // order changes which shape belongs to a costume number.
    switch (i % 4) {
      case 0:
        b.Add(MeshGen::Cone(0.2f, 0.4f, 8), {0, 0.3f, 0});
        break;
      case 1:
        b.Add(MeshGen::Box({0.42f, 0.14f, 0.42f}), {0, 0.2f, 0})
            .Add(MeshGen::Box({0.3f, 0.03f, 0.2f}), {0, 0.14f, 0.25f});
        break;
      case 2:
        b.Add(MeshGen::Cylinder(0.2f, 0.15f, 8), {0, 0.22f, 0})
            .Add(MeshGen::Cone(0.05f, 0.12f, 5), {0, 0.34f, 0});
        break;
      default:
        b.Add(MeshGen::Torus(0.18f, 0.03f, 12, 5), {0, 0.36f, 0});
        break;
    }
    // Pushed together with its paint in the same pass, which keeps the two vectors in step.
    k.costumes.push_back(b.BuildShared("head" + std::to_string(i)));
    k.costumePaints.push_back(Paint("Costume", c));
  }
  k.troopController = Controller({""});
  k.heroController = Controller({"Rifle_", "AUG_"});
  return k;
}

}  // namespace

// Two paints for each kind. For neutrals and allies the second is the same skin colour as on the
// living body; enemies get a dark red instead.
void PaintDeathPieces(CharactersDeathFX& death) {
  death.neutralChar1 = Paint("DeathNeutral1", {0.72f, 0.72f, 0.74f, 1});
  death.neutralChar2 = Paint("DeathNeutral2", {0.95f, 0.78f, 0.62f, 1});
  death.alliedChar1 = Paint("DeathAlly1", {0.2f, 0.45f, 0.95f, 1});
  death.alliedChar2 = Paint("DeathAlly2", {0.95f, 0.78f, 0.62f, 1});
  death.enemyChar1 = Paint("DeathEnemy1", {0.8f, 0.15f, 0.15f, 1});
  death.enemyChar2 = Paint("DeathEnemy2", {0.3f, 0.05f, 0.05f, 1});
}

GameObject& BuildMuzzleFlash(Scene& s, Transform* parent) {
  GameObject& o = Particle(s, parent, "MuzzleFX", ParticlePreset::Explosion, {1, 0.85f, 0.3f, 1});
  // These values replace those of the Explosion preset, so they have to come after Particle has
  // set the system up. They cut it down to six tiny sparks that live a tenth of a second at most.
  auto& ps = *o.GetComponent<ParticleSystem>();
  ps.burstCount = 6;
  ps.startLifetime = MinMax(0.06f, 0.1f);
  ps.startSpeed = MinMax(1.f, 3.f);
  ps.startSize = MinMax(0.12f, 0.2f);
  ps.shapeAngle = 20.f;
  ps.gravityModifier = 0.f;
  ps.roundParticles = true;
  return o;
}

namespace {

// The body and components every character has; `isHero` adds the equipment.
GameObject& BuildCharacter(Scene& s, const Kit& k, const char* name, bool isHero,
                           const MaterialPtr& shirt, const MaterialPtr& allyMaterial,
                           const CharacterTemplates& fx) {
  GameObject& c = s.CreateTemplate(name);
  auto& status = c.AddComponent<AllyStatus>();

  // Children are found by index, so the order of creation in this function matters: Model,
  // Collider, Shadow, RescueTrigger, BloodFX. A new child of the character belongs after these.
  GameObject& model = Part(s, c.transform(), "Model", nullptr, nullptr, Vec3::zero);
  auto& animator = model.AddComponent<Animator>();
  // The hero's states carry a gun prefix and the troop's do not, so a state name valid for one
  // controller is missing from the other.
  animator.controller = isHero ? k.heroController : k.troopController;
  // A neutral waits on the track, mostly far down it; joining the crowd it poses always.
  if (!isHero) animator.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  Part(s, model.transform(), "Body", k.body, shirt, {0, 0.95f, 0});
  GameObject& head = Part(s, model.transform(), "Head", k.head, k.skin, {0, 1.52f, 0});
  // Has to stay the third part of the model, after Body and Head. The hero starts with gun type 0,
  // the troop with type 1.
  GameObject& gun = Part(s, model.transform(), "gun", isHero ? k.gunClassic[0] : k.gunClassic[1],
                         k.gunPaint, {0.08f, 1.15f, 0.42f});
  Part(s, model.transform(), "ArmL", k.arm, k.skin, {-0.32f, 1.45f, 0});
  Part(s, model.transform(), "ArmR", k.arm, k.skin, {0.32f, 1.45f, 0});
  Part(s, model.transform(), "LegL", k.leg, k.trousers, {-0.13f, 0.9f, 0});
  Part(s, model.transform(), "LegR", k.leg, k.trousers, {0.13f, 0.9f, 0});
  // The muzzle: its right axis runs along the barrel, its first child is the flash.
  GameObject& firePoint =
      Part(s, gun.transform(), "FirePoint", nullptr, nullptr, {0, 0.02f, 0.62f});
  // Turning by -90 about y brings the right axis onto the gun's z. The point sits at z 0.62, close
  // to the barrel end of type 1 at 0.63 / 2 + 0.3 = 0.615. Barrel ends range from 0.575 to 0.695,
  // and swapping the mesh does not move the point.
  firePoint.transform().SetLocalEulerAngles({0, -90, 0});
  GameObject& flash = BuildMuzzleFlash(s, &firePoint.transform());
  auto& shooter = c.AddComponent<AlliesAnimationEventHandle>();
  shooter.gun = gun;
  shooter.firePoint = firePoint;
  shooter.muzzleFX = flash;

  GameObject& hat =
      Part(s, head.transform(), "PumpkinHat", k.pumpkin, k.pumpkinPaint, {0, 0.05f, 0});
  // Hidden in the template; AllyStatus keeps the reference to it.
  hat.SetActive(false);
  status.pumpkinHat = hat;

  GameObject& collider = s.CreateObject("Collider", &c.transform());
  // The hero gets the same tag as a neutral; at this stage only the layer tells their bodies
  // apart.
  collider.SetTag(std::string(U::NEUTRAL_STANDARD_COLLIDER_TAG));
  collider.SetLayer(
      LayerMask::NameToLayer(isHero ? U::ALLY_CHARACTER_LAYER : U::NEUTRAL_CHARACTER_LAYER));
  auto& capsule = collider.AddComponent<CapsuleCollider>();
  // Reaches from the feet at 0 to 1.8: centre 0.9, half the height to either side.
  capsule.radius = 0.35f;
  capsule.height = 1.8f;
  capsule.center = {0, 0.9f, 0};
  auto& handler = collider.AddComponent<AllyCollidingHandler>();
  handler.destructionFXPrefab = fx.destructionFX;

  Part(s, c.transform(), "Shadow", k.shadow, k.shadowPaint, {0, 0.01f, 0});

  GameObject& rescue = s.CreateObject("RescueTrigger", &c.transform());
  rescue.SetLayer(LayerMask::NameToLayer("Rescue Trigger"));
  auto& sphere = rescue.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  // The track stands neutrals 1.5 apart: with the body's 0.35 this reaches the next one, so a
  // group joins as a chain from its first touch.
  sphere.radius = 1.25f;
  // Centred at the same height as the capsule, so the full radius counts sideways: 1.25 + 0.35 =
  // 1.6, a little more than the 1.5 between neighbours.
  sphere.center = {0, 0.9f, 0};
  // The sphere encloses the character's own capsule, so the gatherer is told which collider that
  // is.
  rescue.AddComponent<AlliesGatherer>().selfStandardCollider = collider;
  if (isHero) rescue.SetActive(false);

  GameObject& blood =
      Particle(s, &c.transform(), "BloodFX", ParticlePreset::Blood, {0.75f, 0.05f, 0.05f, 1});
  blood.transform().SetLocalPosition({0, 1.2f, 0});
  handler.bloodFx = blood;

  auto& death = c.AddComponent<CharactersDeathFX>();
  death.deathFXPrefab = fx.deathFX;
  PaintDeathPieces(death);
  c.AddComponent<AllyJumping>();
  auto& neutral = c.AddComponent<NeutralController>();
  neutral.anim = animator;
  neutral.isMainChar = isHero;
  // Child 0 of the model is Body, the part that wears the shirt; adding a part before it would
  // hand NeutralController the wrong renderer.
  neutral.skinnedMesh = model.transform().GetChild(0).gameObject().GetComponent<MeshRenderer>();
  // Kept beside the shirt in use: a neutral starts in grey and holds the crowd's material here,
  // while the hero already wears it.
  neutral.allyMAT = allyMaterial;

  if (isHero) {
    auto& a = c.AddComponent<HeroAnimator>();
    a.selfAnimator = animator;
    auto& eq = c.AddComponent<HeroEquipment>();
    // Pushed in type order, so index i in either list is gun type i.
    for (int i = 0; i < 4; ++i) {
      eq.classicGuns.push_back(k.gunClassic[i]);
      eq.luxuryGuns.push_back(k.gunLuxury[i]);
    }
    GameObject& slot = s.CreateObject("HeadSlot", &head.transform());
    auto& holder = slot.AddComponent<HeadHolderSlot>();
    // Hair is child 0 of the slot, which puts the costume named "head" plus n at child index n.
    Part(s, slot.transform(), "Hair", k.hair, k.hairPaint, Vec3::zero);
    for (int i = 0; i < kCostumeCount; ++i) {
      GameObject& costume = Part(s, slot.transform(), ("head" + std::to_string(i + 1)).c_str(),
                                 k.costumes[static_cast<size_t>(i)],
                                 k.costumePaints[static_cast<size_t>(i)], Vec3::zero);
      // Every costume starts hidden, so the template shows the hair alone.
      costume.SetActive(false);
    }
    eq.headHolder = holder;
  } else {
    // The troop has no HeadSlot and no costumes; its hair hangs directly on the head.
    Part(s, head.transform(), "Hair", k.hair, k.hairPaint, Vec3::zero);
    c.AddComponent<AllyTroopAnimator>().selfAnimator = animator;
  }
  return c;
}

}  // namespace

// Only ever switches pairs off, so repeated calls end in the same state.
void SetupCrowdLayers() {
  const int ally = LayerMask::NameToLayer(U::ALLY_CHARACTER_LAYER);
  const int neutral = LayerMask::NameToLayer(U::NEUTRAL_CHARACTER_LAYER);
  const int rescue = LayerMask::NameToLayer("Rescue Trigger");
  const int crowdOnly = LayerMask::NameToLayer("Crowd Trigger");
  // Characters never test characters; rescue triggers and crowd pick-ups see crowd bodies only.
  Physics::IgnoreLayerCollision(ally, ally);
  Physics::IgnoreLayerCollision(neutral, neutral);
  Physics::IgnoreLayerCollision(ally, neutral);
  // Goes through all 32 layers and skips only the ally layer, which leaves allies as the sole
  // partner of both trigger layers. A body on the neutral layer is therefore not seen by the
  // rescue trigger of another neutral.
  for (int layer = 0; layer < 32; ++layer) {
    if (layer == ally) continue;
    Physics::IgnoreLayerCollision(rescue, layer);
    Physics::IgnoreLayerCollision(crowdOnly, layer);
  }
}

CharacterTemplates BuildCharacters(Scene& s, const MaterialPtr& allyMaterial) {
  // Comes before any character is built, because BuildCharacter looks the layers up by name.
  SetupCrowdLayers();
  const Kit kit = MakeKit();
  CharacterTemplates out;

  GameObject& death = s.CreateTemplate("DeathFX");
  auto& ps = death.AddComponent<ParticleSystem>();
  ApplyPreset(ps, ParticlePreset::Death, {1, 1, 1, 1});
  // Turned off after the preset, so the template's own system does not start by itself.
  ps.playOnAwake = false;
  Particle(s, &death.transform(), "Bits", ParticlePreset::Blood, {1, 1, 1, 1});
  out.deathFX = death;

  GameObject& blast = s.CreateTemplate("DestructionFX");
  auto& bs = blast.AddComponent<ParticleSystem>();
  ApplyPreset(bs, ParticlePreset::Explosion, {1, 0.6f, 0.2f, 1});
  out.destructionFX = blast;

  // From here on out also serves as the fx argument: its two effect references are already set,
  // and BuildCharacter reads nothing else from it. The hero gets the crowd's material both as
  // shirt and as ally material.
  out.hero = BuildCharacter(s, kit, "Main Player", true, allyMaterial, allyMaterial, out);
  out.neutral = BuildCharacter(s, kit, "Neutral", false, kit.neutralShirt, allyMaterial, out);
  return out;
}

}  // namespace ml::content
