// Components found by type, through base classes: the answers follow components added after
// they were asked for, and an object made where a freed one stood is not taken for it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine_access.h"
#include "engine/scene_tree.h"
#include "platform/pathfollower.h"

namespace {

using kb::EngineAccess;

// The n-th component of type T, searched the long way.
template <class T>
T* slowGet(const kb::GameObject& o, int n) {
  for (auto& c : o.components())
    if (auto* t = dynamic_cast<T*>(c.get()))
      if (n-- == 0) return t;
  return nullptr;
}

template <class T>
void expectSameAnswers(const kb::GameObject& o, const char* type) {
  for (int n : {-1, 0, 1, 2}) EXPECT_EQ(o.get<T>(n), slowGet<T>(o, n)) << type << " " << n;
}

void expectAllAnswers(const kb::GameObject& o) {
  expectSameAnswers<kb::BoxCollider>(o, "BoxCollider");
  expectSameAnswers<kb::Toggle>(o, "Toggle");
  expectSameAnswers<kb::RigidBody>(o, "RigidBody");
  expectSameAnswers<kb::Camera>(o, "Camera");
  expectSameAnswers<kb::Component>(o, "Component");
}

TEST(ObjectTest, AnswersFollowComponentsAddedAfterTheyWereAskedFor) {
  kb::SceneTree tree;
  kb::GameObject* o = tree.create("Car", nullptr);
  expectAllAnswers(*o);
  EngineAccess::add(*o, std::make_unique<kb::BoxCollider>());
  expectAllAnswers(*o);
  EngineAccess::add(*o, std::make_unique<kb::PathFollower>());
  expectAllAnswers(*o);
  EngineAccess::add(*o, std::make_unique<kb::BoxCollider>());
  expectAllAnswers(*o);
  EngineAccess::add(*o, std::make_unique<kb::RigidBody>());
  expectAllAnswers(*o);
  ASSERT_NE(o->get<kb::BoxCollider>(1), nullptr);
  EXPECT_NE(o->get<kb::BoxCollider>(1), o->get<kb::BoxCollider>(0));
  EXPECT_EQ(o->get<kb::Toggle>(1), o->components()[1].get()) << "the follower, between the boxes";
}

TEST(ObjectTest, AnObjectMadeWhereAFreedOneStoodHasOnlyItsOwnComponents) {
  // A tree of its own each round: the same slot, handle and, most often, address again.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    kb::SceneTree tree;
    kb::GameObject* o = tree.create("Thing", nullptr);
    // As many components each round, of another type every other round.
    if (round % 2 == 0)
      EngineAccess::add(*o, std::make_unique<kb::BoxCollider>());
    else
      EngineAccess::add(*o, std::make_unique<kb::RigidBody>());
    EXPECT_EQ(o->get<kb::BoxCollider>() != nullptr, round % 2 == 0);
    expectAllAnswers(*o);
  }
}

}  // namespace
