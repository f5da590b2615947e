// Starting the game where there is no display: none named, or one named that cannot be opened
// (no server there). Either way the same one line and exit code, never a window drawn nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kLine =
    "kerbside: no display to open a window on; use --headless --scene NAME to run without one\n";

TEST(Start, WithoutADisplayItSaysSoInOneLineAndOffersHeadless) {
  // A runtime directory of its own, so the Wayland client has nothing else to complain of.
  char tmpl[] = "/tmp/kerbside-start-XXXXXX";
  std::string runtime = mkdtemp(tmpl);
  const std::string environments[] = {
      "-u DISPLAY -u WAYLAND_DISPLAY",
      "-u WAYLAND_DISPLAY DISPLAY=:97",
      "-u DISPLAY WAYLAND_DISPLAY=kerbside-nowhere-97",
      "DISPLAY=:97 WAYLAND_DISPLAY=kerbside-nowhere-97",
  };
  for (const std::string& e : environments) {
    std::string cmd = "env " + e + " SDL_VIDEODRIVER= XDG_RUNTIME_DIR=" + runtime + " " +
                      KERBSIDE_EXE + " --scene " + KERBSIDE_TEST_DIR +
                      "/fixtures/desktop/render.json --seconds 1 --data-dir " + runtime +
                      "/data 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int rc = pclose(p);
    EXPECT_EQ(WEXITSTATUS(rc), 1) << e;
    EXPECT_EQ(out, kLine) << e;
  }
  std::system(("rm -rf " + runtime).c_str());
}

}  // namespace
