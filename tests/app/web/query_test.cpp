/*
 * Checks how parseQuery fills PageOptions from a page's query string: the values it reads, the
 * defaults left for absent names, and the exact message when a value is refused.
 */
#include "app/web/query.h"

#include <gtest/gtest.h>

namespace {

using kb::web::PageOptions;
using kb::web::parseQuery;

TEST(PageQuery, ReadsTheParametersTheCommandLineHas) {
  PageOptions o;
  std::string error;
  ASSERT_TRUE(parseQuery("?scene=gameplay&level=3&autoplay=1&ads=0&save=1", &o, &error)) << error;
  EXPECT_EQ(o.scene, "gameplay");
  EXPECT_TRUE(o.hasLevel);
  EXPECT_EQ(o.level, 3);
  EXPECT_TRUE(o.autoplay);
  EXPECT_FALSE(o.ads);
  EXPECT_TRUE(o.save);

  // A fresh object, because o already holds the first query's values; with an empty query ads
  // stays on and the other switches stay off.
  PageOptions none;
  ASSERT_TRUE(parseQuery("", &none, &error));
  EXPECT_EQ(none.scene, "");
  EXPECT_FALSE(none.hasLevel);
  EXPECT_FALSE(none.autoplay);
  EXPECT_TRUE(none.ads);
  EXPECT_FALSE(none.save);
}

TEST(PageQuery, DecodesAndSkipsWhatItDoesNotKnow) {
  PageOptions o;
  std::string error;
  // The empty piece between the two ampersands and the unknown names utm and x are passed over, so
  // the malformed %zz fails nothing; %20 and + both become a space.
  ASSERT_TRUE(parseQuery("utm=x&&scene=my%20scene+two&autoplay&level=-2&x=%zz", &o, &error))
      << error;
  EXPECT_EQ(o.scene, "my scene two");
  EXPECT_TRUE(o.autoplay);  // a bare name is on
  EXPECT_EQ(o.level, -2);
  PageOptions half;
  ASSERT_TRUE(parseQuery("scene=a%2", &half, &error));
  EXPECT_EQ(half.scene, "a%2");  // a cut-off escape stays as written
}

TEST(PageQuery, SaysWhichValueIsWrong) {
  // 99999999999 is all digits but too large for 32 bits, and gets the same message as text that is
  // no number.
  struct Case {
    const char* query;
    const char* error;
  } cases[] = {
      {"level=2x", "level: expected a whole number, got \"2x\""},
      {"level=", "level: expected a whole number, got \"\""},
      {"level=99999999999", "level: expected a whole number, got \"99999999999\""},
      {"autoplay=yes", "autoplay: expected 1 or 0, got \"yes\""},
      {"ads=2", "ads: expected 1 or 0, got \"2\""},
      {"scene=", "scene: expected a scene name"},
  };
  for (auto [query, message] : cases) {
    PageOptions o;
    std::string error;
    EXPECT_FALSE(parseQuery(query, &o, &error)) << query;
    EXPECT_EQ(error, message) << query;
  }
}

}  // namespace
