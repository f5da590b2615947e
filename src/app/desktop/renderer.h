#pragma once
// The 3D picture: every enabled Mesh of the active objects, seen from the main camera (the
// active camera with the highest depth), lit by the first active Light, with ambient light,
// distance fog in the camera's background colour and a shadow map for the light. Reads the
// world, never changes it.
//
// Around the meshes it draws a sky with a horizon gradient and a ring of far hills, and, from
// the bus's route guidance, the way ahead painted on the road and a light column over the
// stop it leads to. Materials: glass is see-through, lamps glow while their role is on
// (brake, indicators, headlights), building windows glow on evening runs, wheels spin with
// their vehicle and the front pair steers. An evening run is a scene whose first directional
// light stands less than 25 degrees above the horizon; street lamps (point lights) then lay a
// pool of light on the ground beneath them.
//
// Every frame the visible meshes are put together, already in world space, into one vertex
// buffer and drawn with a handful of draw calls: a software rasteriser pays dearly for each
// draw call, far more than for the vertices. Scenery that nothing moves is placed and coloured
// once and kept (see Still); meshes under a pixel on the screen are left out.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/gl.h"
#include "app/desktop/mat4.h"
#include "app/desktop/shapes.h"
#include "platform/object.h"

namespace kb {
class World;
class Guide;
}  // namespace kb

namespace kb::gfx {

class Renderer {
 public:
  // gles: the context is OpenGL ES 3.0 (the shaders get its version line).
  bool init(bool gles, std::string* error);
  void shutdown();
  // Draws into the framebuffer bound now, `width` x `height` pixels, with the shadow map as
  // last drawn.
  void drawScene(const World& world, int width, int height);
  // The shadow map for the world as it stands. The desktop draws it after showing a frame,
  // so that the software rasteriser fills it while the next frame's game update runs, and
  // only every `shadowEvery` frames (shadowDue); the map is world space, so what stands still
  // keeps its shadow and only what moves drags its own by those frames.
  void drawShadows(const World& world);
  bool shadowDue();

  bool shadows = true;
  int shadowSize = 1024;
  int shadowEvery = 2;
  float fogDensity = 0.0055f;  // per metre; fog takes the camera's background colour
  int drawCalls() const { return drawCalls_; }
  static constexpr float kSimpleBelowPixels = 24;  // screen radius of a round shape's simple form
  static constexpr float kUnseenBelowPixels = 0.75f;  // screen radius below which none is drawn
  int meshesDrawn() const { return meshesDrawn_; }
  size_t triangles() const { return trianglesDrawn_; }
  // Whether the last picture was of an evening run (see above).
  bool evening() const { return evening_; }
  // The camera of the last picture (the active camera with the highest depth), or nullptr:
  // the HUD drawn over it reads the same one without searching the scene again.
  Camera* camera(const World& world) const;

  // Compiles and links one program; false with the compiler's log.
  static GLuint buildProgram(const std::string& vertex, const std::string& fragment,
                             std::string* error);

 private:
  struct Vertex {
    float pos[3];
    float normal[3];
    uint8_t color[4];
    // Roads: across and along the strip in metres, half its width. Elsewhere: how much the
    // surface glows (0 lit, 1 its own colour), how far it stands clear of the fog (1 none), 0.
    float road[3];
  };
  // What a vehicle above a mesh is doing, for its lamps and wheels.
  struct Drive {
    float speed = 0;       // m/s forward
    float steerInput = 0;  // -1..1, + right
    float steerDegrees = 0;
    bool braking = false;
    bool any = false;
  };
  // Motion kept between pictures: a vehicle's position (for the speed of cars that have no
  // controller) and a wheel's turn.
  struct Track {
    Vec3 last;
    float speed = 0;
    float angle = 0;
    bool seen = false;
  };
  struct Item {
    Mat4 model;
    float normal[9];
    const ShapeData* shape;
    const ShapeData* far;  // its simple form for when it is small on the screen, or nullptr
    Color color;
    Vec3 size;
    Vec3 centre;
    float radius;
    bool road;
    bool flat;  // planes and roads: they receive shadows but cast none
    bool mirrored;
    float glow = 0, fogClear = 0;
  };

  // A subtree that nothing moves (only meshes, lights, colliders and the like, under parents
  // that do not move either): its items and lamps as last worked out, kept while every
  // object, mesh and light in it reads as it did. Most of a level is such scenery, and
  // working its meshes out afresh every picture cost more than drawing them.
  struct Still {
    struct Node {
      const GameObject* object;
      size_t children, components;
      uint64_t version;
      bool active;
    };
    struct Look {
      bool enabled;
      Color color;
      Vec3 size, offset;
      uint64_t names;  // shape, material and light role, hashed: the strings cost memory
    };
    struct LampLook {
      bool enabled, point;
      float range;
    };
    Mat4 parent;
    bool evening = false;
    std::vector<Node> nodes;  // the subtree in visiting order
    std::vector<Look> looks;
    std::vector<LampLook> lights;
    std::vector<Item> items;
    std::vector<std::pair<Vec3, float>> lamps;
    long usedAt = 0;
  };
  static bool inert(const GameObject& o);
  static bool inertTree(const GameObject& o);
  static void record(const GameObject& o, Still& s);
  static bool same(const World& world, const GameObject& o, const Still& s, size_t& node,
                   size_t& look, size_t& light, bool& swinging);

  const ShapeData* shape(const std::string& name, const Vec3& size, bool far);
  // still: no object above moves, so a still subtree here can be kept (see Still).
  void visit(const World& world, const GameObject& o, const Mat4& parent, const Drive& drive,
             bool still);
  void append(const Item& it, bool far);
  // advance: the clock moved on since the last picture (wheels turn, speeds are measured).
  void collect(const World& world, bool advance);
  void addGuide(const World& world);
  void addLightPools();
  void appendSky(const Vec3& eye, float radius, const Color& horizon);
  Color skyAt(const Color& horizon, float elevationDegrees) const;
  void appendRaw(const Vertex* v, size_t count, bool bothSides);
  Drive driveOf(const GameObject& o, const Drive& outer);
  struct View;
  View viewOf(const World& world) const;
  void upload(GLuint vbo, GLuint ibo);

  // A lit program and where its uniforms are.
  struct Lit {
    GLuint id = 0;
    GLint viewProj, lightViewProj, toLight, lightColor, ambient, eye, fogColor, fogDensity, shadows,
        shadowMap;
    bool build(const std::string& vs, const std::string& fs, std::string* error);
  };
  struct Frame;  // the camera and light of one picture
  void setUp(const Lit& p, const Frame& f) const;

  bool ready_ = false;
  Lit surface_[2], road_[2];  // without and with the shadow map
  GLuint depthProgram_ = 0;
  GLint depthMvp_ = -1;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLuint shadowVao_ = 0, shadowVbo_ = 0, shadowIbo_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowAllocated_ = 0;
  bool shadowValid_ = false;
  int shadowAge_ = 0;
  Mat4 shadowMatrix_;

  ShapeData cylinder_, sphere_, cylinderFar_, sphereFar_;
  std::map<int, ShapeData> capsules_;        // by height-to-width ratio in quarters
  std::map<int, ShapeData> boxes_, planes_;  // by their grid of cells
  std::vector<Item> items_;
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<std::pair<Vec3, float>> lamps_;  // street lamps of an evening run: place, range
  std::unordered_map<uint64_t, Track> tracks_;
  std::unordered_map<uint64_t, Still> stills_;     // by the subtree's top object
  std::unordered_map<uint64_t, int> restless_;     // how often a still subtree turned out moved
  std::unordered_map<uint64_t, uint64_t> moving_;  // not still, as of that hierarchy epoch
  long collects_ = 0;
  ObjectId camera_;
  double clock_ = 0, lastClock_ = -1, dt_ = 0;
  bool evening_ = false;
  const Guide* guide_ = nullptr;  // the bus's route guidance in the last collect
  int drawCalls_ = 0;
  int meshesDrawn_ = 0;
  size_t trianglesDrawn_ = 0;
};

}  // namespace kb::gfx
