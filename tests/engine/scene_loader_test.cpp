// Scene files: fields, references, records, bindings, prefabs, and the one-line errors.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene_loader.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

struct Stopinfo : kb::Record {
  kb::Ref<kb::GameObject> spot;
  int32_t seats = 0;
  void reflect(kb::Reflect& r) override {
    r.field("spot", spot);
    r.field("seats", seats);
  }
};

// One field of every kind the loader fills.
struct Loaderprobe : kb::Behaviour {
  KB_KIND(Loaderprobe)
  bool flag = false;
  int32_t count = 0;
  float speed = 0;
  std::string label;
  kb::Vec3 offset;
  kb::Ref<kb::GameObject> target;
  kb::Ref<kb::SoundSource> horn;
  kb::RefList<kb::GameObject> stops;
  std::vector<Stopinfo> info;
  int pings = 0;
  void reflect(kb::Reflect& r) override {
    r.field("flag", flag);
    r.field("count", count);
    r.field("speed", speed);
    r.field("label", label);
    r.field("offset", offset);
    r.field("target", target);
    r.field("horn", horn);
    r.field("stops", stops);
    r.field("info", info);
    r.method("Ping", [this] { ++pings; });
  }
};
KB_REGISTER(Loaderprobe);

using SceneLoaderTest = WorldTest;

TEST_F(SceneLoaderTest, FillsFieldsReferencesRecordsAndBindings) {
  load(R"({"name": "probe", "objects": [
    {"name": "Bus", "tag": "bus", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [
       {"type": "Loaderprobe", "flag": true, "count": 7, "speed": 2.5, "label": "hi",
        "offset": [0, 1, 0], "target": "Stops/B", "horn": "Bus/Horn",
        "stops": ["Stops/A", null, "Stops/B"], "info": [{"spot": "Stops/A", "seats": 3}]}],
     "children": [{"name": "Horn", "components": [{"type": "SoundSource", "clip": "horn"}]}]},
    {"name": "Stops", "children": [{"name": "A", "active": false}, {"name": "B"}]},
    {"name": "Go", "components": [{"type": "Button", "onClick": [
      {"call": "Loaderprobe.Ping"}, {"activate": "Stops/A"}]},
      {"type": "Mesh", "enabled": false, "size": [2, 2, 2]}]}
  ]})");
  EXPECT_EQ(world.sceneName(), "probe");
  kb::GameObject* bus = obj("Bus");
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->tag(), "bus");
  EXPECT_EQ(bus->transform().localPosition(), kb::Vec3(1, 2, 3));
  EXPECT_EQ(bus->transform().localEulerAngles(), kb::Vec3(0, 90, 0));
  auto& p = *bus->get<Loaderprobe>();
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.count, 7);
  EXPECT_FLOAT_EQ(p.speed, 2.5f);
  EXPECT_EQ(p.label, "hi");
  EXPECT_EQ(p.offset, kb::Vec3(0, 1, 0));
  EXPECT_EQ(p.target.get(), obj("Stops/B"));
  EXPECT_EQ(p.horn.get(), obj("Bus/Horn")->get<kb::SoundSource>());
  ASSERT_EQ(p.stops.size(), 3u);
  EXPECT_EQ(p.stops[0].get(), obj("Stops/A"));
  EXPECT_EQ(p.stops[1].get(), nullptr);
  EXPECT_EQ(p.stops[2].get(), obj("Stops/B"));
  ASSERT_EQ(p.info.size(), 1u);
  EXPECT_EQ(p.info[0].spot.get(), obj("Stops/A"));
  EXPECT_EQ(p.info[0].seats, 3);
  EXPECT_FALSE(obj("Stops/A")->activeSelf());
  auto* mesh = obj("Go")->get<kb::Mesh>();
  EXPECT_FALSE(mesh->enabled());
  EXPECT_EQ(mesh->size, kb::Vec3(2, 2, 2));
  world.press(*obj("Go")->get<kb::Button>());
  EXPECT_EQ(p.pings, 1);
  EXPECT_TRUE(obj("Stops/A")->activeSelf());
}

TEST_F(SceneLoaderTest, PrefabsTakeOverridesAndResolveTheirOwnPaths) {
  write("stop.json", R"({"name": "Stop", "children": [
    {"name": "Volume", "tag": "pick", "components": [{"type": "BoxCollider", "trigger": true}]},
    {"name": "Sign", "components": [{"type": "Loaderprobe", "target": "Volume", "count": 1}]}]})");
  load(R"({"objects": [
    {"prefab": "stop.json", "name": "Stop1", "position": [0, 0, 10]},
    {"prefab": "stop.json", "name": "Stop2",
     "overrides": {"Volume": {"tag": "drop"}, "Sign": {"components": {"Loaderprobe": {"count": 5}}}},
     "children": [{"name": "Extra"}]}
  ]})");
  EXPECT_EQ(obj("Stop1/Volume")->tag(), "pick");
  EXPECT_EQ(obj("Stop2/Volume")->tag(), "drop");
  EXPECT_EQ(obj("Stop1")->transform().localPosition(), kb::Vec3(0, 0, 10));
  EXPECT_EQ(obj("Stop1/Sign")->get<Loaderprobe>()->count, 1);
  EXPECT_EQ(obj("Stop2/Sign")->get<Loaderprobe>()->count, 5);
  EXPECT_EQ(obj("Stop1/Sign")->get<Loaderprobe>()->target.get(), obj("Stop1/Volume"));
  EXPECT_EQ(obj("Stop2/Sign")->get<Loaderprobe>()->target.get(), obj("Stop2/Volume"));
  EXPECT_TRUE(obj("Stop2/Extra"));
}

TEST_F(SceneLoaderTest, BadFilesGiveOneMessageNamingFileObjectFieldExpectedAndFound) {
  struct Case {
    const char* scene;
    const char* message;  // after "scene error: FILE: "
  };
  const Case cases[] = {
      {R"m({"objects": [{"name": "A", "colour": 1}]})m",
       R"m(object "A": field "colour": expected name, tag, active, position, rotation, scale, components or children, found an unknown key)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Mesh", "shine": 1}]}]})m",
       R"m(object "A#Mesh": field "shine": expected a field of Mesh, found a field Mesh does not have)m"},
      {R"m({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Loaderprobe", "count": "x"}]}]}]})m",
       R"m(object "A/B#Loaderprobe": field "count": expected a whole number, found the text "x")m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "speed": true}]}]})m",
       R"m(object "A#Loaderprobe": field "speed": expected a number, found the boolean true)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Nosuchclass"}]}]})m",
       R"m(object "A": field "type": expected an engine component or a game class, found "Nosuchclass", which is neither)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "target": "Nowhere/X"}]}]})m",
       R"m(object "A#Loaderprobe": field "target": expected the path of an object in the scene, found "Nowhere/X", which names none)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "horn": "B"}]}, {"name": "B"}]})m",
       R"m(object "A#Loaderprobe": field "horn": expected an object carrying the referenced kind, found "B" without it)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "stops": ["A", "Q"]}]}]})m",
       R"m(object "A#Loaderprobe": field "stops[1]": expected the path of an object in the scene, found "Q", which names none)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "info": [{"seats": 2, "spare": 1}]}]}]})m",
       R"m(object "A#Loaderprobe: info[0]": field "spare": expected a field of a info entry, found a field a info entry does not have)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"call": "Loaderprobe.Pong"}]}]}]})m",
       R"m(object "A#Button": field "onClick": expected an operation of Loaderprobe, found the text "Pong")m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"activate": "Gone"}]}]}]})m",
       R"m(object "A#Button": field "onClick": expected the path of an object in the scene, found "Gone", which names none)m"},
      {R"m({"objects": [{"name": "A/B"}]})m",
       R"m(object "A/B": field "name": expected a non-empty object name without '/' or '#', found the text "A/B")m"},
      {R"m({"objects": [{"name": 5}]})m",
       R"m(field "name": expected a non-empty object name without '/' or '#', found the number 5)m"},
      {R"m({"objects": [{"name": "A", "position": [1, 2]}]})m",
       R"m(object "A": field "position": expected three numbers [x, y, z], found the list [1,2])m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "Text", "enabled": 1}]}]})m",
       R"m(object "A": field "enabled": expected true or false, found the number 1)m"},
      {R"m({"objects": [{"name": "A", "components": [{"type": "SoundSource", "enabled": false}]}]})m",
       R"m(object "A": field "enabled": expected a component that can be switched off, found SoundSource)m"},
      {R"m({"objects": [], "extra": 1})m",
       R"m(field "extra": expected "name", "objects" or "comment", found an unknown key)m"},
      {R"m({"objects": [{"name": "A"}, 3]})m",
       R"m(object "(scene root)": field "children": expected an object entry {"name": ...}, found the number 3)m"},
      {R"m({"objects": [{"name": "A", "children": [7]}]})m",
       R"m(object "A": field "children": expected an object entry {"name": ...}, found the number 7)m"},
      {R"m({"objects": [{"name": "A", )m", "not valid JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    std::string file = write("bad.json", c.scene);
    std::string message;
    try {
      world.loadSceneNow(file);
    } catch (const kb::SceneError& e) {
      message = e.what();
    }
    EXPECT_EQ(message.substr(0, message.find(c.message)), "scene error: " + file + ": ");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_TRUE(world.roots().empty()) << "a failed load leaves no scene behind";
  }
}

}  // namespace
