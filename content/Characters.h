#pragma once
// The crowd's characters: the hero and the troop (a neutral waiting on the track) as templates,
// their procedural bodies and animation clips, the death and blood effects, and the collision
// layers that keep characters from testing characters.
//   SetupCrowdLayers     "Ally Character", "Neutral Character", "Rescue Trigger", "Crowd Trigger"
//   BuildCharacters      the templates; the hero takes the crowd's colour from `allyMaterial`
// Every character shoots through AlliesAnimationEventHandle: its Shoot clips call the rifle events.
// Layout of every character (the crowd code relies on it):
//   child 0 "Model"        Animator; bones Body, Head (HeadSlot, PumpkinHat), gun, ArmL, ArmR,
//                          LegL, LegR; child 2 of the model holds the gun mesh, and under it
//                          "FirePoint" (right axis along the barrel) with its "MuzzleFX"
//   child 1 "Collider"     tag "NeutralStandardCollider", capsule, AllyCollidingHandler
//   child 2 "Shadow"       hidden when an obstacle kills the character
//   child 3 "RescueTrigger" AlliesGatherer (inactive on the hero)
//   child 4 "BloodFX"      the blood spurt
#include "platform/render.h"

namespace ml {
class CharactersDeathFX;
}

namespace ml::content {

struct CharacterTemplates {
  Ref<GameObject> hero;
  Ref<GameObject> neutral;
  Ref<GameObject> deathFX;
  Ref<GameObject> destructionFX;
};

/// Names the crowd's layers and sets which of them collide. Safe to call more than once.
void SetupCrowdLayers();

/// Builds the character templates in `scene`.
CharacterTemplates BuildCharacters(Scene& scene, const MaterialPtr& allyMaterial);

/// The colours of the pieces a death throws, by kind of character (one set for every body).
void PaintDeathPieces(CharactersDeathFX& death);

/// A small burst of sparks for a muzzle, under `parent`, not playing.
GameObject& BuildMuzzleFlash(Scene& scene, Transform* parent);

/// Number of costume children ("head1".."head28") under the hero's head slot.
inline constexpr int kCostumeCount = 28;

}  // namespace ml::content
