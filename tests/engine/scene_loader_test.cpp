// Scene files: prefabs with overrides, references, and the one clear message for bad files.
#include <gtest/gtest.h>

#include "engine/scene_loader.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

struct Holder : kb::Behaviour {
  KB_KIND(Holder)
  kb::Ref<kb::GameObject> target;
  kb::Ref<kb::SoundSource> sound;
  kb::RefList<kb::GameObject> list;
  float speed = 0;
  int32_t count = 0;
  void reflect(kb::Reflect& r) override {
    r.field("target", target);
    r.field("sound", sound);
    r.field("list", list);
    r.field("speed", speed);
    r.field("count", count);
    r.method("Go", [] {});
  }
};
KB_REGISTER(Holder);

using SceneLoaderTest = WorldTest;

TEST_F(SceneLoaderTest, PrefabsTakeOverridesAndResolveTheirOwnPaths) {
  write("stop.json", R"({"name": "Stop", "tag": "pick", "children": [
    {"name": "Volume", "components": [{"type": "BoxCollider", "trigger": true}]},
    {"name": "Sign", "components": [{"type": "Holder", "target": ".", "sound": "/Sounds/Chime"}]}
  ]})");
  load(R"({"objects": [
    {"name": "Sounds", "children": [{"name": "Chime", "components": [{"type": "SoundSource", "clip": "chime"}]}]},
    {"prefab": "stop.json", "name": "Stop1", "position": [1, 2, 3]},
    {"prefab": "stop.json", "name": "Stop2", "tag": "drop",
     "overrides": {"Volume": {"active": false, "components": {"BoxCollider": {"size": [4, 2, 4]}}}}}
  ]})");
  ASSERT_NE(obj("Stop1/Volume"), nullptr);
  EXPECT_EQ(obj("Stop1")->tag(), "pick");
  EXPECT_EQ(obj("Stop2")->tag(), "drop");
  EXPECT_EQ(obj("Stop1")->transform().position(), kb::Vec3(1, 2, 3));
  EXPECT_TRUE(obj("Stop1/Volume")->activeSelf());
  EXPECT_FALSE(obj("Stop2/Volume")->activeSelf());
  EXPECT_EQ(obj("Stop2/Volume")->get<kb::BoxCollider>()->size, kb::Vec3(4, 2, 4));
  EXPECT_EQ(obj("Stop1/Volume")->get<kb::BoxCollider>()->size, kb::Vec3(1, 1, 1));
  auto* h = obj("Stop2/Sign")->get<Holder>();
  EXPECT_EQ(h->target.get(), obj("Stop2"));
  EXPECT_EQ(h->sound.get(), obj("Sounds/Chime")->get<kb::SoundSource>());
}

TEST_F(SceneLoaderTest, ListsAndNumbersFill) {
  load(R"({"objects": [{"name": "A"}, {"name": "B"},
    {"name": "H", "components": [{"type": "Holder", "list": ["A", null, "B"], "speed": 2.5, "count": 3}]}]})");
  auto* h = obj("H")->get<Holder>();
  ASSERT_EQ(h->list.size(), 3u);
  EXPECT_EQ(h->list[0].get(), obj("A"));
  EXPECT_FALSE(h->list[1]);
  EXPECT_EQ(h->list[2].get(), obj("B"));
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_EQ(h->count, 3);
}

struct BadFile {
  const char* what;
  const char* scene;
  std::vector<const char*> mentions;  // parts the message must name
};

class BadSceneTest : public WorldTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneTest, ReportsFileObjectFieldExpectedAndFound) {
  const BadFile& c = GetParam();
  std::string file = write("bad.json", c.scene);
  try {
    world.loadSceneNow(file);
    FAIL() << c.what << ": loaded without an error";
  } catch (const kb::SceneError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find(file), std::string::npos) << m;
    for (const char* part : c.mentions)
      EXPECT_NE(m.find(part), std::string::npos) << c.what << ": " << m;
  }
  EXPECT_TRUE(world.roots().empty()) << "a failed load leaves no half scene";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneTest,
    ::testing::Values(
        BadFile{"not json", "{\"objects\": [", {"not valid JSON"}},
        BadFile{"unknown class",
                R"({"objects": [{"name": "A", "components": [{"type": "Flying"}]}]})",
                {"object \"A\"", "field \"type\"", "Flying"}},
        BadFile{"unknown field",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "spede": 1}]}]})",
                {"A#Holder", "\"spede\"", "expected a field of Holder"}},
        BadFile{
            "wrong type",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": "fast"}]}]})",
            {"\"speed\"", "expected a number", "found the text \"fast\""}},
        BadFile{"fraction for an integer",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 1.5}]}]})",
                {"\"count\"", "a whole number"}},
        BadFile{
            "missing path",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "Nowhere"}]}]})",
            {"A#Holder", "\"target\"", "Nowhere"}},
        BadFile{"component kind missing",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "sound": "A"}]}]})",
                {"\"sound\"", "without"}},
        BadFile{"unknown object key",
                R"({"objects": [{"name": "A", "colour": 1}]})",
                {"object \"A\"", "\"colour\"", "unknown key"}},
        BadFile{"child path",
                R"({"objects": [{"name": "A", "children": [{"name": "B", "position": [1, 2]}]}]})",
                {"object \"A/B\"", "\"position\"", "three numbers"}},
        BadFile{
            "unknown operation",
            R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"call": "Holder.Fly"}]}]}]})",
            {"\"onClick\"", "an operation of Holder"}},
        BadFile{"missing prefab",
                R"({"objects": [{"prefab": "nope.json", "name": "P"}]})",
                {"nope.json", "cannot open"}}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
