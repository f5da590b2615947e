#pragma once
// Moves the chase cameras of the loaded scene, once per frame after the path followers.
namespace kb {
class World;
void updateChaseCameras(World& world);
}  // namespace kb
