// Player settings in the real store: defaults, stored values read back, bad stored values
// read as defaults, cycling, and key bindings that never touch the game's own keys.
#include "engine/settings.h"

#include <gtest/gtest.h>

#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/object.h"
#include "world_fixture.h"

namespace {

using kb::settings::get;

// These tests run the settings functions against SQLite stores held in memory, so each starts
// empty and leaves nothing behind. Reads go through get(), which answers with the setting's
// default when the store has no usable value; set(), cycle() and bindKey() check what they write.
// Tests that need a bad value therefore write to the store directly. The scene tests go through a
// world instead, from a button press to the stored value and the label, and the last test follows
// how a reader notices that its store was written or replaced.
TEST(Settings, AFreshStoreReadsEveryDefaultAndHoldsNoKey) {
  auto store = kb::SqliteStore::inMemory();
  for (const kb::SettingInfo& s : kb::settings::all()) {
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(s.key.rfind("settings.", 0), 0u) << s.key;
    EXPECT_EQ(get(store.get(), s.key), s.fallback) << s.key;
    // The default has to be one of the listed values, because cycle() steps on from it when the
    // stored value is bad.
    EXPECT_NE(std::find(s.values.begin(), s.values.end(), s.fallback), s.values.end()) << s.key;
  }
  EXPECT_EQ(get(nullptr, "settings.hud"), "normal") << "a run without a store reads defaults";
  EXPECT_TRUE(store->all().empty()) << "reading writes nothing";
}

TEST(Settings, BadStoredValuesReadAsTheDefault) {
  auto store = kb::SqliteStore::inMemory();
  struct Case {
    const char* key;
    const char* stored;  // nullptr: stored as an integer
    int32_t number;
    const char* reads;
  };
  const Case cases[] = {
      {"settings.hud", "LARGE", 0, "normal"},   // another letter case
      {"settings.hud", "large ", 0, "normal"},  // a trailing space
      {"settings.effects", "55", 0, "100"},     // not one of the steps
      {"settings.effects", "-10", 0, "100"},
      {"settings.effects", nullptr, 40, "100"},  // an integer under a text key
      {"settings.voice", "", 0, "on"},
      {"settings.sensitivity", "125", 0, "125"},  // a good value reads back
      {"settings.fps", "0", 0, "0"},
      {"settings.steering", "Tilt", 0, "buttons"},
      {"settings.steering", nullptr, 1, "buttons"},
      {"settings.steering", "tilt", 0, "tilt"},
  };
  // The rows share one store and run in order, each overwriting what an earlier row left under the
  // same key. Values go in through the store itself, since set() would refuse the bad ones.
  for (const Case& c : cases) {
    if (c.stored)
      store->setString(c.key, c.stored);
    else
      store->setInt(c.key, c.number);
    EXPECT_EQ(get(store.get(), c.key), c.reads) << c.key << " = " << (c.stored ? c.stored : "int");
  }
  // The sensitivity row above is the only one to write this key, so "125" is still stored and
  // comes back as an integer.
  EXPECT_EQ(kb::settings::number(store.get(), "settings.sensitivity"), 125);
}

TEST(Settings, SetRefusesValuesASettingCannotTakeAndCycleWraps) {
  auto store = kb::SqliteStore::inMemory();
  EXPECT_FALSE(kb::settings::set(store.get(), "settings.hud", "huge"));
  EXPECT_FALSE(kb::settings::set(store.get(), "level2", "unlocked")) << "not a setting";
  // A refused key must also leave no trace in the store, as it could belong to the game's own
  // progress.
  EXPECT_FALSE(store->getString("level2"));
  EXPECT_TRUE(kb::settings::set(store.get(), "settings.camera", "cab"));
  EXPECT_EQ(kb::settings::cycle(store.get(), "settings.camera"), "chase")
      << "after the last, the first";
  // Nothing is stored for this key yet, so the step starts from the default: "normal" moves on to
  // "large".
  EXPECT_EQ(kb::settings::cycle(store.get(), "settings.hud"), "large");
  EXPECT_EQ(*store->getString("settings.hud"), "large");
  // Written past set() to get an invalid value in. Cycling counts from the default again, so the
  // result is "large", the same as from an empty store.
  store->setString("settings.hud", "garbage");
  EXPECT_EQ(kb::settings::cycle(store.get(), "settings.hud"), "large")
      << "a bad value cycles on from the default";
  EXPECT_EQ(kb::settings::caption(store.get(), "settings.effects"), "Effects: 100 %");
  EXPECT_EQ(kb::settings::caption(store.get(), "settings.fps"), "Frame cap: 60 fps");
}

TEST(Settings, KeyBindingsStoreResetAndRefuseJunk) {
  auto store = kb::SqliteStore::inMemory();
  EXPECT_EQ(kb::settings::keyFor(store.get(), "brake"), "Space");
  EXPECT_TRUE(kb::settings::bindKey(store.get(), "brake", "B"));
  EXPECT_EQ(kb::settings::keyFor(store.get(), "brake"), "B");
  // A one-byte control character is no key name; the explicit length makes the string exactly that
  // byte.
  EXPECT_FALSE(kb::settings::bindKey(store.get(), "brake", std::string("\x01", 1)));
  EXPECT_FALSE(kb::settings::bindKey(store.get(), "fly", "F")) << "no such action";
  // Also stored directly, so it is keyFor() that has to reject the overlong name when reading.
  store->setString("settings.key.camera", std::string(200, 'x'));
  EXPECT_EQ(kb::settings::keyFor(store.get(), "camera"), "C") << "a bad stored name is the default";
  kb::settings::resetBindings(store.get());
  EXPECT_EQ(kb::settings::keyFor(store.get(), "brake"), "Space");
  // Bindings share the store with the game's own keys, so whatever is left after the reset must
  // still carry the settings prefix.
  for (const auto& e : store->all()) EXPECT_EQ(e.key.rfind("settings.", 0), 0u) << e.key;
}

// A settings screen in scene data: a button's "setting" binding names a setting that exists and
// its "bind" binding an action; a press moves the setting on and rewrites the button's label.
struct SettingsScene : WorldTest {};

TEST_F(SettingsScene, APressCyclesTheSettingAndTheLabelFollows) {
  // The store goes in before load(), because the labels are written during the build and the
  // presses below need somewhere to save.
  world.setStore(kb::SqliteStore::inMemory());
  load(R"({"name": "s", "objects": [
    {"name": "Hud", "components": [{"type": "Button", "onClick": [{"setting": "settings.hud"}]}],
     "children": [{"name": "Label", "components": [{"type": "Text", "text": "?"}]}]},
    {"name": "Brake", "components": [{"type": "Button", "onClick": [{"bind": "brake"}]}],
     "children": [{"name": "Label", "components": [{"type": "Text"}]}]}]})");
  // Looks the label up afresh and returns a copy of its text, so each call shows the current
  // state. The path must exist, as the result is dereferenced unchecked.
  auto label = [&](const char* path) { return world.findPath(path)->get<kb::Text>()->text; };
  EXPECT_EQ(label("Hud/Label"), "HUD size: normal") << "written when the scene is built";
  EXPECT_EQ(label("Brake/Label"), "Brake: Space / pad a");
  world.press(*world.findPath("Hud")->get<kb::Button>());
  EXPECT_EQ(label("Hud/Label"), "HUD size: large");
  EXPECT_EQ(*world.store()->getString("settings.hud"), "large");
  world.press(*world.findPath("Brake")->get<kb::Button>());
  // Pressing a "bind" button changes no binding yet; it only notes which action waits for a key.
  // finishBinding() then supplies the key for that action.
  EXPECT_EQ(kb::settings::awaiting(), "brake");
  EXPECT_TRUE(kb::settings::finishBinding(world.store(), "B", false));
  // finishBinding() is given the store but not the world, so the labels need this separate call to
  // show the new key. Only the key part changes; the pad part stays.
  kb::settings::refreshCaptions(world);
  EXPECT_EQ(label("Brake/Label"), "Brake: B / pad a");
}

TEST_F(SettingsScene, AnUnknownSettingOrActionIsABadFile) {
  // One name with the settings prefix that is no setting, one key without the prefix, and one
  // unknown action.
  for (const char* binding :
       {R"({"setting": "settings.volume"})", R"({"setting": "level2"})", R"({"bind": "fly"})"}) {
    std::string scene = std::string(R"({"objects": [{"name": "B", "components": [)") +
                        R"({"type": "Button", "onClick": [)" + binding + "]}]}]}";
    try {
      load(scene);
      // Does not stop the test, so the remaining bindings are still tried.
      ADD_FAILURE() << binding << ": loaded";
    } catch (const kb::SceneError& e) {
      EXPECT_NE(std::string(e.what()).find("\"onClick\""), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// A reader keeps what it read while unchanged() holds: until the store it read is written or
// another store takes its place.
TEST(Settings, WhatWasReadHoldsUntilTheStoreChangesOrIsAnother) {
  // unchanged() compares and also updates seen, so a change is reported once: each false below
  // turns to true if the same store is asked about again without a write.
  auto store = kb::SqliteStore::inMemory();
  auto second = kb::SqliteStore::inMemory();
  kb::settings::Seen seen;
  EXPECT_FALSE(kb::settings::unchanged(store.get(), seen)) << "nothing read yet";
  EXPECT_TRUE(kb::settings::unchanged(store.get(), seen));
  get(store.get(), "settings.voice");
  EXPECT_TRUE(kb::settings::unchanged(store.get(), seen)) << "a read is no change";
  kb::settings::set(store.get(), "settings.voice", "off");
  EXPECT_FALSE(kb::settings::unchanged(store.get(), seen)) << "written";
  EXPECT_TRUE(kb::settings::unchanged(store.get(), seen));
  kb::settings::set(store.get(), "settings.voice", "banana");
  EXPECT_TRUE(kb::settings::unchanged(store.get(), seen)) << "a refused value writes nothing";
  // Seen remembers one store at a time. Moving to the second store, to none and back to the first
  // counts as a change each time, even though the first was not written in between.
  EXPECT_FALSE(kb::settings::unchanged(second.get(), seen)) << "another store";
  EXPECT_FALSE(kb::settings::unchanged(nullptr, seen)) << "no store at all";
  EXPECT_TRUE(kb::settings::unchanged(nullptr, seen));
  EXPECT_FALSE(kb::settings::unchanged(store.get(), seen)) << "the first store again";
}

}  // namespace
