// Trigger events: the enter / stay / exit sequence, the layer matrix, switching colliders off,
// and handlers that tear the world down while events are being delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "physics_fixture.h"

namespace ml::testing {
namespace {

TEST_F(PhysicsTest, MovingBoxThroughTriggerEntersStaysAndExitsOnBothObjects) {
  GameObject& zone = Object("zone");
  Sphere(zone, 1.f, true);
  Listen(zone, "zone");
  // Moved by its transform, no rigid body: characters and obstacles are built like this.
  GameObject& mover = Object("mover", {-3, 0, 0});
  Box(mover, {1, 1, 1});
  Listen(mover, "mover");

  struct Case {
    float x;  // touching while |x| <= 1.5
    Log events;
  };
  const Case cases[] = {
      {-3.f, {}},
      {-1.4f, {"zone enter mover", "mover enter zone"}},
      {-0.5f, {"zone stay mover", "mover stay zone"}},
      {0.8f, {"zone stay mover", "mover stay zone"}},
      {1.6f, {"zone exit mover", "mover exit zone"}},
      {3.f, {}},
      {1.2f, {"zone enter mover", "mover enter zone"}},
      {1.2f, {"zone stay mover", "mover stay zone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x " << c.x);
    mover.transform().SetPosition({c.x, 0, 0});
    EXPECT_EQ(Step(), c.events);
  }
}

TEST_F(PhysicsTest, TwoSolidCollidersWithoutBodiesHearNothing) {
  GameObject& a = Object("a");
  Box(a, {1, 1, 1});
  Listen(a, "a");
  GameObject& b = Object("b", {0.5f, 0, 0});
  Box(b, {1, 1, 1});
  Listen(b, "b");
  EXPECT_EQ(Step(), Log{});
  EXPECT_EQ(Step(), Log{});
}

TEST_F(PhysicsTest, CollidersOfOneObjectOrOneBodyNeverTouchEachOther) {
  GameObject& a = Object("a");
  Sphere(a, 1.f, true);
  Box(a, {1, 1, 1});
  Listen(a, "a");
  GameObject& body = Object("body", {5, 0, 0});
  body.AddComponent<Rigidbody>().isKinematic = true;
  Sphere(Object("part1", {5, 0, 0}, &body.transform()), 1.f, true);
  Sphere(Object("part2", {5.5f, 0, 0}, &body.transform()), 1.f);
  Listen(body, "body");
  EXPECT_EQ(Step(), Log{});
  EXPECT_EQ(Step(), Log{});
}

TEST_F(PhysicsTest, EventsAlsoReachTheObjectOfTheCarryingBody) {
  GameObject& zone = Object("zone");
  Sphere(zone, 1.f, true);
  GameObject& character = Object("character", {0.5f, 0, 0});
  character.AddComponent<Rigidbody>().isKinematic = true;
  GameObject& collider = Object("collider", {0.5f, 0, 0}, &character.transform());
  Capsule(collider, 0.3f, 1.8f);
  Listen(character, "character");
  Listen(collider, "collider");
  EXPECT_EQ(Step(), (Log{"collider enter zone", "character enter zone"}));
}

TEST_F(PhysicsTest, LayerMatrixBlocksEventsBothWaysAndCanBeRestored) {
  const int ally = LayerMask::NameToLayer("Ally Character");
  const int rescue = LayerMask::NameToLayer("Rescue Trigger");
  ASSERT_GE(ally, 0);
  ASSERT_GE(rescue, 0);
  Physics::IgnoreLayerCollision(rescue, ally);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ally, rescue));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(rescue, ally));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(ally, ally));

  GameObject& trigger = Object("trigger");
  trigger.SetLayer(rescue);
  Sphere(trigger, 1.f, true);
  Listen(trigger, "trigger");
  GameObject& body = Object("body", {0.5f, 0, 0});
  body.SetLayer(ally);
  Capsule(body, 0.3f, 1.8f);
  EXPECT_EQ(Step(), Log{});
  EXPECT_EQ(Step(), Log{});

  Physics::IgnoreLayerCollision(ally, rescue, false);
  EXPECT_EQ(Step(), Log{"trigger enter body"});
  // Ignoring the pair while it touches ends the contact.
  Physics::IgnoreLayerCollision(ally, rescue, true);
  EXPECT_EQ(Step(), Log{"trigger exit body"});
  EXPECT_EQ(Step(), Log{});
}

TEST_F(PhysicsTest, ObjectMovedOntoAnotherLayerStartsTouching) {
  // A neutral's body joins the ally layer and can then reach the next neutral's trigger.
  const int neutral = LayerMask::NameToLayer("Neutral Character");
  const int ally = LayerMask::NameToLayer("Ally Character");
  const int rescue = LayerMask::NameToLayer("Rescue Trigger");
  Physics::IgnoreLayerCollision(rescue, neutral);
  GameObject& trigger = Object("trigger");
  trigger.SetLayer(rescue);
  Sphere(trigger, 1.f, true);
  Listen(trigger, "trigger");
  GameObject& body = Object("body", {0.5f, 0, 0});
  body.SetLayer(neutral);
  Capsule(body, 0.3f, 1.8f);
  EXPECT_EQ(Step(), Log{});
  body.SetLayer(ally);
  EXPECT_EQ(Step(), Log{"trigger enter body"});
  EXPECT_EQ(Step(), Log{"trigger stay body"});
}

TEST_F(PhysicsTest, SwitchingAColliderOffEndsItsContactsOnTheNextStep) {
  enum class How { DisableCollider, DeactivateObject, DeactivateParent };
  struct Case {
    const char* name;
    How how;
    Log exitStep;  // the disabled side hears it only while its own object is active
  };
  const Case cases[] = {
      {"collider disabled", How::DisableCollider, {"zone exit mover", "mover exit zone"}},
      {"object deactivated", How::DeactivateObject, {"zone exit mover"}},
      {"parent deactivated", How::DeactivateParent, {"zone exit mover"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene local;
    log.clear();
    GameObject& zone = local.CreateObject("zone");
    zone.AddComponent<SphereCollider>().isTrigger = true;
    zone.AddComponent<ContactLog>(&log, "zone");
    GameObject& root = local.CreateObject("root");
    GameObject& mover = local.CreateObject("mover", &root.transform());
    mover.transform().SetPosition({0.4f, 0, 0});
    auto& box = mover.AddComponent<BoxCollider>();
    mover.AddComponent<ContactLog>(&log, "mover");
    local.Frame(0.02f);
    ASSERT_EQ(log, (Log{"zone enter mover", "mover enter zone"}));

    log.clear();
    switch (c.how) {
      case How::DisableCollider:
        box.SetEnabled(false);
        break;
      case How::DeactivateObject:
        mover.SetActive(false);
        break;
      case How::DeactivateParent:
        root.SetActive(false);
        break;
    }
    EXPECT_TRUE(log.empty()) << "events wait for the step";
    local.Frame(0.02f);
    EXPECT_EQ(log, c.exitStep);
    log.clear();
    local.Frame(0.02f);
    EXPECT_EQ(log, Log{});

    // Back on: a fresh contact.
    switch (c.how) {
      case How::DisableCollider:
        box.SetEnabled(true);
        break;
      case How::DeactivateObject:
        mover.SetActive(true);
        break;
      case How::DeactivateParent:
        root.SetActive(true);
        break;
    }
    local.Frame(0.02f);
    EXPECT_EQ(log, (Log{"zone enter mover", "mover enter zone"}));
    log.clear();
  }
}

TEST_F(PhysicsTest, DestroyedColliderEndsItsContactsBeforeItIsFreed) {
  GameObject& zone = Object("zone");
  Sphere(zone, 1.f, true);
  Listen(zone, "zone");
  GameObject& mover = Object("mover", {0.5f, 0, 0});
  Box(mover, {1, 1, 1});
  Listen(mover, "mover");
  ASSERT_EQ(Step(), (Log{"zone enter mover", "mover enter zone"}));

  scene.Destroy(mover);
  // The exit comes at the end of this frame, while the collider can still be named.
  EXPECT_EQ(Step(), (Log{"zone stay mover", "mover stay zone", "zone exit mover"}));
  EXPECT_EQ(Step(), Log{});
  EXPECT_TRUE(Physics::OverlapSphere({0.5f, 0, 0}, 0.1f).size() == 1u);  // only the zone
}

TEST_F(PhysicsTest, EveryEventOfAStepIsDeliveredEvenWhenAHandlerSwitchesTheTriggerOff) {
  // The first member to touch a neutral's trigger switches it off; the others still hear
  // their contact, but the trigger's own behaviours no longer do.
  GameObject& zone = Object("zone");
  Sphere(zone, 1.f, true);
  ContactLog& zoneLog = Listen(zone, "zone");
  zoneLog.onEnter = [&zone](Collider&) { zone.SetActive(false); };
  for (int i = 0; i < 3; ++i) {
    GameObject& m = Object("m" + std::to_string(i), {0.2f * static_cast<float>(i), 0, 0});
    Capsule(m, 0.3f, 1.8f);
    Listen(m, "m" + std::to_string(i));
  }
  EXPECT_EQ(Step(), (Log{"zone enter m0", "m0 enter zone", "m1 enter zone", "m2 enter zone"}));
  EXPECT_EQ(Step(), (Log{"m0 exit zone", "m1 exit zone", "m2 exit zone"}));
  EXPECT_EQ(Step(), Log{});
}

TEST_F(PhysicsTest, HandlersMayDestroyDeactivateAndDisableAnythingDuringDelivery) {
  // A fragile obstacle: every member touching it in one step dies (collider off, object
  // destroyed, a new trigger left where it stood), and the piece switches itself off.
  GameObject& piece = Object("piece");
  BoxCollider& pieceBox = Box(piece, {2, 2, 2}, true);
  ContactLog& pieceLog = Listen(piece, "piece");
  pieceLog.onEnter = [&](Collider& other) {
    pieceBox.SetEnabled(false);
    pieceLog.SetEnabled(false);
    other.SetEnabled(false);
    scene.Destroy(piece, 0.5f);
  };
  for (int i = 0; i < 4; ++i) {
    const std::string name = "m" + std::to_string(i);
    GameObject& m = Object(name, {0.3f * static_cast<float>(i) - 0.45f, 0, 0});
    Capsule(m, 0.3f, 1.8f);
    Object("marker", {0, 0, 0}, &m.transform()).AddComponent<SphereCollider>();
    ContactLog& l = Listen(m, name);
    l.onEnter = [this, &m](Collider& other) {
      other.gameObject().SetActive(false);
      scene.Destroy(m);
      Sphere(Object("spawned", m.transform().position()), 0.5f, true);
    };
  }
  EXPECT_EQ(Step(), (Log{"piece enter m0", "m0 enter piece", "m1 enter piece", "m2 enter piece",
                         "m3 enter piece"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene.Find("m" + std::to_string(i)), nullptr) << i;
  EXPECT_EQ(Step(), Log{});
  // The world still works: the triggers made during delivery are in it.
  EXPECT_EQ(Physics::OverlapSphere({-0.45f, 0, 0}, 0.01f).size(), 2u);
  Steps(30);
  EXPECT_EQ(scene.roots().size(), 4u);  // the four spawned triggers
}

TEST_F(PhysicsTest, InstantiatedCopiesCollideOnTheirOwn) {
  GameObject& tmpl = scene.CreateTemplate("coin");
  Sphere(tmpl, 0.5f, true);
  tmpl.AddComponent<ContactLog>(&log, "coin");
  GameObject& a = scene.Instantiate(tmpl, {0, 0, 0}, kIdentity);
  GameObject& b = scene.Instantiate(tmpl, {10, 0, 0}, kIdentity);
  a.SetName("a");
  b.SetName("b");
  GameObject& mover = Object("mover", {0, 0, 0});
  Sphere(mover, 0.5f);
  EXPECT_EQ(Step(), Log{"coin enter mover"});
  mover.transform().SetPosition({10, 0, 0});
  EXPECT_EQ(Step(), (Log{"coin exit mover", "coin enter mover"}));
}

// Stay events are made only for objects where something hears them; wherever a listener sits,
// it must still hear every step. Each pair stands on its own, far from the others.
class InheritedLog : public ContactLog {
 public:
  using ContactLog::ContactLog;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<InheritedLog>(*this);
  }
};

TEST_F(PhysicsTest, StaysReachAListenerWhereverItSits) {
  float x = 0;
  // A trigger zone and a solid ball touching it, on their own 20 units along.
  auto pair = [&](const std::string& name) {
    GameObject& zone = Object(name + "-zone", {x, 0, 0});
    Sphere(zone, 1.f, true);
    GameObject& ball = Object(name + "-ball", {x + 0.5f, 0, 0});
    Sphere(ball, 0.5f);
    x += 20;
    return std::pair<GameObject*, GameObject*>{&zone, &ball};
  };
  Listen(*pair("own").first, "own");
  Listen(*pair("other").second, "other");
  {
    // The ball's collider sits below the body's object, which alone listens.
    GameObject& body = Object("carrier-body", {x + 0.5f, 0, 0});
    body.AddComponent<Rigidbody>().isKinematic = true;
    Sphere(Object("carrier-ball", {x + 0.5f, 0, 0}, &body.transform()), 0.5f);
    Sphere(Object("carrier-zone", {x, 0, 0}), 1.f, true);
    Listen(body, "carrier");
    x += 20;
  }
  pair("inherited").first->AddComponent<InheritedLog>(&log, "inherited");
  {
    GameObject& tmpl = scene.CreateTemplate("copy-zone");
    Sphere(tmpl, 1.f, true);
    Listen(tmpl, "copy");
    GameObject& ball = Object("copy-ball", {x + 0.5f, 0, 0});
    Sphere(ball, 0.5f);
    scene.Instantiate(tmpl, {x, 0, 0}, kIdentity);
    x += 20;
  }
  pair("nobody");
  Step();
  Log stays = Step();
  std::sort(stays.begin(), stays.end());
  EXPECT_EQ(stays,
            (Log{"carrier stay carrier-zone", "copy stay copy-ball",
                 "inherited stay inherited-ball", "other stay other-zone", "own stay own-ball"}));
}

}  // namespace
}  // namespace ml::testing
