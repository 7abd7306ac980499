// The card chain of the flow set-up.
#include "program/card_chain.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "boundary/boundary.h"
#include "coupling/steering.h"
#include "flow/flow.h"
#include "output/hotstart.h"
#include "dredging/dredging.h"
#include "program/flow_run.h"
#include "program/program_areas.h"
#include "solvers/solve.h"

namespace vrx {

namespace {
bool sediment_on() { return sed_params.sedtrans; }
bool salinity_on() { return salinity.saltrans; }
bool obscells_on() { return out_settings.obs_on; }
bool savepoints_on() { return out_settings.savept_on; }
bool dredging_on() { return dredge_data.dredging; }
}  // namespace

// The dredging set-up: the operations on the grid, then their report.
void DREDGE_SETUP_STEP() {
  DREDGE_INIT();
  DREDGE_SETUP_WRITE();
}

void DER_SETUP_STEP() { DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION); }

// Rows 1-17 are the seventeen card readers in the order a card is offered to
// them; rows 18-22 are subsystems without a card reader. The numbers are the
// positions in the defaults, initialisation and summary sequences (0: none).
// The coupling's defaults are set before the command line is read, so its
// row has none here. Equal positions keep the row order: the dredging
// defaults follow the salinity's, its set-up the sediment's.
const std::array<CARD_CHAIN_ROW, 22> CARD_CHAIN = {{
    // area                   cards               defaults                initialisation                     summary
    {"coupling",              STEERING_CARDS_SKIP, nullptr, 0,            nullptr, 0, nullptr,               nullptr, 0},
    {"grid",                  GRID_CARDS,         GRID_DEFAULTS, 1,       GEO_INIT, 1, nullptr,              GRID_SUMMARY, 3},
    {"hydrodynamics",         FLOW_HYDRO_CARDS,   FLOW_DEFAULTS, 2,       FLOW_INIT, 5, nullptr,             FLOW_SUMMARY, 4},
    {"boundaries",            BOUND_CARDS,        BOUND_DEFAULTS, 5,      BOUND_INIT, 2, nullptr,            BOUND_SUMMARY, 5},
    {"structures",            STRUCT_CARDS,       STRUCT_DEFAULTS, 6,     STRUCT_INIT, 3, nullptr,           STRUCT_SUMMARY, 6},
    {"friction",              FRIC_CARDS,         FRIC_DEFAULTS, 4,       FRIC_INIT, 8, nullptr,             FRIC_SUMMARY, 7},
    {"hot start",             HOTSTART_CARDS,     HOTSTART_DEFAULTS, 7,   nullptr, 0, nullptr,               HOTSTART_SUMMARY, 14},
    {"sediment",              SED_CARDS,          SED_DEFAULTS, 8,        SED_INIT, 10, sediment_on,         SED_SUMMARY, 9},
    {"salinity",              SAL_CARDS,          SAL_DEFAULTS, 9,        SAL_INIT, 11, salinity_on,         SAL_SUMMARY, 10},
    {"dredging",              DREDGE_CARDS,       DREDGE_DEFAULTS, 9,     DREDGE_SETUP_STEP, 10, dredging_on, nullptr, 0},
    {"wind",                  WIND_CARDS,         WIND_DEFAULTS, 10,      WIND_INIT, 9, nullptr,             WIND_SUMMARY, 8},
    {"roller",                ROLLER_CARDS,       ROLLER_DEFAULTS, 11,    nullptr, 0, nullptr,               ROLLER_SUMMARY, 13},
    {"output",                OUT_CARDS,          OUT_DEFAULTS, 12,       OUT_FILES_INIT, 12, nullptr,       OUT_SUMMARY, 11},
    {"diagnostics",           DIAG_CARDS,         DIAG_DEFAULTS, 15,      nullptr, 0, nullptr,               DIAG_SUMMARY, 2},
    {"constant waves",        WAVE_CONST_CARDS,   WAVE_CONST_DEFAULTS, 16, nullptr, 0, nullptr,              nullptr, 0},
    {"spatial derivatives",   DER_CARDS,          DER_DEFAULTS, 14,       DER_SETUP_STEP, 7, nullptr,        nullptr, 0},
    {"statistics",            STAT_CARDS,         STAT_DEFAULTS, 13,      STAT_INIT, 15, nullptr,            STAT_SUMMARY, 12},
    {"solvers",               nullptr,            SOLVER_DEFAULTS, 3,     SOLVER_INIT, 4, nullptr,           nullptr, 0},
    {"interpolation",         nullptr,            nullptr, 0,             INTERP_INIT, 6, nullptr,           nullptr, 0},
    {"observation cells",     nullptr,            nullptr, 0,             OBSCELL_INIT, 13, obscells_on,     nullptr, 0},
    {"save points",           nullptr,            nullptr, 0,             SAVEPT_INIT, 14, savepoints_on,    nullptr, 0},
    {"run settings",          nullptr,            nullptr, 0,             nullptr, 0, nullptr,               RUN_SETTINGS_SUMMARY, 1},
}};

namespace {
struct PhaseItem {
  int order;
  const CARD_CHAIN_ROW* row;
};

std::vector<PhaseItem> phase_items(ChainPhase phase) {
  std::vector<PhaseItem> items;
  for (const auto& r : CARD_CHAIN) {
    int order = 0;
    switch (phase) {
      case ChainPhase::Defaults: order = r.defaults ? r.defaults_order : 0; break;
      case ChainPhase::Init: order = r.init ? r.init_order : 0; break;
      case ChainPhase::Summary: order = r.summary ? r.summary_order : 0; break;
    }
    if (order > 0) items.push_back({order, &r});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const PhaseItem& a, const PhaseItem& b) { return a.order < b.order; });
  return items;
}

ChainEntry entry_of(const CARD_CHAIN_ROW& r, ChainPhase phase) {
  switch (phase) {
    case ChainPhase::Defaults: return r.defaults;
    case ChainPhase::Init: return r.init;
    case ChainPhase::Summary: return r.summary;
  }
  return nullptr;
}
}  // namespace

std::vector<ChainEntry> chain_phase(ChainPhase phase) {
  std::vector<ChainEntry> v;
  for (const auto& it : phase_items(phase)) v.push_back(entry_of(*it.row, phase));
  return v;
}

std::vector<ChainCards> chain_readers() {
  std::vector<ChainCards> v;
  for (const auto& r : CARD_CHAIN)
    if (r.cards) v.push_back(r.cards);
  return v;
}

void CHAIN_DEFAULTS() {
  for (const auto& it : phase_items(ChainPhase::Defaults)) it.row->defaults();
}

bool CHAIN_OFFER_CARD(std::string_view card) {
  const std::size_t line = control.cur;
  CARD_FILE_NAME_HEARD("", card);
  for (const auto& r : CARD_CHAIN) {
    if (!r.cards) continue;
    control.cur = line;  // every reader sees the card's own line
    bool found = false;
    r.cards(card, found);
    if (found) return true;
  }
  return false;
}

void CHAIN_INIT() {
  for (const auto& it : phase_items(ChainPhase::Init))
    if (!it.row->init_when || it.row->init_when()) it.row->init();
}

void CHAIN_SUMMARIES() {
  for (const auto& it : phase_items(ChainPhase::Summary)) it.row->summary();
}

namespace {

// ", on lines 3 and 5 of bay.vxcards"
std::string at_lines(std::size_t a, std::size_t b) {
  return ", on lines " + std::to_string(a) + " and " + std::to_string(b) + " of " + control.path;
}

// Cards each of whose occurrences defines one more thing (a boundary, a save
// point, a size class, an observation list, ...), and the end lines that
// blocks leave to the loop: given again, they are not a second value of one
// setting.
bool defines_one_more(std::string_view card) {
  static constexpr std::string_view kMore[] = {
      "SAVE_POINT", "SAVE_POINT_BEGIN",
      "BOUNDARY_BEGIN", "QDRIVER_CELLSTRING", "TIDAL_CELLSTRING", "TIDAL_CONSTITUENTS_BEGIN",
      "HARMONIC_CELLSTRING", "HARMONIC_BEGIN", "HARMONICS_BEGIN", "HARMONIC_COMPONENTS_BEGIN",
      "TIDAL_CORRECTIONS", "HDRIVER_CELLSTRING", "MULTI_HDRIVER_CELLSTRING", "MULTI_VDRIVER_CELLSTRING",
      "MULTI_HVDRIVER_CELLSTRING", "CROSS-SHORE_CELLSTRING", "CROSS_SHORE_CELLSTRING",
      "ELEV_OBS_CELLS_BEGIN", "HYDRO_OBS_CELLS_BEGIN", "TIME_SERIES_OBS_CELLS_BEGIN",
      "FLOW_OBS_CELLS_BEGIN", "Q_TRANS_OBS_CELLS_BEGIN", "BED_OBS_CELLS_BEGIN",
      "SEDIMENT_SIZE_CLASS_BEGIN", "BED_LAYER_BEGIN", "SEDIMENT_SOURCE_CELLSTRING",
      "SEDIMENT_FLUX_CELLSTRING", "SALINITY_CELLSTRING", "SALINITY_BOUNDARY_BEGIN",
      "DREDGE_OPERATION_BEGIN", "MET_STATION_BEGIN", "METEOROLOGICAL_STATION_BEGIN", "MET_STA_BEGIN"};
  if (card == "END" || (card.size() > 4 && card.substr(card.size() - 4) == "_END")) return true;
  return std::find(std::begin(kMore), std::end(kMore), card) != std::end(kMore);
}

// The cell string of the boundary block that begins on line `begin` (0-based):
// its CELLSTRING or NODESTRING card with the values, "" when the block names
// none before it ends.
std::string boundary_cellstring(std::size_t begin, std::size_t end) {
  for (std::size_t i = begin + 1; i < end; ++i) {
    const auto t = tokenize(control.lines[i]);
    if (t.empty()) continue;
    if (t[0] == "BOUNDARY_END" || t[0] == "BOUNDARY_BEGIN") break;
    if (t[0] != "CELLSTRING" && t[0] != "NODESTRING") continue;
    std::string key;
    for (const auto& w : t) key += (key.empty() ? "" : " ") + w;
    return key;
  }
  return "";
}

// Hours with four decimals, without leading blanks.
std::string hours(double h) {
  const std::string t = fmt_F(h, 14, 4);
  return t.substr(t.find_first_not_of(' '));
}

// The first token of every card line after END_PARAMETERS (comments and
// blank lines are not cards), with its line: the first five, then a count.
std::string cards_after(std::size_t end) {
  std::string list;
  int n = 0;
  for (std::size_t i = end + 1; i < control.lines.size(); ++i) {
    const std::string card = card_name_of(control.lines[i]);
    if (card.empty() || is_comment_token(card)) continue;
    if (++n <= 5) list += std::string(n > 1 ? ", " : "") + card + " (line " + std::to_string(i + 1) + ")";
  }
  if (n > 5) list += " and " + std::to_string(n - 5) + " more";
  return list;
}

}  // namespace

void CHAIN_READ_CARDS() {
  card_loop = CARD_LOOP_RECORD{};
  card_loop.path = control.path;
  cards_unknown = CARD_UNKNOWN_RECORD{};
  const std::size_t nlines = control.lines.size();
  std::size_t end = nlines;
  for (std::size_t i = 0; i < nlines && end == nlines; ++i)
    if (is_end_card(card_name_of(control.lines[i]))) end = i;
  if (end < nlines) card_loop.end_line = end + 1;

  // The boundary blocks of each cell string, by their first line.
  std::map<std::string, std::vector<std::size_t>> blocks;
  for (std::size_t i = 0; i < end; ++i)
    if (card_name_of(control.lines[i]) == "BOUNDARY_BEGIN")
      if (std::string key = boundary_cellstring(i, end); !key.empty()) blocks[key].push_back(i);

  for (std::size_t i = 0; i < end; ++i) {
    control.cur = i;
    const std::string card = card_name_of(control.lines[i]);
    if (card.empty() || is_comment_token(card)) continue;
    const std::size_t line = i + 1;

    // A boundary block whose cell string a later block names again is read
    // (its errors are reported) and then given up: the later block holds.
    std::optional<BOUNDARY_DATA> before;
    std::size_t later = 0;
    std::string cellstring;
    if (card == "BOUNDARY_BEGIN") {
      cellstring = boundary_cellstring(i, end);
      if (!cellstring.empty() && blocks[cellstring].back() != i) {
        later = blocks[cellstring].back() + 1;
        before = bnd;
      }
    }

    const bool found = CHAIN_OFFER_CARD(card);
    if (before) {
      bnd = std::move(*before);
      DIAG_WARNING("Boundary block given again for " + cellstring + at_lines(line, later),
                   "  The block of line " + std::to_string(later) + " is taken; the block of line " +
                       std::to_string(line) + " is ignored.");
    } else if (!found) {
      CARD_UNKNOWN(card);
    } else if (!defines_one_more(card)) {
      auto [it, first] = card_loop.taken_at.try_emplace(card, line);
      if (!first) {
        // The input version is read by the pre-scan, which takes the first.
        const std::size_t taken = card == "VRX_VERSION" ? it->second : line;
        const std::size_t other = taken == line ? it->second : line;
        DIAG_WARNING(card + " given twice" + at_lines(it->second, line),
                     "  The card of line " + std::to_string(taken) + " is taken; the card of line " +
                         std::to_string(other) + " is ignored.");
        it->second = taken;
      }
    }
    // A block card leaves the cursor on its last line.
    i = std::max(i, control.cur);
  }

  if (end < nlines) {
    const std::string after = cards_after(end);
    if (!after.empty())
      DIAG_WARNING("Cards after END_PARAMETERS (line " + std::to_string(end + 1) + " of " + control.path +
                       ") are not read:",
                   "  " + after, "  END_PARAMETERS ends the cards of the run.");
  } else {
    // A control file ends with END_PARAMETERS: one without it may have been
    // cut short (a copy or a save that did not finish), its last cards lost.
    DIAG_WARNING("The control file " + control.path + " ends without END_PARAMETERS (after line " +
                     std::to_string(nlines) + ")",
                 "  Every card to the end of the file is read; if cards are missing, the file may have been cut short.");
  }
  control.cur = 0;
}

void CHAIN_START_CHECK() {
  const FLOW_CLOCK& c = flow_clock;
  const double start = c.TIME_SEC8, end = c.TIME_END;
  if (!hotstart.coldstart)
    DIAG_MESSAGE(" ", "Continuing from " + hotstart.ic_file + " at " + hours(start / 3600.0) + " hrs");
  // A cold start shorter than one step stops at the hydrodynamic set-up; a
  // continued run starts where its file left off, and DURATION_RUN counts
  // from the start of the first run.
  if (hotstart.coldstart || end - start >= 0.999 * c.HYDRO_TIMESTEP) return;
  const std::string line = c.duration_line > 0 ? ", line " + std::to_string(c.duration_line) : "";
  // A run stopped after its last hot start, written at its end: nothing is
  // left to compute, but the records it was closing are completed.
  if (std::fabs(end - start) <= 1.0e-3 * std::max(double(c.HYDRO_TIMESTEP), 1.0)) {
    DIAG_WARNING("The run ends at " + hours(end / 3600.0) + " hrs, the time of the hot-start file " +
                     hotstart.ic_file + ": no step is left to compute.",
                 "  The records of the run are completed (their closing lines) and the run ends.",
                 "  To run on, give DURATION_RUN the new end, counted from the start of the first run.",
                 "  Control file: " + card_loop.path + line);
    return;
  }
  DIAG_ERROR("Invalid value for card: DURATION_RUN",
             "  The run ends at " + hours(end / 3600.0) + " hrs, less than one time step after its start at " +
                 hours(start / 3600.0) + " hrs,",
             "  the time of the hot-start file " + hotstart.ic_file + ".",
             "  DURATION_RUN is the end of a continued run, counted from the start of the first run.",
             "  Control file: " + card_loop.path + line);
}

void CHAIN_END_REPORT() {
  const auto& u = cards_unknown.cards;
  if (u.empty()) return;
  std::string lines;
  for (std::size_t k = 0; k < u.size() && k < 10; ++k)
    lines += (k ? ", " : "") + u[k].first + " (line " + std::to_string(u[k].second) + ")";
  if (u.size() > 10) lines += " and " + std::to_string(u.size() - 10) + " more";
  const std::string count =
      std::to_string(u.size()) + (u.size() == 1 ? " card of the control file was" : " cards of the control file were");
  DIAG_WARNING(count + " not read by any part of the program:", "  " + lines, "  Control file: " + card_loop.path);
}

}  // namespace vrx
