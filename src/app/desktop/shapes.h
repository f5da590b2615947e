#pragma once
// Triangle meshes of the primitive shapes scene data names, each filling the unit box
// -0.5..0.5 on every axis (the plane and the road lie flat at y = 0), scaled by Mesh.size.
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace kb::gfx {

struct ShapeData {
  std::vector<float> vertices;  // x y z  nx ny nz
  std::vector<uint32_t> indices;
};

// Large boxes and planes come in a grid of cells: a software rasteriser is slow on
// triangles that reach far past the screen and through the near plane.
ShapeData makeBox(int nx = 1, int ny = 1, int nz = 1);
ShapeData makeCylinder(int segments);
ShapeData makeSphere(int rings, int segments);
// A capsule whose height is `aspect` times its width: its round ends stay round once scaled.
ShapeData makeCapsule(float aspect, int rings, int segments);
ShapeData makePlane(int nx = 1, int nz = 1);

// Every triangle is wound so that (b - a) x (c - a) points out of the shape.
void orientOutward(ShapeData& s);

}  // namespace kb::gfx
