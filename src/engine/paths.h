#pragma once
// Moves path followers along their paths, once per frame after the behaviours.
namespace kb {
class World;
class PathFollower;
void updatePathFollower(World& world, PathFollower& f, float dt);
void updatePathFollowers(World& world);
void updateGuides(World& world);  // engine/guide.cpp
}  // namespace kb
