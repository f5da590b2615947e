// The executable's number arguments: a value that is not a whole number of the right kind is
// an argument error (exit 2, naming the option and the value), never a run of another length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What one run leaves to check: its exit code, and its normal and error output in one string.
struct Outcome {
  // Stays -1 when the pipe cannot be opened, which matches no code a test expects.
  int code = -1;
  std::string out;
};

// Runs the built program through the shell and waits for it to end. The arguments are pasted in
// unescaped, so a case must quote its own spaces and empty values: ' 1' in single quotes arrives
// as a space and a 1.
Outcome kerbside(const std::string& args) {
  // The pipe carries standard output alone; without 2>&1 the error messages would not reach the
  // checks.
  std::string cmd = std::string("KERBSIDE_QUIET=1 ") + KERBSIDE_EXE + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Outcome r;
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  // pclose gives a wait status, not an exit code, so the code has to be unpacked, and that is
  // valid only after a normal exit.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct BadArgument {
  const char* args;
  // Looked for anywhere in the output, so a case may give just the start of the message.
  const char* message;
};

class BadArgumentTest : public ::testing::TestWithParam<BadArgument> {};

TEST_P(BadArgumentTest, ExitsTwoWithTheOptionAndValue) {
  Outcome r = kerbside(std::string("--headless --scene gameplay ") + GetParam().args);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  // Fails a program that reports the bad value but goes on to say it ran the scene.
  EXPECT_EQ(r.out.find("ran scene"), std::string::npos) << r.out;
}

// Several values are ones the C library's strtod would take, such as nan, inf, 0x10, +1 and a
// leading space; the cases demand a stricter reading. A value that parses but is out of range gets
// a different message: 1e30 is told the range, 2x that a number was expected. A size is split at
// its x, so 0x720 is refused for a width of 0 and 1280x for an empty height.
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
        BadArgument{"--seconds 0x10", "--seconds: expected a number, got \"0x10\""},
        BadArgument{"--seconds ' 1'", "--seconds: expected a number, got \" 1\""},
        BadArgument{"--seconds '1 '", "--seconds: expected a number, got \"1 \""},
        BadArgument{"--seconds +1", "--seconds: expected a number, got \"+1\""},
        BadArgument{"--seconds 1e", "--seconds: expected a number, got \"1e\""},
        BadArgument{"--level ' 3'", "--level: expected a whole number"},
        BadArgument{"--level 0x3", "--level: expected a whole number"},
        BadArgument{"--size 0x720", "--size: expected a whole number from 1 to 16384, got \"0\""},
        BadArgument{"--size 1280x", "--size: expected a whole number from 1 to 16384, got \"\""},
        BadArgument{"--size 40000x40000",
                    "--size: expected a whole number from 1 to 16384, got \"40000\""},
        BadArgument{"--size ' 1280x720'", "--size: expected a whole number from 1 to 16384"},
        BadArgument{"--supersize 0", "--supersize: expected a whole number from 1"},
        BadArgument{"--supersize 1000000000",
                    "--supersize: expected a whole number from 1 to 8, got \"1000000000\""},
        BadArgument{"--supersize 99999999999999999999",
                    "--supersize: expected a whole number from 1 to 8"},
        BadArgument{"--click -1:5,5", "--click: expected seconds from 0 to 1e9, got \"-1\""},
        BadArgument{"--click 1:5,99999999999999999999999999999999999999999",
                    "--click: expected pixels within 1e6"},
        BadArgument{"--show-ad nan", "--show-ad: expected a number, got \"nan\""},
        BadArgument{"--soak 0", "--soak: expected a whole number from 1, got \"0\""},
        BadArgument{"--soak 10k", "--soak: expected a whole number from 1, got \"10k\""},
        BadArgument{"--soak ' 5'", "--soak: expected a whole number from 1, got \" 5\""},
        BadArgument{"--bench -3", "--bench: expected seconds from 0 to 1e9, got \"-3\""}),
    [](const ::testing::TestParamInfo<BadArgument>& info) {
      // Googletest allows no spaces or dashes in these names, so the index stands in for the
      // arguments: case0 is the first entry.
      return "case" + std::to_string(info.index);
    });

// A scene given by its place in the list: past the end, however far, is a scene that is not
// there (exit 2 with the load's message), never a crash.
TEST(Arguments, SceneIndexPastTheListIsABadScene) {
  // The two long indices do not fit in 64 bits, so they also test the conversion, not just the
  // bounds check.
  for (const char* index : {"99", "99999999999999999999", "999999999999999999999999999999"}) {
    Outcome r = kerbside(std::string("--headless --scene ") + index + " --seconds 0");
    EXPECT_EQ(r.code, 2) << index << ": " << r.out;
    EXPECT_NE(r.out.find(std::string("/") + index + ": no such scene in the scene list"),
              std::string::npos)
        << r.out;
  }
  // An index inside the list must still load, which shows that giving a scene by number is not
  // itself refused.
  Outcome r = kerbside("--headless --scene 1 --seconds 0");
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST(Arguments, WellFormedNumbersRunAsAsked) {
  Outcome r = kerbside("--headless --scene gameplay --level 2 --seconds 0.5");
  EXPECT_EQ(r.code, 0) << r.out;
  // Half a second makes 30 frames, so a headless run counts 60 to the second.
  EXPECT_NE(r.out.find("headless for 30 frames"), std::string::npos) << r.out;
  // Zero is a valid length: the scene loads and no frame is run.
  r = kerbside("--headless --scene gameplay --seconds 0");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("headless for 0 frames"), std::string::npos) << r.out;
  // Accepted forms at their edges: an exponent (0.15 s at 60 frames a second is 9), a negative
  // level, and the largest and smallest size.
  r = kerbside("--headless --scene gameplay --seconds 1.5e-1 --level -3 --size 16384x1");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("headless for 9 frames"), std::string::npos) << r.out;
}

}  // namespace
