#include "app/desktop/shaders.h"

namespace kb::gfx {

std::string shaderSource(const char* body, bool gles, bool shadows) {
  std::string s = gles ? "#version 300 es\n" : "#version 330 core\n";
  s += "precision highp float;\n";
  s += shadows ? "#define KB_SHADOWS 1\n" : "#define KB_SHADOWS 0\n";
  s += body;
  return s;
}

// Lit, fogged, shadowed surfaces, from vertices already in world space with their colour.
// Everything but the shadow lookup is worked out per vertex (large planes and boxes come
// subdivided, so fog still follows the distance) and handed on in as few values as can be:
// a software rasteriser spends its time on pixels, each value interpolated costs on every
// one. Per pixel: ambient part + sunlit part x shadow. Fog is folded into both parts.
#define KB_LIGHTING \
  "uniform mat4 uViewProj;\n" \
  "uniform mat4 uLightViewProj;\n" \
  "uniform vec3 uToLight;\n"     /* unit vector towards the light */ \
  "uniform vec3 uLightColor;\n"  /* colour times intensity */ \
  "uniform float uAmbient;\n" \
  "uniform vec3 uEye;\n" \
  "uniform vec3 uFogColor;\n" \
  "uniform float uFogDensity;\n" \
  "#if KB_SHADOWS\n" \
  "out vec3 vShadow;\n" \
  "#endif\n" \
  /* Sunlit faces show their own colour: ambient plus the rest of the way up to it, and a */ \
  /* little more light from the sky than from the ground. */ \
  "float fogAt(vec3 p) { float d = length(p - uEye) * uFogDensity; return 1.0 - exp(-d * d); }\n" \
  "vec3 direct(vec3 n) { return uLightColor * (max(dot(n, uToLight), 0.0) * (1.0 - uAmbient)); }\n" \
  "float ambient(vec3 n) { return uAmbient * (0.8 + 0.2 * n.y); }\n" \
  "void place(vec3 p) {\n" \
  "#if KB_SHADOWS\n" \
  "  vShadow = (uLightViewProj * vec4(p, 1.0)).xyz * 0.5 + 0.5;\n" \
  "#endif\n" \
  "  gl_Position = uViewProj * vec4(p, 1.0);\n" \
  "}\n"

#define KB_SHADOW                                                                           \
  "#if KB_SHADOWS\n"                                                                        \
  "in vec3 vShadow;\n"                                                                      \
  "uniform int uShadows;\n"                                                                 \
  "uniform highp sampler2DShadow uShadowMap;\n"                                             \
  "float lit() {\n"                                                                         \
  "  if (uShadows == 0) return 1.0;\n"                                                      \
  "  vec3 p = vShadow;\n"                                                                   \
  "  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;\n" \
  "  return texture(uShadowMap, p);\n" /* the comparison filters 2x2 texels */              \
  "}\n"                                                                                     \
  "#else\n"                                                                                 \
  "float lit() { return 1.0; }\n"                                                           \
  "#endif\n"

const char* const kSceneVertex =
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec3 aNormal;\n"
    "layout(location = 2) in vec4 aColor;\n"
    "layout(location = 3) in vec3 aRoad;\n" KB_LIGHTING  // glow, clearance from the fog
    "#if KB_SHADOWS\n"
    "out vec4 vAmbientPart;\n"  // alpha rides along for see-through meshes
    "out vec3 vDirectPart;\n"
    "#else\n"
    "out vec4 vColor;\n"
    "#endif\n"
    "void main() {\n"
    "  vec3 n = normalize(aNormal);\n"
    "  float f = fogAt(aPos) * (1.0 - aRoad.y);\n"
    "  vec3 own = mix(aColor.rgb * ambient(n), aColor.rgb, aRoad.x);\n"
    "  vec4 ambientPart = vec4(own * (1.0 - f) + uFogColor * f, aColor.a);\n"
    "  vec3 directPart = aColor.rgb * direct(n) * (1.0 - f) * (1.0 - aRoad.x);\n"
    "#if KB_SHADOWS\n"
    "  vAmbientPart = ambientPart;\n"
    "  vDirectPart = directPart;\n"
    "#else\n"
    "  vColor = vec4(min(ambientPart.rgb + directPart, vec3(1.0)), ambientPart.a);\n"
    "#endif\n"
    "  place(aPos);\n"
    "}\n";

const char* const kSceneFragment =
    "#if KB_SHADOWS\n"
    "in vec4 vAmbientPart;\n"
    "in vec3 vDirectPart;\n"
    "#else\n"
    "in vec4 vColor;\n"
    "#endif\n" KB_SHADOW
    "out vec4 fragColor;\n"
    "void main() {\n"
    "#if KB_SHADOWS\n"
    "  fragColor = vec4(min(vAmbientPart.rgb + vDirectPart * lit(), vec3(1.0)), vAmbientPart.a);\n"
    "#else\n"
    "  fragColor = vColor;\n"
    "#endif\n"
    "}\n";

// Roads: the lane markings come from the position on the strip in metres, so a road of any
// length needs no texture.
const char* const kRoadVertex =
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec3 aNormal;\n"
    "layout(location = 2) in vec4 aColor;\n"
    "layout(location = 3) in vec3 aRoad;\n" KB_LIGHTING
    "out vec3 vColor;\n"
    "out vec3 vRoad;\n"
    "out vec3 vLight;\n"  // ambient, sunlit, fog
    "void main() {\n"
    "  vec3 n = normalize(aNormal);\n"
    "  vColor = aColor.rgb;\n"
    "  vRoad = aRoad;\n"
    "  vLight = vec3(ambient(n), max(dot(n, uToLight), 0.0) * (1.0 - uAmbient), fogAt(aPos));\n"
    "  place(aPos);\n"
    "}\n";

const char* const kRoadFragment =
    "in vec3 vColor;\n"
    "in vec3 vRoad;\n"  // across, along (metres), half the width
    "in vec3 vLight;\n"
    "uniform vec3 uLightColor;\n"
    "uniform vec3 uFogColor;\n" KB_SHADOW
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  float x = abs(vRoad.x);\n"
    "  float dash = step(fract(vRoad.y / 6.0), 0.5);\n"
    "  float centre = step(x, 0.09) * dash;\n"
    "  float edge = step(abs(x - (vRoad.z - 0.35)), 0.08) * step(2.0, vRoad.z);\n"
    "  vec3 base = mix(vColor, vec3(0.93, 0.92, 0.85), max(centre, edge));\n"
    "  vec3 c = min(base * (vec3(vLight.x) + uLightColor * (vLight.y * lit())), vec3(1.0));\n"
    "  fragColor = vec4(mix(c, uFogColor, vLight.z), 1.0);\n"
    "}\n";

const char* const kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uLightMVP;
void main() { gl_Position = uLightMVP * vec4(aPos, 1.0); }
)";

const char* const kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

}  // namespace kb::gfx
