#pragma once
// OpenGL for the renderer: the desktop's 3.3 core through epoxy, or OpenGL ES 3.0 (WebGL 2 in
// the browser), whose subset the renderer keeps to.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
