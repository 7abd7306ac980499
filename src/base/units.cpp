/*
 * Turns unit words into a multiplier and an offset, and applies them to single values or arrays. A
 * word is looked up in a table grouped by kind of quantity. Two words convert when both are known
 * and fall in the same class, and the factor is then the ratio of their sizes in the class's
 * reference unit. Temperature scales differ in their zero points too, so they take factor and
 * offset from a pair of matrices instead. The conversion routines all go through the two-result
 * UNITCONV_FACTORS, which stops the run on a bad pair, while unitconv_problem lets a caller test
 * the pair beforehand.
 */
#include "base/units.h"

#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"

namespace vrx {

namespace {

// The words are views, not copies, so they must refer to text that outlives the table; the string
// literals below do.
struct UnitDef {
  std::vector<std::string_view> words;
  double size;  // in the class's reference unit; temperature: scale number
};

// "\xC2\xBA" is the ordinal sign used as a degree sign.
const std::vector<std::vector<UnitDef>>& unit_table() {
  // Positions carry meaning: a class's place plus one is its uclass, and a unit's place plus one
  // is its index. Moving a class shifts the numbers that kTemperature and the callers see, and the
  // temperature rows must keep the order of the matrices below. Words must be in lower case,
  // because the lookup lowers the input before comparing. The table is built once, on the first
  // call.
  static const std::vector<std::vector<UnitDef>> t = {
      // 1 angle (radian)
      {{{"rad", "radian", "radians"}, 1.0},
       {{"deg", "\xC2\xBA", "degree", "degrees"}, 0.017453292519943295}},
      // 2 time (second)
      {{{"s", "sec", "second", "seconds"}, 1},
       {{"min", "minute", "minutes"}, 60},
       {{"h", "hr", "hrs", "hour", "hours"}, 3600},
       {{"d", "dy", "day", "days"}, 86400},
       {{"w", "wk", "week", "weeks"}, 604800},
       {{"y", "yr", "yrs", "year", "years"}, 31536000}},
      // 3 length (metre)
      {{{"um", "micron", "microns"}, 1.0e-6},
       {{"mm", "millimeter", "millimeters"}, 0.001},
       {{"cm", "centimeter", "centimeters"}, 0.01},
       {{"m", "meter", "meters"}, 1},
       {{"km", "kilometer", "kilometers"}, 1000},
       {{"in", "inch", "inches"}, 0.0254},
       {{"ft", "feet", "foot"}, 0.3048},
       {{"yd", "yds", "yard", "yards"}, 0.9144},
       {{"sm", "smi", "mile", "mi", "statutemile", "statmi"}, 1609.344},
       {{"nm", "nmi", "nauticalmile", "nautmi"}, 1852}},
      // 4 speed (m/s)
      {{{"mmps", "mm/s", "mm/sec", "millimeter/second", "millimeters/second"}, 0.001},
       {{"cmps", "cm/s", "cm/sec", "centimeter/second", "centimeters/second"}, 0.01},
       {{"mps", "m/s", "m/sec", "meter/second", "meters/second"}, 1},
       {{"kph", "km/hr", "km/h", "kilometer/hour", "kilometers/hour"}, 1.0 / 3.6},
       {{"fps", "ftps", "ft/s", "ft/sec", "feet/sec", "feet/second", "foot/second"}, 0.3048},
       {{"knot", "knots"}, 1852.0 / 3600.0},
       {{"mph", "mile/hr", "mi/hr", "miles/hour", "mile/hour"}, 0.44704},
       {{"m/min", "meter/minute", "meters/minute"}, 1.0 / 60.0},
       {{"m/hr", "m/hrs", "meter/hour", "meters/hour", "meters/hours"}, 1.0 / 3600.0},
       {{"ft/min", "fpm", "feet/min", "foot/min"}, 0.00508},
       {{"ft/hr", "ft/hour", "feet/hr", "feet/hour"}, 0.3048 / 3600.0}},
      // 5 temperature (scales 1 C, 2 F, 3 K, 4 R)
      {{{"\xC2\xBA" "c", "c", "celcius", "cel", "centigrade", "cen"}, 1},
       {{"\xC2\xBA" "f", "f", "fahrenheit", "fah"}, 2},
       {{"\xC2\xBA" "k", "k", "kelvin", "kel"}, 3},
       {{"\xC2\xBA" "r", "r", "rankine", "ran"}, 4}},
      // 6 mass (kg)
      {{{"mg", "milligram"}, 1.0e-6},
       {{"cg", "centigram"}, 1.0e-5},
       {{"g", "gram"}, 0.001},
       {{"kg", "kilogram"}, 1},
       {{"oz", "once"}, 0.45359237 / 16.0},
       {{"lb", "pound"}, 0.45359237},
       {{"ton"}, 1016.0469088}},
      // 7 density (kg/m^3)
      {{{"g/cm^3", "g/cm3", "gram/cm^3", "gram/centimeter^3"}, 1000},
       {{"g/m^3", "g/m3", "gram/meter^3"}, 0.001},
       {{"kg/m^3", "kg/m3", "kilogram/meter^3"}, 1},
       {{"oz/gal"}, 7.489152},
       {{"oz/in^3", "oz/in3", "oz/cin"}, 1729.994},
       {{"lb/in^3", "lbs/in^3", "lb/in3", "lbs/in3", "lb/cin", "lbs/cin"}, 27679.90},
       {{"lb/ft^3", "lb/ft3", "lb/cft", "lb/cf", "lbs/ft^3", "lbs/ft3", "lbs/cft", "lbs/cf"}, 16.01846},
       {{"lb/yd^3", "lb/yd3", "lb/cyd", "lbs/yd^3", "lbs/yd3", "lbs/cyd"}, 0.5932764},
       {{"ton/yd^3", "ton/yd3", "ton/cyd", "tons/yd^3", "tons/yd3", "tons/cyd"}, 1328.939}},
      // 8 pressure (Pa)
      {{{"pa", "pascal", "pascals"}, 1},
       {{"hpa", "heptopascal", "heptopascals"}, 100},
       {{"kpa", "kilopascal", "kilopascals"}, 1000},
       {{"kg/cm^2"}, 98066.5},
       {{"kg/m^2"}, 9.80665},
       {{"mb", "milibar"}, 100},
       {{"b", "bar"}, 100000},
       {{"mmhg"}, 133.322},
       {{"inhg"}, 3386.39},
       {{"psf", "lb/ft^2", "lb/ft2", "lb/foot^2", "lb/foot2"}, 47.8803},
       {{"psi", "lb/in^2", "lb/in2", "lb/inch^2", "lb/inch2"}, 6894.76}},
      // 9 mass ratio (kg/kg)
      {{{"pph", "%"}, 0.01},
       {{"ppt", "g/kg", "psu"}, 0.001},
       {{"ppm", "mg/kg", "mgr/kg"}, 1.0e-6},
       {{"kg/kg", "g/g"}, 1}},
      // 10 flow rate (m^3/s)
      {{{"m^3/s", "cu m/s", "m^3/sec", "meter^3/second", "meter^3/seconds"}, 1},
       {{"cmh", "m^3/hr", "cu m/hr", "m^3/hour", "meter^3/hour", "meter^3/hours"}, 1.0 / 3600},
       {{"cmd", "m^3/d", "cu m/d", "m^3/day", "meter^3/day", "meter^3/days"}, 1.0 / 86400},
       {{"cfs", "ft^3/s", "cu ft/s", "ft^3/sec", "feet^3/second", "feet^3/seconds"}, 0.02831685},
       {{"cfh", "ft^3/hr", "cu ft/hr", "ft^3/hour", "feet^3/hour", "feet^3/hours"}, 0.02831685 / 3600},
       {{"cfd", "ft^3/d", "cu ft/d", "ft^3/day", "feet^3/day", "feet^3/days"}, 0.02831685 / 86400},
       {{"ls", "l/s", "l/sec", "l/second", "l/seconds"}, 0.001},
       {{"lh", "l/h", "l/hr", "l/hour", "l/hours"}, 0.001 / 3600},
       {{"ld", "l/d", "l/day", "l/days"}, 0.001 / 86400},
       {{"cys", "yd^3/s", "cu yd/s", "yd^3/sec", "yard^3/second", "yard^3/seconds"}, 0.7645549},
       {{"cyh", "yd^3/hr", "cu yd/hr", "yard^3/hour", "yard^3/hours"}, 0.7645549 / 3600},
       {{"cyd", "yd^3/d", "cu yd/d", "yd^3/day", "yard^3/day", "yard^3/days"}, 0.7645549 / 86400}},
      // 11 volume (m^3)
      {{{"mm^3", "millimeter^3", "cu millimeter", "cu millimeters"}, 1.0e-9},
       {{"cm^3", "centimeter^3", "cu centimeter", "cu centimeters"}, 1.0e-6},
       {{"m^3", "cu m", "cu meter", "cu meters"}, 1},
       {{"km^3", "cu kilometer", "cu kilometers"}, 1.0e9},
       {{"in^3", "inch^3", "cu inch", "cu inches"}, 1.638706e-5},
       {{"ft^3", "feet^3", "foot^3"}, 0.02831685},
       {{"yd^3", "yds^3", "yard^3", "cu yards"}, 0.7645549},
       {{"sm^3", "smi^3", "mile^3", "cu mile", "mi^3", "cu mi", "statutemile^3", "statmi^3"}, 4.168182e9},
       {{"nm^3", "nmi^3", "nauticalmile^3", "cu nauticalmile", "nautmi^3"}, 6.352182e9},
       {{"gal", "gallon", "gallons"}, 0.00378541},
       {{"ml", "mililiter", "mililitre"}, 1.0e-6},
       {{"l", "liter", "litre"}, 0.001}},
      // 12 acceleration (m/s^2)
      {{{"m/s^2", "meter/second^2", "m/sec^2"}, 1},
       {{"ft/s^2", "feet/second^2", "ft/sec^2"}, 0.3048}},
      // 13 area per time (m^2/s)
      {{{"m^2/s", "meter^2/second", "m^2/sec"}, 1},
       {{"ft^2/s", "feet^2/second", "ft^2/sec"}, 0.09290304}},
      // 14 mass per area per time squared (kg/m^2/s^2)
      {{{"kg/m^2/s^2", "kg/m^2/sec^2", "kg/(m^2/s)", "kg/(m^2/sec)"}, 1},
       {{"lb/ft^2/s^2", "lb/ft^2/sec^2", "lb/(ft^2/s)", "lb/(ft^2/sec)"}, 4.882428}},
  };
  return t;
}

// The uclass of the temperature block, counted from 1 in unit_table(). Its size column holds scale
// numbers, so a ratio of sizes would mean nothing there.
constexpr int kTemperature = 5;

// Factor and offset between temperature scales (from row, to column).
const float kTempFactor[4][4] = {{1, 1.8f, 1, 1.8f},
                                 {0.5555556f, 1, 0.5555556f, 1},
                                 {1, 1.8f, 1, 1.8f},
                                 {0.5555556f, 1, 0.5555556f, 1}};
// Added after the multiplication, so each offset is in degrees of the target scale. Example: 68 F
// to C takes row 2, column 1: 68 * 0.5555556 - 17.77778 = 20.
const float kTempOffset[4][4] = {{0, 32, 273.15f, 491.67f},
                                 {-17.77778f, 0, 255.3722f, 459.67f},
                                 {-273.15f, -459.67f, 0, 0},
                                 {-273.15f, -459.67f, 0, 0}};

// A conversion that cannot be made stops the run through the diagnostics.
// Readers of words from input check them first (unitconv_problem) and name
// the card or file; this is the last guard.
[[noreturn]] void unit_fatal(const std::vector<std::string>& lines) {
  // Mismatched classes give three lines, an unknown word only one, which takes the call below.
  if (lines.size() >= 3) DIAG_ERROR(lines[0], lines[1], lines[2]);
  DIAG_ERROR(lines.empty() ? std::string("Unit conversion error") : lines[0]);
}

}  // namespace

UnitLookup UNITCONV_LOOKUP(std::string_view word) {
  std::string w = str_lower(rtrim(word));
  UnitLookup r;
  // A no-units word returns with all fields 0, which keeps it apart from an unknown word, whose
  // unknown field is -1.
  if (w.empty() || w == "!" || w == "#" || w == "-") return r;
  const auto& t = unit_table();
  for (std::size_t c = 0; c < t.size(); ++c)
    for (std::size_t u = 0; u < t[c].size(); ++u)
      for (auto wd : t[c][u].words)
        if (wd == w) {
          // Both numbers count from 1, leaving 0 free for no units. "KM" is lowered to "km" and
          // gives class 3, index 5.
          r.uclass = static_cast<int>(c + 1);
          r.index = static_cast<int>(u + 1);
          return r;
        }
  // The class stays 0 here, the same as for a no-units word, so callers have to test unknown
  // before they compare classes.
  r.unknown = -1;
  return r;
}

// Reports the first problem found: when both words are unknown, only "from" is named.
std::vector<std::string> unitconv_problem(std::string_view from, std::string_view to) {
  UnitLookup a = UNITCONV_LOOKUP(from);
  if (a.unknown)
    return {"Unit conversion error: Unknown \"from\" unit type: " + std::string(rtrim(from))};
  UnitLookup b = UNITCONV_LOOKUP(to);
  if (b.unknown)
    return {"Unit conversion error: Unknown \"to\" unit type: " + std::string(rtrim(to))};
  // A no-units word has class 0, so it pairs only with another no-units word; "-" to "m" compares
  // 0 with 3 and is an error.
  if (a.uclass != b.uclass)
    return {"Unit conversion error: \"To\" and \"from\" units do not match ",
            "   \"To\" Units: " + std::string(rtrim(to)),
            "   \"From\" Units: " + std::string(rtrim(from))};
  return {};
}

void UNITCONV_FACTORS(std::string_view from, std::string_view to, float& factor, float& offset) {
  // Must come before the table is indexed: past this point both words are known and share a class.
  if (auto problem = unitconv_problem(from, to); !problem.empty()) unit_fatal(problem);
  UnitLookup a = UNITCONV_LOOKUP(from);
  UnitLookup b = UNITCONV_LOOKUP(to);
  factor = 1.0f;
  offset = 0.0f;
  // Two no-units words leave the value unchanged (factor 1, offset 0). Returning here also keeps
  // the index - 1 below from becoming negative.
  if (a.index == 0 || b.index == 0) return;
  if (a.uclass == kTemperature) {
    factor = kTempFactor[a.index - 1][b.index - 1];
    offset = kTempOffset[a.index - 1][b.index - 1];
    return;
  }
  const auto& cls = unit_table()[a.uclass - 1];
  // Divided in 8 bytes and rounded once to 4. Inches to centimetres: 0.0254 / 0.01 = 2.54.
  factor = static_cast<float>(cls[a.index - 1].size / cls[b.index - 1].size);
}

// Drops the offset. Between temperature scales the factor alone therefore suits differences of
// temperature, not readings.
void UNITCONV_FACTORS(std::string_view from, std::string_view to, float& factor) {
  float offset;
  UNITCONV_FACTORS(from, to, factor, offset);
}

// Converts in place, so a second call with the same words scales the value again.
void UNITCONV_SCAL(std::string_view from, std::string_view to, float& value) {
  float f, o;
  UNITCONV_FACTORS(from, to, f, o);
  value = value * f + o;
}

void UNITCONV_VEC(std::string_view from, std::string_view to, int n, float* values) {
  float f, o;
  // Looked up once, ahead of the loops, so a bad pair stops the run before any value is changed or
  // any thread starts.
  UNITCONV_FACTORS(from, to, f, o);
  // Only longer arrays are shared among threads. Each element depends on itself alone, so both
  // branches apply the same formula; n of 0 or less changes nothing.
  if (n > 5000) {
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) values[i] = values[i] * f + o;
  } else {
    for (int i = 0; i < n; ++i) values[i] = values[i] * f + o;
  }
}

// As with the overload it calls, a temperature offset is not returned: "c" to "f" gives just 1.8.
float UNITCONV_FACTOR(std::string_view from, std::string_view to) {
  float f;
  UNITCONV_FACTORS(from, to, f);
  return f;
}

}  // namespace vrx
