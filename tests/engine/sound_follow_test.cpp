// Sound sources follow their object into and out of the scene.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"

namespace {

using SoundFollowTest = WorldTest;

// Loads one scene whose sources differ in playOnStart and in their own or their parent's active
// flag, then switches Stop on and off. One test reads the world's log of played sounds, the other
// asks sources whether they are playing.
const char* kScene = R"({"objects": [
  {"name": "Ambience", "components": [{"type": "SoundSource", "clip": "city", "loop": true, "playOnStart": true}]},
  {"name": "Quiet", "components": [{"type": "SoundSource", "clip": "horn"}]},
  {"name": "Stop", "active": false, "components": [
     {"type": "SoundSource", "clip": "announce", "playOnStart": true}],
   "children": [
     {"name": "Bell", "components": [{"type": "SoundSource", "clip": "pickup", "playOnStart": true}]},
     {"name": "Muted", "active": false, "components": [
       {"type": "SoundSource", "clip": "drop", "playOnStart": true}]}]}
]})";

// Keeps the log's order, so comparisons also require a parent to play before its child.
std::vector<std::string> played(kb::World& w) {
  std::vector<std::string> out;
  for (auto& p : w.played()) out.push_back(p.path);
  return out;
}

TEST_F(SoundFollowTest, PlayOnStartSourcesPlayWhenTheirObjectComesIntoTheScene) {
  load(kScene);
  EXPECT_EQ(played(world), (std::vector<std::string>{"Ambience#SoundSource"}))
      << "at the scene's start only the active ones";
  // The log accumulates; uncleared, Ambience would appear in the next comparison.
  world.played().clear();
  obj("Stop")->SetActive(true);
  EXPECT_EQ(played(world), (std::vector<std::string>{"Stop#SoundSource", "Stop/Bell#SoundSource"}))
      << "a child whose own flag is off stays silent";
  world.played().clear();
  obj("Stop")->SetActive(false);
  obj("Stop")->SetActive(true);
  // Stop and Stop/Bell, once each: switching off logs nothing, and Muted stays out.
  EXPECT_EQ(played(world).size(), 2u) << "each time it is activated";
}

TEST_F(SoundFollowTest, SourcesFallSilentWhenTheirObjectLeavesTheScene) {
  load(kScene);
  obj("Stop")->SetActive(true);
  auto* bell = obj("Stop/Bell")->get<kb::SoundSource>();
  auto* horn = obj("Quiet")->get<kb::SoundSource>();
  // Quiet lacks playOnStart, so it must be started by hand to show that switching Stop off leaves
  // sources outside it playing.
  horn->Play();
  EXPECT_TRUE(bell->isPlaying());
  obj("Stop")->SetActive(false);  // the parent goes: its child's sound stops with it
  EXPECT_FALSE(bell->isPlaying());
  EXPECT_TRUE(horn->isPlaying());
  EXPECT_TRUE(obj("Ambience")->get<kb::SoundSource>()->isPlaying());
}

}  // namespace
