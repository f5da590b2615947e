#pragma once
// The renderer's shaders. One source serves OpenGL 3.3 core and OpenGL ES 3.0: only the
// first line differs, so the bodies keep to what both languages accept.
#include <string>

namespace kb::gfx {

// "#version 330 core" or "#version 300 es", then the precision line and the body. The lit
// shaders come in two forms: with the shadow map (shadows) or without it, where each vertex
// hands on a single finished colour (on a software rasteriser every value a pixel
// interpolates costs on every pixel).
std::string shaderSource(const char* body, bool gles, bool shadows = true);

extern const char* const kSceneVertex;
extern const char* const kSceneFragment;
extern const char* const kRoadVertex;
extern const char* const kRoadFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;

}  // namespace kb::gfx
