// The loader's JSON reader takes exactly what nlohmann-json takes, and reads it to the same
// values: scene messages quote nlohmann-json for the reason a file is refused, so the two must
// never disagree on whether it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/scene_value.h"

namespace {

TEST(SceneValue, AcceptsAndReadsWhatTheReferenceReaderDoes) {
  const std::string cases[] = {
      // plain documents
      "{}",
      "[]",
      " \t\r\n{ \"a\" : [ 1 , 2 ] } \n",
      "\"text\"",
      "0",
      "-0",
      "true",
      "null",
      R"({"name": "A", "children": [{"name": "B", "position": [1.5, -2e3, 0.25]}]})",
      // numbers: whole numbers keep their sign class, 64-bit edges, too large become floats
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[1e400]",
      "[-1e400]",
      "[1e-400]",
      "[1E+2, 1e-2, 0.1, 123456789.125]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[-]",
      "[1e]",
      "[1x]",
      "[0x10]",
      "[-01]",
      "[Infinity]",
      "[NaN]",
      // strings: escapes, surrogate pairs, UTF-8 checked byte by byte
      R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude8c", "\u0000"])",
      R"(["\ud83d"])",
      R"(["\ude8c"])",
      R"(["\ud83d\u0041"])",
      R"(["\x"])",
      R"(["\u12"])",
      "[\"caf\xc3\xa9\"]",
      "[\"\xff\"]",
      "[\"\xc0\xaf\"]",
      "[\"\xed\xa0\x80\"]",
      "[\"\xf4\x90\x80\x80\"]",
      "[\"\xe2\x82\"]",
      "[\"tab\there\"]",
      "[\"nl\nhere\"]",
      // structure
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1: 2}",
      "[1 2]",
      "{} {}",
      "[] x",
      "{\"a\": 1, \"b\": 2, \"a\": 3}",
      // lists and objects inside one another, repeated keys at several depths, more members
      // and items than a small list holds
      R"({"a": {"x": 1, "y": [1, {"x": 2, "x": 3}]}, "b": [[1, [2, 3]], [], {"c": {}}],
          "a": {"z": [{"a": 1}, {"a": 2, "b": 3, "a": 4}], "z": {"q": [[], [[]]]}}})",
      "[[[1, 2], [3]], [[4]], [], [[], [5, [6, [7, {\"k\": [8]}]]]]]",
      R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k3": [3, 3, 3, 3, 3]})",
      "[{\"a\": [1, {\"b\": [2,]}]}]",
      "{\"a\": {\"b\": {\"c\": 1}, \"d\": }}",
      "tru",
      "nul",
      "True",
      std::string("[1]\0", 4),
      std::string("[1] \0[", 6),
      std::string("[1,\0]", 5),
      std::string("\0", 1),
      // a byte order mark, whole or cut
      "\xef\xbb\xbf{}",
      "\xef\xbb{}",
      "\xef{}",
  };
  for (const std::string& text : cases) {
    kb::Value v;
    bool ours = kb::parseValue(text, nullptr, v, 256);
    bool theirs = true;
    nlohmann::ordered_json j;
    try {
      j = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception&) {
      theirs = false;
    }
    EXPECT_EQ(ours, theirs) << "'" << text << "'";
    if (ours && theirs) {
      EXPECT_EQ(v.toJson(), j) << text;
      EXPECT_EQ(v.toJson().dump(), j.dump()) << text;
    }
  }
}

TEST(SceneValue, EveryValueCarriesItsFileAndNestingIsBounded) {
  const std::string file = "scene.json";
  kb::Value v;
  ASSERT_TRUE(kb::parseValue(R"({"a": [1, {"b": "x"}], "c": null})", &file, v, 256));
  EXPECT_EQ(v.file(), &file);
  EXPECT_EQ(v.find("a")->items()[1].find("b")->file(), &file);
  EXPECT_EQ(v.find("c")->file(), &file);
  std::string deep = std::string(300, '[') + std::string(300, ']');
  EXPECT_FALSE(kb::parseValue(deep, &file, v, 256));
  EXPECT_TRUE(kb::parseValue(std::string(256, '[') + std::string(256, ']'), &file, v, 256));
}

}  // namespace

namespace {

// The tree's lists: growing past their room while the new element is one of their own, copies
// of their exact size, fitting and emptying.
TEST(SceneValue, ListsKeepTheirElementsThroughGrowthCopiesAndFitting) {
  kb::List<std::string> list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  list.push_back("a long text that does not fit in a string's own buffer");
  for (int i = 0; i < 20; ++i) list.push_back(list[0]);  // reallocates at 4, 8, 16
  ASSERT_EQ(list.size(), 21u);
  for (const std::string& s : list) EXPECT_EQ(s, list[0]);

  list.emplace_back("last");
  kb::List<std::string> copy = list;
  EXPECT_EQ(copy.capacity(), copy.size());
  list.pop_back();
  EXPECT_EQ(copy.size(), 22u);
  EXPECT_EQ(copy.back(), "last");
  EXPECT_EQ(list.size(), 21u);

  list.shrink_to_fit();
  EXPECT_EQ(list.capacity(), 21u);
  EXPECT_EQ(list[20], copy[0]);
  while (!list.empty()) list.pop_back();
  list.shrink_to_fit();
  EXPECT_EQ(list.capacity(), 0u);

  kb::List<std::string> moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved.size(), 22u);
  copy.push_back("again");  // a moved-from list is an empty one
  EXPECT_EQ(copy.size(), 1u);
  copy = moved;
  EXPECT_EQ(copy.size(), 22u);
  EXPECT_EQ(copy[21], "last");
}

}  // namespace
