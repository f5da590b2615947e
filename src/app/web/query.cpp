/*
 * Turns a page's query string into PageOptions. parseQuery cuts the string at each '&', decodes
 * name and value separately and stores the value under the option it names, with flag reading the
 * on/off ones. The first bad value ends the parse.
 */
#include "app/web/query.h"

#include <cstdlib>
#include <limits>

namespace kb::web {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as it stands: "%41" gives 4 * 16 + 1 = 65, 'A',
// while "%4" and "%zz" pass through unchanged.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 &&
               hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool flag(const std::string& name, const std::string& v, bool* out, std::string* error) {
  // An empty value counts as on, so a bare "autoplay" works like "autoplay=1".
  if (v == "1" || v == "true" || v.empty()) {
    *out = true;
  } else if (v == "0" || v == "false") {
    *out = false;
  } else {
    *error = name + ": expected 1 or 0, got \"" + v + "\"";
    return false;
  }
  return true;
}

}  // namespace

// Options are written as the pairs are read: a repeated name keeps its last value, and after a
// failure `out` still holds what came earlier.
bool parseQuery(const std::string& query, PageOptions* out, std::string* error) {
  size_t i = !query.empty() && query[0] == '?' ? 1 : 0;
  while (i < query.size()) {
    size_t amp = query.find('&', i);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(i, amp - i);
    i = amp + 1;
    if (pair.empty()) continue;
    // Split before decoding, so an encoded %26 or %3D stays part of the text.
    size_t eq = pair.find('=');
    std::string name = decode(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    if (name == "scene") {
      if (value.empty()) {
        *error = "scene: expected a scene name";
        return false;
      }
      out->scene = value;
    } else if (name == "level") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      // For empty text strtol gives 0 with end at the terminator, so emptiness needs its own test.
      if (value.empty() || *end != '\0' || n < std::numeric_limits<int>::min() ||
          n > std::numeric_limits<int>::max()) {
        *error = "level: expected a whole number, got \"" + value + "\"";
        return false;
      }
      out->level = static_cast<int>(n);
      out->hasLevel = true;
    } else if (name == "autoplay") {
      if (!flag(name, value, &out->autoplay, error)) return false;
    } else if (name == "ads") {
      if (!flag(name, value, &out->ads, error)) return false;
    } else if (name == "save") {
      if (!flag(name, value, &out->save, error)) return false;
    }
  }
  return true;
}

}  // namespace kb::web
