// The hydrodynamic cards: one table of card names, the kind of value each
// takes and what it sets. Names are compared exactly; the first row whose
// name matches reads the card.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <omp.h>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

// Turns one line of the card file into hydrodynamic settings. FLOW_HYDRO_CARDS looks the name up
// in a static table of rows, read_value parses the current card line according to the row's Kind,
// and the row's apply function checks the value and writes it to the shared flow_settings,
// flow_clock, solver or run_files. A range looked up by the row's first name is checked last,
// after the setting has been written. Cards take effect in the order they are read, so where two
// write the same field the later one wins, and some cards use what earlier ones left.
enum class Kind { None, Real, Int, Units, OnOff, Word, Name, Special };

// The value read from a card line, by kind.
struct CardValue {
  // Filled for Real and Units cards. It stays 0 for the other kinds, so a range listed for a Word
  // or Special row would be checked against 0.
  float r = 0.0f;
  int i = 0;
  bool b = false;
  // Holds the word of Word and Name cards. For OnOff cards it is a marker instead: "unchanged"
  // means the line gave no usable ON or OFF, and b must not be applied.
  std::string w;
};

// One row of the table. The first name has a second job as the key into kHydroRanges, so renaming
// or reordering it without changing the range entry silently drops the range check; the names
// after it are aliases and may stand in any order.
struct HydroCard {
  std::vector<const char*> names;
  Kind kind;
  // Both unit fields are null for every kind but Units, as read_value passes them on for that kind
  // alone.
  const char* default_units;  // Units: without a units word
  const char* stored_units;   // Units: unit of the setting
  // A plain function pointer: the lambdas of the table must not capture anything. It receives the
  // name as the user spelled it, alias or not, so that messages quote the card as it stands in the
  // file.
  void (*apply)(std::string_view card, const CardValue& v);
};

// Returns a reference to the one shared settings object, so an assignment through it in a table
// row is seen at once by the flow code and by the cards read later.
FLOW_SETTINGS& S() { return flow_settings; }
FLOW_CLOCK& C() { return flow_clock; }

// The callers go on as if the value were good after this call, so DIAG_ERROR has to end the run:
// returning from a function marked noreturn is undefined behaviour.
[[noreturn]] void out_of_range(std::string_view card, std::string_view rule) {
  DIAG_ERROR("Invalid value for card: " + std::string(card), rule, card_where());
}

void check_relaxation(std::string_view card, float v) {
  // The test is written as the negation of the accepted range so that a NaN, for which each
  // comparison is false, is rejected too. 1 is accepted and 0 is not.
  if (!(v > 0.0f && v <= 1.0f)) out_of_range(card, "  Value must be above 0 and at most 1");
}

// The lower bound of 1 keeps NUM_THREADS at 1 or more whatever the processor count reported.
int thread_maximum() { return std::max(1, omp_get_num_procs()); }

// Fills the start day numbers from START_YEAR .. START_SECOND.
void start_day_numbers() {
  FLOW_CLOCK& c = C();
  time_cal2dayfrac(c.START_YEAR, c.START_MONTH, c.START_DAY, c.START_HOUR, c.START_MINUTE,
                   c.START_SECOND, c.START_SERIAL_DAY);
  c.START_HOURS = 24.0 * c.START_SERIAL_DAY;
  c.START_YEAR_HOURS = 24.0 * time_cal2day(c.START_YEAR, 1, 1);
  // Hours since the start of 1 January of the start year. With a START_SERIAL_DAY 1.25 above that
  // day's number the result is 30.
  c.START_HOUR_OF_YEAR = c.START_HOURS - c.START_YEAR_HOURS;
}

// Reads the date by position: characters 1-2 are the year and 3-5 the day of the year, and
// anything after them is ignored. 24060 gives 2024 and day 60, which is 29 February. The serial
// day and hour numbers are not renewed here; the STARTING_JDATE_HOUR card does that from the year,
// month and day left by this one, so it belongs after it.
void julian_start(std::string_view card, const std::string& word) {
  int yy = 0, ddd = 0;
  // The length is tested first because substr throws when its start lies past the end of the word;
  // the order of these conditions matters.
  if (word.size() < 5 || !parse_int(word.substr(0, 2), yy) || !parse_int(word.substr(2, 3), ddd) ||
      ddd < 1 || ddd > 366)
    CARD_VALUE_FATAL(card_line(), "  " + std::string(card) + " needs a date YYDDD", card_where());
  // Two-digit years 00-68 are this century, 69-99 the last one.
  int year = yy;
  if (year < 100) year += year <= 68 ? 2000 : 1900;
  FLOW_CLOCK& c = C();
  c.START_YEAR = year;
  c.START_JDAY = ddd;
  time_doy2md(year, ddd, c.START_MONTH, c.START_DAY);
}

// Index of a card's word in a list of names, compared without regard to case
// ("upwind" is UPWIND). A word that names nothing would leave the run on a
// scheme the user did not ask for: stop, listing the names the card knows.
template <std::size_t N>
int word_index(const std::string& word, const std::array<std::string, N>& names,
               std::string_view what) {
  // Only the user's word is raised to upper case, so the entries of the names array must be in
  // upper case themselves or they can never match.
  const std::string w = str_upper(word);
  // The position in the array is the code that is stored, so reordering the names, or inserting
  // one before the end, renumbers the schemes for whatever tests those codes.
  for (std::size_t k = 0; k < N; ++k)
    if (w == names[k]) return static_cast<int>(k);
  std::string known;
  for (const auto& n : names) known += (known.empty() ? "" : " ") + n;
  DIAG_ERROR("Invalid Card Specification: ", card_line(),
             "  Unknown " + std::string(what) + ": " + word, "  Known names: " + known,
             card_where());
}

// Shared by the two cards that can set scheme 0: USE_ADVECTION_TERMS with OFF, and
// ADVECTION_SCHEME with the first name of its list.
void advection_off_warning() {
  DIAG_WARNING("Turning off advection", "  Only recomended for testing or idealized cases");
}

const std::vector<HydroCard>& hydro_card_table() {
  // Built on the first call and kept for the run, so the references and row pointers handed out
  // stay valid. A name entered in two rows would only ever reach the earlier one.
  static const std::vector<HydroCard> table = {
      {{"PARAMS_FILE"}, Kind::Name, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         CARD_FILE_NAME_END(2);
         // The default file of the dataset cards read after this one.
         run_files.mp_file = file_in_folder(FILE_DIR(control.path), v.w);
       }},
      {{"2D_MODE"}, Kind::None, nullptr, nullptr, [](std::string_view, const CardValue&) {}},
      {{"GRAVITY", "GRAVITATIONAL_CONSTANT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         if (!(v.r > 0.0f)) out_of_range(c, "  Value must be above 0");
         // The WSE_MAX card multiplies its level by the gravity in force when it is read, so a
         // GRAVITY card counts there only if it comes first.
         S().GRAVITY = v.r;
       }},
      {{"WATER_DENSITY"}, Kind::Units, "kg/m^3", "kg/m^3",
       [](std::string_view, const CardValue& v) {
         S().WATER_DENSITY = v.r;
         S().DENSITY_SOURCE = 0;
       }},
      {{"WATER_TEMPERATURE"}, Kind::Units, "C", "C",
       [](std::string_view, const CardValue& v) { S().WATER_TEMPERATURE = v.r; }},
      {{"WATER_VISCOSITY_KINEMATIC", "WATER_KINMATIC_VISCOSITY"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         S().WATER_VISCOSITY_KINEMATIC = v.r;
         S().VISCOSITY_SOURCE = 0;
       }},
      {{"MIN_DEPTH", "MINIMUM_DEPTH", "MINIMUM_WATER_DEPTH"}, Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { S().MIN_DEPTH = v.r; }},
      {{"DRYING_DEPTH"}, Kind::Units, "m", "m",
       [](std::string_view c, const CardValue& v) {
         if (!(v.r > 0.0f)) out_of_range(c, "  Value must be above 0");
         S().DRYING_DEPTH = v.r;
       }},
      {{"DRYING_DEPTH_ONE_CELL", "ONE_CELL_DRYING_DEPTH"}, Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { S().DRYING_DEPTH_ONE_CELL = v.r; }},
      {{"DRYING_DEPTH_TWO_CELL", "TWO_CELL_DRYING_DEPTH"}, Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { S().DRYING_DEPTH_TWO_CELL = v.r; }},
      {{"WATER_PONDING"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().WATER_PONDING = v.b; }},
      {{"ONE_CELL_WIDE_CHANNELS", "ONE-CELL-WIDE_CHANNELS", "NARROW_CHANNELS"}, Kind::OnOff,
       nullptr, nullptr, [](std::string_view, const CardValue& v) { S().NARROW_CHANNELS = v.b; }},
      {{"CORIOLIS_APPROXIMATION", "CORIOLIS_PLANE"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Only the first letter decides: a word starting with b or B gives 2, any other word
         // gives 1.
         S().CORIOLIS_APPROXIMATION = (!v.w.empty() && (v.w[0] == 'b' || v.w[0] == 'B')) ? 2 : 1;
       }},
      {{"HYDRO_TIMESTEP"}, Kind::Units, "sec", "sec",
       [](std::string_view, const CardValue& v) {
         // Zero, negative and NaN steps fail this test as well as positive ones below a
         // microsecond; the upper limit comes from kHydroRanges after the value is stored.
         if (!(v.r >= 1.0e-6f))
           DIAG_ERROR("Invalid time step: ", free_real(v.r), "  " + std::string(rtrim(card_line())),
                      "  The time step must be greater than 0", card_where());
         FLOW_CLOCK& c = C();
         // The previous, current and base steps all start equal to the given one, so that nothing
         // derived from their ratio sees a change of step at the start.
         c.HYDRO_TIMESTEP = c.DT_PREV = v.r;
         c.DT_CUR = c.DT_BASE = v.r;
         c.timestep_given = true;
       }},
      {{"VARIABLE_TIMESTEP", "ADAPTATIVE_TIMESTEP"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().VARIABLE_TIMESTEP = v.b; }},
      {{"STARTING_DATE_TIME"}, Kind::Special, nullptr, nullptr,
       [](std::string_view, const CardValue&) {
         FLOW_CLOCK& c = C();
         CARD_DATETIME(c.START_YEAR, c.START_MONTH, c.START_DAY, c.START_HOUR, c.START_MINUTE,
                       c.START_SECOND);
         // Has to follow CARD_DATETIME, which fills the six date fields that the day numbers are
         // computed from.
         start_day_numbers();
       }},
      {{"STARTING_JDATE"}, Kind::Word, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) { julian_start(c, v.w); }},
      {{"STARTING_JDATE_HOUR"}, Kind::Int, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         if (v.i < 0 || v.i > 23) out_of_range(c, "  Value must be an hour 0 to 23");
         C().START_HOUR = v.i;
         // The card gives a whole hour, so minutes and seconds left by an earlier
         // STARTING_DATE_TIME are cleared before the day numbers are formed again.
         C().START_MINUTE = 0;
         C().START_SECOND = 0;
         start_day_numbers();
       }},
      {{"DURATION_RUN", "SIMULATION_DURATION"}, Kind::Units, "hrs", "hrs",
       [](std::string_view c, const CardValue& v) {
         // A run of no length, a negative one or one whose end in seconds
         // does not exist would end at once or never.
         if (!(v.r > 0.0f) || !std::isfinite(3600.0f * v.r) || !(3600.0f * v.r > 0.0f))
           out_of_range(c, "  Value must be a duration above 0 (" + free_real(v.r) + " hours)");
         C().DURATION_RUN = v.r;
         // Seconds, from hours: 24 becomes 86400. The product is a float and 1.0e35 hours would
         // overflow to infinity, which is why the test above looks at the product and not just at
         // the hours.
         C().TIME_END = 3600.0f * v.r;
         C().duration_given = true;
         C().duration_line = card_line_number();
       }},
      {{"DURATION_RAMP", "RAMP_DURATION"}, Kind::Units, "days", "hrs",
       [](std::string_view c, const CardValue& v) {
         // The ramp counts its steps in whole numbers: ten years is more
         // than any run is ramped over.
         constexpr float kRampMaxHours = 87600.0f;
         // The limit is in hours, after conversion: a bare 2 on the card means 2 days and arrives
         // as 48. Ten years of 365 days are 87600 hours. Zero is accepted, and this bound is
         // tighter than the one in kHydroRanges.
         if (!(v.r >= 0.0f && v.r <= kRampMaxHours))
           out_of_range(c, "  Value must be a ramp of 0 to " + free_real(kRampMaxHours) + " hours (" +
                               free_real(v.r) + " hours)");
         C().DURATION_RAMP = v.r;
       }},
      {{"SPIN_UP_ITERATIONS", "SPINUP_ITERATIONS"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().SPIN_UP_ITERATIONS = std::max(v.i, 0); }},
      {{"PREDICTOR_CORRECTOR_SCHEME", "PREDICTOR_CORRECTOR"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().PREDICTOR_CORRECTOR = v.b; }},
      {{"USE_ADVECTION_TERMS"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // A starts-with test, and case-sensitive. Any word that does not begin with OFF leaves
         // the scheme alone, so ON does not bring back advection that an earlier card turned off.
         if (v.w.rfind("OFF", 0) != 0) return;
         S().ADVECTION_SCHEME_CODE = 0;
         advection_off_warning();
       }},
      {{"USE_MIXING_TERMS"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.w.rfind("OFF", 0) != 0) return;
         // Model 0 is the code of CONSTANT, and with a constant of 0 it adds no viscosity of its
         // own. Both assignments are needed, and a later TURBULENCE_MODEL or
         // EDDY_VISCOSITY_CONSTANT card overrides its half.
         S().TURBULENCE_MODEL = 0;
         S().EDDY_VISCOSITY_CONSTANT = 0.0f;
         DIAG_WARNING("Turning off diffusion", "  Only recomended for testing or idealized cases");
       }},
      {{"TURBULENCE_MODEL"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Several spellings share a code, and the match is on the whole word with its case. A
         // word not listed falls back to model 5 with a warning, where ADVECTION_SCHEME and
         // MATRIX_SOLVER stop the run through word_index.
         static const std::vector<std::pair<const char*, int>> words = {
             {"CONSTANT", 0},      {"FALCONER", 1},      {"PARABOLIC", 2}, {"SUBGRID-WU", 3},
             {"SUBGRID_WU", 3},    {"MIXING-LENGTH", 4}, {"MIXING_LENGTH", 4},
             {"MIXING", 4},        {"SUBGRID", 5},       {"SUBGRID-V2", 5}};
         for (const auto& [w, code] : words)
           if (v.w == w) {
             S().TURBULENCE_MODEL = code;
             return;
           }
         DIAG_WARNING("Invalid turbulence model", "  Check VRX-Flow Card File",
                      "  Using Subgrid model");
         S().TURBULENCE_MODEL = 5;
       }},
      {{"EDDY_VISCOSITY_CONSTANT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_CONSTANT = v.r; }},
      {{"EDDY_VISCOSITY_BOTTOM"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_BOTTOM = v.r; }},
      {{"EDDY_VISCOSITY_HORIZONTAL", "EDDY_VISCOSITY_HORIZ"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_HORIZONTAL = v.r; }},
      {{"EDDY_VISCOSITY_WAVE"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_WAVE = v.r; }},
      {{"EDDY_VISCOSITY_BREAKING", "VISCOSITY_COEF_WAVE_BREAKING"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_BREAKING = v.r; }},
      {{"EDDY_VISCOSITY_MAX_LIMIT", "EDDY_VISCOSITY_MAX", "EDDY_VISCOSITY_MAXIMUM"}, Kind::Real,
       nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().EDDY_VISCOSITY_MAX = v.r; }},
      {{"EDDY_VISCOSITY_CROSS_DIFFUSION", "CROSS_DIFFUSION"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().CROSS_DIFFUSION = v.b; }},
      {{"WAVE_FLUX", "WAVE_MASS_FLUX", "STOKES_VELOCITY", "STOKES_VELOCITIES", "WAVE_VOLUME_FLUX",
        "WAVE_TRANSPORT_VELOCITY"},
       Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().WAVE_FLUX = v.b; }},
      {{"ROLLER_MASS_FLUX", "ROLLER_VOLUME_FLUX", "ROLLER_FLUX_VELOCITY"}, Kind::OnOff, nullptr,
       nullptr, [](std::string_view, const CardValue& v) { S().ROLLER_MASS_FLUX = v.b; }},
      {{"SOLUTION_SCHEME"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Three letters are enough, so EXPLICIT, IMPLICIT and SEMI-IMPLICIT give 1, 0 and 2. A
         // shorter word is no problem for substr, and one that matches none of the three keeps the
         // setting as it was.
         const std::string w3 = v.w.substr(0, 3);
         if (w3 == "EXP") S().SOLUTION_SCHEME = 1;
         else if (w3 == "IMP") S().SOLUTION_SCHEME = 0;
         else if (w3 == "SEM") S().SOLUTION_SCHEME = 2;
       }},
      {{"RIEMANN_SOLVER"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // The whole word is compared here, as HLL and HLLC share their first three letters.
         if (v.w == "ROE") S().RIEMANN_SOLVER = 1;
         else if (v.w == "HLL") S().RIEMANN_SOLVER = 2;
         else if (v.w == "HLLC") S().RIEMANN_SOLVER = 3;
       }},
      {{"EXPLICIT_ORDER", "EXPLICIT_SOLUTION_ORDER"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Out-of-range orders are clamped to 1 or 2 without a message: 5 becomes 2, and 0 or -3
         // becomes 1.
         S().EXPLICIT_ORDER = v.i > 2 ? 2 : (v.i <= 0 ? 1 : v.i);
       }},
      {{"HYDRO_MAX_ITERATIONS", "HYDRO_MAX_ITER", "SOLVER_MAX_ITER"}, Kind::Int, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         if (v.i < 1) out_of_range(c, "  Value must be at least 1");
         // The working count and its base are written together so that they agree from the start;
         // the iteration cards below do the same for the linear solver.
         S().HYDRO_MAX_ITERATIONS = S().HYDRO_MAX_ITERATIONS_BASE = v.i;
       }},
      {{"MATRIX_SOLVER", "SOLVER_TYPE"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         solver.SOLVER_TYPE = word_index(v.w, solver.SOLVER_NAMES, "matrix solver");
       }},
      {{"PRESSURE_CORRECTION_FACTOR", "PRES_CORR_FAC", "PRES_COR_FAC"}, Kind::Real, nullptr,
       nullptr, [](std::string_view, const CardValue& v) { S().PRESSURE_CORRECTION_FACTOR = v.r; }},
      {{"PRESSURE_RELAXATION", "PRESSURE_RELAX", "PRES_RELAX"}, Kind::Real, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         check_relaxation(c, v.r);
         // Entry 8 scales the pressure correction that PVFC adds to the levels. It is separate
         // from entry 1, by which the diagonal of the correction's linear system is divided and
         // which this card leaves alone.
         solver.RELAX_FACTORS[8] = v.r;
       }},
      {{"VELOCITY_RELAXATION", "VELOCITY_RELAX", "VEL_RELAX"}, Kind::Real, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         check_relaxation(c, v.r);
         // Both velocity components take the same factor. Entry 2 is also read by pp_coefficients,
         // so this card changes the coefficients of the pressure correction as well as the
         // momentum solve.
         solver.RELAX_FACTORS[2] = solver.RELAX_FACTORS[3] = v.r;
       }},
      {{"SUCCESSIVE_OVER_RELAXATION_CONSTANT", "SOR_CONSTANT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { solver.SOR_CONSTANT = v.r; }},
      {{"PRESSURE_ITERATIONS", "PRESSURE_ITER", "PRES_ITER", "PRESS_ITER"}, Kind::Int, nullptr,
       nullptr,
       [](std::string_view c, const CardValue& v) {
         if (v.i < 1) out_of_range(c, "  Value must be at least 1");
         // Index 1 is the pressure correction's slot, the same number that is passed to SOLVE for
         // it; 2 and 3 are used for velocity.
         solver.SOLVER_ITERATIONS[1] = solver.SOLVER_ITERATIONS_BASE[1] = v.i;
       }},
      {{"VELOCITY_ITERATIONS", "VELOCITY_ITER", "VEL_ITER"}, Kind::Int, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         if (v.i < 1) out_of_range(c, "  Value must be at least 1");
         for (int e : {2, 3}) solver.SOLVER_ITERATIONS[e] = solver.SOLVER_ITERATIONS_BASE[e] = v.i;
       }},
      {{"PRESSURE_MAX_RESIDUAL", "PRES_MAX_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().PRESSURE_MAX_RESIDUAL = v.r; }},
      {{"PRESSURE_TARGET_RESIDUAL", "PRES_TARGET_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().PRESSURE_TARGET_RESIDUAL = v.r; }},
      {{"PRESSURE_MIN_RESIDUAL", "PRES_MIN_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().PRESSURE_MIN_RESIDUAL = v.r; }},
      {{"VELOCITY_MAX_RESIDUAL", "VEL_MAX_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().VELOCITY_MAX_RESIDUAL = v.r; }},
      {{"VELOCITY_TARGET_RESIDUAL", "VEL_TARGET_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().VELOCITY_TARGET_RESIDUAL = v.r; }},
      {{"VELOCITY_MIN_RESIDUAL", "VEL_MIN_RES"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().VELOCITY_MIN_RESIDUAL = v.r; }},
      {{"VELOCITY_MAX", "VELOCITY_MAXIMUM"}, Kind::Units, "m/s", "m/s",
       [](std::string_view, const CardValue& v) { S().VELOCITY_MAX = std::fabs(v.r); }},
      {{"WSE_MAX", "WATER_SURFACE_ELEVATION_MAXIMUM", "WATER_LEVEL_MAX", "WATER_LEVEL_MAXIMUM"},
       Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { S().WSE_MAX = std::fabs(v.r * S().GRAVITY); }},
      {{"ADVECTION_SCHEME"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         S().ADVECTION_SCHEME_CODE = word_index(v.w, ADVECTION_SCHEME_NAMES, "advection scheme");
         if (S().ADVECTION_SCHEME_CODE == 0) advection_off_warning();
       }},
      {{"TEMPORAL_SCHEME", "IMPLICIT_SCHEME"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Writes the same field as the IMPLICIT_WEIGHTING_FACTOR card, so the later of the two in
         // the file decides. Any word but THREE-LEVEL gives 0.
         S().IMPLICIT_WEIGHTING_FACTOR = v.w == "THREE-LEVEL" ? 1.0f : 0.0f;
       }},
      {{"IMPLICIT_WEIGHTING_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         S().IMPLICIT_WEIGHTING_FACTOR = v.r;
       }},
      {{"NUM_THREADS", "OPENMP_THREADS"}, Kind::Int, nullptr, nullptr,
       [](std::string_view c, const CardValue& v) {
         if (v.i < 1) out_of_range(c, "  Value must be at least 1");
         // The maximum must be set before the next line uses it. A request for 16 threads on 8
         // processors runs with 8, without a message.
         S().MAX_THREADS = thread_maximum();
         S().NUM_THREADS = std::min(v.i, S().MAX_THREADS);
       }},
      {{"SKEWNESS_CORRECTION"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().SKEWNESS_CORRECTION = v.b; }},
      {{"VOLUME_CONSERVATION_CORRECTION", "VOLUME_CORRECTION", "WATER_VOLUME_CORRECTION"},
       Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().VOLUME_CORRECTION = v.b; }},
      {{"MAKE_FLOW_1D"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().MAKE_FLOW_1D = v.i; }},
      {{"WATER_BALANCE", "WATER_VOLUME_BALANCE"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { S().WATER_BALANCE = v.b; }},
  };
  return table;
}

// The physical range of each number card of the table, by the row's first
// name, in the units the setting holds. A value outside stops the run
// naming the card and its line (after the row's own checks).
constexpr CARD_RANGE kHydroRanges[] = {
    {"GRAVITY", {0.1, 100.0, "gravitational acceleration (m/s^2)"}},
    {"WATER_DENSITY", {500.0, 2000.0, "water density (kg/m^3)"}},
    {"WATER_TEMPERATURE", {-5.0, 100.0, "water temperature (deg C)"}},
    {"WATER_VISCOSITY_KINEMATIC", {0.0, 1.0, "kinematic viscosity of water (m^2/s)"}},
    {"MIN_DEPTH", {0.0, 10.0, "minimum depth (m)"}},
    {"DRYING_DEPTH", {0.0, 10.0, "drying depth (m)"}},
    {"DRYING_DEPTH_ONE_CELL", {0.0, 10.0, "drying depth (m)"}},
    {"DRYING_DEPTH_TWO_CELL", {0.0, 10.0, "drying depth (m)"}},
    {"HYDRO_TIMESTEP", {0.0, 1.0e6, "time step (sec)"}},
    {"DURATION_RUN", {0.0, 1.0e6, "run duration (hrs)"}},
    {"DURATION_RAMP", {0.0, 1.0e6, "ramp duration (hrs)"}},
    {"EDDY_VISCOSITY_CONSTANT", {0.0, 100.0, "eddy viscosity coefficient"}},
    {"EDDY_VISCOSITY_BOTTOM", {0.0, 100.0, "eddy viscosity coefficient"}},
    {"EDDY_VISCOSITY_HORIZONTAL", {0.0, 100.0, "eddy viscosity coefficient"}},
    {"EDDY_VISCOSITY_WAVE", {0.0, 100.0, "eddy viscosity coefficient"}},
    {"EDDY_VISCOSITY_BREAKING", {0.0, 100.0, "eddy viscosity coefficient"}},
    {"EDDY_VISCOSITY_MAX_LIMIT", {0.0, 1.0e6, "eddy viscosity (m^2/s)"}},
    {"VELOCITY_MAX", {-1.0e4, 1.0e4, "velocity limit (m/s)"}},
    {"WSE_MAX", {-1.0e5, 1.0e5, "water level limit (m)"}},
    {"IMPLICIT_WEIGHTING_FACTOR", {0.0, 1.0, "implicit weighting factor"}},
};

// Reads the value of a plain card (the word after the card name).
CardValue read_value(const HydroCard& row) {
  CardValue v;
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  // Steps over the card's name, so that the next token read is its value.
  r.next(name);
  int st = 0;
  switch (row.kind) {
    case Kind::Real: st = r.next(v.r); break;
    case Kind::Int: st = r.next(v.i); break;
    case Kind::Word:
    case Kind::Name: st = r.next(v.w); break;
    case Kind::Units: {
      int status = 0;
      CARD_VALUE_UNITS(row.default_units, row.stored_units, v.r, status);
      return v;
    }
    case Kind::OnOff: {
      int status = 0;
      // CARD_ONOFF reports through status whether it understood the word; a nonzero status is
      // passed on as the marker in w, because b alone cannot tell OFF from not understood.
      v.b = false;
      CARD_ONOFF(v.b, status);
      if (status != 0) v.w = "unchanged";
      return v;
    }
    case Kind::None:
    case Kind::Special: return v;
  }
  // Reached by Real, Int, Word and Name cards only, as the other kinds return inside the switch. A
  // status of -1 means that the line ended before a value, and a positive one that the token could
  // not be converted.
  if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  if (st > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  return v;
}

}  // namespace

// Every card name of the table, in table order (for tests and listings).
std::vector<std::string> flow_hydro_card_names() {
  std::vector<std::string> v;
  for (const auto& row : hydro_card_table())
    for (const char* n : row.names) v.emplace_back(n);
  return v;
}

// Reads and applies one card. The value is taken from card_line(), not from the argument, so card
// must be the name on the line being read at the time of the call.
void FLOW_HYDRO_CARDS(std::string_view card, bool& found) {
  // Assumed true because every return inside the loop is for a name that was recognised, including
  // an ON/OFF card whose word was ignored; only running out of rows clears it.
  found = true;
  const std::string_view name = rtrim(card);
  for (const auto& row : hydro_card_table())
    for (const char* n : row.names)
      if (name == n) {
        const CardValue v = read_value(row);
        // An ON/OFF card with another word keeps the setting (warned).
        if (row.kind == Kind::OnOff && v.w == "unchanged") return;
        // Tested before apply so that a NaN or an infinity on a Real card never reaches a setting.
        if (row.kind == Kind::Real && !std::isfinite(v.r))
          CARD_VALUE_FATAL(card_line(), "  Card value is not a number", card_where());
        row.apply(name, v);
        // The lookup uses the row's first name, so MINIMUM_DEPTH is held to the range of
        // MIN_DEPTH; rows without an entry give null and go unchecked. What is tested is the value
        // as read, not as stored: WSE_MAX is checked in metres although its setting holds the
        // level times gravity.
        if (const VALUE_RANGE* r = card_range_of(kHydroRanges, row.names[0]))
          CARD_RANGE_CHECK(row.kind == Kind::Int ? double(v.i) : double(v.r), *r);
        return;
      }
  found = false;
}

}  // namespace vrx
