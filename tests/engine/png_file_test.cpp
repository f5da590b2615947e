// PNG files are written whole or not at all: a write that fails (no space, a device, no
// directory) says why, leaves no file under the name nor a temporary one beside it, and keeps
// an earlier picture of that name as it was.
#include "engine/png_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PngFileTest : ::testing::Test {
  fs::path dir;
  std::vector<unsigned char> pixels;
  static constexpr int kW = 256, kH = 256;
  void SetUp() override {
    char tmpl[] = "/tmp/kerbside-png-XXXXXX";
    dir = mkdtemp(tmpl);
    // Noise, so the PNG does not shrink to a few bytes.
    pixels.resize(kW * kH * 3);
    unsigned x = 12345;
    for (auto& p : pixels) p = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
  }
  bool write(const fs::path& p, std::string* why) {
    return kb::writePngFile(p.string(), kW, kH, 3, pixels.data(), kW * 3, why);
  }
};

TEST_F(PngFileTest, AWrittenPictureReadsBackWhole) {
  std::string why;
  ASSERT_TRUE(write(dir / "a.png", &why)) << why;
  int w = 0, h = 0, n = 0;
  unsigned char* back = stbi_load((dir / "a.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back));
  stbi_image_free(back);
  EXPECT_EQ(files(), std::vector<fs::path>{"a.png"}) << "no temporary file left";
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "a.png").permissions()), 0666 & ~mask)
      << "the modes of any file the player makes, not the temporary file's own";
}

TEST_F(PngFileTest, PlacesThatAreNoFileAreRefusedByKind) {
  fs::create_directory(dir / "sub.png");
  struct Case {
    fs::path path;
    const char* why;
  } cases[] = {{"/dev/full", "it is a character device"},
               {dir / "sub.png", "it is a directory"},
               {dir / "missing" / "a.png", "No such file or directory"}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(write(c.path, &why)) << c.path;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
  }
  EXPECT_EQ(files(), std::vector<fs::path>{"sub.png"});
}

// A full disk, made with the file size limit: the write fails part way in a child process,
// which reports what it found; the earlier picture of that name is untouched.
TEST_F(PngFileTest, AWriteCutShortLeavesTheEarlierPictureAndNoPart) {
  fs::path target = dir / "shot.png";
  { std::ofstream(target) << "the earlier picture"; }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string why;
    bool ok = write(target, &why);
    _exit(ok ? 0 : why == "File too large" ? 3 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the write must fail and say the file could not grow";
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the earlier picture");
  EXPECT_EQ(files(), std::vector<fs::path>{"shot.png"});
}

}  // namespace
