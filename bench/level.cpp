/*
 * Builds the benchmark level as JSON text. levelJson nests 20 groups of 10 subgroups of 10 leaves
 * under one root, adds the physics objects on request and passes the tree to write for layout.
 * Components point at other objects by slash-separated path, so the names and the nesting must
 * change together with those paths. The ordered JSON type keeps keys in insertion order, so equal
 * options give equal text.
 */
#include "level.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace kbbench {

namespace {

using json = nlohmann::ordered_json;

// Whole numbers are written without a fraction.
json num(double v) {
  // 4.0 becomes 4 while 0.5 stays as it is. The cast needs values within int range, which these
  // coordinates are.
  if (v == static_cast<int>(v)) return static_cast<int>(v);
  return v;
}
// Object names by pattern ("G%02d", "A%d_%d").
std::string name(const char* pattern, int a, int b = 0) {
  // snprintf cuts longer names off at 15 characters; the longest here are like "A19_4". A pattern
  // with one number ignores b.
  char buf[16];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

json vec(double x, double y, double z) {
  return json::array({num(x), num(y), num(z)});
}

// One object per line: its own keys compact, its children indented below it.
void write(const json& o, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth), ' ');
  auto kids = o.find("children");
  // An object stays on one line when it has no children, or a single child without a children key.
  // A leaf with its Mesh is such a case.
  if (kids == o.end() ||
      (kids->size() <= 1 && ((*kids).empty() || !(*kids)[0].contains("children")))) {
    out += o.dump();
    return;
  }
  json own = o;
  own.erase("children");
  std::string head = own.dump();
  // Removing the brace lets the children follow as one more key. The comma added next needs at
  // least one key before it, and each object here has a name.
  head.pop_back();  // the closing brace
  out += head + ", \"children\": [\n";
  for (size_t i = 0; i < kids->size(); ++i) {
    write((*kids)[i], depth + 1, out);
    out += i + 1 < kids->size() ? ",\n" : "\n";
  }
  out.append(static_cast<size_t>(depth), ' ');
  out += "]}";
}

// A leaf: per-frame spinner, timed blinker or plain, each with its unit-cube mesh child.
json leaf(int g, int s, int l, const std::string& path, const LevelOptions& opt) {
  // Numbers the leaves 0 to 1999 across the level. Multiples of 4 make 500 spinners, odd numbers
  // 1000 blinkers, and the remaining 500 are plain. For g=1, s=2, l=3, i is 123: a blinker whose
  // mesh is Level/G01/S2/L3/Mesh.
  int i = 100 * g + 10 * s + l;
  std::string own = name("L%d", l);
  json o = {{"name", own}, {"position", vec((l % 5) * 2 - 4, 0.5, (l / 5) * 2 - 1)}};
  if (i % 4 == 0 && opt.spinners) {
    o["components"] = json::array({{{"type", "Spinner"}}});
  } else if (i % 2 == 1 && opt.blinkers) {
    o["components"] = json::array({{{"type", "Blinker"}, {"mesh", path + "/" + own + "/Mesh"}}});
  }
  o["children"] =
      json::array({{{"name", "Mesh"}, {"components", json::array({{{"type", "Mesh"}}})}}});
  return o;
}

// 100 trigger areas in 20 lanes, one kinematic shuttle per lane crossing its 5 areas once a
// second (200 enters and leaves a second), the ground and a vehicle driving circles.
json physicsPart() {
  json triggers = {
      {"name", "Triggers"}, {"position", vec(0, 10, 150)}, {"children", json::array()}};
  // Areas are 2 wide and 4 apart, which leaves gaps of 2. A shuttle 1 wide is therefore out of one
  // area before it reaches the next.
  for (int k = 0; k < 20; ++k) {
    for (int a = 0; a < 5; ++a)
      triggers["children"].push_back(
          {{"name", name("A%02d_%d", k, a)},
           {"position", vec(-8 + 4 * a, 0, 4 * k)},
           {"components",
            json::array({{{"type", "BoxCollider"}, {"trigger", true}, {"size", vec(2, 2, 2)}},
                         {{"type", "Triggerrelay"}, {"level", "Level"}}})}});
    // Phases in steps of 1/20 spread the shuttles over the period, so their contacts do not all
    // fall in the same frames.
    triggers["children"].push_back(
        {{"name", name("K%02d", k)},
         {"position", vec(0, 0, 4 * k)},
         {"components", json::array({{{"type", "RigidBody"}, {"kinematic", true}},
                                     {{"type", "BoxCollider"}, {"size", vec(1, 1, 1)}},
                                     {{"type", "Shuttle"}, {"phase", k / 20.0}}})}});
  }
  // A box 2 thick centred at y = -1 has its top at y = 0, the height of the bus's origin.
  json ground = {
      {"name", "Ground"},
      {"position", vec(0, -1, 0)},
      {"components", json::array({{{"type", "BoxCollider"}, {"size", vec(1000, 2, 1000)}}})}};
  // The physics derives the hull from the controller's tuning; the origin sits on the ground.
  json bus = {{"name", "Bus"},
              {"position", vec(0, 0, 0)},
              {"components", json::array({{{"type", "RigidBody"}, {"mass", 1000}},
                                          {{"type", "VehicleController"},
                                           {"mass", 1000},
                                           {"engineForce", 3000},
                                           {"maxSteer", 5.7296},  // 0.1 rad
                                           {"wheelBase", 3.6},
                                           {"halfExtents", vec(1, 0.5, 2.5)}},
                                          {{"type", "Buscruise"}, {"vehicle", "Level/Bus"}}})}};
  return json::array({triggers, ground, bus});
}

}  // namespace

std::string levelJson(const LevelOptions& opt) {
  json level = {{"name", "Level"},
                {"components", json::array({{{"type", "Levelcounter"}}})},
                {"children", json::array()}};
  // Groups stand 60 apart in 5 columns and 4 rows: g = 7 lands at x = 0, z = -30.
  for (int g = 0; g < 20; ++g) {
    std::string gname = name("G%02d", g);
    json group = {{"name", gname},
                  {"position", vec((g % 5) * 60 - 120, 0, (g / 5) * 60 - 90)},
                  {"children", json::array()}};
    for (int s = 0; s < 10; ++s) {
      std::string sname = name("S%d", s);
      std::string path = "Level/" + gname + "/" + sname;
      json sub = {{"name", sname},
                  {"position", vec((s % 5) * 10 - 20, 0, (s / 5) * 10 - 5)},
                  {"children", json::array()}};
      for (int l = 0; l < 10; ++l) sub["children"].push_back(leaf(g, s, l, path, opt));
      group["children"].push_back(std::move(sub));
    }
    level["children"].push_back(std::move(group));
  }
  if (opt.physics)
    for (auto& o : physicsPart()) level["children"].push_back(o);
  // The outer object is written by hand because write lays out only scene objects; the closing
  // brackets below must match it.
  std::string out = "{\"name\": \"bench_level\", \"objects\": [\n";
  write(level, 1, out);
  out += "\n]}\n";
  return out;
}

}  // namespace kbbench
