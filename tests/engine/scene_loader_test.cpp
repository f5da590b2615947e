// Scene files: prefabs with overrides, references, and the one clear message for bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/scene_loader.h"
#include "engine/textfile.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"
#include "platform/world.h"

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

// Components after the first of their type have their members matched to fields in one pass:
// each still takes exactly its own values, whatever order its keys come in and whichever it
// leaves out, with "enabled" and "comment" beside them.
TEST_F(SceneLoaderTest, EveryComponentOfATypeTakesItsOwnFields) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "Loaderprobe", "flag": true, "count": 1, "label": "a"},
                                 {"type": "Mesh", "shape": "cylinder", "size": [1, 2, 3]}]},
    {"name": "B", "components": [{"label": "b", "comment": "keys in another order",
                                  "offset": [4, 5, 6], "type": "Loaderprobe", "speed": 2.5,
                                  "target": "A", "enabled": false},
                                 {"color": "#ff0000", "type": "Mesh", "wheel": "spin",
                                  "enabled": false}]},
    {"name": "C", "components": [{"type": "Loaderprobe"}, {"type": "Mesh", "offset": [0, 1, 0]}]}
  ]})");
  struct Want {
    const char* object;
    bool flag;
    int count;
    float speed;
    const char* label;
    kb::Vec3 offset;
    const char* target;
    bool enabled;
  };
  for (const Want& w : {Want{"A", true, 1, 0, "a", {}, nullptr, true},
                        Want{"B", false, 0, 2.5f, "b", {4, 5, 6}, "A", false},
                        Want{"C", false, 0, 0, "", {}, nullptr, true}}) {
    auto* p = obj(w.object)->get<Loaderprobe>();
    ASSERT_NE(p, nullptr) << w.object;
    EXPECT_EQ(p->flag, w.flag) << w.object;
    EXPECT_EQ(p->count, w.count) << w.object;
    EXPECT_EQ(p->speed, w.speed) << w.object;
    EXPECT_EQ(p->label, w.label) << w.object;
    EXPECT_EQ(p->offset, w.offset) << w.object;
    EXPECT_EQ(p->target.get(), w.target ? obj(w.target) : nullptr) << w.object;
    EXPECT_EQ(p->enabled(), w.enabled) << w.object;
  }
  auto mesh = [&](const char* o) { return obj(o)->get<kb::Mesh>(); };
  EXPECT_EQ(mesh("A")->shape, "cylinder");
  EXPECT_EQ(mesh("A")->size, kb::Vec3(1, 2, 3));
  EXPECT_EQ(mesh("B")->shape, "box");
  EXPECT_EQ(mesh("B")->size, kb::Vec3(1, 1, 1));
  EXPECT_EQ(mesh("B")->color.g, 0);
  EXPECT_EQ(mesh("B")->wheel, "spin");
  EXPECT_FALSE(mesh("B")->enabled());
  EXPECT_EQ(mesh("C")->offset, kb::Vec3(0, 1, 0));
  EXPECT_EQ(mesh("C")->wheel, "");
  EXPECT_TRUE(mesh("C")->enabled());
}

// The loader hands a prefab's parsed tree itself to its last known use and copies it for the
// others; a prefab inside a prefab used twice is counted once, so its tree is gone early and
// must be read again. Every instance still gets the whole prefab and only its own changes.
TEST_F(SceneLoaderTest, EveryUseOfAPrefabGetsItsOwnCopy) {
  write("seat.json", R"({"name": "Seat", "tag": "seat", "children": [{"name": "Cushion"}]})");
  write("row.json", R"({"name": "Row", "children": [
    {"prefab": "seat.json", "name": "Left", "position": [-1, 0, 0]},
    {"prefab": "seat.json", "name": "Right", "position": [1, 0, 0]}]})");
  load(R"({"objects": [
    {"prefab": "row.json", "name": "Front", "overrides": {"Left": {"tag": "driver"}}},
    {"prefab": "row.json", "name": "Back"},
    {"prefab": "seat.json", "name": "Spare", "children": [{"name": "Belt"}]},
    {"prefab": "seat.json", "name": "Last"}
  ]})");
  for (const char* row : {"Front", "Back"})
    for (const char* seat : {"Left", "Right"}) {
      std::string path = std::string(row) + "/" + seat;
      ASSERT_NE(obj(path), nullptr) << path;
      EXPECT_NE(obj(path + "/Cushion"), nullptr) << path;
      EXPECT_EQ(obj(path)->children().size(), 1u) << path;
    }
  EXPECT_EQ(obj("Front/Left")->tag(), "driver");
  EXPECT_EQ(obj("Front/Right")->tag(), "seat");
  EXPECT_EQ(obj("Back/Left")->tag(), "seat");
  EXPECT_EQ(obj("Back/Right")->transform().localPosition(), kb::Vec3(1, 0, 0));
  EXPECT_EQ(obj("Spare")->children().size(), 2u);  // Cushion and its own Belt
  ASSERT_NE(obj("Last"), nullptr);
  EXPECT_EQ(obj("Last")->children().size(), 1u);  // no Belt from the use before
  EXPECT_EQ(obj("Last")->tag(), "seat");
}

// Parsed files are kept between loads; a file rewritten since, even to the same length, is
// what the next load builds, and one that no longer parses is reported as such.
// Parsed files are kept between loads (from a file's second read on): a load still sees each
// file as it is now, and what one load's overrides changed never reaches the next.
TEST_F(SceneLoaderTest, ALoadReadsFilesAsTheyAreNow) {
  write("sign.json", R"({"name": "Sign", "tag": "aaaa"})");
  for (const char* tag : std::initializer_list<const char*>{"first", "second", nullptr}) {
    std::string use = R"({"prefab": "sign.json", "name": "S")";
    if (tag) use += std::string(R"(, "overrides": {".": {"tag": ")") + tag + "\"}}";
    load(R"({"objects": [)" + use + "}]}");
    EXPECT_EQ(obj("S")->tag(), tag ? tag : "aaaa");
  }
  write("sign.json", R"({"name": "Sign", "tag": "bbbb"})");
  load(R"({"objects": [{"prefab": "sign.json", "name": "T"}]})");
  EXPECT_EQ(obj("S"), nullptr);
  EXPECT_EQ(obj("T")->tag(), "bbbb");
  write("sign.json", R"({"name": "Sign", "tag": "bbbb",})");
  EXPECT_THROW(load(R"({"objects": [{"prefab": "sign.json", "name": "T"}]})"), kb::SceneError);
}

// A reload of an unchanged scene file may start from what the last load made of it; whatever
// that load read must read the same and every prefab path must find the same file, else the
// reload reads everything afresh.
TEST_F(SceneLoaderTest, AReloadSeesEveryChangeToWhatTheLastLoadRead) {
  std::filesystem::create_directories(dir + "/content");
  world.contentDir = dir + "/content";
  write("content/sign.json", R"({"name": "Sign", "tag": "cont"})");
  std::string scene = write("level.json", R"({"name": "lvl", "objects": [
    {"name": "S", "prefab": "sign.json", "position": [1, 0, 0]},
    {"name": "H", "components": [{"type": "Holder", "target": "S", "speed": 2}]}]})");
  auto reload = [&] {
    world.loadSceneNow(scene);
    kb::GameObject* s = obj("S");
    EXPECT_EQ(world.roots().size(), 2u);
    EXPECT_EQ(world.sceneName(), "lvl");
    EXPECT_EQ(obj("H")->get<Holder>()->target.get(), s) << "references reach this load's objects";
    return s->tag() + " " + std::to_string(static_cast<int>(s->transform().localPosition().x));
  };
  EXPECT_EQ(reload(), "cont 1");
  kb::GameObject* first = obj("S");
  EXPECT_EQ(reload(), "cont 1");
  EXPECT_NE(obj("S"), first) << "a reload builds new objects";

  struct Change {
    const char* what;
    std::function<void()> make;
    const char* expect;
  };
  const Change changes[] = {
      {"the prefab edited, same length",
       [&] { write("content/sign.json", R"({"name": "Sign", "tag": "cnt2"})"); }, "cnt2 1"},
      {"a prefab of that name appears beside the scene",
       [&] { write("sign.json", R"({"name": "Sign", "tag": "here"})"); }, "here 1"},
      {"and goes again", [&] { std::filesystem::remove(dir + "/sign.json"); }, "cnt2 1"},
      {"the scene file edited, same length",
       [&] {
         write("level.json", R"({"name": "lvl", "objects": [
    {"name": "S", "prefab": "sign.json", "position": [7, 0, 0]},
    {"name": "H", "components": [{"type": "Holder", "target": "S", "speed": 2}]}]})");
       },
       "cnt2 7"},
      {"another content folder",
       [&] {
         std::filesystem::create_directories(dir + "/other");
         write("other/sign.json", R"({"name": "Sign", "tag": "othr"})");
         world.contentDir = dir + "/other";
       },
       "othr 7"},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_EQ(reload(), c.expect) << c.what;
    EXPECT_EQ(reload(), c.expect) << c.what << ", loaded again";
  }
  // A file that has turned bad fails the load as it always did, and the scene stays.
  write("other/sign.json", R"({"name": "Sign", "tag": "othr",})");
  EXPECT_THROW(world.loadSceneNow(scene), kb::SceneError);
  EXPECT_EQ(obj("S")->tag(), "othr");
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

// The component's own "type" key names the component; a light's kind has a key of its own.
TEST_F(SceneLoaderTest, ALightIsTheSunUnlessItSaysItIsALamp) {
  load(R"({"objects": [{"name": "Sun", "components": [{"type": "Light"}]},
    {"name": "Lamp", "components": [{"type": "Light", "lightType": "point", "range": 14}]}]})");
  EXPECT_EQ(obj("Sun")->get<kb::Light>()->type, "directional");
  EXPECT_EQ(obj("Lamp")->get<kb::Light>()->type, "point");
  EXPECT_FLOAT_EQ(obj("Lamp")->get<kb::Light>()->range, 14);
}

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
        // After a first component of the type that builds, each of these is a later one's.
        BadFile{"unknown field of a later component",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1}]},
                            {"name": "B", "components": [{"speed": 2, "spede": 1, "type": "Holder"}]}]})",
                {"B#Holder", "\"spede\"", "expected a field of Holder"}},
        BadFile{"unknown field beside enabled",
                R"({"objects": [{"name": "A", "components": [{"type": "Mesh"}]},
                            {"name": "B", "components": [{"type": "Mesh", "enabled": true, "colour": 1}]}]})",
                {"B#Mesh", "\"colour\"", "expected a field of Mesh"}},
        BadFile{"wrong type in a later component",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder"}]},
                            {"name": "B", "components": [{"type": "Holder", "count": 1, "speed": "fast"}]}]})",
                {"B#Holder", "\"speed\"", "expected a number", "found the text \"fast\""}},
        BadFile{"switching off a later sound",
                R"({"objects": [{"name": "A", "components": [{"type": "SoundSource"}]},
                            {"name": "B", "components": [{"type": "SoundSource", "enabled": false}]}]})",
                {"object \"B\"", "field \"enabled\"", "switched off"}},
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
        BadFile{
            "colour with a sign",
            R"({"objects": [{"name": "A", "components": [{"type": "Image", "color": "#-1-1-1"}]}]})",
            {"\"color\"", "a colour \"#rrggbb\""}},
        BadFile{
            "colour not hex",
            R"({"objects": [{"name": "A", "components": [{"type": "Image", "color": "#12 4zz"}]}]})",
            {"\"color\"", "a colour \"#rrggbb\""}},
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
                {"nope.json", "cannot open"}},
        BadFile{"name not a text",
                R"({"objects": [{"name": 5}]})",
                {"field \"name\"", "found the number 5"}},
        BadFile{"slash in a name",
                R"({"objects": [{"name": "A/B"}]})",
                {"object \"A/B\"", "without '/' or '#'"}},
        BadFile{"entry not an object",
                R"({"objects": [{"name": "A", "children": [7]}]})",
                {"object \"A\"", "field \"children\"", "found the number 7"}},
        BadFile{"unknown scene key",
                R"({"objects": [], "extra": 1})",
                {"field \"extra\"", "unknown key"}},
        BadFile{
            "record field",
            R"({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "info": [{"seats": 2, "spare": 1}]}]}]})",
            {"object \"A#Loaderprobe: info[0]\"", "field \"spare\""}},
        BadFile{
            "list entry path",
            R"({"objects": [{"name": "A", "components": [{"type": "Loaderprobe", "stops": ["A", "Q"]}]}]})",
            {"object \"A#Loaderprobe\"", "field \"stops[1]\"", "\"Q\", which names none"}},
        BadFile{
            "binding path",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Button", "onClick": [{"activate": "Gone"}]}]}]}]})",
            {"object \"A/B#Button\"", "field \"onClick\"", "\"Gone\", which names none"}},
        BadFile{
            "switching off what cannot be",
            R"({"objects": [{"name": "A", "components": [{"type": "SoundSource", "enabled": false}]}]})",
            {"object \"A\"", "field \"enabled\"", "switched off"}}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// A long value is shortened in the message at a character boundary: the message stays valid
// UTF-8 for whatever prints or re-encodes it (the scenario log is JSON).
TEST_F(WorldTest, AShortenedValueKeepsTheMessageValidText) {
  std::string label;
  for (int i = 0; i < 40; ++i) label += "\xc3\xa9";  // é
  std::string file =
      write("long.json", R"({"objects": [{"name": "A", "tag": [")" + label + R"("]}]})");
  try {
    world.loadSceneNow(file);
    FAIL() << "loaded a list as a tag";
  } catch (const kb::SceneError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("..."), std::string::npos) << m;
    EXPECT_NO_THROW((void)nlohmann::json(m).dump()) << m;
  }
}

// Text given in memory builds as the file it names would: prefab paths resolve beside it, and
// messages name it.
TEST_F(WorldTest, TextBuildsAsTheFileItNames) {
  write("part.json", R"({"name": "Part", "children": [{"name": "Leaf"}]})");
  std::string file = write("virtual.json", "not read");
  kb::SceneBuilder builder(world);
  builder.buildText(R"({"name": "mem", "objects": [{"name": "P", "prefab": "part.json"}]})", file);
  EXPECT_EQ(builder.sceneName(), "mem");
  EXPECT_NE(world.findPath("P/Leaf"), nullptr);
  world.unloadScene();
  try {
    kb::SceneBuilder bad(world);
    bad.buildText(R"({"objects": [{"name": "Q", "prefab": 3}]})", file);
    FAIL() << "a number taken as a prefab path";
  } catch (const kb::SceneError& e) {
    EXPECT_NE(std::string(e.what()).find(file + ": object \"Q\": field \"prefab\""),
              std::string::npos)
        << e.what();
  }
}

}  // namespace

// The nesting check before a parse: brackets inside strings never count, whatever escapes
// come before a string's closing quote.
TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    const char* text;
    bool tooDeep;  // with a limit of 2
  } cases[] = {
      {"[[1]]", false},
      {"[[[1]]]", true},
      {"{\"a\": {\"b\": [1]}}", true},
      {"[\"[[[[\"]", false},
      {"[\"\\\"[[[\"]", false},     // an escaped quote keeps the string open
      {"[\"\\\\\", [[1]]]", true},  // an escaped backslash does not
      {"[\"\\\\\\\"[[\"]", false},  // three backslashes: still escaped
      {"[[]][[]][[]]", false},
      {"[\"open string [[[[", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kb::jsonTooDeep(c.text, 2), c.tooDeep) << c.text;
  EXPECT_TRUE(kb::jsonTooDeep(std::string("[\0[[", 4), 2)) << "a NUL byte ends no scan";
  EXPECT_TRUE(kb::jsonTooDeep(std::string(300, '[')));
  EXPECT_FALSE(kb::jsonTooDeep(std::string(256, '[') + std::string(256, ']')));
}

TEST_F(WorldTest, HexColoursReadAsTheirBytes) {
  kb::SceneBuilder b(world);
  b.buildText(
      R"({"objects": [{"name": "A", "components": [{"type": "Image", "color": "#FF8000"}]},
                      {"name": "B", "components": [{"type": "Image", "color": "#0a0B01"}]}]})",
      "colours.json");
  kb::Color a = world.findPath("A")->get<kb::Image>()->color;
  kb::Color c = world.findPath("B")->get<kb::Image>()->color;
  EXPECT_FLOAT_EQ(a.r, 1);
  EXPECT_FLOAT_EQ(a.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(a.b, 0);
  EXPECT_FLOAT_EQ(c.r, 10 / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 11 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 1 / 255.0f);
}

// An override aimed at an object that is itself a prefab use inside the prefab, or at an object
// inside that use, changes the used prefab's components; it does not add a second one beside
// them. A component the use lists itself takes the change there.
TEST_F(SceneLoaderTest, OverridesReachIntoPrefabsUsedInsidePrefabs) {
  write("volume.json", R"({"name": "Volume", "tag": "zone",
    "components": [{"type": "BoxCollider", "trigger": true}],
    "children": [{"name": "Inner", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}]})");
  write("stop.json", R"({"name": "Stop", "children": [
    {"prefab": "volume.json", "name": "Zone"},
    {"prefab": "volume.json", "name": "Own", "components": [{"type": "Holder", "speed": 1}],
     "overrides": {".": {"components": {"BoxCollider": {"center": [0, 1, 0]}}}}}]})");
  load(R"({"objects": [
    {"prefab": "stop.json", "name": "S", "overrides": {
      "Zone": {"tag": "pick", "components": {"BoxCollider": {"size": [4, 2, 4]}}},
      "Zone/Inner": {"components": {"BoxCollider": {"trigger": true}}},
      "Own": {"components": {"Holder": {"speed": 3}, "BoxCollider": {"size": [5, 1, 5]}}}}},
    {"prefab": "stop.json", "name": "T"}
  ]})");
  struct Case {
    const char* path;
    kb::Vec3 size, center;
    bool trigger;
  } cases[] = {
      {"S/Zone", {4, 2, 4}, {0, 0, 0}, true},        {"S/Zone/Inner", {2, 2, 2}, {0, 0, 0}, true},
      {"S/Own", {5, 1, 5}, {0, 1, 0}, true},         {"T/Zone", {1, 1, 1}, {0, 0, 0}, true},
      {"T/Zone/Inner", {2, 2, 2}, {0, 0, 0}, false}, {"T/Own", {1, 1, 1}, {0, 1, 0}, true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(obj(c.path), nullptr) << c.path;
    const kb::BoxCollider* box = obj(c.path)->get<kb::BoxCollider>();
    ASSERT_NE(box, nullptr) << c.path;
    EXPECT_EQ(box->size, c.size) << c.path;
    EXPECT_EQ(box->center, c.center) << c.path;
    EXPECT_EQ(box->isTrigger, c.trigger) << c.path;
    EXPECT_EQ(obj(c.path)->get<kb::BoxCollider>(1), nullptr) << c.path << ": one box only";
  }
  EXPECT_EQ(obj("S/Zone")->tag(), "pick");
  EXPECT_EQ(obj("T/Zone")->tag(), "zone");
  EXPECT_FLOAT_EQ(obj("S/Own")->get<Holder>()->speed, 3);
  EXPECT_EQ(obj("S/Own")->get<Holder>(1), nullptr);
  EXPECT_FLOAT_EQ(obj("T/Own")->get<Holder>()->speed, 1);
}

// A bad value is reported in the file that holds it: an override or a key of the entry that
// uses a prefab names the using file, even when the value was handed on to a prefab used
// inside the prefab; the prefab's own values name the prefab.
TEST_F(SceneLoaderTest, MessagesNameTheFileThatHoldsTheBadValue) {
  write("volume.json", R"({"name": "Volume", "components": [{"type": "BoxCollider"}]})");
  write("stop.json", R"({"name": "Stop", "children": [
    {"prefab": "volume.json", "name": "Zone"},
    {"name": "Sign", "components": [{"type": "Holder", "speed": 1}]}]})");
  write("badstop.json", R"({"name": "Stop", "children": [
    {"prefab": "volume.json", "name": "Zone",
     "overrides": {".": {"components": {"BoxCollider": {"size": 7}}}}}]})");
  write("badvolume.json",
        R"({"name": "Volume", "components": [{"type": "BoxCollider", "size": 1}]})");
  struct Case {
    const char* what;
    const char* use;  // the entry in the scene's object list
    const char* file;
    const char* field;
  } cases[] = {
      {"override of a field", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Sign": {"components": {"Holder": {"speed": "fast"}}}}})",
       "scene.json", "\"speed\""},
      {"override of an object key", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Sign": {"active": 3}}})",
       "scene.json", "\"active\""},
      {"component switch set by an override", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Zone": {"components": {"BoxCollider": {"enabled": "no"}}}}})",
       "scene.json", "\"enabled\""},
      {"key of the using entry", R"({"prefab": "stop.json", "name": "S", "tag": 5})", "scene.json",
       "\"tag\""},
      {"added component", R"({"prefab": "stop.json", "name": "S",
        "components": [{"type": "Holder", "count": 1.5}]})",
       "scene.json", "\"count\""},
      {"added child", R"({"prefab": "stop.json", "name": "S",
        "children": [{"name": "Extra", "position": [1, 2]}]})",
       "scene.json", "\"position\""},
      {"component added by an override", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Sign": {"components": {"Flying": {}}}}})",
       "scene.json", "\"type\""},
      {"reference set by an override", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Sign": {"components": {"Holder": {"target": "Nowhere"}}}}})",
       "scene.json", "\"target\""},
      {"handed on into a used prefab", R"({"prefab": "stop.json", "name": "S",
        "overrides": {"Zone": {"components": {"BoxCollider": {"size": "big"}}}}})",
       "scene.json", "\"size\""},
      {"the used prefab's own override", R"({"prefab": "badstop.json", "name": "S"})",
       "badstop.json", "\"size\""},
      {"the prefab's own value", R"({"prefab": "badvolume.json", "name": "S"})", "badvolume.json",
       "\"size\""},
  };
  for (const Case& c : cases) {
    try {
      load(std::string(R"({"objects": [)") + c.use + "]}");
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const kb::SceneError& e) {
      std::string m = e.what();
      EXPECT_EQ(m.rfind("scene error: " + dir + "/" + c.file + ": ", 0), 0u) << c.what << ": " << m;
      EXPECT_NE(m.find(c.field), std::string::npos) << c.what << ": " << m;
    }
    world.unloadScene();
  }
}

namespace {

using SceneLimitTest = WorldTest;

// "pN.json" (or another stem), appended rather than "p" + a temporary, which GCC 12 at -O3
// warns about falsely.
std::string prefabFile(int n, const char* stem = "p") {
  std::string name = stem;
  name += std::to_string(n);
  name += ".json";
  return name;
}

// p1.json uses p2.json twice, ... p40.json is a leaf: 2^40 objects from about 4 KB.
void writeDoublingChain(WorldTest& t) {
  for (int i = 1; i <= 40; ++i) {
    std::string next = prefabFile(i + 1);
    t.write(prefabFile(i), i == 40 ? std::string(R"({"name": "Leaf"})")
                                   : R"({"name": "P", "children": [{"prefab": ")" + next +
                                         R"(", "name": "A"}, {"prefab": ")" + next +
                                         R"(", "name": "B"}]})");
  }
}

// What a load may build is counted from the files before anything is copied or built: a chain
// of small prefabs that doubles at each step, or one too deep, is refused with the chain named.
TEST_F(SceneLimitTest, PrefabsThatMultiplyOrNestTooDeepAreRefusedUpFront) {
  writeDoublingChain(*this);
  // d1 uses d2 once, ... d20: harmless in size, but deeper than prefabs may nest.
  for (int i = 1; i <= 20; ++i)
    write(prefabFile(i, "d"), i == 20 ? std::string(R"({"name": "Leaf"})")
                                      : R"({"name": "D", "children": [{"prefab": ")" +
                                            prefabFile(i + 1, "d") + R"(", "name": "N"}]})");
  std::string uses;
  for (int i = 0; i < 130; ++i)
    uses += std::string(i ? ", " : "") + R"({"prefab": "p30.json", "name": "U)" +
            std::to_string(i) + "\"}";
  struct Case {
    const char* what;
    std::string objects;
    std::vector<std::string> says;
  } cases[] = {
      {"doubling chain",
       R"({"prefab": "p1.json", "name": "Top"})",
       {"scene.json: object \"Top\": field \"prefab\": expected a scene of at most 250000 objects, "
        "found more than 250000 with the prefab chain ",
        "scene.json > " + dir + "/p1.json"}},
      // p30 makes 2^11 - 1 = 2047 objects: the 123rd use would pass the limit.
      {"many uses of a big prefab",
       uses,
       {"object \"U122\": field \"prefab\": expected a scene of at most 250000 objects, found "
        "251781 with the prefab chain"}},
      {"nesting",
       R"({"prefab": "d1.json", "name": "Top"})",
       {"field \"prefab\": expected prefabs used inside prefabs at most 16 deep, found deeper: ",
        dir + "/d16.json > " + dir + "/d17.json"}},
  };
  load(R"({"name": "before", "objects": [{"name": "Keep"}]})");
  for (const Case& c : cases) {
    try {
      load("{\"objects\": [" + c.objects + "]}");
      ADD_FAILURE() << c.what << ": loaded " << world.roots().size() << " roots";
    } catch (const kb::SceneError& e) {
      for (const std::string& part : c.says)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
            << c.what << ": " << e.what();
    }
    EXPECT_EQ(world.sceneName(), "before") << c.what;
    EXPECT_NE(obj("Keep"), nullptr) << c.what;
    EXPECT_EQ(world.roots().size(), 1u) << c.what;
  }
}

// A prefab counted as one object because its file was bad (a use that the scene's overrides
// send to another file) is looked at again on a reload: mended, it can take the scene past the
// limit, and the reload says so as a first load would.
TEST_F(SceneLimitTest, AReloadCountsAgainAPrefabThatWasUnreadable) {
  writeDoublingChain(*this);
  write("holder.json", R"({"name": "H", "children": [{"prefab": "big.json", "name": "In"}]})");
  write("leaf.json", R"({"name": "Leaf"})");
  write("big.json", "{ not yet JSON");
  std::string scene = write("level.json", R"({"objects": [{"prefab": "holder.json",
    "name": "Top", "overrides": {"In": {"prefab": "leaf.json"}}}]})");
  world.loadSceneNow(scene);
  world.loadSceneNow(scene);
  EXPECT_NE(obj("Top/In"), nullptr);
  std::string uses;
  for (int i = 0; i < 8; ++i)
    uses += std::string(i ? ", " : "") + R"({"prefab": "p1.json", "name": "X)" + std::to_string(i) +
            "\"}";
  write("big.json", R"({"name": "Big", "children": [)" + uses + "]}");
  try {
    world.loadSceneNow(scene);
    ADD_FAILURE() << "a reload past the limit";
  } catch (const kb::SceneError& e) {
    EXPECT_NE(std::string(e.what()).find("expected a scene of at most 250000 objects"),
              std::string::npos)
        << e.what();
  }
}

// Prefab paths stay inside the content and the scene's own folder: anything else is refused by
// its name, before it is read (a JSON file outside, /etc/passwd, a device). Sound clips stay in
// the sounds folder.
TEST_F(SceneLimitTest, PathsOutsideTheContentAreRefusedByName) {
  std::filesystem::create_directories(dir + "/content/scenes");
  std::filesystem::create_directories(dir + "/content/prefabs");
  write("content/prefabs/ok.json", R"({"name": "Ok"})");
  write("outside.json", R"({"name": "Outside"})");
  std::string scene = dir + "/content/scenes/scene.json";
  struct Case {
    const char* entry;
    const char* says;  // empty: it loads
  } cases[] = {
      {R"({"prefab": "../prefabs/ok.json", "name": "A"})", ""},
      {R"({"prefab": "prefabs/ok.json", "name": "A"})", ""},  // by the content folder
      {R"({"prefab": "../../outside.json", "name": "A"})",
       "field \"prefab\": expected a prefab file inside the content or the scene's folder, found "
       "the text \"../../outside.json\""},
      {R"({"prefab": "/etc/passwd", "name": "A"})", "found the text \"/etc/passwd\""},
      {R"({"prefab": "../prefabs/../../outside.json", "name": "A"})",
       "found the text \"../prefabs/../../outside.json\""},
      {R"({"name": "A", "components": [{"type": "SoundSource", "clip": "../../outside"}]})",
       "object \"A#SoundSource\": field \"clip\": expected a sound under the content's sounds "
       "folder, found the text \"../../outside\""},
      {R"({"name": "A", "components": [{"type": "SoundSource", "clip": "/etc/passwd"}]})",
       "field \"clip\": expected a sound under the content's sounds folder"},
      {R"({"name": "A", "components": [{"type": "SoundSource", "clip": "city/..x/horn"}]})", ""},
  };
  for (const Case& c : cases) {
    for (bool withContent : {true, false}) {
      // Without a content folder only the scene's own folder is open to it.
      if (!withContent && &c != &cases[0]) continue;
      world.contentDir = withContent ? dir + "/content" : "";
      std::ofstream(scene) << std::string(R"({"objects": [)") + c.entry + "]}";
      std::string says = withContent ? c.says : "expected a prefab file inside the content";
      try {
        world.loadSceneNow(scene);
        EXPECT_EQ(says, "") << c.entry << " loaded";
      } catch (const kb::SceneError& e) {
        EXPECT_NE(says, "") << c.entry << ": " << e.what();
        if (!says.empty()) {
          EXPECT_NE(std::string(e.what()).find(says), std::string::npos)
              << c.entry << ": " << e.what();
        }
      }
      world.unloadScene();
    }
  }
}

// A message never echoes bytes that are not text: a binary file's first bytes or a path's
// stray bytes are shown escaped; good UTF-8 and control characters read as before.
TEST(SceneErrorText, BytesThatAreNotUtf8AreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x8c", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x8c"},
      {"a\nb\x7f", "a\\u000ab\\u007f"},
      {"last read: '\xff\xfe'", "last read: '\\xff\\xfe'"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(kb::SceneError(c.in).what(), c.out) << c.out;
}

// A load that fails leaves the running scene as it was, whichever phase finds the fault, and a
// switch asked for by a button says so once and keeps the player where they are.
TEST_F(SceneLimitTest, AFailedLoadKeepsTheRunningScene) {
  write("part.json", R"({"name": "Part", "components": [{"type": "Holder", "target": "Nope"}]})");
  const char* bad[] = {
      R"({"objects": [{"name": "A"}, {"name": "B", "prefab": "missing.json"}]})",
      R"({"objects": [{"name": "A"}, {"name": "B", "position": [1]}]})",
      R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": "x"}]}]})",
      R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "Keep"}]}]})",
      R"({"objects": [{"name": "A"}, {"name": "P", "prefab": "part.json"}]})",
      R"({"objects": [)",
  };
  std::string good = write("good.json", R"({"name": "good", "objects": [
    {"name": "Keep", "components": [{"type": "Holder", "target": "Other", "speed": 2}]},
    {"name": "Other", "children": [{"name": "Child"}]}]})");
  world.setSceneList({{"good", good}, {"bad", dir + "/bad.json"}});
  world.loadSceneNow("good");
  kb::GameObject* keep = obj("Keep");
  for (const char* text : bad) {
    write("bad.json", text);
    EXPECT_THROW(world.loadSceneNow("bad"), kb::SceneError) << text;
    EXPECT_EQ(world.sceneName(), "good") << text;
    EXPECT_EQ(obj("Keep"), keep) << text;
    EXPECT_EQ(world.roots().size(), 2u) << text;
    EXPECT_EQ(world.behaviours().size(), 1u) << text;
    ASSERT_NE(obj("Other/Child"), nullptr) << text;

    testing::internal::CaptureStderr();
    kb::Scenes::load("bad");
    frames(3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(world.sceneName(), "good") << text;
    EXPECT_EQ(obj("Keep"), keep) << text;
    size_t first = err.find("kerbside: scene error: ");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(err.find("kerbside: ", first + 1), std::string::npos) << err;
  }
  auto* holder = keep->get<Holder>();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->target.get(), obj("Other"));
  // A good load still replaces it.
  world.loadSceneNow(write("next.json", R"({"name": "next", "objects": [{"name": "New"}]})"));
  EXPECT_EQ(obj("Keep"), nullptr);
  EXPECT_EQ(world.roots().size(), 1u);
  EXPECT_EQ(world.behaviours().size(), 0u);
}

}  // namespace
