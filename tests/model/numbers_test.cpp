#include "model/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace column {
namespace {

const NumberFormat kComma{','};
const NumberFormat kPoint{'.'};

TEST(LenientNumber, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"21.50", 21.5},   {"  78.3", 78.3}, {"21,5", 21},   {"", 0},        {"abc", 0},
      {"-12.5x", -12.5}, {"+7", 7},        {"1 2 3", 123}, {"\t4\t2", 42}, {"1.2.3", 1.2},
      {"1e3", 1000},     {"2.5E-1", 0.25}, {"1e", 1},      {"1e+", 1},     {".5", 0.5},
      {"-", 0},          {"12:00:05", 12}, {"0", 0},       {"88.1", 88.1}, {"5.", 5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(lenient_number(c.text), c.value) << c.text;
}

TEST(LenientNumber, EveryDecimalIsTheCorrectlyRoundedDouble) {
  // Short decimals take a quicker way than long ones: both must give exactly the double that
  // from_chars gives, on both sides of fifteen digits.
  std::mt19937_64 random(7);
  for (int n = 0; n < 200000; ++n) {
    const int digits = 1 + static_cast<int>(random() % 19);
    std::string text = random() % 2 ? "-" : "";
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const double got = lenient_number(text);
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got;
    ASSERT_EQ(strict_number(text, kPoint), expected) << text;
  }
}

TEST(StrictNumber, ConvertsTheWholeTextInTheLocaleForm) {
  EXPECT_DOUBLE_EQ(strict_number("88,5", kComma), 88.5);
  EXPECT_DOUBLE_EQ(strict_number(" 880 ", kComma), 880);
  EXPECT_DOUBLE_EQ(strict_number("-3", kComma), -3);
  EXPECT_DOUBLE_EQ(strict_number("1,5e2", kComma), 150);
  EXPECT_DOUBLE_EQ(strict_number("88.5", kPoint), 88.5);
  EXPECT_DOUBLE_EQ(strict_number(",5", kComma), 0.5);
}

TEST(StrictNumber, FailsOnAnythingElse) {
  for (const char* text : {"", "   ", "abc", "88.5", "12a", "1 2", "-", ",", "1e", "True"}) {
    EXPECT_THROW(strict_number(text, kComma), Failure) << text;
  }
}

TEST(StrictWhole, RoundsHalfToEvenAndChecksTheWidth) {
  EXPECT_EQ(strict_int16("2,5", kComma), 2);
  EXPECT_EQ(strict_int16("3,5", kComma), 4);
  EXPECT_EQ(strict_int16("-2,5", kComma), -2);
  EXPECT_EQ(strict_int16("32767", kComma), 32767);
  EXPECT_EQ(strict_int16("-32768", kComma), -32768);
  EXPECT_THROW(strict_int16("32768", kComma), Failure);
  EXPECT_THROW(strict_int16("1e10", kComma), Failure);
  EXPECT_EQ(strict_int32("100000", kComma), 100000);
  EXPECT_THROW(strict_int32("3000000000", kComma), Failure);
}

// Texts converted again and again, interleaved (as a cycle reads its readings), each give their
// own value every time, short and long, alike in their first bytes or not.
TEST(LenientNumber, TextsConvertedAgainGiveTheirOwnValues) {
  std::vector<std::pair<std::string, double>> texts;
  for (int k = 0; k < 2000; k += 7) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", k / 100, k % 100);
    texts.emplace_back(text, std::strtod(text, nullptr));
  }
  // The log's fields are nine wide: texts alike in their first eight bytes, and texts of
  // sixteen bytes and of seventeen (longer than the texts kept).
  for (int k = 0; k < 10; ++k) {
    for (const char* first : {"    78.2", "          78.25", "           78.25"}) {
      const std::string text = first + std::to_string(k);
      texts.emplace_back(text, std::strtod(text.c_str(), nullptr));
    }
  }
  // Texts alike in every byte they have: told apart by their lengths.
  for (std::size_t n = 1; n <= 17; ++n) {
    const std::string ones(n, '1');
    texts.emplace_back(ones, std::strtod(ones.c_str(), nullptr));
  }
  texts.emplace_back("78.125000", 78.125);
  texts.emplace_back("78.12500", 78.125);
  texts.emplace_back("-78.1", -78.1);
  texts.emplace_back(" 78.1", 78.1);
  texts.emplace_back("78.1x", 78.1);
  texts.emplace_back("7", 7);
  texts.emplace_back("", 0);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto& [text, value] = texts[(i * 37 + static_cast<std::size_t>(round)) % texts.size()];
      ASSERT_EQ(lenient_number(text), value) << text;
    }
  }
  // Eight bytes and the same eight twice: the same bytes at both ends.
  for (int k = 0; k < 1000; ++k) {
    char eight[16];
    std::snprintf(eight, sizeof eight, "%08d", k * 7919);
    for (const std::string& text : {std::string(eight), std::string(eight) + eight})
      ASSERT_EQ(lenient_number(text), std::strtod(text.c_str(), nullptr)) << text;
  }
  // Every text right after every other: one kept where the next one is looked for is not
  // taken for it.
  for (const auto& [first, first_value] : texts) {
    for (const auto& [text, value] : texts) {
      ASSERT_EQ(lenient_number(first), first_value) << first;
      ASSERT_EQ(lenient_number(text), value) << text << " after " << first;
    }
  }
}

TEST(StrictNumber, TextsConvertedAgainGiveTheirOwnValuesInEachWay) {
  // One text, each way it can be read, over and over and in turn: a value kept from one way
  // is never the answer of another, and a text that is no number fails every time.
  const NumberFormat point{'.'};
  struct Case {
    const char* text;
    double lenient;
    std::optional<double> comma, point;  // nothing: the conversion fails
  } cases[] = {
      {"1,5", 1, 1.5, std::nullopt},
      {"1.5", 1.5, std::nullopt, 1.5},
      {"12", 12, 12, 12},
      {"12x", 12, std::nullopt, std::nullopt},
      {" 7 ", 7, 7, 7},
      {"-0,25", -0.0, -0.25, std::nullopt},
      {"          1234,5", 1234, 1234.5, std::nullopt},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  std::vector<std::string> texts;
  for (int k = 0; k < 1000; ++k) texts.push_back(std::to_string(k) + ",5");
  for (const std::string& text : texts)
    all.push_back(Case{text.c_str(), std::strtod(text.c_str(), nullptr),
                       std::strtod(text.c_str(), nullptr) + 0.5, std::nullopt});
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : all) {
      for (int way = 0; way < 3; ++way) {
        const int w = (way + round) % 3;
        if (w == 0) {
          EXPECT_EQ(lenient_number(c.text), c.lenient) << c.text;
          continue;
        }
        const std::optional<double> want = w == 1 ? c.comma : c.point;
        const NumberFormat& format = w == 1 ? kComma : point;
        if (want) {
          EXPECT_EQ(strict_number(c.text, format), *want) << c.text << " way " << w;
        } else {
          EXPECT_THROW(strict_number(c.text, format), Failure) << c.text << " way " << w;
        }
      }
    }
  }
}

TEST(FixedPoint, WritesTheUnitsWithTheirDecimals) {
  const struct {
    long long units;
    int decimals;
    const char* text;
  } cases[] = {
      {-5, 3, "-0.005"},
      {12345, 3, "12.345"},
      {-12345, 3, "-12.345"},
      {785, 1, "78.5"},
      {-5, 1, "-0.5"},
      {0, 2, "0.00"},
      {5, 2, "0.05"},
      {-100, 2, "-1.00"},
      {99999999, 2, "999999.99"},
      {7, 0, "7"},
      {0, 0, "0"},
      {-20, 0, "-20"},
      {100, 0, "100"},
      {1000, 3, "1.000"},
      {std::numeric_limits<long long>::min(), 0, "-9223372036854775808"},
      {std::numeric_limits<long long>::max(), 18, "9.223372036854775807"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_fixed_point(out, c.units, c.decimals);
    EXPECT_EQ(out, std::string("x") + c.text) << c.units << " " << c.decimals;
  }
  // Against printf over a sweep of each number of decimals.
  for (int decimals = 0; decimals <= 4; ++decimals) {
    long long scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    for (long long units = -123457; units <= 123457; units += 13) {
      char want[48];
      const long long whole = units / scale, part = std::llabs(units % scale);
      if (decimals == 0)
        std::snprintf(want, sizeof want, "%lld", units);
      else
        std::snprintf(want, sizeof want, "%s%lld.%0*lld", units < 0 && whole == 0 ? "-" : "", whole,
                      decimals, part);
      std::string got;
      append_fixed_point(got, units, decimals);
      ASSERT_EQ(got, want) << units << " " << decimals;
    }
  }
}

TEST(FormatNumber, WritesTheLocaleForm) {
  struct Case {
    double value;
    const char* comma;
  } cases[] = {
      {88.0, "88"},
      {88.5, "88,5"},
      {88.1, "88,1"},
      {0, "0"},
      {-0.0, "0"},
      {-1.5, "-1,5"},
      {100000, "100000"},
      {0.001, "0,001"},
      {1.0 / 3, "0,333333333333333"},
      {123456789012345.0, "123456789012345"},
      {-123456789012345.0, "-123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E+15"},  // the first whole number with an exponent
      {-7, "-7"},
      {0.1 + 0.2, "0,3"},
      {4000, "4000"},
      {1e20, "1E+20"},
      {59, "59"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value, kComma), c.comma) << c.value;
  EXPECT_EQ(format_number(88.5, kPoint), "88.5");
}

TEST(FormatNumber, RoundTripsThroughStrictNumber) {
  for (double v : {1.5, 99.9, 1234.25, -0.75, 60000.0}) {
    EXPECT_DOUBLE_EQ(strict_number(format_number(v, kComma), kComma), v);
  }
}

}  // namespace
}  // namespace column
