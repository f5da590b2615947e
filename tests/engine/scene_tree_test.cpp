// The scene tree on its own: handles that go empty when their slot is reused, lookup by path
// and tag, destruction freed whole subtrees at once, and the marks a build beside the running
// scene is told apart by.
#include "engine/scene_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_access.h"

namespace {

// Each test builds its own SceneTree and drives it by hand, with no world around it. Removal takes
// two steps: destroy() marks objects and removeDestroyed() frees them, so the tests look at the
// tree before, between and after those calls. Pointers from create() dangle once the object is
// freed, which is why ids are copied out first and put through resolve() afterwards. The last test
// splits a tree at a mark() and drops one side of it.
TEST(SceneTreeTest, AFreedSlotIsReusedWithANewGenerationSoOldHandlesGoEmpty) {
  kb::SceneTree tree;
  EXPECT_EQ(tree.resolve(kb::ObjectId{}), nullptr) << "the zero handle names nothing";
  kb::GameObject* a = tree.create("A", nullptr);
  kb::ObjectId old = a->id();
  tree.destroy(*a);
  EXPECT_EQ(tree.resolve(old), a) << "destroyed, but freed only by removeDestroyed";
  tree.removeDestroyed([](kb::GameObject&) {});
  EXPECT_EQ(tree.resolve(old), nullptr);
  kb::GameObject* b = tree.create("B", nullptr);
  // Index equality alone shows the reuse; since old resolves to nothing while b's id resolves to
  // b, the two ids can differ only in their generation.
  EXPECT_EQ(b->id().index, old.index) << "the slot is reused";
  EXPECT_EQ(tree.resolve(old), nullptr) << "and the old handle stays empty";
  EXPECT_EQ(tree.resolve(b->id()), b);
  EXPECT_EQ(tree.resolve(kb::ObjectId{999, 1}), nullptr) << "past the slots";
}

TEST(SceneTreeTest, PathsAndTagsSkipWhatIsDestroyedOrInactive) {
  kb::SceneTree tree;
  kb::GameObject* canvas = tree.create("Canvas", nullptr);
  kb::GameObject* panel = tree.create("Panel", canvas);
  kb::GameObject* title = tree.create("Title", panel);
  // A second root with the same name and tag as objects of the first tree, so each search below
  // has to choose between two candidates.
  kb::GameObject* again = tree.create("Canvas", nullptr);
  title->setTag("t");
  again->setTag("t");
  // A path starts at scope, or at the roots when scope is null or the path begins with a slash:
  // "/Canvas/Panel" finds the panel even from title. An empty path gives the scope itself, while
  // an empty step in the middle matches nothing.
  struct Case {
    const char* path;
    kb::GameObject* scope;
    kb::GameObject* want;
  } cases[] = {
      {"Canvas/Panel/Title", nullptr, title},
      {"/Canvas/Panel", title, panel},
      {"..", title, panel},
      {"../..", title, canvas},
      {"./Title", panel, title},
      {"Panel/Nothing", canvas, nullptr},
      {"", panel, panel},
      {"Canvas//Panel", nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(tree.findPath(c.path, c.scope), c.want) << c.path;
  EXPECT_EQ(tree.findWithTag("t"), title) << "depth first in scene order";
  // Only the parent is switched off; title keeps its own flag, so the search has to take account
  // of its ancestors.
  kb::EngineAccess::setActiveQuiet(*panel, false);
  EXPECT_EQ(tree.findWithTag("t"), again) << "an inactive parent hides its subtree";
  // removeDestroyed() is not called, so the lookup must pass over an object that is marked but not
  // yet freed.
  tree.destroy(*canvas);
  EXPECT_EQ(tree.findPath("Canvas"), again) << "the first root of that name still standing";
}

TEST(SceneTreeTest, DestroyingFreesEachSubtreeOnceTellingOnlyItsTop) {
  kb::SceneTree tree;
  kb::GameObject* root = tree.create("Root", nullptr);
  kb::GameObject* mid = tree.create("Mid", root);
  kb::GameObject* leaf = tree.create("Leaf", mid);
  kb::GameObject* other = tree.create("Other", nullptr);
  kb::ObjectId ids[] = {root->id(), mid->id(), leaf->id()};
  // Leaf is now marked both by itself and through Root, the case in which a subtree could be freed
  // or reported twice.
  tree.destroy(*leaf);  // inside a subtree destroyed later in the same frame
  tree.destroy(*root);
  EXPECT_TRUE(mid->destroyed()) << "marked with its parent at once";
  std::vector<std::string> told;
  // Names are collected as strings because the objects are gone when this call returns.
  tree.removeDestroyed([&](kb::GameObject& o) { told.push_back(o.name()); });
  EXPECT_EQ(told, std::vector<std::string>{"Root"});
  for (kb::ObjectId id : ids) EXPECT_EQ(tree.resolve(id), nullptr);
  EXPECT_EQ(tree.roots(), std::vector<kb::GameObject*>{other});
  EXPECT_FALSE(tree.anyDestroyed());
}

TEST(SceneTreeTest, AMarkTellsTheRunningSceneFromTheOneBuiltBesideIt) {
  kb::SceneTree tree;
  kb::GameObject* running = tree.create("Running", nullptr);
  kb::SceneTree::Mark mark = tree.mark();
  kb::GameObject* built = tree.create("Built", nullptr);
  tree.create("Child", built);

  kb::SceneTree failed;  // a build that fails: what it made goes, the running scene stays
  failed.create("Running", nullptr);
  kb::SceneTree::Mark before = failed.mark();
  failed.create("Built", nullptr);
  failed.dropSince(before);
  // Fatal on purpose: the next line indexes the list and would read past its end if it were empty.
  ASSERT_EQ(failed.roots().size(), 1u);
  EXPECT_EQ(failed.roots()[0]->name(), "Running");

  kb::ObjectId gone = running->id();  // a build that stands: the running scene goes
  tree.dropBefore(mark);
  EXPECT_EQ(tree.resolve(gone), nullptr);
  EXPECT_EQ(tree.roots(), std::vector<kb::GameObject*>{built});
  EXPECT_NE(tree.findPath("Built/Child"), nullptr);
}

}  // namespace
