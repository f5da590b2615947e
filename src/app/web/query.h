#pragma once
// The browser game's address parameters, the command line's counterparts:
// ?scene=NAME&level=N&autoplay=1&ads=0&save=1.
#include <string>

namespace kb::web {

struct PageOptions {
  std::string scene;  // empty: the first scene of the list
  bool hasLevel = false;
  int level = 0;
  bool autoplay = false;
  bool ads = true;
  // The autopilot's completions go into the saved progress (as --autoplay with --data-dir);
  // without it they stay out of it.
  bool save = false;
};

// Parses a query string ("?a=b&c=d", the "?" optional; %XX and '+' decoded). Unknown names
// are left alone, as a page address may carry others. Returns false with the reason in
// `error` for a value that does not fit its parameter.
bool parseQuery(const std::string& query, PageOptions* out, std::string* error);

}  // namespace kb::web
