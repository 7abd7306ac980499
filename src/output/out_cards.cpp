// Output settings: defaults and the output card reader.
#include <algorithm>

#include "boundary/boundary.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/tokens.h"
#include "grid/grid.h"
#include "output/output.h"

namespace vrx {

// Reads the output cards of a run's control file into shared settings, chiefly out_settings,
// out_times, obscells and savepts. OUT_DEFAULTS must run first, because it replaces those settings
// whole and would wipe what earlier cards had set. The card loop then hands card names to
// OUT_CARDS, which tries the on/off switch table, then a chain of named cards and small lookup
// tables, and reports through found whether the name was one of its own. Cards that open a block
// or list pass to a reader that goes on through the following lines, as OBSCELL_LIST_READ does for
// observation cells.
const std::vector<OUT_SWITCH_ROW>& out_switch_table() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid. A
  // row holds the switch index, its default and the card names that set it. Names are matched
  // letter for letter, so altering a spelling here means control files that use it are no longer
  // recognised. Four switches start on: SW_VEL_MAG, SW_CONC, SW_CAPAC and SW_MORPH.
  static const std::vector<OUT_SWITCH_ROW> rows = {
      {SW_PRESSURE, false, {"PRESSURE_OUTPUT", "WATER_PRESSURE_OUTPUT", "OUTPUT_PRESSURE", "PRES_OUTPUT", "OUTPUT_WATER_PRESSURE"}},
      {SW_TOTAL_DEPTH, false, {"TOTAL_DEPTH_OUTPUT", "WATER_DEPTH_OUTPUT", "TOTAL_WATER_DEPTH_OUTPUT", "OUTPUT_WATER_DEPTH"}},
      {SW_PRED_WATER_DEPTH, false, {"PRED_WATER_DEPTH_OUTPUT", "PREDICTED_TOTAL_WATER_DEPTH_OUTPUT", "PREDICTED_WATER_DEPTH_OUTPUT"}},
      {SW_PRED_WATER_LEVEL, false, {"PREDICTED_WATER_LEVEL_OUTPUT", "PREDICTED_WATER_ELEVATION_OUTPUT", "PRED_WATER_LEVEL_OUTPUT", "PREDICTED_WATER_SURFACE_ELEVATION_OUTPUT"}},
      {SW_WATER_LEVEL_GRADIENT, false, {"WATER_LEVEL_GRADIENT_OUTPUT", "OUTPUT_WATER_LEVEL_GRADIENT"}},
      {SW_PRESSURE_GRADIENT, false, {"PRESSURE_GRADIENT_OUTPUT", "WATER_PRES_GRAD_OUTPUT", "OUTPUT_PRESSURE_GRADIENT", "PRES_GRAD_OUTPUT"}},
      {SW_PRESSURE_CORRECTION, false, {"PRESSURE_CORRECTION_OUTPUT", "PRES_COR_OUTPUT", "OUTPUT_PRES_COR", "OUTPUT_PRESSURE_CORRECTION"}},
      {SW_PRESSURE_CORRECTION_GRADIENT, false, {"PRESSURE_CORRECTION_GRADIENT_OUTPUT", "PRES_COR_GRAD_OUTPUT", "OUTPUT_PRES_COR_GRAD", "OUTPUT_PRESSURE_CORRECTION_GRADIENT"}},
      {SW_PRESSURE_RESIDUALS, false, {"PRESSURE_RESIDUALS_OUTPUT", "OUTPUT_PRESSURE_RESIDUALS"}},
      {SW_VOL_RES, false, {"VOL_RES_OUTPUT", "VOLUME_RESIDUAL_OUTPUT", "OUTPUT_VOLUME_RESIDUAL", "VOLUME_BALANCE_OUTPUT", "OUTPUT_VOLUME_BALANCE"}},
      {SW_VEL_MAG, true, {"VEL_MAG_OUTPUT", "OUTPUT_VELOCITY_MAGNITUDE", "VELOCITY_MAGNITUDE_OUTPUT"}},
      {SW_TOTAL_VEL, false, {"TOTAL_VEL_OUTPUT", "OUTPUT_TOTAL_VELOCITY", "TOTAL_FLUX_VELOCITY_OUTPUT", "TOTAL_FLUX_VEL_OUTPUT"}},
      {SW_TOTAL_VEL_MAG, false, {"TOTAL_VEL_MAG_OUTPUT", "OUTPUT_TOTAL_VELOCITY_MAGNITUDE", "TOTAL_FLUX_VELOCITY_MAG_OUTPUT", "TOTAL_FLUX_VEL_MAG_OUTPUT"}},
      {SW_PRED_CUR_VEL, false, {"PRED_CUR_VEL_OUTPUT", "PREDICTED_CURRENT_VELOCITY_OUTPUT"}},
      {SW_VELOCITY_GRADIENT, false, {"VELOCITY_GRADIENT_OUTPUT", "OUTPUT_VELOCITY_GRADIENT"}},
      {SW_VELOCITY_CURVATURE, false, {"VELOCITY_CURVATURE_OUTPUT", "OUTPUT_VELOCITY_CURVATURE"}},
      {SW_STREAMWISE_CURVATURE, false, {"STREAMWISE_CURVATURE_OUTPUT", "OUTPUT_STREAMWISE_CURVATURE"}},
      {SW_VELOCITY_RESIDUALS, false, {"VELOCITY_RESIDUALS_OUTPUT", "OUTPUT_VELOCITY_RESIDUALS"}},
      {SW_CONC, true, {"CONC_OUTPUT", "CONCENTRATION_OUTPUT", "OUTPUT_CONC", "OUTPUT_CONCENTRATION"}},
      {SW_CAPAC, true, {"CAPAC_OUTPUT", "CAPACITY_OUTPUT", "OUTPUT_CAPAC", "OUTPUT_CAPACITY"}},
      {SW_FRAC_SUSP, false, {"FRAC_SUSP_OUTPUT", "SUSP_FRAC_OUTPUT", "OUTPUT_FRAC_SUSP", "FRACTION_SUSPENDED_OUTPUT"}},
      {SW_CONC_FRAC, false, {"CONC_FRAC_OUTPUT", "OUTPUT_CONC_FRAC", "OUTPUT_CONCENCTRATION_FRACTION"}},
      {SW_ADAPTATION_COEF_TOTAL, false, {"ADAPTATION_COEFFICIENT_TOTAL_OUTPUT", "OUTPUT_ADAPTATION_COEFFICIENT_TOTAL", "ADAPTATION_TOTAL_OUTPUT", "OUTPUT_ADAPTATION_TOTAL"}},
      {SW_MORPH, true, {"MORPH_OUTPUT", "OUTPUT_MORPH", "OUTPUT_MORPHOLOGY_CHANGE"}},
      {SW_BED_FRAC, false, {"BED_FRAC_OUTPUT", "BED_FRACTION_OUTPUT", "OUTPUT_BED_FRAC", "OUTPUT_BED_FRACTION", "SIZE_FRACTION_OUTPUT", "OUTPUT_SIZE_FRACTION", "SED_FRAC_OUTPUT", "OUTPUT_SED_FRACTION"}},
      {SW_THICKNESS, false, {"THICKNESS_OUTPUT", "OUTPUT_THICKNESS", "LAYER_THICKNESS_OUTPUT", "OUTPUT_LAYER_THICKNESS"}},
      {SW_WAVE_DISS, false, {"WAVE_DISS_OUTPUT", "WAVE_DISSIP_OUTPUT", "WAVE_BREAK_DISS_OUTPUT", "WAVE_DISSIPATION_OUTPUT"}},
      {SW_WAVE_BREAK_INDEX, false, {"WAVE_BREAK_INDEX_OUTPUT", "WAVE_BREAKING_INDEX_OUTPUT"}},
      {SW_WAVE_RAD, false, {"WAVE_RAD_OUTPUT", "WAVE_STRESS_OUTPUT", "WAVE_RADIATION_STRESS_OUTPUT"}},
      {SW_WAVE_BOT_ORB_VEL, false, {"WAVE_BOT_ORB_VEL_OUTPUT", "WAVE_ORB_VEL_OUTPUT"}},
      {SW_WAVE_LENGTH, false, {"WAVE_LENGTH_OUTPUT", "OUTPUT_WAVE_LENGTH"}},
      {SW_WAVE_VELOCITY, false, {"WAVE_VELOCITY_OUTPUT", "OUTPUT_WAVE_VELOCITY", "WAVE_VEL_OUTPUT", "WAVE_FLUX_VELOCITY_OUTPUT"}},
      {SW_WAVE_VELOCITY_MAG, false, {"WAVE_VELOCITY_MAGNITUDE_OUTPUT", "OUTPUT_WAVE_VELOCITY_MAGNITUDE", "WAVE_VEL_MAG_OUTPUT", "WAVE_FLUX_VELOCITY_MAG_OUTPUT", "WAVE_FLUX_VEL_MAG_OUTPUT"}},
      {SW_ROLLER_ENERGY, false, {"ROLLER_ENERGY_OUTPUT", "OUTPUT_ROLLER_ENERGY"}},
      {SW_ROLLER_STRESS, false, {"ROLLER_STRESS_OUTPUT", "OUTPUT_ROLLER_STRESS"}},
      {SW_ROLLER_DISSIPATION, false, {"ROLLER_DISSIPATION_OUTPUT", "OUTPUT_ROLLER_DISSIPATION"}},
      {SW_WIND_MAG, false, {"WIND_MAG_OUTPUT", "OUTPUT_WIND_MAG", "WIND_MAGNITUDE_OUTPUT", "OUTPUT_WIND_MAGNITUDE"}},
      {SW_WIND_STRESS, false, {"WIND_STRESS_OUTPUT", "OUTPUT_WIND_STRESS"}},
      {SW_WIND_STRESS_MAG, false, {"WIND_STRESS_MAG_OUTPUT", "OUTPUT_WIND_STRESS_MAG"}},
      {SW_ATM_PRESS, false, {"ATM_PRESS_OUTPUT", "OUTPUT_ATM_PRESS", "ATM_PRES_OUTPUT", "OUTPUT_ATM_PRES", "OUTPUT_ATMOSPHERIC_PRESSURE"}},
      {SW_ATM_PRESS_GRAD, false, {"ATM_PRESS_GRAD_OUTPUT", "OUTPUT_ATM_PRESS_GRAD", "ATM_PRES_GRAD_OUTPUT", "OUTPUT_ATM_PRES_GRAD", "OUTPUT_ATMOSPHERIC_PRESSURE_GRADIENT"}},
      {SW_MEAN_BED_SHEAR_STRESS, false, {"MEAN_BED_SHEAR_STRESS_OUTPUT", "OUTPUT_MEAN_BED_SHEAR_STRESS"}},
      {SW_NORM_BED_ROUGH, false, {"NORMALIZED_BED_ROUGHNESS_OUTPUT", "NORMALIZED_ROUGHNESS_OUTPUT", "NORM_BED_ROUGH_OUTPUT"}},
      {SW_NORM_APP_ROUGH, false, {"NORMALIZED_APPARENT_ROUGHNESS_OUTPUT", "NORM_BED_APP_ROUGH_OUTPUT"}},
      {SW_ROUGHNESS_HEIGHT, false, {"ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_ROUGHNESS_HEIGHT"}},
      {SW_RIPPLE_ROUGHNESS, false, {"RIPPLE_ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_RIPPLE_ROUGHNESS_HEIGHT"}},
      {SW_MEGARIPPLE_ROUGHNESS, false, {"MEGARIPPLE_ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_MEGARIPPLE_ROUGHNESS_HEIGHT"}},
      {SW_DUNE_ROUGHNESS, false, {"DUNE_ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_DUNE_ROUGHNESS_HEIGHT"}},
      {SW_GRAIN_ROUGHNESS, false, {"GRAIN_ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_GRAIN_ROUGHNESS_HEIGHT"}},
      {SW_TRANSPORT_ROUGHNESS, false, {"TRANSPORT_ROUGHNESS_HEIGHT_OUTPUT", "OUTPUT_TRANSPORT_ROUGHNESS_HEIGHT"}},
      {SW_WAVE_DETAILS, false, {"OUTPUT_WAVE_DETAILS", "WAVE_OUTPUT_DETAILS"}},
      {SW_CELL_AREA, false, {"CELL_AREA_OUTPUT", "OUTPUT_CELL_AREA", "OUTPUT_AREA", "AREA_OUTPUT"}},
      {SW_CELL_TO_CELL, false, {"CELL_TO_CELL_OUTPUT", "OUTPUT_CELL_TO_CELL"}},
      {SW_CELL_TO_NODE, false, {"CELL_TO_NODE_OUTPUT", "OUTPUT_CELL_TO_NODE"}},
      {SW_NODE_TO_CELL, false, {"NODE_TO_CELL_OUTPUT", "OUTPUT_NODE_TO_CELL"}},
      {SW_GEOMETRY, false, {"GEOMETRY_OUTPUT", "OUTPUT_GEOMETRY", "GEO_CELLS_OUTPUT", "OUTPUT_GEO_CELLS"}},
      {SW_WAVE_FRAC_BREAK, false, {"WAVE_FRAC_BREAK_OUTPUT"}},
      {SW_WAVE_DISSIP_COEF, false, {"WAVE_DISSIP_COEF_OUTPUT", "WAVE_DISSIP_COEFF_OUTPUT"}},
      {SW_CONC_SUSP, false, {"CONC_SUSP_OUTPUT", "OUTPUT_CONC_SUSP", "OUTPUT_CONCENCTRATION_SUSPENDED"}},
      {SW_ADAPT_LENGTH_TOTAL, false, {"ADAPTATION_LENGTH_TOTAL_OUTPUT", "OUTPUT_ADAPTATION_LENGTH_TOTAL"}},
      {SW_ADAPT_LENGTH_SUSP, false, {"ADAPTATION_LENGTH_SUSPENDED_OUTPUT", "OUTPUT_ADAPTATION_SUSPENDED_TOTAL"}},
      {SW_ADAPT_LENGTH_BED, false, {"ADAPTATION_LENGTH_BED_OUTPUT", "OUTPUT_ADAPTATION_BED_TOTAL"}},
      {SW_SED_CORR_TOTAL, false, {"SEDIMENT_CORRECTION_TOTAL_OUTPUT", "OUTPUT_SEDIMENT_CORRECTION_TOTAL"}},
      {SW_SED_CORR_SUSP, false, {"SEDIMENT_CORRECTION_SUSPENDED_OUTPUT", "OUTPUT_SEDIMENT_CORRECTION_SUSPENDED"}},
      {SW_BEDLOAD_VELOCITY, false, {"BEDLOAD_VELOCITY_OUTPUT", "OUTPUT_BEDLOAD_VELOCITY", "BED_LOAD_VELOCITY_OUTPUT", "OUTPUT_BED_LOAD_VELOCITY"}},
      {SW_WIND_VELOCITY, false, {"OUTPUT_WIND_VELOCITY", "WIND_VELOCITY_OUTPUT"}},
      {SW_CELL_FROM_CELL, false, {"CELL_FROM_CELL_OUTPUT", "OUTPUT_CELL_FROM_CELL"}},
      {SW_WRITE_ASCII_INPUT, false, {"WRITE_ASCII_INPUT_FILES"}},
  };
  return rows;
}

namespace {

// Cards accepted without a value.
constexpr std::string_view kIgnored[] = {
    "ELEV_OBS_CELLS_END", "END", "FLOW_OBS_CELLS_END", "Q_TRANS_OBS_CELLS_END", "BED_OBS_CELLS_END",
    "GLBL_CONC_CAPAC_OUTPUT", "GLBL_CONCENTRATION_OUTPUT", "U_TIME_SERIES_OUTPUT",
    "V_TIME_SERIES_OUTPUT", "ETA_TIME_SERIES_OUTPUT", "X_FLOW_RATE_OUTPUT", "Y_FLOW_RATE_OUTPUT",
    "QX_TRANS_RATE_OUTPUT", "QY_TRANS_RATE_OUTPUT"};

// Pairs a card name with an index into a settings array. Several names may share one value, which
// is how alternative spellings reach the same entry. The view points at a string literal, so it
// never outlives its text.
struct NamedInt {
  std::string_view card;
  int value;
};

// Group file-name cards: the output set-up replaces the names they give.
constexpr NamedInt kGroupFileCards[] = {
    {"GLOBAL_WATER_LEVEL_OUTPUT", 1}, {"WSE_OUT_FILE", 1}, {"WSE_SOL_FILE", 1},
    {"GLOBAL_VELOCITY_OUTPUT", 2}, {"VEL_OUT_FILE", 2}, {"VEL_SOL_FILE", 2},
    {"GLOBAL_EDDY_VISCOSITY_OUTPUT", 3}, {"EDDY_VISCOSITY_OUT_FILE", 3}, {"EDDY_OUT_FILE", 3},
    {"VISC_OUT_FILE", 3}, {"VISC_SOL_FILE", 3},
    {"SED_OUT_FILE", 4}, {"SED_SOL_FILE", 4}, {"SEDIMENT_OUTPUT_FILE", 4},
    {"GLOBAL_MORPHOLOGY_OUTPUT", 5}, {"MORPH_OUT_FILE", 5}, {"MORPHOLOGY_OUTPUT_FILE", 5},
    {"GLOBAL_SALINITY_OUTPUT", 6}, {"SAL_OUT_FILE", 6}, {"SALT_OUT_FILE", 6}, {"SALINITY_OUTPUT_FILE", 6},
    {"GLOBAL_WAVES_OUTPUT", 7}, {"GLOBAL_WAVE_OUTPUT", 7}, {"WAVE_OUT_FILE", 7}, {"WAVES_OUT_FILE", 7},
    {"WAVE_SOL_FILE", 7},
    {"GLOBAL_WIND_OUTPUT", 8}, {"WIND_OUT_FILE", 8}, {"WIND_SOL_FILE", 8}, {"WIND_OUTPUT_FILE", 8},
    {"GLOBAL_TRANS_RATE_OUTPUT", 9}, {"TRANS_OUT_FILE", 9}, {"TRANSPORT_OUTPUT_FILE", 9},
    {"BED_OUT_FILE", 10}, {"BED_SOL_FILE", 10}, {"BEDCOMP_OUT_FILE", 10}, {"BEDCOMP_SOL_FILE", 10},
    {"SEDMIX_OUT_FILE", 11}, {"WAVEADV_OUT_FILE", 12}, {"WAVEADV_OUTPUT_FILE", 12},
    {"BED_SHEAR_STRESS_OUT_FILE", 13}, {"SHEAR_OUT_FILE", 13}, {"ROUGHNESS_OUT_FILE", 13},
    {"ROUGHNESS_OUTPUT_FILE", 13}};

// List-number cards of the groups read here (SALT and MET belong to the
// salinity and wind readers).
constexpr NamedInt kListCards[] = {
    {"WSE_OUT_TIMES_LIST", 1}, {"VEL_OUT_TIMES_LIST", 2}, {"EDDY_OUT_TIMES_LIST", 3},
    {"VISC_OUT_TIMES_LIST", 3}, {"EDDY_VISCOSITY_OUT_TIMES_LIST", 3}, {"SED_OUT_TIMES_LIST", 4},
    {"MORPH_OUT_TIMES_LIST", 5}, {"WAVE_OUT_TIMES_LIST", 7}, {"WAVES_OUT_TIMES_LIST", 7},
    {"TRANS_OUT_TIMES_LIST", 9}, {"BED_OUT_TIMES_LIST", 10}, {"BEDCOMP_OUT_TIMES_LIST", 10},
    {"SEDMIX_OUT_TIMES_LIST", 11}, {"FRAC_OUT_TIMES_LIST", 11}, {"WAVE_DETAILS_OUT_TIMES_LIST", 12},
    {"STRESS_OUT_TIMES_LIST", 13}, {"BED_SHEAR_STRESS_OUT_TIMES_LIST", 13},
    {"ROUGHNESS_OUT_TIMES_LIST", 13}, {"ROUGH_OUT_TIMES_LIST", 13},
    {"ROUGHNESS_STRESS_OUT_TIMES_LIST", 13}, {"FRICTION_OUT_TIMES_LIST", 13},
    {"FRIC_OUT_TIMES_LIST", 13}};

// The value indexes obscells.kind and must follow the numbering of set_kind_names: 1 time series,
// 2 flow rate, 3 transport, 4 bed composition.
constexpr NamedInt kIncrementCards[] = {{"TIME_SERIES_INCREMENT", 1},
                                        {"FLOW_RATE_INCREMENT", 2},
                                        {"Q_TRANS_RATE_INCREMENT", 3},
                                        {"BED_COMPOSITION_INCREMENT", 4}};

constexpr NamedInt kObsBlockCards[] = {{"ELEV_OBS_CELLS_BEGIN", 1}, {"HYDRO_OBS_CELLS_BEGIN", 1},
                                       {"TIME_SERIES_OBS_CELLS_BEGIN", 1}, {"FLOW_OBS_CELLS_BEGIN", 2},
                                       {"Q_TRANS_OBS_CELLS_BEGIN", 3}, {"BED_OBS_CELLS_BEGIN", 4}};

// These values index savepts.group, a numbering separate from the observation kinds and from the
// out_times groups: 4 is waves here but sediment in kGroupFileCards.
constexpr NamedInt kIntervalCards[] = {
    {"HYDRO_OUTPUT_INTERVAL", 1}, {"FLOW_OUTPUT_INTERVAL", 1}, {"SEDIMENT_OUTPUT_INTERVAL", 2},
    {"SALINITY_OUTPUT_INTERVAL", 3}, {"SALT_OUTPUT_INTERVAL", 3}, {"WAVE_OUTPUT_INTERVAL", 4},
    {"WAVES_OUTPUT_INTERVAL", 4}, {"MORPHOLOGY_OUTPUT_INTERVAL", 5}, {"MORPH_OUTPUT_INTERVAL", 5}};

// The physical range of the numbers of the output cards, in the units the
// settings hold: output intervals and observation increments are spans of
// time within a run (up to a million hours), save points stand within a
// million kilometres of the grid's origin. A value outside stops the run
// naming the card and its line.
constexpr CARD_RANGE kOutRanges[] = {
    {"OUTPUT_INTERVAL", {0.0, 3.6e9, "output interval (sec)"}},
    {"OBSERVATION_INCREMENT", {0.0, 3.6e9, "observation increment (sec)"}},
    {"SAVE_POINT", {-1.0e9, 1.0e9, "save point coordinate (m)"}},
    {"STATISTICS", {0.0, 3.6e9, "statistics time (sec)"}},
};

// N is deduced from the array, so one template serves tables of different lengths. It scans for an
// exact match and returns a pointer into the constant table, or null when the card is not there;
// OUT_CARDS uses that null to fall through to its next branch.
template <std::size_t N>
const NamedInt* find_named(const NamedInt (&table)[N], std::string_view card) {
  // The loop takes entries by reference because the address of the match is returned; a copy would
  // leave a dangling pointer.
  for (const auto& e : table)
    if (e.card == card) return &e;
  return nullptr;
}

// The value after the card name; a missing or unreadable value is fatal.
std::string card_text_value(std::string_view what) {
  // The reader starts at the beginning of the card line, so the first token is the card name and
  // has to be read off before the value.
  TokenReader r(card_line());
  std::string name, v;
  r.next(name);
  // Any nonzero status counts as missing here, since a text token has no number format to fail;
  // card_number_value tells the two cases apart.
  if (r.next(v) != 0) CARD_VALUE_FATAL(card_line(), std::string("  Missing Card Value: ") + std::string(what), card_where());
  return v;
}

// Reads the first token after the card name as a T. Later tokens on the line are not looked at,
// and range checks are left to the caller.
template <class T>
T card_number_value() {
  TokenReader r(card_line());
  std::string name;
  T v{};
  r.next(name);
  const int st = r.next(v);
  // A negative status means the line ended before a value, a positive one that the token could not
  // be read as a T. The message differs so the user knows whether to add a value or correct it.
  if (st != 0) CARD_VALUE_FATAL(card_line(), st < 0 ? "  Missing Card Value" : "  Invalid Card Value", card_where());
  return v;
}

// Fills in the name and the variable list of one observation kind. k must be 1 to 4: it indexes
// five-entry arrays without a check, and entry 0 is a blank that lets kinds count from 1. Current
// callers take k from kObsBlockCards, which keeps to that range.
void set_kind_names(int k) {
  static const char* names[5] = {"", "Time_Series", "Flow_Rate", "Transport", "Bed_Composition"};
  static const std::vector<std::string> vars[5] = {
      {}, {"u", "v", "eta", "velpro"}, {"Qx", "Qy"}, {"Csus", "qtx", "qty", "sal", "Csuspro"}, {"bed"}};
  obscells.kind[k].name = names[k];
  obscells.kind[k].vars = vars[k];
}

}  // namespace

// Gives access by row name to the range table private to this file. Callers below dereference the
// result without a test, so the name passed must match a row of kOutRanges exactly.
const VALUE_RANGE* out_card_range(std::string_view row) { return card_range_of(kOutRanges, row); }

// Reads one block of cell ids into obscells.kind[k], starting with the block's begin card as the
// current line. It moves the card position through the block, so the caller must not read those
// lines again. Repeated blocks of a kind add to the same list, and ids are not compared for
// duplicates.
void OBSCELL_LIST_READ(int k) {
  OBSCELL_KIND& kind = obscells.kind[k];
  // Tested before kind.on is set below, otherwise the first block would look like a repeat. An
  // earlier block that stored no cells gives no warning.
  if (kind.on && !kind.cells.empty())
    DIAG_WARNING("A second observation-cell block of kind " + kind.name + " at",
                 card_where().substr(2), "  Its cells are appended to the first block's.");
  set_kind_names(k);
  // Marks that a block of this kind was seen, even if it turns out empty; obs_on at the end also
  // needs stored cells.
  kind.on = true;
  // The block ends at its own end card (X_OBS_CELLS_END for X_OBS_CELLS_BEGIN)
  // or END; every other line holds one cell id first.
  const std::string begin = card_name_of(card_line());
  // Swaps the _BEGIN suffix for _END: ELEV_OBS_CELLS_BEGIN has 20 characters, the first 14 are
  // kept, and the result is ELEV_OBS_CELLS_END. The length test comes first because size() is
  // unsigned and a short name would make the subtraction wrap round.
  const std::string own_end =
      begin.size() > 6 && begin.substr(begin.size() - 6) == "_BEGIN" ? begin.substr(0, begin.size() - 6) + "_END" : "END";
  const CARD_BLOCK b = card_block_start("Observation cell", begin, {own_end, "END"}, {"BOUNDARY_BEGIN"});
  constexpr std::size_t kMaxCells = 1000;  // the cells one block's list holds
  // given counts the ids of this block alone, including those past the limit, so a second block of
  // the same kind gets its own 1000. first_beyond stays 0 until an id is dropped, then keeps the
  // line of the first one.
  std::size_t given = 0, first_beyond = 0;
  std::string word;
  while (card_block_next(b, word)) {
    TokenReader r(card_line());
    int id = 0;
    // A line whose first token is not an integer stops the run here, so a mistyped id is not
    // skipped quietly.
    if (r.next(id) != 0)
      CARD_VALUE_FATAL(card_line(),
                       "  An observation-cell block holds cell ids, one a line, up to " + own_end + ": \"" + word +
                           "\" is not a cell id",
                       card_where());
    // An id of 0 closes the block early, without an end card. Ids already stored are kept.
    if (id == 0) {
      control.cur -= 1;  // the card loop reads this line next
      break;
    }
    // The count goes up before the test, so the 1000th id is stored and the 1001st is the first
    // one dropped.
    if (++given > kMaxCells) {
      if (first_beyond == 0) first_beyond = card_line_number();
      // Reading goes on past the limit so that the rest of the block is consumed and counted;
      // leaving the loop here would hand the remaining ids to the card loop as if they were cards.
      continue;
    }
    // cells and lines run in parallel: entry i of lines is the control-file line that gave entry i
    // of cells. Add to or remove from both together.
    kind.cells.push_back(id);
    kind.lines.push_back(static_cast<int>(card_line_number()));
  }
  // With 1003 ids in the block, given ends at 1003, 1000 are stored, and the warning names the
  // line of the 1001st.
  if (given > kMaxCells)
    DIAG_WARNING("Observation-cell block " + begin + " holds " + std::to_string(given) + " cells: the first " +
                     std::to_string(kMaxCells) + " are written",
                 "  The cells from line " + std::to_string(first_beyond) + " on are not written",
                 card_block_where(b));
  if (kind.cells.empty())
    DIAG_WARNING("Observation-cell block " + begin + " holds no cells: it writes nothing", card_block_where(b));
  // One flag serves all four kinds: any kind with at least one cell raises it, and an empty block
  // of another kind does not lower it.
  if (!kind.cells.empty()) out_settings.obs_on = true;
}

void OUT_DEFAULTS() {
  // The whole struct is replaced first; the path and switch defaults must follow, or this
  // assignment would erase them.
  out_settings = OUT_SETTINGS{};
  out_settings.out_path = run_files.flow_path;
  // Takes each default from the same table that OUT_CARDS matches against, so a switch added there
  // gets its default and its cards in one place.
  for (const auto& row : out_switch_table()) out_settings.sw[row.sw] = row.default_on;
  obscells = OBSCELL_SET{};
  SAVEPT_DEFAULTS();
  // Groups and lists are filled by the cards and the output set-up.
  out_times = OUT_TIMES{};
  // The ASCII and Tecplot writers are reset by their own routines, apart from the structs assigned
  // above.
  OUT_ASCII_RESET();
  OUT_TECPLOT_RESET();
}

// Handles one card whose line is the current one. found starts true and is cleared only at the end
// of the chain, so a new branch needs no code to claim its card, while an unknown name comes back
// false. A repeated single-value card overwrites the earlier setting.
void OUT_CARDS(std::string_view card, bool& found) {
  found = true;
  int st = 0;
  for (const auto& row : out_switch_table()) {
    // Rows that do not list the card are passed over; the first row that does is handled and ends
    // the call, so a card name should stand in one row only.
    if (std::find(row.cards.begin(), row.cards.end(), card) == row.cards.end()) continue;
    // v starts from the current setting, so if the call leaves it alone, writing it back changes
    // nothing.
    bool v = out_settings.sw[row.sw];
    CARD_ONOFF(v, st);
    out_settings.sw[row.sw] = v;
    // These four switches are held twice, in out_settings.sw and in grid_output, and both must
    // change together. Another switch that the grid module reads from grid_output needs its own
    // case here.
    switch (row.sw) {  // switches the grid module honours itself
      case SW_CELL_TO_CELL: grid_output.cell2cell = v; break;
      case SW_CELL_TO_NODE: grid_output.cell2node = v; break;
      case SW_NODE_TO_CELL: grid_output.node2cell = v; break;
      case SW_GEOMETRY: grid_output.geometry = v; break;
      default: break;
    }
    return;
  }
  if (card == "SIMULATION_LABEL") {
    out_settings.sim_label = card_text_value("a label");
  } else if (card == "OUTPUT_PATH") {
    // A relative folder lies in the control file's folder.
    out_settings.out_path = card_file_path(card_text_value("a path"));
    CARD_FILE_NAME_END(2);
  } else if (card == "SAVE_POINT_LABEL") {
    savepts.label = card_text_value("a label");
  } else if (card == "SAVE_POINT_BEGIN") {
    SAVEPT_BLOCK();
  } else if (card == "SAVE_POINT") {
    // The line reads: card name, point name, cell id, x, y, then optional words. For SAVE_POINT P1
    // 120 350.5 80 the name is P1, the cell 120, x 350.5 and y 80.
    TokenReader r(card_line());
    std::string nm, name;
    int cell = 0;
    float x = 0.0f, y = 0.0f;
    r.next(nm);
    // The tokens are read left to right and the first failure stops the rest, so the order of the
    // tests is the order of the columns.
    if (r.next(name) != 0 || r.next(cell) != 0 || r.next(x) != 0 || r.next(y) != 0)
      CARD_VALUE_FATAL(card_line(), "  A save point needs a name, a cell id, x and y", card_where());
    std::vector<std::string> words;
    // The size is tested before the read, so at most five words are taken and a sixth is left
    // unread. No words at all is accepted by this loop.
    std::string w;
    while (words.size() < 5 && r.next(w) == 0) words.push_back(w);
    SAVEPT_WORDS_CHECK(words, card_line());
    // x and y are checked one at a time against the same limits, -1.0e9 to 1.0e9 m. These checks
    // and the ones around them come before SAVEPT_ADD, so the point is examined before it joins
    // the list.
    for (const float c : {x, y}) CARD_RANGE_CHECK(c, *out_card_range("SAVE_POINT"));
    SAVEPT_CELL_CHECK(cell);
    SAVEPT_NO_GROUP_WARN(name, words, card_where());
    SAVEPT_ADD(name, cell, x, y, words, card_where());
  } else if (const NamedInt* ei = find_named(kIntervalCards, card)) {
    int st = 0;
    // The index comes from kIntervalCards, so SALT_OUTPUT_INTERVAL and SALINITY_OUTPUT_INTERVAL
    // both set group 3. The range row is in seconds, the unit the interval is held in, not in
    // hours.
    CARD_VALUE_UNITS("hrs", "sec", savepts.group[ei->value].interval, st, out_card_range("OUTPUT_INTERVAL"));
  } else if (card == "XMDF_COMPRESSION") {
    const std::string w = card_text_value("ON or OFF");
    // Padding with blanks before cutting to three characters lets ON match only as a whole word:
    // ON becomes "ON ", while ONE stays ONE and is refused. OFF is compared on its first three
    // letters, so a longer word starting with OFF also counts.
    std::string head = (w + "   ").substr(0, 3);
    // The setting is a number, 1 or 0, rather than a bool. An unknown word only warns and keeps
    // the old value, whereas a missing word has already stopped the run in card_text_value.
    if (head == "ON ") out_settings.xmdf_compression = 1;
    else if (head == "OFF") out_settings.xmdf_compression = 0;
    else
      DIAG_WARNING("Unknown value of XMDF_COMPRESSION: " + w, card_where().substr(2),
                   "  The compression setting is unchanged.");
  } else if (card == "GLOBAL_TECPLOT_FILES") {
    CARD_ONOFF(out_settings.tecplot, st);
  } else if (card == "GLOBAL_SUPER_FILES" || card == "GLOBAL_SUPER_ASCII") {
    CARD_ONOFF(out_settings.super_files, st);
  } else if (card == "OUTPUT_GLOBAL_XMDF" || card == "GLOBAL_XMDF" || card == "GLOBAL_XMDF_OUTPUT") {
    CARD_ONOFF(out_settings.global_xmdf, st);
  } else if (card == "OUTPUT_ASCII_INPUT") {
    CARD_ONOFF(out_settings.ascii_input, st);
    // The grid and boundary modules hold their own copies of this switch; all three are set here
    // so that they agree.
    grid_output.ascii_input = out_settings.ascii_input;
    bound_output.ascii_input = out_settings.ascii_input;
  } else if (const NamedInt* e = find_named(kIncrementCards, card)) {
    // The number is taken as seconds, with no unit conversion as the interval cards have:
    // TIME_SERIES_INCREMENT 600 stores 600 in kind[1]. The range check follows on the stored
    // value.
    obscells.kind[e->value].increment = card_number_value<float>();
    CARD_RANGE_CHECK(obscells.kind[e->value].increment, *out_card_range("OBSERVATION_INCREMENT"));
  } else if (const NamedInt* e2 = find_named(kObsBlockCards, card)) {
    // The block reader moves the card position on, so the card loop resumes after the block, or at
    // the line with id 0 if one closed it.
    OBSCELL_LIST_READ(e2->value);
  } else if (const NamedInt* e3 = find_named(kListCards, card)) {
    // Reads which time list a group uses: WSE_OUT_TIMES_LIST 2 sets group[1].list to 2. The upper
    // limit of 4 matches the TIME_LIST_1 to TIME_LIST_4 cards below; 0 is accepted too, though no
    // card defines a list 0.
    const int n = card_number_value<int>();
    if (n < 0 || n > 4)
      CARD_VALUE_FATAL(card_line(), "  The list number must be 0 to 4", card_where());
    out_times.group[e3->value].list = n;
  } else if (const NamedInt* e4 = find_named(kGroupFileCards, card)) {
    // A missing name still stops the run, even though a name that is given draws only a warning.
    const std::string name = card_text_value("a file name");
    out_times.group[e4->value].file = name;
    DIAG_WARNING("The file name of card " + std::string(card) + " is not used:",
                 "  Output group files are named after the control file.");
  } else if (card.size() == 11 && card.substr(0, 10) == "TIME_LIST_" && card[10] >= '1' && card[10] <= '4') {
    // The exact length leaves room for one digit, so TIME_LIST_3 passes 3, while TIME_LIST_5 and
    // TIME_LIST_10 are not taken here. Subtracting '0' turns the digit character into its number.
    OUT_TIMELIST_READ(card[10] - '0');
  } else if (card.size() == 13 && card.substr(0, 12) == "TIME_SERIES_" && card[12] >= '1' && card[12] <= '4') {
    // Same scheme with a 12-character prefix. The length of 13 also keeps longer names with this
    // prefix, such as TIME_SERIES_INCREMENT, out of this branch.
    OUT_TIMESERIES_READ(card[12] - '0');
  } else if (std::find(std::begin(kIgnored), std::end(kIgnored), card) == std::end(kIgnored)) {
    // Reached only when no branch took the card and it is not in kIgnored. An ignored card changes
    // no setting but leaves found true, so it is not reported as unknown.
    found = false;
  }
}

}  // namespace vrx
