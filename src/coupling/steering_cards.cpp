/*
 * Turns the control file's wave-coupling cards into fields of the shared steering record.
 * STEERING_DEFAULTS has to run before the cards are read, because each card overwrites just its
 * own fields and the rest keep what they held. STEERING_CARDS stores the values;
 * STEERING_CARDS_SKIP later meets the same cards in the general card loop, claims them and checks
 * their numbers without storing anything. Both work on the card line current in base/cards, so
 * they must be called while that line is still the card's own. A new card needs an entry in
 * steering_owns_card as well as a branch in STEERING_CARDS.
 */
#include <algorithm>
#include <string>

#include "coupling/steering.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/tokens.h"
#include "wave/wave_model.h"

namespace vrx {

namespace {

// The comparison is exact and case-sensitive, so a card name has to arrive in the capitals used by
// the lists.
bool steering_is_any(std::string_view c, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), c) != names.end();
}

// Each list holds the accepted spellings of one card. Recognition and reading search the same
// list, so a spelling added here takes effect in both.
const std::initializer_list<std::string_view> kSimCards = {"WAVE_SIM_FILE", "VRX-WAVE_SIM_FILE",
                                                           "VRX_WAVE_SIM_FILE", "VRXWAVE_SIM_FILE"};
const std::initializer_list<std::string_view> kWseCards = {
    "WAVE_WATER_LEVEL", "FLOW-TO-WAVE_WATER_LEVEL", "FLOW_TO_WAVE_WATER_LEVEL",
    "FLOW-TO-WAVE_WATER_ELEVATION", "FLOW_TO_WAVE_WATER_ELEVATION"};
const std::initializer_list<std::string_view> kVelCards = {
    "WAVE_CURRENT_VELOCITY", "FLOW-TO-WAVE_CURRENT_VELOCITY", "FLOW_TO_WAVE_CURRENT_VELOCITY"};
const std::initializer_list<std::string_view> kBedCards = {
    "WAVE_BED_ELEVATION",        "FLOW-TO-WAVE_BED_ELEVATION", "FLOW_TO_WAVE_BED_ELEVATION",
    "WAVE_WATER_DEPTH",          "FLOW-TO-WAVE_WATER_DEPTH",   "FLOW_TO_WAVE_WATER_DEPTH",
    "FLOW_TO_WAVE_DEPTH"};
const std::initializer_list<std::string_view> kFlwavDist = {
    "FLOW_EXTRAPOLATION_DISTANCE", "FLOW_TO_WAVE_EXTRAPOLATION_DISTANCE",
    "FLOW-TO-WAVE_EXTRAPOLATION_DISTANCE"};
const std::initializer_list<std::string_view> kWavflDist = {
    "WAVE_EXTRAPOLATION_DISTANCE", "WAVE_TO_FLOW_EXTRAPOLATION_DISTANCE",
    "WAVE-TO-FLOW_EXTRAPOLATION_DISTANCE"};
const std::initializer_list<std::string_view> kSmoothBreak = {
    "WAVE_BREAKING_SMOOTHING_ITERATIONS", "WAVE_BREAKING_SMOOTHING_ITER",
    "WAVE_BREAKING_SMOOTH_ITER"};
const std::initializer_list<std::string_view> kSmoothDiss = {
    "WAVE_DISSIPATION_SMOOTHING_ITERATIONS", "WAVE_DISSIPATION_SMOOTHING_ITER",
    "WAVE_DISSIPATION_SMOOTH_ITER"};
const std::initializer_list<std::string_view> kSmoothStress = {
    "WAVE_STRESSES_SMOOTHING_ITERATIONS", "WAVE_STRESS_SMOOTHING_ITERATIONS",
    "WAVE_STRESSES_SMOOTHING_ITER", "WAVE_STRESSES_SMOOTH_ITER", "WAVE_STRESS_SMOOTH_ITER"};
const std::initializer_list<std::string_view> kSmoothPeriod = {
    "WAVE_PERIOD_SMOOTHING_ITERATIONS", "WAVE_PERIOD_SMOOTHING_ITER", "WAVE_PERIOD_SMOOTH_ITER"};

// The physical ranges of the steering cards' numbers (after conversion to
// the units stored). The smoothing counts are clamped to 0..10 passes, as
// their cards define, with a warning when the value given lies outside.
constexpr CARD_RANGE kSteeringRanges[] = {
    {"STEERING_INTERVAL", {0.0, 3.6e8, "steering interval (s)"}},
    {"FLOW_TO_WAVE_EXTRAPOLATION_DISTANCE", {0.0, 1.0e6, "extrapolation distance (m)"}},
    {"WAVE_TO_FLOW_EXTRAPOLATION_DISTANCE", {0.0, 1.0e6, "extrapolation distance (m)"}},
};
// The looked-up pointer is dereferenced at once, so the name must be a row of kSteeringRanges; an
// alternative spelling has to be mapped to its row name first.
const VALUE_RANGE& steering_range(std::string_view card) { return *card_range_of(kSteeringRanges, card); }

// The line is scanned again from its start, with the card name read first and dropped. The rule
// and dataset branches treat an empty result as a missing value.
std::string second_token() {
  TokenReader r(card_line());
  std::string name, v;
  r.next(name);
  r.next(v);
  return v;
}

std::string third_token() {
  TokenReader r(card_line());
  std::string name, f, p;
  r.next(name);
  r.next(f);
  r.next(p);
  return p;
}

// Limits the count to 0..10 without a message: -3 becomes 0 and 25 becomes 10. The warning about
// it comes from STEERING_CARDS_SKIP.
void read_count(int& n) {
  TokenReader r(card_line());
  std::string name;
  int v;
  r.next(name);
  if (r.next(v) != 0) DIAG_ERROR("Could not read card value: ", card_line(), card_where());
  n = std::min(std::max(v, 0), 10);
}

}  // namespace

// Replaces the whole record, run state such as steering_counter included, so a call after the
// cards would lose their values.
void STEERING_DEFAULTS() { steering = STEERING_DATA{}; }

bool steering_owns_card(std::string_view c) {
  return steering_is_any(c, kSimCards) || c == "STEERING_INTERVAL" || c == "TEMPORAL_WAVE_INTERPOLATION" ||
         steering_is_any(c, kWseCards) || steering_is_any(c, kVelCards) || steering_is_any(c, kBedCards) ||
         steering_is_any(c, kFlwavDist) || steering_is_any(c, kWavflDist) ||
         steering_is_any(c, {"WAVE_RSTRESS_DATASET", "WAVE_HEIGHT_DATASET", "WAVE_PERIOD_DATASET",
                    "WAVE_DIRECTION_DATASET", "WAVE_DISS_DATASET"}) ||
         steering_is_any(c, kSmoothBreak) || steering_is_any(c, kSmoothDiss) || steering_is_any(c, kSmoothStress) ||
         steering_is_any(c, kSmoothPeriod);
}

// Cards act in file order and a repeated one overwrites the earlier. This matters for run_mode: a
// simulation file sets 3 and a dataset card sets 4, so whichever comes last decides where the
// waves come from. A name that matches no branch changes nothing.
void STEERING_CARDS(std::string_view c) {
  auto& s = steering;
  if (steering_is_any(c, kSimCards)) {
    std::string dir, base, ext;
    // A relative name lies in the control file's folder.
    FILE_SPLIT_PATH(card_file_path(second_token()), dir, base, ext);
    s.wave_path = dir;
    s.wave_base = base;
    // The extension given on the card is not used: storm.txt still leads to storm.sim.
    s.sim_file = base + ".sim";
    s.sim_named_by = std::string(c) + ", line " + std::to_string(card_line_number()) + " of the control file " +
                     control.path;
    // The wave model's messages name it from the first read of the file on.
    wave_settings.sim_named_by = s.sim_named_by;
    s.wave_present = true;
    s.run_mode = 3;
  } else if (c == "STEERING_INTERVAL") {
    int status;
    CARD_VALUE_UNITS("hrs", "sec", s.steering_interval, status);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values. The upper limit is checked in STEERING_CARDS_SKIP.
    if (!(s.steering_interval > 0))
      DIAG_ERROR("Invalid steering interval: ", card_line(),
                 "  The steering interval must be above 0", card_where());
    s.wave_present = true;
  } else if (c == "TEMPORAL_WAVE_INTERPOLATION") {
    int status;
    CARD_ONOFF(s.temporal_interp, status);
  } else if (steering_is_any(c, kWseCards)) {
    // The rule may be a digit or a word, told apart by its first and sixth characters. The
    // first-character tests for 0 and 1 come first, so the underscore counts only for words they
    // did not take: TIDAL_X has '_' in sixth place and gives 3, while TIDAL gives 2. A missing
    // value also ends at 2.
    std::string w = second_token();
    char c1 = w.empty() ? ' ' : w[0];
    char c6 = w.size() >= 6 ? w[5] : ' ';
    if (c1 == '0' || c1 == 'N' || c1 == 'n') s.wse_rule = 0;
    else if (c1 == '1' || c1 == 'L') s.wse_rule = 1;
    else if (c1 == '3' || c6 == '_') s.wse_rule = 3;
    else s.wse_rule = 2;
  } else if (steering_is_any(c, kVelCards)) {
    std::string w = second_token();
    char c1 = w.empty() ? ' ' : w[0];
    // Anything that does not start with 0, N or n switches the current on, a missing value
    // included.
    s.vel_rule = (c1 == '0' || c1 == 'N' || c1 == 'n') ? 0 : 1;
  } else if (steering_is_any(c, kBedCards)) {
    std::string w = second_token();
    char c1 = w.empty() ? ' ' : w[0];
    // There is no final else: an unknown or missing word leaves zb_rule as it was, and
    // STEERING_SETUP turns a rule that is still negative into 1.
    if (c1 == '0' || c1 == 'N' || c1 == 'n') s.zb_rule = 0;
    else if (c1 == '1' || c1 == 'L' || c1 == 'l') s.zb_rule = 1;
    else if (c1 == '2' || c1 == 'C' || c1 == 'c') s.zb_rule = 2;
    else if (c1 == '3' || c1 == 'I' || c1 == 'i') s.zb_rule = 3;
  } else if (steering_is_any(c, kFlwavDist)) {
    int status;
    CARD_VALUE_UNITS("m", "m", s.extrap_dist_flwav, status);
    // Set whatever distance was read, so a given distance of 0 can be told from a card that was
    // absent.
    s.extrap_status_flwav = 1;
  } else if (steering_is_any(c, kWavflDist)) {
    int status;
    CARD_VALUE_UNITS("m", "m", s.extrap_dist_wavfl, status);
    s.extrap_status_wavfl = 1;
  } else if (c == "WAVE_RSTRESS_DATASET" || c == "WAVE_HEIGHT_DATASET" ||
             c == "WAVE_PERIOD_DATASET" || c == "WAVE_DIRECTION_DATASET" ||
             c == "WAVE_DISS_DATASET") {
    std::string p = third_token(), f = second_token();
    // A dataset card names its XMDF file and the dataset's path in it.
    if (f.empty())
      CARD_VALUE_FATAL(card_line(), "  Missing Card Value: the XMDF file and dataset path", card_where());
    if (p.empty())
      CARD_VALUE_FATAL(card_line(), "  Missing Card Value: the dataset path in file " + f, card_where());
    // The comma keeps both assignments under the one if. Each dataset stores its own file name, so
    // the five may lie in different files.
    if (c == "WAVE_RSTRESS_DATASET") s.dset_rstress = p, s.dset_rstress_file = f;
    else if (c == "WAVE_HEIGHT_DATASET") s.dset_height = p, s.dset_height_file = f;
    else if (c == "WAVE_PERIOD_DATASET") s.dset_period = p, s.dset_period_file = f;
    else if (c == "WAVE_DIRECTION_DATASET") s.dset_direction = p, s.dset_direction_file = f;
    else s.dset_diss = p, s.dset_diss_file = f;
    s.run_mode = 4;
    s.wave_present = true;
  } else if (steering_is_any(c, kSmoothBreak)) {
    read_count(s.smooth_breaking);
  } else if (steering_is_any(c, kSmoothDiss)) {
    read_count(s.smooth_diss);
  } else if (steering_is_any(c, kSmoothStress)) {
    read_count(s.smooth_stress);
  } else if (steering_is_any(c, kSmoothPeriod)) {
    read_count(s.smooth_period);
  }
}

// Sets found both ways, so it is false for a card that belongs elsewhere. VRX_VERSION is claimed
// here although STEERING_CARDS does nothing with it.
void STEERING_CARDS_SKIP(std::string_view card, bool& found) {
  found = card == "VRX_VERSION" || steering_owns_card(card);
  // The ranges are checked here, in the card loop, where a fault reaches the
  // diagnostic file too (the steering cards are read before it is opened).
  const char* row = card == "STEERING_INTERVAL"             ? "STEERING_INTERVAL"
                    : steering_is_any(card, kFlwavDist) ? "FLOW_TO_WAVE_EXTRAPOLATION_DISTANCE"
                    : steering_is_any(card, kWavflDist) ? "WAVE_TO_FLOW_EXTRAPOLATION_DISTANCE"
                                                        : nullptr;
  // The count is read once as given and once through read_count; a difference means it was
  // clamped. For 25 the two are 25 and 10, so the warning names 10 passes.
  if (steering_is_any(card, kSmoothBreak) || steering_is_any(card, kSmoothDiss) ||
      steering_is_any(card, kSmoothStress) || steering_is_any(card, kSmoothPeriod)) {
    TokenReader r(card_line());
    std::string name;
    int given = 0, n = 0;
    r.next(name);
    if (r.next(given) != 0) return;  // reported when the card was read
    read_count(n);
    if (n != given)
      DIAG_WARNING("Smoothing passes outside 0 to 10: " + card_line(),
                   "  " + std::to_string(n) + " passes are used", card_where());
    return;
  }
  if (!row) return;
  // The value is read into a local and dropped, since the call serves only the range check. The
  // limits apply after conversion: 3.6e8 s is an interval of 100000 hours.
  float v = 0.0f;
  int status = 0;
  if (card == "STEERING_INTERVAL") CARD_VALUE_UNITS("hrs", "sec", v, status, &steering_range(row));
  else CARD_VALUE_UNITS("m", "m", v, status, &steering_range(row));
}

}  // namespace vrx
