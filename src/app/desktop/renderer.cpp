#include "app/desktop/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "app/desktop/motion.h"
#include "app/desktop/shaders.h"
#include "engine/engine_access.h"
#include "engine/feedback.h"
#include "engine/guide.h"
#include "engine/route.h"
#include "engine/sphere_mesh.h"
#include "engine/world.h"
#include "platform/pathfollower.h"
#include "platform/vehicle.h"
#include "platform/world.h"

namespace kb::gfx {

namespace {

GLuint compile(GLenum kind, const std::string& src, std::string* error) {
  GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error)
      *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Inverse transpose of the upper 3x3, column-major, for normals under any scale.
void normalMatrix(const Mat4& m, float out[9]) {
  float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  const float cof[3][3] = {{e * i - f * h, -(d * i - f * g), d * h - e * g},
                           {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                           {b * f - c * e, -(a * f - c * d), a * e - b * d}};
  float det = a * cof[0][0] + b * cof[0][1] + c * cof[0][2];
  float k = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
  // The inverse's transpose is the cofactor matrix over the determinant.
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) out[col * 3 + r] = cof[r][col] * k;
}

float determinant3(const Mat4& m) {
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

Vec3 column(const Mat4& m, int c) {
  return {m.at(0, c), m.at(1, c), m.at(2, c)};
}

uint8_t byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

}  // namespace

GLuint Renderer::buildProgram(const std::string& vs, const std::string& fs, std::string* error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

bool Renderer::Lit::build(const std::string& vs, const std::string& fs, std::string* error) {
  id = buildProgram(vs, fs, error);
  if (!id) return false;
  auto loc = [this](const char* n) { return glGetUniformLocation(id, n); };
  viewProj = loc("uViewProj");
  lightViewProj = loc("uLightViewProj");
  toLight = loc("uToLight");
  lightColor = loc("uLightColor");
  ambient = loc("uAmbient");
  eye = loc("uEye");
  fogColor = loc("uFogColor");
  fogDensity = loc("uFogDensity");
  shadows = loc("uShadows");
  shadowMap = loc("uShadowMap");
  return true;
}

struct Renderer::Frame {
  Mat4 viewProj, lightViewProj;
  Vec3 toLight, lightColor, eye;
  float ambient;
  Color fog;
  float fogDensity;
  bool shadows;
};

void Renderer::setUp(const Lit& p, const Frame& f) const {
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
  glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, f.lightViewProj.m);
  glUniform3f(p.toLight, f.toLight.x, f.toLight.y, f.toLight.z);
  glUniform3f(p.lightColor, f.lightColor.x, f.lightColor.y, f.lightColor.z);
  glUniform1f(p.ambient, f.ambient);
  glUniform3f(p.eye, f.eye.x, f.eye.y, f.eye.z);
  glUniform3f(p.fogColor, f.fog.r, f.fog.g, f.fog.b);
  glUniform1f(p.fogDensity, f.fogDensity);
  glUniform1i(p.shadows, f.shadows ? 1 : 0);
  glUniform1i(p.shadowMap, 0);
}

bool Renderer::init(bool gles, std::string* error) {
  for (bool s : {true, false}) {
    if (!surface_[s].build(shaderSource(kSceneVertex, gles, s),
                           shaderSource(kSceneFragment, gles, s), error))
      return false;
    if (!road_[s].build(shaderSource(kRoadVertex, gles, s), shaderSource(kRoadFragment, gles, s),
                        error))
      return false;
  }
  depthProgram_ =
      buildProgram(shaderSource(kDepthVertex, gles), shaderSource(kDepthFragment, gles), error);
  if (!depthProgram_) return false;
  depthMvp_ = glGetUniformLocation(depthProgram_, "uLightMVP");

  cylinder_ = makeCylinder(12);
  sphere_ = makeSphere(kSphereRings, kSphereSegments);  // colliders use the same
  cylinderFar_ = makeCylinder(6);
  sphereFar_ = makeSphere(4, 6);

  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  const GLsizei stride = sizeof(Vertex);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, road)));
  glGenBuffers(1, &shadowVbo_);
  glGenBuffers(1, &shadowIbo_);
  glGenVertexArrays(1, &shadowVao_);  // positions only, for the shadow map
  glBindVertexArray(shadowVao_);
  glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shadowIbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glBindVertexArray(0);

  glGenFramebuffers(1, &shadowFbo_);
  glGenTextures(1, &shadowTex_);
  ready_ = true;
  return true;
}

void Renderer::shutdown() {
  if (!ready_) return;
  glDeleteVertexArrays(1, &vao_);
  glDeleteVertexArrays(1, &shadowVao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
  glDeleteBuffers(1, &shadowVbo_);
  glDeleteBuffers(1, &shadowIbo_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowTex_);
  for (int s : {0, 1}) {
    glDeleteProgram(surface_[s].id);
    glDeleteProgram(road_[s].id);
  }
  glDeleteProgram(depthProgram_);
  ready_ = false;
}

const ShapeData* Renderer::shape(const std::string& name, const Vec3& size, bool far) {
  // Cells of at most about kCell metres along each side of a box or plane.
  constexpr float kCell = 40;
  auto cells = [](float extent) {
    return std::clamp(static_cast<int>(std::ceil(std::fabs(extent) / kCell)), 1, 48);
  };
  if (name == "cylinder") return far ? &cylinderFar_ : &cylinder_;
  if (name == "sphere") return far ? &sphereFar_ : &sphere_;
  if (name == "plane" || name == "road") {
    int nx = cells(size.x), nz = cells(size.z);
    int key = nx * 64 + nz;
    auto it = planes_.find(key);
    if (it == planes_.end()) it = planes_.emplace(key, makePlane(nx, nz)).first;
    return &it->second;
  }
  if (name == "capsule") {
    float width = std::max(std::fabs(size.x), std::fabs(size.z));
    float aspect = width > 0 ? std::fabs(size.y) / width : 1;
    int key = std::clamp(static_cast<int>(std::lround(aspect * 4)), 4, 80) * (far ? -1 : 1);
    auto it = capsules_.find(key);
    if (it == capsules_.end())
      it = capsules_
               .emplace(key, far ? makeCapsule(-key / 4.0f, 4, 6) : makeCapsule(key / 4.0f, 8, 12))
               .first;
    return &it->second;
  }
  if (far) return nullptr;  // boxes have no simpler form
  // A box, and any shape name the renderer does not know, which shows as a box.
  int nx = cells(size.x), ny = cells(size.y), nz = cells(size.z);
  int key = (nx * 64 + ny) * 64 + nz;
  auto it = boxes_.find(key);
  if (it == boxes_.end()) it = boxes_.emplace(key, makeBox(nx, ny, nz)).first;
  return &it->second;
}

namespace {

uint64_t key(ObjectId id) {
  return (static_cast<uint64_t>(id.gen) << 32) | id.index;
}

Color scaled(const Color& c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

Color mixed(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// A steady pattern of lit and dark windows: the same window is lit in every picture.
bool windowLit(const Vec3& p) {
  auto h = static_cast<uint32_t>(std::lround(p.x * 3.1f) * 73856093 ^
                                 std::lround(p.y * 2.3f) * 19349663 ^
                                 std::lround(p.z * 3.7f) * 83492791);
  return (h >> 7) % 10 < 7;
}

}  // namespace

Renderer::Drive Renderer::driveOf(const GameObject& o, const Drive& outer) {
  const VehicleController* vc = nullptr;
  bool follower = false;
  for (auto& c : o.components()) {
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(VehicleController)) vc = static_cast<const VehicleController*>(c.get());
    if (type == typeid(PathFollower)) follower = true;
  }
  if (!vc && !follower) return outer;
  Drive d;
  d.any = true;
  if (vc) {
    d.speed = vc->speed;
    d.steerInput = std::clamp(vc->steeringWheel() ? vc->wheelSteer : vc->steer, -1.0f, 1.0f);
    d.steerDegrees = d.steerInput * vc->maxSteer;
    d.braking = vc->brake > 0.05f || (vc->throttle < -0.05f && vc->speed > 0.3f);
    return d;
  }
  // A car on a path: its speed from how far it moved since the last picture; standing, it
  // shows its brake lights.
  Track& t = tracks_[key(o.id())];
  Vec3 p = o.transform().position();
  if (dt_ > 0) {
    float moved = t.seen ? (p - t.last).length() : 0;
    float v = moved / static_cast<float>(dt_);
    if (moved > 20) v = 0;  // put somewhere new, not driven there
    Vec3 fwd = o.transform().forward();
    if ((p - t.last).dot(fwd) < 0) v = -v;
    t.speed += (v - t.speed) * 0.3f;
    t.last = p;
    t.seen = true;
  }
  d.speed = t.speed;
  d.braking = std::fabs(t.speed) < 0.5f;
  return d;
}

namespace {
uint64_t namesOf(const Mesh& m) {
  std::hash<std::string> h;
  uint64_t k = h(m.shape);
  k = k * 1099511628211ull ^ h(m.material);
  return k * 1099511628211ull ^ h(m.light);
}
}  // namespace

bool Renderer::inert(const GameObject& o) {
  for (auto& c : o.components()) {
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(Mesh)) {
      if (!static_cast<const Mesh*>(c.get())->wheel.empty()) return false;
    } else if (type != typeid(Light) && type != typeid(BoxCollider) &&
               type != typeid(SoundSource) && type != typeid(Camera) && type != typeid(Route) &&
               type != typeid(RectTransform) && type != typeid(Text) && type != typeid(Image)) {
      return false;  // anything that may move it, animate it or drive it
    }
  }
  return true;
}

bool Renderer::inertTree(const GameObject& o) {
  if (o.destroyed() || !o.activeSelf()) return true;  // a change of that shows in `same`
  if (!inert(o)) return false;
  for (const GameObject* ch : o.children())
    if (!inertTree(*ch)) return false;
  return true;
}

void Renderer::record(const GameObject& o, Still& s) {
  bool shown = !o.destroyed() && o.activeSelf();
  s.nodes.push_back(
      {&o, o.children().size(), o.components().size(), o.transform().version(), shown});
  if (!shown) return;
  for (auto& c : o.components()) {
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(Mesh)) {
      auto* m = static_cast<const Mesh*>(c.get());
      s.looks.push_back({m->enabled(), m->color, m->size, m->offset, namesOf(*m)});
    } else if (type == typeid(Light)) {
      auto* l = static_cast<const Light*>(c.get());
      s.lights.push_back({l->enabled(), l->type == "point", l->range});
    }
  }
  for (const GameObject* ch : o.children()) record(*ch, s);
}

// Walks the live subtree beside its record: only pointers read off the live tree are
// followed, so an object destroyed meanwhile is never touched.
bool Renderer::same(const World& world, const GameObject& o, const Still& s, size_t& node,
                    size_t& look, size_t& light, bool& swinging) {
  if (node >= s.nodes.size()) return false;
  const Still::Node& n = s.nodes[node++];
  bool shown = !o.destroyed() && o.activeSelf();
  if (n.object != &o || n.active != shown || n.version != o.transform().version() ||
      n.children != o.children().size() || n.components != o.components().size())
    return false;
  if (!shown) return true;
  if (wobbleDegrees(world, o.id()) != 0) {  // struck: it swings for a while, then stands again
    swinging = true;
    return false;
  }
  for (auto& c : o.components()) {
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(Mesh)) {
      auto* m = static_cast<const Mesh*>(c.get());
      if (look >= s.looks.size()) return false;
      const Still::Look& k = s.looks[look++];
      if (k.enabled != m->enabled() || std::memcmp(&k.color, &m->color, sizeof(Color)) != 0 ||
          std::memcmp(&k.size, &m->size, sizeof(Vec3)) != 0 ||
          std::memcmp(&k.offset, &m->offset, sizeof(Vec3)) != 0 || !m->wheel.empty() ||
          k.names != namesOf(*m))
        return false;
    } else if (type == typeid(Light)) {
      auto* l = static_cast<const Light*>(c.get());
      if (light >= s.lights.size()) return false;
      const Still::LampLook& k = s.lights[light++];
      if (k.enabled != l->enabled() || k.range != l->range || k.point != (l->type == "point"))
        return false;
    }
  }
  for (const GameObject* ch : o.children())
    if (!same(world, *ch, s, node, look, light, swinging)) return false;
  return true;
}

void Renderer::visit(const World& world, const GameObject& o, const Mat4& parent,
                     const Drive& outer, bool still) {
  if (o.destroyed() || !o.activeSelf()) return;
  if (still && !outer.any) {
    uint64_t k = key(o.id());
    auto found = stills_.find(k);
    if (found != stills_.end()) {
      Still& s = found->second;
      size_t node = 0, look = 0, light = 0;
      bool swinging = false;
      if (s.evening == evening_ && std::memcmp(s.parent.m, parent.m, sizeof parent.m) == 0 &&
          same(world, o, s, node, look, light, swinging) && node == s.nodes.size()) {
        items_.insert(items_.end(), s.items.begin(), s.items.end());
        lamps_.insert(lamps_.end(), s.lamps.begin(), s.lamps.end());
        s.usedAt = collects_;
        return;
      }
      if (swinging) {
        s.usedAt = collects_;
        visit(world, o, parent, outer, false);
        return;
      }
      stills_.erase(found);
      ++restless_[k];
    }
    // A subtree that changed more than a couple of times is left to be worked out afresh, and
    // one found to hold something that moves is asked again only once the tree changed.
    auto r = restless_.find(k);
    auto m = moving_.find(k);
    bool keep = (r == restless_.end() || r->second < 3) &&
                (m == moving_.end() || m->second != GameObject::hierarchyEpoch());
    if (keep && !inertTree(o)) {
      moving_[k] = GameObject::hierarchyEpoch();
      keep = false;
    }
    if (keep) {
      size_t items = items_.size(), lamps = lamps_.size();
      visit(world, o, parent, outer, false);
      Still& s = stills_[k];
      s.parent = parent;
      s.evening = evening_;
      record(o, s);
      s.items.assign(items_.begin() + static_cast<std::ptrdiff_t>(items), items_.end());
      s.lamps.assign(lamps_.begin() + static_cast<std::ptrdiff_t>(lamps), lamps_.end());
      s.usedAt = collects_;
      return;
    }
  }
  const Transform& t = o.transform();
  Drive drive = driveOf(o, outer);
  const Mesh* wheel = nullptr;
  bool animated = false;
  for (auto& c : o.components()) {
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(Mesh)) {
      if (auto* m = static_cast<const Mesh*>(c.get()); !m->wheel.empty()) wheel = m;
    } else if (type == typeid(Animator)) {
      animated = true;
    }
  }
  Mat4 local = Mat4::rotate(EngineAccess::localRotation(t));
  if (wheel && drive.any) {
    // A wheel turns about its mesh's axis (a cylinder's y), the steered ones first about the
    // vehicle's up.
    Track& tr = tracks_[key(o.id())];
    float radius = 0.5f * std::max(std::fabs(wheel->size.x), std::fabs(wheel->size.z)) *
                   std::fabs(t.localScale().x);
    if (radius > 0.01f) tr.angle += static_cast<float>(drive.speed * dt_ / radius * 57.29578);
    tr.angle = std::fmod(tr.angle, 360.0f);
    local = local * Mat4::rotate(Quat::axisAngle({0, 1, 0}, tr.angle));
    if (wheel->wheel == "steer")
      local = Mat4::rotate(Quat::axisAngle({0, 1, 0}, drive.steerDegrees)) * local;
  }
  if (float lean = wobbleDegrees(world, o.id()); lean != 0)
    local = local * Mat4::rotate(Quat::axisAngle({1, 0, 0}, lean));
  Mat4 worldM = parent * Mat4::translate(t.localPosition()) * local;
  if (animated) worldM = worldM * motionOf(o, clock_);
  worldM = worldM * Mat4::scale(t.localScale());
  for (auto& c : o.components()) {
    // Exact types: a type_info comparison costs far less than a cast that searches the
    // hierarchy, and these components have no subclasses.
    const Component& held = *c;
    const std::type_info& type = typeid(held);
    if (type == typeid(Guide))
      if (auto* g = static_cast<const Guide*>(c.get()); g->enabled()) guide_ = g;
    if (auto* l = type == typeid(Light) ? static_cast<const Light*>(c.get()) : nullptr;
        l && evening_ && l->enabled() && l->type == "point")
      lamps_.push_back({worldM.point({0, 0, 0}), std::max(l->range, 1.0f)});
    if (type != typeid(Mesh)) continue;
    auto* mesh = static_cast<const Mesh*>(c.get());
    if (!mesh->enabled() || mesh->color.a <= 0) continue;
    Item it;
    it.model = worldM * Mat4::translate(mesh->offset) * Mat4::scale(mesh->size);
    normalMatrix(it.model, it.normal);
    it.shape = shape(mesh->shape, mesh->size, false);
    it.far = shape(mesh->shape, mesh->size, true);
    it.color = mesh->color;
    it.size = mesh->size;
    it.road = mesh->shape == "road";
    it.flat = it.road || mesh->shape == "plane";
    it.mirrored = determinant3(it.model) < 0;
    it.centre = it.model.point({0, 0, 0});
    it.radius = 0.5f * (column(it.model, 0).length() + column(it.model, 1).length() +
                        column(it.model, 2).length());
    const std::string& mat = mesh->material;
    if (mat == "glass") {
      // Tinted and see-through whatever alpha the content gave it.
      it.color = mixed(it.color, {0.6f, 0.75f, 0.85f, 1}, 0.6f);
      it.color.a = std::min(mesh->color.a, 0.3f);
    } else if (mat == "lamp") {
      bool on = false;
      const std::string& role = mesh->light;
      bool blink = std::fmod(clock_, 0.8) < 0.45;
      bool hard = std::fabs(drive.steerInput) > 0.45f && std::fabs(drive.speed) < 7;
      if (role == "brake") on = drive.braking;
      if (role == "indicatorLeft") on = hard && drive.steerInput < 0 && blink;
      if (role == "indicatorRight") on = hard && drive.steerInput > 0 && blink;
      if (role == "head" || role == "evening") on = evening_;
      if (role.empty()) on = true;
      if (on) {
        it.color = mixed(it.color, {1, 1, 1, it.color.a}, 0.2f);
        it.glow = 1;
        it.fogClear = 0.5f;
      } else {
        it.color = scaled(it.color, 0.45f);
      }
    } else if (mat == "window" && evening_) {
      if (windowLit(it.centre)) {
        it.color = {1.0f, 0.82f, 0.48f, it.color.a};
        it.glow = 1;
        it.fogClear = 0.35f;
      } else {
        it.color = scaled(it.color, 0.6f);
      }
    }
    items_.push_back(it);
  }
  // Below anything that is not still scenery, nothing can be kept: it moves with it.
  bool stillBelow = still && !drive.any && inert(o);
  for (GameObject* ch : o.children()) visit(world, *ch, worldM, drive, stillBelow);
}

void Renderer::append(const Item& it, bool far) {
  const ShapeData& s = far && it.far ? *it.far : *it.shape;
  const Mat4& m = it.model;
  const float* n = it.normal;
  uint32_t base = static_cast<uint32_t>(vertices_.size());
  size_t count = s.vertices.size() / 6;
  uint8_t rgba[4] = {byte(it.color.r), byte(it.color.g), byte(it.color.b), byte(it.color.a)};
  float halfWidth = std::fabs(it.size.x) * 0.5f;
  for (size_t i = 0; i < count; ++i) {
    const float* v = &s.vertices[i * 6];
    Vertex out;
    Vec3 p = m.point({v[0], v[1], v[2]});
    out.pos[0] = p.x;
    out.pos[1] = p.y;
    out.pos[2] = p.z;
    out.normal[0] = n[0] * v[3] + n[3] * v[4] + n[6] * v[5];
    out.normal[1] = n[1] * v[3] + n[4] * v[4] + n[7] * v[5];
    out.normal[2] = n[2] * v[3] + n[5] * v[4] + n[8] * v[5];
    std::copy(rgba, rgba + 4, out.color);
    if (it.road) {
      out.road[0] = v[0] * it.size.x;
      out.road[1] = v[2] * it.size.z;
      out.road[2] = halfWidth;
    } else {
      out.road[0] = it.glow;
      out.road[1] = it.fogClear;
      out.road[2] = 0;
    }
    vertices_.push_back(out);
  }
  // Scene space is left-handed: outward faces wind clockwise on the screen. A mirroring
  // scale turns the winding round, so such a mesh's triangles are written the other way.
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
    if (it.mirrored) std::swap(b, c);
    indices_.insert(indices_.end(), {base + a, base + b, base + c});
  }
}

void Renderer::upload(GLuint vbo, GLuint ibo) {
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
               vertices_.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * 4),
               indices_.data(), GL_STREAM_DRAW);
}

// The camera and light of one picture.
struct Renderer::View {
  Camera* cam = nullptr;
  Vec3 eye;
  Quat rot;
  Vec3 lightDir, lightColor;
  float ambient = 0.35f;
  Color background{0.1f, 0.1f, 0.12f, 1};
  bool hasLight = false;
};

namespace {
// One walk over the active objects for the main camera (the enabled one with the highest
// depth, the first of equals) and the sun or the moon (the first enabled directional Light).
void cameraAndLight(const World& world, Camera*& camera, const Light*& light) {
  camera = nullptr;
  light = nullptr;
  std::vector<const GameObject*> stack(world.roots().rbegin(), world.roots().rend());
  while (!stack.empty()) {
    const GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;
    bool firstCamera = true;  // as mainCamera(): an object's first camera speaks for it
    for (auto& c : o->components()) {
      const Component& held = *c;
      const std::type_info& type = typeid(held);
      if (type == typeid(Camera) && firstCamera) {
        firstCamera = false;
        auto* cam = static_cast<Camera*>(c.get());
        if (cam->enabled() && (!camera || cam->depth > camera->depth)) camera = cam;
      } else if (type == typeid(Light) && !light) {
        auto* l = static_cast<const Light*>(c.get());
        if (l->enabled() && l->type != "point") light = l;
      }
    }
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
}

constexpr float kEveningSunY = -0.4226f;  // sin 25 degrees, the sun shining down
}  // namespace

Renderer::View Renderer::viewOf(const World& world) const {
  View v;
  const Light* light = nullptr;
  cameraAndLight(world, v.cam, light);
  if (v.cam) {
    const Transform& ct = v.cam->gameObject().transform();
    v.eye = ct.position();
    v.rot = ct.rotation();
    v.background = v.cam->background;
  }
  // The light: the first enabled Light of the active objects, shining along its forward.
  v.lightDir = Quat::fromEuler({50, -30, 0}).rotate({0, 0, 1});
  v.lightColor = {1, 0.97f, 0.9f};
  if (const Light* l = light) {
    v.lightDir = l->gameObject().transform().forward();
    v.lightColor = Vec3{l->color.r, l->color.g, l->color.b} * l->intensity;
    v.ambient = std::clamp(l->ambient, 0.0f, 1.0f);
    v.hasLight = true;
  }
  v.lightDir = v.lightDir.normalized();
  return v;
}

Camera* Renderer::camera(const World& world) const {
  GameObject* o = world.resolve(camera_);
  if (!o) return nullptr;
  for (auto& c : o->components()) {
    const Component& held = *c;
    if (typeid(held) == typeid(Camera)) return static_cast<Camera*>(c.get());
  }
  return nullptr;
}

void Renderer::collect(const World& world, bool advance) {
  items_.clear();
  lamps_.clear();
  guide_ = nullptr;
  clock_ = world.clock();
  dt_ = 0;
  if (advance) {
    if (lastClock_ >= 0 && clock_ > lastClock_) dt_ = std::min(clock_ - lastClock_, 0.25);
    if (clock_ < lastClock_) tracks_.clear();  // a new scene's clock
    lastClock_ = clock_;
  }
  ++collects_;
  for (GameObject* r : world.roots()) visit(world, *r, Mat4{}, Drive{}, true);
  // Subtrees not seen for a while (another scene's) are let go.
  if (collects_ % 600 == 0) {
    std::erase_if(stills_, [this](const auto& e) { return e.second.usedAt + 600 < collects_; });
    std::erase_if(moving_, [](const auto& e) { return e.second != GameObject::hierarchyEpoch(); });
  }
}

bool Renderer::shadowDue() {
  if (!shadows) return false;
  return !shadowValid_ || ++shadowAge_ >= shadowEvery;
}

void Renderer::drawShadows(const World& world) {
  shadowValid_ = false;
  if (!ready_ || !shadows) return;
  View v = viewOf(world);
  if (!v.cam || v.lightDir.y >= -0.05f) return;  // no sun above the ground: no shadows
  // The map covers the ground in front of the camera, snapped to whole texels so that
  // shadows do not shimmer while the camera moves.
  const float half = 45;
  Vec3 fwd = v.rot.rotate({0, 0, 1});
  Vec3 flat = Vec3{fwd.x, 0, fwd.z}.normalized();
  Vec3 focus = v.eye + flat * (half * 0.6f);
  Quat lq = lookRotation(v.lightDir);
  Vec3 f = Mat4::view({0, 0, 0}, lq).point(focus);
  float texel = 2 * half / static_cast<float>(shadowSize);
  f.x = std::floor(f.x / texel) * texel;
  f.y = std::floor(f.y / texel) * texel;
  Vec3 origin = lq.rotate({f.x, f.y, f.z - 150});
  Mat4 lightViewProj = Mat4::ortho(half, half, 0, 300) * Mat4::view(origin, lq);

  collect(world, false);
  float scale = std::max(std::fabs(lightViewProj.at(0, 0)), std::fabs(lightViewProj.at(1, 1)));
  vertices_.clear();
  indices_.clear();
  for (const Item& it : items_) {
    if (it.flat || it.color.a < 1) continue;  // flat ground and glass cast none
    Vec3 c = lightViewProj.point(it.centre);
    float r = it.radius * scale;
    if (c.x + r < -1 || c.x - r > 1 || c.y + r < -1 || c.y - r > 1) continue;
    append(it, true);  // round shapes in their simple form: a shadow shows no facets
  }
  upload(shadowVbo_, shadowIbo_);

  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  if (shadowAllocated_ != shadowSize) {
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    shadowAllocated_ = shadowSize;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize, shadowSize);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(depthProgram_);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUniformMatrix4fv(depthMvp_, 1, GL_FALSE, lightViewProj.m);
  glBindVertexArray(shadowVao_);
  if (!indices_.empty())
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  shadowMatrix_ = lightViewProj;
  shadowValid_ = true;
  shadowAge_ = 0;
}

namespace {
constexpr float kPi = 3.14159265f;

Vec3 flatDir(const Vec3& a, const Vec3& b) {
  Vec3 d{b.x - a.x, 0, b.z - a.z};
  float l = d.length();
  return l > 1e-4f ? d * (1 / l) : Vec3{0, 0, 1};
}
}  // namespace

// The way to the stop: chevrons on the road along the next stretch of the route, and a
// column of light standing over the stop, seen from far off and through the fog.
void Renderer::addGuide(const World& world) {
  const Guide* g = guide_;
  if (!g || !g->gameObject().activeInHierarchy()) return;
  Vec3 stop;
  bool haveStop = false;
  if (g->routeDistance >= 0) {
    stop = g->stopPosition;
    haveStop = true;
  } else if (GameObject* o = world.resolve(g->next)) {
    stop = o->transform().position();
    haveStop = true;
  }
  if (!haveStop) return;
  const ShapeData* plane = shape("plane", {1, 1, 1}, false);
  Color paint = evening_ ? Color{0.35f, 0.95f, 1.0f, 0.9f} : Color{1.0f, 0.78f, 0.1f, 0.9f};
  if (g->offRoute) paint = {1.0f, 0.35f, 0.2f, 0.9f};
  auto flatItem = [&](const Vec3& centre, float heading, float w, float len, const Color& c) {
    Item it;
    it.model = Mat4::translate(centre) * Mat4::rotate(Quat::axisAngle({0, 1, 0}, heading)) *
               Mat4::scale({w, 1, len});
    normalMatrix(it.model, it.normal);
    it.shape = plane;
    it.far = plane;
    it.color = c;
    it.size = {w, 1, len};
    it.road = false;
    it.flat = true;
    it.mirrored = false;
    it.centre = centre;
    it.radius = 0.5f * (w + len);
    it.glow = 0.85f;
    items_.push_back(it);
  };
  // One chevron every 5 m along the polyline, fading out towards its far end.
  const std::vector<Vec3>& pts = g->ahead;
  float along = 0, next = 9;  // the first from just ahead of the bus's nose
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    Vec3 a = pts[i], b = pts[i + 1];
    Vec3 d = flatDir(a, b);
    float seg = Vec3{b.x - a.x, 0, b.z - a.z}.length();
    while (next <= along + seg) {
      float k = (next - along) / std::max(seg, 1e-4f);
      Vec3 tip = a + (b - a) * k + Vec3{0, 0.12f, 0};
      float heading = std::atan2(d.x, d.z) * 180 / kPi;
      Color c = paint;
      c.a *= std::clamp(1.3f - next / 150.0f, 0.25f, 1.0f);
      for (float side : {-1.0f, 1.0f}) {
        float h = heading + side * 135;
        Vec3 u{std::sin(h * kPi / 180), 0, std::cos(h * kPi / 180)};
        flatItem(tip + u * 1.5f, h, 0.9f, 3.2f, c);
      }
      next += 5;
    }
    along += seg;
  }
  // The column: a bright core in a wider glow, breathing gently.
  float breathe = 0.85f + 0.15f * std::sin(static_cast<float>(clock_) * 3);
  Color core = evening_ ? Color{0.5f, 1.0f, 1.0f, 0.75f} : Color{1.0f, 0.9f, 0.3f, 0.8f};
  Color halo = core;
  halo.a = 0.3f * breathe;
  for (auto [w, c] : {std::pair{5.0f, halo}, std::pair{1.8f, core}}) {
    const float h = 90;
    Item it;
    it.model = Mat4::translate(stop + Vec3{0, h * 0.5f, 0}) * Mat4::scale({w, h, w});
    normalMatrix(it.model, it.normal);
    it.shape = &cylinder_;
    it.far = &cylinderFar_;
    it.color = c;
    it.size = {w, h, w};
    it.road = false;
    it.flat = false;
    it.mirrored = false;
    it.centre = stop + Vec3{0, h * 0.5f, 0};
    it.radius = h * 0.5f;
    it.glow = 1;
    it.fogClear = 0.9f;
    items_.push_back(it);
  }
  // A ring on the ground marks the bay itself.
  for (int k = 0; k < 16; ++k) {
    float a = k * 22.5f;
    Vec3 u{std::sin(a * kPi / 180), 0, std::cos(a * kPi / 180)};
    flatItem(stop + u * 4.0f + Vec3{0, 0.1f, 0}, a + 90, 1.7f, 0.35f, core);
  }
}

// Street lamps on an evening run: a warm pool on the ground under each, brightest at its
// foot, gone at the edge of its reach. The ground is the top of the flat mesh beneath.
void Renderer::addLightPools() {
  if (lamps_.empty()) return;
  // The flat meshes' centres and reaches, worked out once for all the lamps.
  std::vector<std::pair<Vec3, float>> grounds;
  for (const Item& it : items_)
    if (it.flat)
      grounds.push_back(
          {it.centre, std::max(column(it.model, 0).length(), column(it.model, 2).length()) * 0.5f});
  for (auto& [p, range] : lamps_) {
    float ground = p.y - 6;
    bool found = false;
    for (auto& [c, reach] : grounds) {
      if (std::fabs(p.x - c.x) > reach || std::fabs(p.z - c.z) > reach || c.y > p.y) continue;
      if (!found || c.y > ground) ground = c.y;
      found = true;
    }
    float r = range * 0.8f;
    Vec3 centre{p.x, ground + 0.08f, p.z};
    const int n = 20;
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    auto put = [&](const Vec3& q, float alpha) {
      Vertex v{};
      v.pos[0] = q.x;
      v.pos[1] = q.y;
      v.pos[2] = q.z;
      v.normal[1] = 1;
      v.color[0] = 255;
      v.color[1] = 205;
      v.color[2] = 120;
      v.color[3] = byte(alpha);
      v.road[0] = 1;
      vertices_.push_back(v);
    };
    put(centre, 0.7f);
    for (int k = 0; k < n; ++k) {
      float a = 2 * kPi * k / n;
      put(centre + Vec3{std::sin(a) * r * 0.45f, 0, std::cos(a) * r * 0.45f}, 0.42f);
    }
    for (int k = 0; k < n; ++k) {
      float a = 2 * kPi * k / n;
      put(centre + Vec3{std::sin(a) * r, 0, std::cos(a) * r}, 0);
    }
    // Seen from above: clockwise on the screen is outward up here.
    for (int k = 0; k < n; ++k) {
      uint32_t i0 = base + 1 + k, i1 = base + 1 + (k + 1) % n;
      uint32_t o0 = i0 + n, o1 = i1 + n;
      indices_.insert(indices_.end(), {base, i0, i1, i0, o0, o1, i0, o1, i1});
    }
  }
}

// A dome round the eye from the horizon colour (the fog's, so the far ground melts into it) up
// to a deeper zenith, and a ring of hazy hills low on the horizon so the world does not end in
// a flat band of fog. Neither is fogged; both are drawn last of the solid surfaces, so only
// the pixels nothing else covered pay for them.
Color Renderer::skyAt(const Color& horizon, float elevationDegrees) const {
  Color zenith = evening_ ? mixed(horizon, {0.2f, 0.2f, 0.45f, 1}, 0.75f)
                          : mixed(horizon, {0.22f, 0.42f, 0.85f, 1}, 0.7f);
  return mixed(horizon, zenith, std::sqrt(std::clamp(elevationDegrees / 60.0f, 0.0f, 1.0f)));
}

void Renderer::appendSky(const Vec3& eye, float radius, const Color& horizon) {
  Color hill = evening_ ? mixed(horizon, {0.25f, 0.18f, 0.3f, 1}, 0.45f)
                        : mixed(horizon, {0.3f, 0.45f, 0.4f, 1}, 0.4f);
  auto put = [&](const Vec3& q, const Color& c) {
    Vertex v{};
    v.pos[0] = q.x;
    v.pos[1] = q.y;
    v.pos[2] = q.z;
    v.normal[1] = 1;
    v.color[0] = byte(c.r);
    v.color[1] = byte(c.g);
    v.color[2] = byte(c.b);
    v.color[3] = 255;
    v.road[0] = 1;
    v.road[1] = 1;
    vertices_.push_back(v);
  };
  // Both windings: the eye is inside, and culling keeps the side it sees.
  auto quads = [&](uint32_t base, int rings, int n) {
    for (int r = 0; r + 1 < rings; ++r)
      for (int k = 0; k < n; ++k) {
        uint32_t a = base + r * n + k, b = base + r * n + (k + 1) % n;
        uint32_t c = a + n, d = b + n;
        indices_.insert(indices_.end(), {a, b, c, b, d, c, a, c, b, b, c, d});
      }
  };
  const int n = 24;
  const float elev[] = {-30, 0, 6, 18, 40, 90};
  uint32_t base = static_cast<uint32_t>(vertices_.size());
  for (float e : elev) {
    Color c = skyAt(horizon, e);
    float ce = std::cos(e * kPi / 180), se = std::sin(e * kPi / 180);
    for (int k = 0; k < n; ++k) {
      float a = 2 * kPi * k / n;
      put(eye + Vec3{std::sin(a) * ce, se, std::cos(a) * ce} * radius, c);
    }
  }
  quads(base, 6, n);
  // The hills: a jagged band whose heights come from a few fixed waves round the ring.
  const int m = 96;
  float hr = radius * 0.85f;
  base = static_cast<uint32_t>(vertices_.size());
  for (int ring = 0; ring < 2; ++ring)
    for (int k = 0; k < m; ++k) {
      float a = 2 * kPi * k / m;
      float h = 0.035f + 0.02f * std::sin(a * 3 + 1) + 0.012f * std::sin(a * 7 + 2) +
                0.006f * std::sin(a * 17);
      float y = ring == 0 ? -0.05f : h;
      Color c = ring == 0 ? horizon : hill;
      put(Vec3{eye.x, 0, eye.z} + Vec3{std::sin(a) * hr, y * hr, std::cos(a) * hr}, c);
    }
  quads(base, 2, m);
}

void Renderer::drawScene(const World& world, int width, int height) {
  drawCalls_ = 0;
  meshesDrawn_ = 0;
  trianglesDrawn_ = 0;
  View v = viewOf(world);
  Color bg = v.background;
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Camera* cam = v.cam;
  camera_ = cam ? cam->gameObject().id() : ObjectId{};
  if (!cam || !ready_ || width <= 0 || height <= 0) return;

  evening_ = v.hasLight && v.lightDir.y > kEveningSunY;
  collect(world, true);
  addGuide(world);
  if (tracks_.size() > 50000) tracks_.clear();
  Vec3 eye = v.eye;
  float aspect = static_cast<float>(width) / static_cast<float>(height);
  float nearClip = std::max(0.01f, cam->nearClip);
  float farClip = std::max(nearClip + 0.1f, cam->farClip);
  Mat4 view = Mat4::view(eye, v.rot);
  Mat4 viewProj = Mat4::perspective(cam->fov, aspect, nearClip, farClip) * view;
  bool useShadows = shadows && shadowValid_ && v.lightDir.y < -0.05f;

  // Culling against the view cone: centre in view space, a sphere around the mesh.
  float tanY = std::tan(cam->fov * 3.14159265f / 360.0f), tanX = tanY * aspect;
  float secX = std::sqrt(1 + tanX * tanX), secY = std::sqrt(1 + tanY * tanY);
  auto visible = [&](const Item& it) {
    Vec3 c = view.point(it.centre);
    if (c.z + it.radius < nearClip || c.z - it.radius > farClip) return false;
    if (std::fabs(c.x) - c.z * tanX > it.radius * secX) return false;
    if (std::fabs(c.y) - c.z * tanY > it.radius * secY) return false;
    return true;
  };

  // One buffer, in ranges: roads; solid meshes near to far (so that the depth test turns
  // hidden pixels away before they are shaded), flat ground and the sky; then see-through
  // meshes far to near.
  std::vector<std::pair<float, const Item*>> solid, flats, roads, glass;
  float pixelsPerMetre = static_cast<float>(height) * 0.5f / tanY;
  for (const Item& it : items_) {
    if (!visible(it)) continue;
    float d = (it.centre - eye).length();
    // Detail smaller than a pixel would only flicker in and out: its triangles go unsent.
    if (it.radius * pixelsPerMetre < kUnseenBelowPixels * d) continue;
    if (it.color.a < 1)
      glass.push_back({-d, &it});
    else if (it.road)
      roads.push_back({d, &it});
    else if (it.flat)
      flats.push_back({d, &it});
    else
      solid.push_back({d, &it});
  }
  auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (auto* list : {&solid, &flats, &roads, &glass}) std::sort(list->begin(), list->end(), byKey);
  vertices_.clear();
  indices_.clear();
  // Round shapes that cover only a few pixels come in their simple form.
  auto add = [&](float d, const Item* it) {
    append(*it, it->radius * pixelsPerMetre < kSimpleBelowPixels * std::fabs(d));
  };
  for (auto& [d, it] : roads) add(d, it);
  size_t roadsEnd = indices_.size();
  for (auto& [d, it] : solid) add(d, it);
  for (auto& [d, it] : flats) add(d, it);
  // The sky and the far hills belong to the driving world: scenes without a road (menus)
  // keep their flat background, and the software renderer spends nothing on them there.
  if (std::any_of(items_.begin(), items_.end(), [](const Item& it) { return it.road; }))
    appendSky(eye, farClip * 0.8f, bg);
  size_t opaqueEnd = indices_.size();
  addLightPools();
  for (auto& [d, it] : glass) add(d, it);
  size_t glassEnd = indices_.size();
  upload(vbo_, ibo_);
  meshesDrawn_ = static_cast<int>(solid.size() + flats.size() + roads.size() + glass.size());
  trianglesDrawn_ = glassEnd / 3;

  Frame f{viewProj, shadowMatrix_, -v.lightDir, v.lightColor, eye, v.ambient,
          bg,       fogDensity,    useShadows};
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glBindVertexArray(vao_);
  auto drawRange = [this](size_t begin, size_t end) {
    if (end <= begin) return;
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(end - begin), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(begin * 4));
    ++drawCalls_;
  };
  if (roadsEnd > 0) {
    setUp(road_[useShadows], f);
    drawRange(0, roadsEnd);
  }
  setUp(surface_[useShadows], f);
  drawRange(roadsEnd, opaqueEnd);
  if (glassEnd > opaqueEnd) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawRange(opaqueEnd, glassEnd);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glFrontFace(GL_CCW);
  glUseProgram(0);
}

}  // namespace kb::gfx
