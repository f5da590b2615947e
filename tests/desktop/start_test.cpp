// Starting the game where there is no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(Start, WithoutADisplayItSaysSoInOneLineAndOffersHeadless) {
  std::string cmd =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= ") + KERBSIDE_EXE +
      " --scene " + KERBSIDE_TEST_DIR +
      "/fixtures/desktop/render.json --seconds 1 --data-dir /tmp/kerbside-start-test 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int rc = pclose(p);
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_NE(out.find("--headless"), std::string::npos) << out;
}

}  // namespace
