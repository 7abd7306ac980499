// Unit conversion by unit name, within 14 unit classes (angle, time, length,
// speed, temperature, mass, density, pressure, mass ratio, flow rate, volume,
// acceleration, area per time, mass per area per time squared).
// A conversion is value * factor + offset; the offset is non-zero only between
// temperature scales. Words are compared case-insensitively (ASCII letters);
// the blank word, "!", "#" and "-" mean "no units".
// An unknown word, or two words of different classes, is fatal.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

struct UnitLookup {
  int uclass = 0;   // 1..14; 0 for a no-units word
  int index = 0;    // index within its class; 0 for a no-units word
  int unknown = 0;  // 0 known, -1 unknown
};

UnitLookup UNITCONV_LOOKUP(std::string_view word);
// The lines of the unit conversion error from -> to, or none when the two
// words convert.
std::vector<std::string> unitconv_problem(std::string_view from, std::string_view to);
void UNITCONV_FACTORS(std::string_view from, std::string_view to, float& factor, float& offset);
void UNITCONV_FACTORS(std::string_view from, std::string_view to, float& factor);
void UNITCONV_SCAL(std::string_view from, std::string_view to, float& value);
void UNITCONV_VEC(std::string_view from, std::string_view to, int n, float* values);
float UNITCONV_FACTOR(std::string_view from, std::string_view to);

}  // namespace vrx
