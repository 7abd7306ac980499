// The card chain of the flow set-up.
#include "program/card_chain.h"

#include <algorithm>

#include "coupling/steering.h"
#include "base/cards.h"
#include "base/diag.h"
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

}  // namespace vrx
