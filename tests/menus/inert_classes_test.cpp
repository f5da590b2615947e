// removeadd, particle and Particlon: scene data may carry them by these names, they take no
// fields, and carrying them changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene_loader.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

using InertClasses = WorldTest;

const char* const kNames[] = {"removeadd", "particle", "Particlon"};

TEST_F(InertClasses, LoadByNameDoNothingAndTakeNoFields) {
  load(R"({"objects": [{"name": "Holder", "components": [
    {"type": "removeadd"}, {"type": "particle"}, {"type": "Particlon"}]}]})");
  kb::GameObject& holder = *obj("Holder");
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    // The cast gives null both when the name finds nothing and when the component is no Behaviour,
    // so the assertion has to stop the test before b is used.
    auto* b = dynamic_cast<kb::Behaviour*>(holder.componentOfKind(name));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->hasUpdate());
  }
  // Neither value is 0 or 1, so a class that reset time or sound during the 60 frames would show,
  // and both are exact as floats.
  world.setTimeScale(0.5f);
  world.setMasterVolume(0.25f);
  frames(60);
  EXPECT_TRUE(holder.activeSelf());
  EXPECT_EQ(holder.transform().localPosition(), kb::Vec3{});
  EXPECT_EQ(holder.transform().localEulerAngles(), kb::Vec3{});
  EXPECT_EQ(world.timeScale(), 0.5f);
  EXPECT_EQ(world.masterVolume(), 0.25f);
  EXPECT_TRUE(world.store()->all().empty());

  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    // The name is spliced between two raw strings to make a component with one field too many,
    // speed; loading it has to throw instead of ignoring the field.
    std::string scene = R"({"objects": [{"name": "A", "components": [{"type": ")" +
                        std::string(name) + R"(", "speed": 1}]}]})";
    EXPECT_THROW(load(scene), kb::SceneError);
  }
}

}  // namespace
