// The three conversions between the numeric texts of the record and numbers. None of them
// depends on the C library's global locale: the decimal separator comes from NumberFormat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace column {

struct NumberFormat {
  char decimal = ',';
  // The decimal separator of the system locale (the environment's LC_NUMERIC / LANG).
  static NumberFormat from_system_locale();
};

// The leading decimal number of a text: blanks and tabs are skipped wherever they occur, an
// optional sign, digits with at most one '.', an optional exponent; the first other character
// ends it. No digits give 0. Never fails.
double lenient_number(std::string_view text);

// The whole text as a number in the locale's form, blanks around it allowed.
// Throws Failure on an empty or non-numeric text.
double strict_number(std::string_view text, const NumberFormat& format);

// strict_number rounded to the nearest whole number (a tie to the even neighbour), failing
// outside the 16-bit or 32-bit range.
std::int16_t strict_int16(std::string_view text, const NumberFormat& format);
std::int32_t strict_int32(std::string_view text, const NumberFormat& format);

// Rounds to the nearest whole number, a tie to the even neighbour.
double round_half_even(double x);

// At most 15 significant digits in the locale's form: no thousands separator, no exponent for
// ordinary values, no trailing zeros, a whole number without a decimal part.
std::string format_number(double x, const NumberFormat& format);

// `units` of 10^-decimals (decimals 0 to 18) in fixed point with a point: a '-' when negative,
// the whole part (at least one digit), and the point and the decimals when there are any:
// (-5, 3) is "-0.005", (785, 1) "78.5". Written backwards into the room that ends at `end` (24
// characters are always enough); returns where the text begins. The logger's readings, the
// journal's and the broker's numbers are written so, many times a tick.
char* write_fixed_point(char* end, long long units, int decimals);
void append_fixed_point(std::string& out, long long units, int decimals);

}  // namespace column
