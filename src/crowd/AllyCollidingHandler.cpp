/*
 * Sorts the contacts of a character's body into death, smashing, button presses and blood. The
 * stay callback takes trap buttons and ordinary obstacles, the enter callback fragile obstacles
 * and bullets. Both kill through Die and then switch this component off, and the enabled test that
 * opens each callback keeps a character from dying twice. The character is this object's parent,
 * and its crowd, if it has one, is found from there.
 */
#include "crowd/AllyCollidingHandler.h"

#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AlliesMovement.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharactersDeathFX.h"
#include "crowd/CrowdHooks.h"
#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "obstacles/TriggerButton.h"
#include "platform/animation.h"
#include "platform/particles.h"

namespace ml {

namespace U = Utilities;

void AllyCollidingHandler::Start() {
  // A limiter set beforehand is kept. With neither that nor a GameMaster the reference stays
  // empty, and bullets then draw no blood.
  if (!bloodFXDelayer && GameMaster::Instance)
    bloodFXDelayer = GameMaster::Instance->GetComponent<BloodFXDelayer>();
}

GameObject* AllyCollidingHandler::Character() const {
  Transform* p = transform().parent();
  return p ? &p->gameObject() : nullptr;
}

void AllyCollidingHandler::SwitchOffBody() {
  if (auto* capsule = GetComponent<CapsuleCollider>()) capsule->SetEnabled(false);
}

void AllyCollidingHandler::OnTriggerStay(Collider& other) {
  if (!enabled()) return;
  GameObject& o = other.gameObject();
  if (o.CompareTag(U::TRIGGER_BUTTON_TAG)) {
    // Called on each physics step of the overlap and for each body on the button, so one press
    // arrives as many calls.
    if (Transform* p = o.transform().parent())
      if (auto* button = p->gameObject().GetComponent<TriggerButton>()) button->OnButtonTriggered();
    return;
  }
  if (!o.CompareTag(U::OBSTACLE_STANDARD_COLLIDER_TAG)) return;
  GameObject* character = Character();
  if (!character) return;
  AllyStatus* status = character->GetComponent<AllyStatus>();

  // Read anew on every step of the overlap: a member whose jump ends inside an obstacle dies on
  // the next step. A character without a status counts as vulnerable.
  if (!status || !status->Invulnerable()) {
    Die(*character);
    CrowdHaptics::Pulse(HapticPulse::Light);
    if (character->transform().childCount() > 2)
      character->transform().GetChild(2).gameObject().SetActive(false);
    SetEnabled(false);
    return;
  }

  // Invulnerable: a boosting crowd smashes what is built to be smashed.
  Transform* crowdT = character->transform().parent();
  AlliesMovement* movement = crowdT ? crowdT->gameObject().GetComponent<AlliesMovement>() : nullptr;
  Transform* obstacleT = o.transform().parent();
  // Invulnerability alone smashes nothing: a jumping member of a crowd that is not boosting passes
  // through and leaves the obstacle standing.
  if (!movement || !movement->Boosting() || !obstacleT ||
      !obstacleT->gameObject().CompareTag(U::DESTROYABLE_OBSTACLE_TAG))
    return;
  CrowdSound::PlayOneShot("Explosion", 0.5f);
  // A trap's animator on the item above poses the obstacle as its bone: it goes with it.
  if (Transform* item = obstacleT->parent())
    if (Animator* trap = item->gameObject().GetComponent<Animator>()) scene().Destroy(*trap);
  scene().Destroy(obstacleT->gameObject());
  if (GameObject* prefab = destructionFXPrefab.get()) {
    GameObject& fx = scene().Instantiate(*prefab, o.transform().position(), kIdentity);
    scene().Destroy(fx, 4.f);
  }
  CrowdHaptics::Pulse(HapticPulse::Heavy);
}

// A crowd member leaves the crowd with its death sound; a waiting neutral just dies.
void AllyCollidingHandler::Die(GameObject& character) {
  // The capsule goes off first, before the crowd and the effects handle the death.
  SwitchOffBody();
  auto type = CharactersDeathFX::CharType::Neutral;
  if (AlliesController* crowd = character.GetComponentInParent<AlliesController>()) {
    alliesController = crowd;
    crowd->KillAnAlly(character);
    CrowdSound::PlayOneShot("Death", 0.7f);
    type = CharactersDeathFX::CharType::Allied;
  }
  if (auto* fx = character.GetComponent<CharactersDeathFX>()) fx->DisplayDeathFX(type);
}

void AllyCollidingHandler::OnTriggerEnter(Collider& other) {
  if (!enabled()) return;
  GameObject& o = other.gameObject();
  GameObject* character = Character();
  // Invulnerable() is not asked here, so neither a jump nor a boost saves the character.
  if (o.CompareTag(U::FRAGILE_OBSTACLE_STANDARD_COLLIDER) && character) {
    Die(*character);  // a waiting neutral that walks into one dies as a neutral
    SetEnabled(false);
  }
  static const int enemyBullet = LayerMask::NameToLayer("EnemyBullet");
  if (o.layer() == enemyBullet) {
    // Counts every bullet, including those for which the limiter below refuses a spurt.
    if (auto* neutral = GetComponentInParent<NeutralController>()) ++neutral->damageCount;
    BloodFXDelayer* delayer = bloodFXDelayer.get();
    // A true result has already taken one of the limiter's places, so ask only when a spurt is
    // about to play.
    if (delayer && delayer->IncreasePlayingAllyBloodFx())
      if (GameObject* blood = bloodFx.get())
        if (auto* ps = blood->GetComponent<ParticleSystem>()) ps->Play(true);
    if (CrowdBullets::despawn)
      CrowdBullets::despawn(o);
    else
      o.SetActive(false);
  }
}

}  // namespace ml
