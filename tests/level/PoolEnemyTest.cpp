// The pool of enemy bodies the castle battle places on the field.
#include <algorithm>
#include <vector>

#include "level/LevelFixture.h"
#include "level/PoolEnemy.h"

namespace ml::testing {
namespace {

// Checks the enemy body pool through its two lists, listFree and listUse, which bodies move
// between as they are spawned and returned. SetUp loads the game content and runs a flush before
// reading the shared pool instance, so each test starts after the preload with ten hidden bodies.
// The tests then follow bodies out under the field and back under the pool, including growth past
// ten and a repeated return.
class PoolEnemyTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    UseGameContent();
    Flush();  // the pool's first frame preloads
    pool = PoolEnemy::Instance;
    ASSERT_NE(pool, nullptr);
    field = &scene->CreateObject("Field").transform();
    // Off the origin, so a world position can be told from a local one: a body asked for at z =
    // 105 would end up at 205 if the value were taken as local.
    field->SetPosition({0, 0, 100});
  }
  PoolEnemy* pool = nullptr;
  Transform* field = nullptr;
};

TEST_F(PoolEnemyTest, TenHiddenBodiesFacingThePlayerWaitUnderThePool) {
  ASSERT_EQ(pool->listFree.size(), 10u);
  EXPECT_TRUE(pool->listUse.empty());
  for (const auto& b : pool->listFree) {
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->transform().parent(), &pool->transform());
    EXPECT_NEAR(b->transform().eulerAngles().y, 180, 1e-3);
  }
  pool->Preload();
  EXPECT_EQ(pool->listFree.size(), 10u) << "preloads once";
}

TEST_F(PoolEnemyTest, SpawnTakesFreeBodiesFirstThenMakesMoreAndAllComeBack) {
  std::vector<GameObject*> spawned;
  // Twelve is two more than the preload, so the last two spawns find no free body.
  for (int i = 0; i < 12; ++i) {
    const Vector3 at{static_cast<float>(i), 0, 105};
    GameObject* body = pool->spawnEnemy(at, field);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->activeInHierarchy());
    EXPECT_EQ(body->transform().parent(), field);
    EXPECT_EQ(body->transform().position(), at);
    Transform* mesh = body->transform().Find("Mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->gameObject().activeSelf());
    EXPECT_NEAR(body->transform().eulerAngles().y, 180, 1e-3);
    spawned.push_back(body);
  }
  EXPECT_EQ(pool->listUse.size(), 12u);
  EXPECT_TRUE(pool->listFree.empty());

  pool->deSpawnEnemy(*spawned[3]);
  EXPECT_FALSE(spawned[3]->activeSelf());
  EXPECT_EQ(spawned[3]->transform().parent(), &pool->transform());
  EXPECT_EQ(pool->listUse.size(), 11u);
  ASSERT_EQ(pool->listFree.size(), 1u);
  EXPECT_EQ(pool->spawnEnemy({0, 0, 0}, field), spawned[3]) << "a free body is reused";

  pool->desSpawnAllUse();
  EXPECT_TRUE(pool->listUse.empty());
  ASSERT_EQ(pool->listFree.size(), 12u);
  // The respawn put spawned[3] at the end of listUse, behind the other eleven, so emptying that
  // list from the back frees it first.
  EXPECT_EQ(pool->listFree.front().get(), spawned[3]) << "last in use, first back";
  for (const auto& b : pool->listFree) EXPECT_FALSE(b->activeSelf());
}

// A body returned twice (its death effect and the castle's clean-up) must not be handed to two
// fighters at once.
TEST_F(PoolEnemyTest, ABodyReturnedTwiceIsFreeOnceAndGoesToOneFighter) {
  GameObject* body = pool->spawnEnemy({0, 0, 105}, field);
  ASSERT_NE(body, nullptr);
  pool->deSpawnEnemy(*body);
  pool->deSpawnEnemy(*body);
  EXPECT_EQ(std::count(pool->listFree.begin(), pool->listFree.end(), Ref<GameObject>(body)), 1);
  std::vector<GameObject*> taken;
  // Eleven spawns outnumber the ten bodies by one. Had the second return added a duplicate, the
  // free list would hold eleven entries and this loop would hand out both.
  for (int i = 0; i < 11; ++i) taken.push_back(pool->spawnEnemy({0, 0, 105}, field));
  EXPECT_EQ(std::count(taken.begin(), taken.end(), body), 1);
}

}  // namespace
}  // namespace ml::testing
