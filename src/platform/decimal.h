#pragma once
// A float as plain decimal text, the shortest digits that read back as the same float:
// 59 not 59.000000, 0.1 not 0.100000001. Integers print exactly ("123456792" for 123456789.f,
// whose nearest float that is), fractions with the shortest digits after the point. The same
// text on every standard library, also where floating-point std::to_chars is missing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kb {

inline std::string shortestDecimal(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string sign = std::signbit(value) ? "-" : "";
  float a = std::fabs(value);
  if (a == 0) return sign + "0";
  // The fewest significant digits that round-trip; of those, the nearest to the value. The
  // correctly rounded candidate can miss where the float's neighbours are unevenly spaced (at
  // powers of two), while its decimal neighbour on the wide side still reads back.
  std::string digits;
  int exp10 = 0;
  for (int p = 1; p <= 9 && digits.empty(); ++p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(a));
    const char* e = buf;
    while (*e != 'e') ++e;
    int exp = std::atoi(e + 1);
    std::uint64_t mant = 0;
    for (const char* c = buf; c != e; ++c)
      if (*c != '.') mant = mant * 10 + static_cast<std::uint64_t>(*c - '0');
    // printf has rounded exactly (ties to even): its candidate first, then the one decimal
    // step across the value.
    for (std::uint64_t m : {mant, mant - 1, mant + 1}) {
      if (m == 0) continue;
      std::string d = std::to_string(m);
      int x = exp + static_cast<int>(d.size()) - p;  // a carry adds a digit
      if (static_cast<int>(d.size()) > p) d.pop_back();
      std::string text = d.substr(0, 1) + "." + d.substr(1) + "e" + std::to_string(x);
      if (std::strtof(text.c_str(), nullptr) != a) continue;
      digits = d;
      exp10 = x;
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int intDigits = exp10 + 1;
  if (intDigits >= static_cast<int>(digits.size())) {
    // A whole number: its exact value (every float this large is an integer).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(a));
    return sign + buf;
  }
  if (intDigits <= 0)
    return sign + "0." + std::string(static_cast<size_t>(-intDigits), '0') + digits;
  return sign + digits.substr(0, static_cast<size_t>(intDigits)) + "." +
         digits.substr(static_cast<size_t>(intDigits));
}

}  // namespace kb
