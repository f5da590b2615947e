// The executable's number arguments: a value that is not a whole number of the right kind is
// an argument error (exit 2, naming the option and the value), never a run of another length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

Outcome kerbside(const std::string& args) {
  std::string cmd = std::string("KERBSIDE_QUIET=1 ") + KERBSIDE_EXE + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Outcome r;
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct BadArgument {
  const char* args;
  const char* message;
};

class BadArgumentTest : public ::testing::TestWithParam<BadArgument> {};

TEST_P(BadArgumentTest, ExitsTwoWithTheOptionAndValue) {
  Outcome r = kerbside(std::string("--headless --scene gameplay ") + GetParam().args);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ran scene"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgumentTest,
    ::testing::Values(
        BadArgument{"--seconds nan", "--seconds: expected a number, got \"nan\""},
        BadArgument{"--seconds inf", "--seconds: expected a number, got \"inf\""},
        BadArgument{"--seconds 1e30", "--seconds: expected seconds from 0 to 1e9, got \"1e30\""},
        BadArgument{"--seconds -1", "--seconds: expected seconds from 0 to 1e9, got \"-1\""},
        BadArgument{"--seconds 2x", "--seconds: expected a number, got \"2x\""},
        BadArgument{"--seconds ''", "--seconds: expected a number, got \"\""},
        BadArgument{"--level 99999999999", "--level: expected a whole number"},
        BadArgument{"--level 3.5", "--level: expected a whole number"},
        BadArgument{"--size 0x720", "--size: expected a whole number from 1, got \"0\""},
        BadArgument{"--size 1280x", "--size: expected a whole number from 1, got \"\""},
        BadArgument{"--supersize 0", "--supersize: expected a whole number from 1"},
        BadArgument{"--click -1:5,5", "--click: expected seconds from 0 to 1e9, got \"-1\""},
        BadArgument{"--click 1:5,99999999999999999999999999999999999999999",
                    "--click: expected pixels within 1e6"},
        BadArgument{"--show-ad nan", "--show-ad: expected a number, got \"nan\""},
        BadArgument{"--soak 0", "--soak: expected a whole number from 1, got \"0\""},
        BadArgument{"--soak 10k", "--soak: expected a whole number from 1, got \"10k\""},
        BadArgument{"--bench -3", "--bench: expected seconds from 0 to 1e9, got \"-3\""}),
    [](const ::testing::TestParamInfo<BadArgument>& info) {
      return "case" + std::to_string(info.index);
    });

TEST(Arguments, WellFormedNumbersRunAsAsked) {
  Outcome r = kerbside("--headless --scene gameplay --level 2 --seconds 0.5");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("headless for 30 frames"), std::string::npos) << r.out;
  r = kerbside("--headless --scene gameplay --seconds 0");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("headless for 0 frames"), std::string::npos) << r.out;
}

}  // namespace
