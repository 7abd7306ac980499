// The flux, water-level and velocity sub-blocks of a boundary block. Each
// reads its cards into the block settings and chooses the boundary kind;
// series and dataset cards only record file names and paths.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"

namespace vrx {

namespace {

// The physical ranges of the boundary block's number cards: no water level
// lies 10 km from the datum, and no river carries 1e8 cubic metres (or feet)
// a second (as the flux curves are held).
constexpr VALUE_RANGE kLevelRange{-1.0e4, 1.0e4, "water level within 10 km of the datum (m)"};
// The flux card hands this range over before its units word is read, so the same limit of 1e8
// holds for cubic metres and cubic feet, per cell or per boundary.
constexpr VALUE_RANGE kFluxRange{-1.0e8, 1.0e8, "flux (at most 1e8 in its units)"};

// One row of a card table. Several names may carry the same action, so a new spelling of a card
// needs only a new row and no new case in the switch.
template <class E>
struct Alias {
  std::string_view name;
  E action;
};

// Scans the table from the top for an exact match. On a miss it returns false and leaves action as
// it was, so callers must not read action then. N is deduced from the array, so rows can be added
// without keeping a count.
template <class E, std::size_t N>
bool lookup(const Alias<E> (&table)[N], std::string_view name, E& action) {
  for (const auto& a : table)
    if (a.name == name) {
      action = a.action;
      return true;
    }
  return false;
}

// The run's mp_file and flow_path are handed over as they stand when the card is read.
void dataset_card(std::string& file, std::string& path) {
  CARD_DATASET(run_files.mp_file, run_files.flow_path, file, path);
}

// A space-smoothing width: never negative, and odd widths become even.
int smoothing_width(int w) {
  // The clamp has to come first: in C++ -3 % 2 is -1, which counts as odd, and -3 would become -2.
  // With it, -3 gives 0, 0 and 4 stay as they are, and 5 gives 6.
  w = std::max(w, 0);
  return w % 2 != 0 ? w + 1 : w;
}

enum class Flux { Rating, Constant, Curve, Units, Direction, Conveyance, Order, SmoothIter,
                  SmoothWidth };
// Short names such as VALUE, CURVE and UNITS have their meaning only inside the flux block. The
// water-level and velocity tables hold their own lists, and ORDER, for instance, is taken here and
// for velocity but not for water levels.
constexpr Alias<Flux> kFluxCards[] = {
    {"RATING_CURVE", Flux::Rating},       {"STAGE_FLOW_CURVE", Flux::Rating},
    {"STAGE_FLUX_CURVE", Flux::Rating},   {"FLUX_CONSTANT", Flux::Constant},
    {"FLUX_VALUE", Flux::Constant},       {"VALUE", Flux::Constant},
    {"FLUX_CURVE", Flux::Curve},          {"FLUX_DATA", Flux::Curve},
    {"FLUX_TIMESERIES", Flux::Curve},     {"CURVE", Flux::Curve},
    {"FLUX_UNITS", Flux::Units},          {"UNITS", Flux::Units},
    {"INFLOW_DIRECTION", Flux::Direction}, {"INFLOW_ANGLE", Flux::Direction},
    {"ANGLE", Flux::Direction},           {"DIRECTION", Flux::Direction},
    {"POSITIVE_FLOW_DIRECTION", Flux::Direction},
    {"CONVEYANCE_COEFFICIENT", Flux::Conveyance}, {"CONVEYANCE_COEF", Flux::Conveyance},
    {"CONVEYANCE", Flux::Conveyance},
    {"TEMPORAL_INTERPOLATION_ORDER", Flux::Order}, {"ORDER", Flux::Order},
    {"ORDER_INTERP", Flux::Order},
    {"TIME_SMOOTH_ITER", Flux::SmoothIter}, {"TIME_SMOOTH_WIDTH", Flux::SmoothWidth},
};

struct FluxUnits {
  std::string_view word;
  int code;
};
// Codes: 0 is cubic metres per cell, 1 cubic metres per boundary, 2 cubic feet per boundary, 3
// cubic feet per cell. The comment marks stand for code 0, so that a units card whose first word
// is already a comment gives the default units. Words are compared exactly, letter case included.
constexpr FluxUnits kFluxUnits[] = {
    {"m^3/s/cell", 0}, {"m^3/sec/cell", 0}, {"CUBIC_METERS_PER_SECOND_PER_CELL", 0},
    {"!", 0}, {"#", 0},
    {"m^3/s", 1}, {"m^3/s/boundary", 1}, {"m^3/sec", 1}, {"m^3/sec/boundary", 1},
    {"CUBIC_METERS_PER_SECOND_PER_BOUNDARY", 1},
    {"ft^3/s", 2}, {"ft^3/sec", 2}, {"ft^3/s/boundary", 2}, {"ft^3/sec/boundary", 2},
    {"CUBIC_FEET_PER_SECOND_PER_BOUNDARY", 2},
    {"ft^3/s/cell", 3}, {"ft^3/sec/cell", 3}, {"CUBIC_FEET_PER_SECOND_PER_CELL", 3},
};

// The space-smoothing card names shared by the water-level, velocity and
// tidal-database sub-blocks.
constexpr std::string_view kSpaceSmoothIter[] = {
    "SPACE_SMOOTH_ITER",  "SPACE_SMOOTH_ITERATIONS", "SPACIAL_SMOOTHING_ITERATIONS",
    "SMOOTHING_ITERATIONS", "SMOOTH_ITERATIONS",    "SMOOTHING_ITER"};
// The odd spelling SPACAIAL_SMOOTHING_WIDTH is accepted input, so changing it would reject control
// files that use it. The water-level and velocity tables repeat the names of both lists, so a new
// name must be added there too.
constexpr std::string_view kSpaceSmoothWidth[] = {"SPACE_SMOOTH_WIDTH", "SPACAIAL_SMOOTHING_WIDTH",
                                                  "SMOOTHING_WIDTH", "SMOOTH_WIDTH"};

enum class Wse { Constant, Curve, Data, Output, OutputFile, Nest, Method, Order, SmoothIter,
                 SmoothWidth, SpaceIter, SpaceWidth, Offset, Correction, Gradients, Constituents };
// CURVE and CURVES differ by one letter but choose different kinds: CURVE names a single series
// (BND_WSE), CURVES a dataset (BND_MULTIWSE).
constexpr Alias<Wse> kWseCards[] = {
    {"WSE_CONSTANT", Wse::Constant},  {"WSE_VALUE", Wse::Constant},   {"VALUE", Wse::Constant},
    {"WSE_CURVE", Wse::Curve},        {"CURVE", Wse::Curve},
    {"WSE_DATA", Wse::Data},          {"WSE_DATASET", Wse::Data},     {"DATASET", Wse::Data},
    {"DATA", Wse::Data},              {"CURVES", Wse::Data},
    {"WSE_OUTPUT", Wse::Output},      {"OUT", Wse::Output},           {"OUTPUT", Wse::Output},
    {"WSE_OUTPUT_FILE", Wse::OutputFile}, {"OUTPUT_FILE", Wse::OutputFile},
    {"WSE_NEST", Wse::Nest},          {"WSE_PARENT", Wse::Nest},      {"SIMULATION", Wse::Nest},
    {"SOLUTION", Wse::Nest},          {"WSE_SOLUTION", Wse::Nest},
    {"INTERPOLATION_METHOD", Wse::Method},
    {"TIME_INTERP_ORDER", Wse::Order},
    {"TIME_SMOOTH_ITER", Wse::SmoothIter}, {"TIME_SMOOTH_WIDTH", Wse::SmoothWidth},
    {"SPACE_SMOOTH_ITER", Wse::SpaceIter}, {"SPACE_SMOOTH_ITERATIONS", Wse::SpaceIter},
    {"SPACIAL_SMOOTHING_ITERATIONS", Wse::SpaceIter}, {"SMOOTHING_ITERATIONS", Wse::SpaceIter},
    {"SMOOTH_ITERATIONS", Wse::SpaceIter}, {"SMOOTHING_ITER", Wse::SpaceIter},
    {"SPACE_SMOOTH_WIDTH", Wse::SpaceWidth}, {"SPACAIAL_SMOOTHING_WIDTH", Wse::SpaceWidth},
    {"SMOOTHING_WIDTH", Wse::SpaceWidth}, {"SMOOTH_WIDTH", Wse::SpaceWidth},
    {"WSE_OFFSET", Wse::Offset},      {"OFFSET_WSE", Wse::Offset},    {"OFFSET", Wse::Offset},
    {"WSE_ADJUSTMENT", Wse::Correction}, {"ADJUSTMENT", Wse::Correction},
    {"WIND_WAVE_CORRECTION", Wse::Correction}, {"WIND_WAVE_ADJUSTMENT", Wse::Correction},
    {"CORRECTION", Wse::Correction},
    {"WSE_GRADIENTS", Wse::Gradients},
    {"WSE_CONSTITUENTS", Wse::Constituents},
};

enum class Vel { Data, Nest, Output, OutputFile, Order, SmoothIter, SmoothWidth, SpaceIter,
                 SpaceWidth, Constituents };
// CURVES is accepted here as another name for the dataset card, but the singular CURVE is not and
// is reported as unknown.
constexpr Alias<Vel> kVelCards[] = {
    {"VEL_DATA", Vel::Data},          {"VEL_DATASET", Vel::Data},     {"DATASET", Vel::Data},
    {"DATA", Vel::Data},              {"CURVES", Vel::Data},
    {"VEL_NEST", Vel::Nest},          {"VEL_PARENT", Vel::Nest},      {"SIMULATION", Vel::Nest},
    {"SOLUTION", Vel::Nest},          {"VEL_SOLUTION", Vel::Nest},
    {"VEL_OUTPUT", Vel::Output},      {"OUT", Vel::Output},           {"OUTPUT", Vel::Output},
    {"VEL_OUTPUT_FILE", Vel::OutputFile}, {"OUTPUT_FILE", Vel::OutputFile},
    {"TEMPORAL_INTERPOLATION_ORDER", Vel::Order}, {"ORDER", Vel::Order},
    {"ORDER_INTERP", Vel::Order},
    {"TIME_SMOOTH_ITER", Vel::SmoothIter}, {"TIME_SMOOTH_WIDTH", Vel::SmoothWidth},
    {"SPACE_SMOOTH_ITER", Vel::SpaceIter}, {"SPACE_SMOOTH_ITERATIONS", Vel::SpaceIter},
    {"SPACIAL_SMOOTHING_ITERATIONS", Vel::SpaceIter}, {"SMOOTHING_ITERATIONS", Vel::SpaceIter},
    {"SMOOTH_ITERATIONS", Vel::SpaceIter}, {"SMOOTHING_ITER", Vel::SpaceIter},
    {"SPACE_SMOOTH_WIDTH", Vel::SpaceWidth}, {"SPACAIAL_SMOOTHING_WIDTH", Vel::SpaceWidth},
    {"SMOOTHING_WIDTH", Vel::SpaceWidth}, {"SMOOTH_WIDTH", Vel::SpaceWidth},
    {"VEL_CONSTITUENTS", Vel::Constituents}, {"CONSTITUENTS", Vel::Constituents},
    {"VELOCITY_CONSTITUENTS", Vel::Constituents},
};

}  // namespace

// Cards act on s in file order, so a later rating, constant or curve card replaces the kind of
// flux chosen before it. Units are only collected in the loop and turned into a code after it,
// which lets FLUX_UNITS stand before or after the value; the last units word wins.
void BOUND_FLUX_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("FLUX_BEGIN", {"FLUX_END", "FLUX_BOUNDARY_END", "END"});
  s.kind = 0;  // no flux data yet
  // These units apply when no card names others, and correspond to code 0.
  std::string units = "m^3/s/cell";
  std::string units_where;  // the units card, for messages
  bool units_given = false;
  std::string bare_value_line, bare_value_where;  // a FLUX_VALUE without its units word
  std::string name;
  while (card_block_next(b, name)) {
    Flux a;
    // The continue is needed as well as the message: after a failed lookup a holds no value, and
    // the switch must not see it.
    if (!lookup(kFluxCards, name, a)) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    switch (a) {
      case Flux::Rating:
        dataset_card(s.qfile, s.qpath);
        // The flux types set in this switch are 1 for a constant, 2 for a time series and 3 for a
        // rating curve.
        s.iqtype = 3;
        s.kind = BND_FLUX;
        break;
      case Flux::Constant:
        s.qconst = bnd_card_float(1, kFluxRange);
        // In "FLUX_VALUE 50 ft^3/s" the second word replaces the units, whereas in "FLUX_VALUE 50
        // ! low flow" it is a comment mark and the value counts as bare. Other words are accepted
        // here and checked after the loop.
        if (bnd_card_has(2) && !is_comment_token(bnd_card_word(2))) {
          units = bnd_card_word(2);
          units_where = card_where();
          units_given = true;
        } else {
          // The line is kept rather than warned about at once, because a FLUX_UNITS card further
          // down may still supply the units.
          bare_value_line = card_line();
          bare_value_where = card_where();
        }
        s.iqtype = 1;
        s.kind = BND_FLUX;
        break;
      case Flux::Curve:
        dataset_card(s.qfile, s.qpath);
        s.iqtype = 2;
        s.kind = BND_FLUX;
        break;
      case Flux::Units:
        // A units card without a word keeps the units read so far.
        if (bnd_card_has(1)) units = bnd_card_word(1);
        units_where = card_where();
        units_given = true;
        break;
      case Flux::Direction:
        s.qangle = bnd_grid_direction(bnd_card_float(1));
        // The direction above is converted with the grid angle known at this point. That angle is
        // stored so that BOUND_CARD_ANGLE_CHECK can warn if the final grid rotation turns out
        // different.
        s.cardangle = bnd_grid_angle();
        break;
      case Flux::Conveyance:
        // Values outside 0.5 to 1 are moved to the nearest limit without a message: 0.3 becomes
        // 0.5 and 1.2 becomes 1.
        s.conv = std::max(std::min(bnd_card_float(1), 1.0f), 0.5f);
        break;
      case Flux::Order:
        s.qnti = bnd_clamp(bnd_card_int(1), 1, 3);
        break;
      case Flux::SmoothIter:
        s.qntsi = bnd_clamp(bnd_card_int(1), 0, 3);
        break;
      case Flux::SmoothWidth:
        s.qntsw = bnd_clamp(bnd_card_int(1), 0, 9);
        break;
    }
  }
  if (s.kind == 0)
    DIAG_ERROR("Input flux data must be specified for flux block",
               "  Block begins at line " + std::to_string(b.begin_line) + " of the control file " +
                   control.path);
  // The search runs on the last units word read, or on the default. For example "ft^3/s" gives
  // code 2, while "m^3/h" is not in the table and ends in the error below.
  const FluxUnits* u = std::find_if(std::begin(kFluxUnits), std::end(kFluxUnits),
                                    [&](const FluxUnits& f) { return f.word == units; });
  if (u == std::end(kFluxUnits)) {
    // Every word the table takes, four lines: per cell and per boundary, in
    // cubic metres and cubic feet a second.
    std::string by_code[4];
    // The code is used as the index into by_code, so a new code above 3 needs a larger array.
    // Comment marks are left out of the list, as they are not units to offer.
    for (const FluxUnits& f : kFluxUnits)
      if (!is_comment_token(f.word)) by_code[f.code] += "  " + std::string(f.word);
    // Code 3 is printed before code 2 so that both pairs read per cell, then per boundary. The
    // assignment after this block dereferences u, so it relies on DIAG_ERROR not returning.
    DIAG_ERROR("Unrecognized Flux Units: " + units, " Optional units are:", by_code[0], by_code[1], by_code[3],
               by_code[2], units_where);
  }
  s.iunits = u->code;
  // A constant discharge without a units word is taken per cell, as stored
  // control files mean it; the user is told, since a total for the whole
  // boundary is an easy misreading.
  if (s.iqtype == 1 && !units_given && !bare_value_line.empty())
    DIAG_WARNING("Flux value without units: taken as m^3/s per cell (FLUX_UNITS or a units word after the value "
                 "gives others)",
                 "  " + bare_value_line, bare_value_where);
}

// Cards act on s in file order, and the last card that chooses a kind decides. Output, smoothing,
// offset and gradient cards leave the kind alone. Unlike the flux block, a block that ends without
// a kind raises no error here.
void BOUND_WSE_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("WSE_BEGIN", {"WSE_END", "WSE_BOUNDARY_END", "WSE_FORCING_END", "END"});
  s.kind = 0;
  std::string name;
  while (card_block_next(b, name)) {
    Wse a;
    if (!lookup(kWseCards, name, a)) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    int status = 0;
    switch (a) {
      case Wse::Constant:
        CARD_VALUE_UNITS("m", "m", s.wseconst, status, &kLevelRange);
        s.kind = BND_WSE;
        // Cleared so that an earlier WSE_CONSTITUENTS card in the same block does not leave the
        // tidal correction switched on for a plain water level.
        s.tidecorr = false;
        // Zero lies outside the 1 to 3 that TIME_INTERP_ORDER can give. A later order card
        // overwrites it.
        s.nti = 0;
        break;
      case Wse::Curve:
        dataset_card(s.wsefile, s.wsepath);
        s.kind = BND_WSE;
        s.tidecorr = false;
        break;
      case Wse::Data:
        dataset_card(s.wsefile, s.wsepath);
        s.kind = BND_MULTIWSE;
        s.tidecorr = false;
        break;
      case Wse::Output:
        CARD_ONOFF(s.wseout, status);
        break;
      case Wse::OutputFile:
        s.wsefile = bnd_card_word(1);
        s.wseout = true;
        break;
      case Wse::Nest:
        s.kind = BND_NESTWSE;
        s.tidecorr = false;
        break;
      case Wse::Method: {
        const std::size_t k = CARD_WORD_CHOICE("INTERPOLATION_METHOD", bnd_card_word(1),
                                               {"PIECEWISE_POLYNOMIAL", "PWP", "CUBIC_SPLINE", "CS"});
        // The order of the word list matters: the first two words are the spellings of the
        // piecewise polynomial (method 1), the last two those of the cubic spline (method 2).
        s.interpmethod = k < 2 ? 1 : 2;
        break;
      }
      case Wse::Order:
        s.nti = bnd_clamp(bnd_card_int(1), 1, 3);
        // An order applies to the polynomial method, so this card selects it. To keep a cubic
        // spline, INTERPOLATION_METHOD must follow TIME_INTERP_ORDER in the block.
        s.interpmethod = 1;
        break;
      case Wse::SmoothIter:
        s.ntsi = bnd_clamp(bnd_card_int(1), 0, 10);
        break;
      case Wse::SmoothWidth:
        s.ntsw = bnd_clamp(bnd_card_int(1), 0, 9);
        break;
      case Wse::SpaceIter:
        // Only negative counts are corrected; there is no upper limit, unlike the time-smoothing
        // iterations, which stop at 10.
        s.nssi = std::max(bnd_card_int(1), 0);
        break;
      case Wse::SpaceWidth:
        s.nssw = smoothing_width(bnd_card_int(1));
        break;
      case Wse::Offset:
        CARD_VALUE_UNITS("m", "m", s.wseoffset, status, &kLevelRange);
        break;
      case Wse::Correction:
        CARD_ONOFF(s.wsecorr, status);
        break;
      case Wse::Gradients: {
        if (s.kind == BND_MULTIWSE)
          DIAG_ERROR("Cannot specify wse gradients for ", "   nested boundary conditions",
                     card_where());
        const float gx = bnd_card_float(1), gy = bnd_card_float(2);
        const float ang = bnd_grid_angle();
        const float a2 = ang * BND_D2R;
        // Rotates the gradient from the card's axes to the grid's. With a grid angle of 90
        // degrees, gx = 0.0001 and gy = 0 give dwsex = 0 and dwsey = -0.0001; with angle 0 both
        // pass unchanged. Both lines need the original gx and gy.
        s.dwsex = gx * std::cos(a2) + gy * std::sin(a2);
        s.dwsey = gy * std::cos(a2) - gx * std::sin(a2);
        // Set even when both gradients are zero, so a typed zero can be told from a missing card.
        s.gradients_given = true;
        s.cardangle = ang;
        break;
      }
      case Wse::Constituents: {
        const std::string w = bnd_card_word(1);
        // Tidal and harmonic constituents share one kind and differ in tidecorr. Where it is set,
        // BOUND_TIDAL_YEAR_SET looks up nodal factors and equilibrium arguments by constituent
        // name and start year; records without it are skipped there.
        if (w == "TIDAL_CONSTITUENTS" || w == "TIDAL") {
          s.kind = BND_TIDAL;
          s.tidecorr = true;
        } else if (w == "HARMONIC_CONSTITUENTS" || w == "HARMONIC") {
          s.kind = BND_TIDAL;
          s.tidecorr = false;
        } else if (w == "TIDAL_DATABASE") {
          s.kind = BND_TDBWSE;
        } else {
          DIAG_ERROR("Invalid value for card WSE_CONSTITUENTS", "  Valid options are:",
                     "    TIDAL_CONSTITUENTS", "    HARMONIC_CONSTITUENTS", "    TIDAL_DATABASE",
                     card_where());
        }
        break;
      }
    }
  }
}

// Works like the water-level block, but the time and space smoothing go to fields of their own, so
// levels and velocities of one boundary can be smoothed differently.
void BOUND_VEL_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("VEL_BEGIN", {"VEL_END", "VEL_BOUNDARY_END", "VEL_FORCING_END", "END"});
  // A kind already held in s is dropped here, so when the same settings pass through several
  // sub-blocks the last one read decides.
  s.kind = 0;
  std::string name;
  while (card_block_next(b, name)) {
    Vel a;
    if (!lookup(kVelCards, name, a)) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    int status = 0;
    switch (a) {
      case Vel::Data:
        dataset_card(s.velfile, s.velpath);
        s.kind = BND_MULTIWSEVEL;
        break;
      case Vel::Nest:
        s.kind = BND_NESTWSEVEL;
        break;
      case Vel::Output:
        CARD_ONOFF(s.velout, status);
        break;
      case Vel::OutputFile:
        s.velfile = bnd_card_word(1);
        s.velout = true;
        break;
      case Vel::Order:
        s.ntivel = bnd_clamp(bnd_card_int(1), 1, 3);
        break;
      case Vel::SmoothIter:
        s.ntsivel = bnd_clamp(bnd_card_int(1), 0, 10);
        break;
      case Vel::SmoothWidth:
        s.ntswvel = bnd_clamp(bnd_card_int(1), 0, 9);
        break;
      case Vel::SpaceIter:
        s.nssivel = std::max(bnd_card_int(1), 0);
        break;
      case Vel::SpaceWidth:
        s.nsswvel = smoothing_width(bnd_card_int(1));
        break;
      case Vel::Constituents:
        // Velocities accept only the database; the tidal and harmonic words of the water-level
        // card are errors here.
        if (bnd_card_word(1) != "TIDAL_DATABASE")
          DIAG_ERROR("Invalid value for card VEL_CONSTITUENTS", "  Only valid options is:",
                     "    TIDAL_DATABASE", card_where());
        // This is the same kind that WSE_CONSTITUENTS gives for TIDAL_DATABASE, so the kind alone
        // does not tell which of the two cards chose it.
        s.kind = BND_TDBWSE;
        break;
    }
  }
}

// Space-smoothing names of the tidal-database sub-block.
bool bnd_space_smooth_iter_card(std::string_view name) {
  return std::find(std::begin(kSpaceSmoothIter), std::end(kSpaceSmoothIter), name) !=
         std::end(kSpaceSmoothIter);
}
// Like the function above, this gives code outside the file access to a name list that the unnamed
// namespace keeps local.
bool bnd_space_smooth_width_card(std::string_view name) {
  return std::find(std::begin(kSpaceSmoothWidth), std::end(kSpaceSmoothWidth), name) !=
         std::end(kSpaceSmoothWidth);
}
// Exposes the local rounding rule, so that widths read elsewhere can follow the same rule as those
// of the water-level and velocity blocks.
int bnd_smoothing_width(int w) { return smoothing_width(w); }

}  // namespace vrx
