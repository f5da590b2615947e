// References hold an id, the component's place on its object and the number of their field's
// record: they find the right one of two components of a kind, lose their target with the
// object, keep their field's name through assignment (a copy is no field), and tell the tracing
// hook of each read and write only while one is set.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/engine_access.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

struct RefProbe : kb::Behaviour {
  KB_KIND(RefProbe)
  kb::Ref<kb::Animator> anim;
  kb::Ref<kb::GameObject> lamp;
  kb::RefList<kb::GameObject> lamps;
  void reflect(kb::Reflect& r) override {
    r.field("anim", anim);
    r.field("lamp", lamp);
    r.field("lamps", lamps);
  }
};
KB_REGISTER(RefProbe);

using RefsTest = WorldTest;

const char* kScene = R"({"objects": [
  {"name": "Door", "components": [{"type": "Animator", "motion": "walk"},
                                  {"type": "Animator", "motion": "door"}]},
  {"name": "Lamp"},
  {"name": "P", "components": [{"type": "RefProbe", "anim": "Door", "lamp": "Lamp",
                                "lamps": ["Lamp", null]}]}]})";

// What a failed use says: the field's name with its list place, and its owner.
std::pair<std::string, std::string> failure(const std::function<void()>& use) {
  try {
    use();
  } catch (const kb::RefError& e) {
    return {e.field, e.owner};
  }
  return {"(nothing thrown)", ""};
}

TEST_F(RefsTest, FindTheirComponentByPlaceAndGoEmptyWithTheObject) {
  load(kScene);
  auto* probe = obj("P")->get<RefProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->anim->motion, "walk") << "the loader takes the first of the kind";
  kb::Animator* second = obj("Door")->get<kb::Animator>(1);
  probe->anim = second;
  EXPECT_EQ(probe->anim.get(), second);
  EXPECT_EQ(probe->anim->motion, "door");
  kb::Ref<kb::Animator> local = probe->anim;
  obj("Door")->Destroy();
  frames(1);
  EXPECT_FALSE(probe->anim);
  EXPECT_FALSE(local);
  EXPECT_EQ(failure([&] { (void)local->motion; }).first, "") << "a copy is no field";
  EXPECT_EQ(failure([&] { (void)probe->anim->motion; }),
            std::make_pair(std::string("anim"), std::string("RefProbe on P")))
      << "assigning a target kept the field's name and owner";
}

TEST_F(RefsTest, FailedUsesNameTheirFieldAfterReloads) {
  // Each load frees the old scene's field records and names the new ones: the names must not
  // cross between them.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    load(kScene);
    auto* probe = obj("P")->get<RefProbe>();
    ASSERT_NE(probe, nullptr);
    probe->lamp = nullptr;
    EXPECT_EQ(failure([&] { probe->lamp->SetActive(true); }).first, "lamp");
    EXPECT_EQ(failure([&] { probe->lamps[1]->SetActive(true); }).first, "lamps[1]");
    EXPECT_EQ(failure([&] { probe->lamps[2]; }).first, "lamps[2]");
    EXPECT_STREQ(probe->lamps[0].name(), "lamps");
    kb::Ref<kb::GameObject> named;
    named.setName("the lamp");
    EXPECT_EQ(failure([&] { named->SetActive(true); }),
              std::make_pair(std::string("the lamp"), std::string()));
  }
}

struct Seen {
  static inline std::vector<std::tuple<std::string, long, kb::RefAccess>> events;
  static void hook(const kb::Component* owner, const char* field, long index, kb::RefAccess a) {
    if (owner && field) events.emplace_back(field, index, a);
  }
};

TEST_F(RefsTest, TheHookIsToldOfEachReadAndWriteWhileSet) {
  load(kScene);
  auto* probe = obj("P")->get<RefProbe>();
  ASSERT_NE(probe, nullptr);
  Seen::events.clear();
  kb::EngineAccess::setRefHook(&Seen::hook);
  (void)probe->lamp.get();
  probe->lamp->SetActive(true);
  probe->lamps[1] = obj("Lamp");
  probe->lamp = nullptr;
  (void)failure([&] { probe->lamp->SetActive(true); });
  (void)failure([&] { probe->lamps[4]; });
  kb::EngineAccess::setRefHook(nullptr);
  probe->lamp = obj("Lamp");
  probe->lamp->SetActive(true);
  using A = kb::RefAccess;
  const std::vector<std::tuple<std::string, long, A>> want = {
      {"lamp", -1, A::Look},  {"lamp", -1, A::Use},      {"lamps", 1, A::Write},
      {"lamp", -1, A::Write}, {"lamp", -1, A::UseEmpty}, {"lamps", 4, A::UseEmpty},
  };
  EXPECT_EQ(Seen::events, want);
}

}  // namespace
