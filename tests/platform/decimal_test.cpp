#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

TEST(ShortestDecimal, ReadsAsWrittenByHand) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0f, "-0"},
      {59, "59"},
      {1, "1"},
      {-3, "-3"},
      {29.5f, "29.5"},
      {0.1f, "0.1"},
      {0.3f, "0.3"},
      {123.25f, "123.25"},
      {1e7f, "10000000"},
      {123456789.f, "123456792"},
      {3e10f, "30000001024"},
      {1e-10f, "0.0000000001"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(kb::shortestDecimal(value), text) << value;
}

std::string reference(float v) {
  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "";
}

// The standard library's shortest fixed text, where it has one, over a spread of every
// exponent and the bit patterns next to each power of two (where the spacing of floats
// changes and the nearest short decimal is easiest to get wrong).
TEST(ShortestDecimal, MatchesTheStandardLibrary) {
  auto check = [](uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isnan(v)) return;
    ASSERT_EQ(kb::shortestDecimal(v), reference(v)) << "bits " << bits;
  };
  for (uint64_t bits = 0; bits < 0x80000000u; bits += 15013) check(static_cast<uint32_t>(bits));
  for (uint32_t e = 1; e < 255; ++e)
    for (int d = -3; d <= 3; ++d) {
      uint32_t bits = (e << 23) + static_cast<uint32_t>(d);
      check(bits);
      check(bits | 0x80000000u);
    }
}

}  // namespace
