// A reload keeps its last expansion only while every file it read still holds the same bytes:
// the check must see any change, wherever in the file it is, and never take what is no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/textfile.h"

namespace {

TEST(TextFile, FileHoldsOnlyExactlyTheSameBytes) {
  char tmpl[] = "/tmp/kerbside-test-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // Larger than the block the check reads at a time, so that changes fall in a first, a
  // middle and a last block, and at a block's edge.
  std::string big(40000, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  auto changedAt = [&](size_t at) {
    std::string s = big;
    s[at] = '#';
    return s;
  };
  struct Case {
    const char* what;
    std::string onDisk, kept;
    bool holds;
  };
  const Case cases[] = {
      {"the same short text", "{\"name\": \"A\"}", "{\"name\": \"A\"}", true},
      {"the same text of several blocks", big, big, true},
      {"both empty", "", "", true},
      {"one byte changed in the first block", changedAt(0), big, false},
      {"one byte changed at a block's edge", changedAt(16384), big, false},
      {"one byte changed in the last block", changedAt(big.size() - 1), big, false},
      {"a byte more on disk", big + "\n", big, false},
      {"a byte less on disk", big.substr(0, big.size() - 1), big, false},
      {"an empty file for a text", "", "{}", false},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/f.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.onDisk;
    EXPECT_EQ(kb::fileHolds(path, c.kept), c.holds) << c.what;
  }
  EXPECT_FALSE(kb::fileHolds(dir + "/missing.json", "")) << "a missing file";
  EXPECT_FALSE(kb::fileHolds(dir, "")) << "a directory";
  EXPECT_FALSE(kb::fileHolds("/dev/null", "")) << "a device";
  std::filesystem::remove_all(dir);
}

// The stamp stands in for the bytes: a kept text of the same size but other bytes shows whether
// the check trusted it or read the file.
TEST(TextFile, AStampStandsForTheBytesOnlyWhileSettledAndUnchanged) {
  char tmpl[] = "/tmp/kerbside-test-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/f.json";
  std::ofstream(path, std::ios::binary) << "{\"a\": 1}";
  kb::TextFile f = kb::readTextFile(path);
  ASSERT_TRUE(f.ok);
  EXPECT_FALSE(f.stamp.settled) << "a file written just now has not settled";
  const std::string other = "{\"a\": 2}";  // same size, other bytes
  EXPECT_TRUE(kb::fileHolds(path, f.text, f.stamp));
  EXPECT_FALSE(kb::fileHolds(path, other, f.stamp)) << "not settled: the bytes are compared";

  kb::FileStamp settled = f.stamp;
  settled.settled = true;
  struct Case {
    const char* what;
    void (*change)(kb::FileStamp&);
    bool trusted;
  };
  const Case cases[] = {
      {"the same status", [](kb::FileStamp&) {}, true},
      {"another device", [](kb::FileStamp& s) { ++s.device; }, false},
      {"another inode", [](kb::FileStamp& s) { ++s.inode; }, false},
      {"another size", [](kb::FileStamp& s) { ++s.size; }, false},
      {"modified since", [](kb::FileStamp& s) { --s.modifiedNs; }, false},
      {"changed since", [](kb::FileStamp& s) { --s.changedNs; }, false},
  };
  for (const Case& c : cases) {
    kb::FileStamp s = settled;
    c.change(s);
    EXPECT_EQ(kb::fileHolds(path, other, s), c.trusted) << c.what;
  }
  EXPECT_FALSE(kb::fileHolds(path, other + " ", settled)) << "a kept text of another size";

  // Rewritten in place with another size, and replaced by another file of the same size.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "{\"a\": 10}";
  EXPECT_FALSE(kb::fileHolds(path, other, settled));
  std::ofstream(dir + "/g.json", std::ios::binary) << other;
  std::filesystem::rename(dir + "/g.json", path);
  EXPECT_FALSE(kb::fileHolds(path, f.text, settled));
  EXPECT_TRUE(kb::fileHolds(path, other, settled)) << "the bytes on disk are still compared";
  kb::FileStamp none;
  EXPECT_FALSE(kb::stampFile(dir, none)) << "a directory has no stamp";
  std::filesystem::remove_all(dir);
}

}  // namespace
