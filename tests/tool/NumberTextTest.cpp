// How the tool writes a double, in text and in JSON alike: the shortest text that
// reads back to the same value.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Text.h"

namespace {

struct NumberCase {
  double value;
  const char* text;
};

TEST(NumberText, IsTheShortestTextThatReadsBackToTheSameValue) {
  const NumberCase cases[] = {
      {3.8, "3.8"},
      {3.8000000000000003, "3.8000000000000003"},  // a different double, so it shows
      {0.1 + 0.2, "0.30000000000000004"},
      {6.0, "6"},
      {0.192, "0.192"},
      {6000000.0, "6000000"},  // bits per second stay plain digits
      {192000.0, "192000"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},  // below 1e-4 an exponent, not a row of zeros
      {999999999999999.9, "999999999999999.9"},
      {1e15, "1e+15"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    const std::string text = mpeg2settings::NumberText(c.value);
    EXPECT_EQ(text, c.text);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;
  }
}

TEST(NumberText, NamesWhatIsNoNumber) {
  EXPECT_EQ(mpeg2settings::NumberText(HUGE_VAL), "inf");
  EXPECT_EQ(mpeg2settings::NumberText(-HUGE_VAL), "-inf");
  EXPECT_EQ(mpeg2settings::NumberText(std::nan("")), "nan");
}

}  // namespace
