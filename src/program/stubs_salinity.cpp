// Stand-ins for the salinity transport area (src/salinity), which replaces
// this file with its cards, set-up, summary and transport step.
//
// The stand-in claims every card of the area. Salinity transport acts only
// when CALC_SALINITY is ON: then the set-up stops, naming that card, instead
// of running the flow alone. WATER_SALINITY also gives the water's salinity
// to the hydrodynamics (density and viscosity) and is honoured; the other
// cards only describe the transport (a boundary block is passed over as a
// whole) and change nothing while it is off.
#include "base/cards.h"
#include "base/diag.h"
#include "output/output.h"
#include "program/standin_cards.h"
#include "program/stubs.h"

namespace vrx {

namespace {
STANDIN_CARD_AT sal_switch_card;  // the card that switched transport on
}  // namespace

void SAL_DEFAULTS() {
  salinity = SALINITY_DATA{};
  sal_switch_card = {};
}

void SAL_CARDS(std::string_view card, bool& found) {
  found = true;
  int st = 0;
  if (card == "WATER_SALINITY") {
    float v = flow_settings.WATER_SALINITY;
    CARD_VALUE_UNITS("ppt", "ppt", v, st);
    flow_settings.WATER_SALINITY = v;
  } else if (card == "SALT_OUT_TIMES_LIST") {
    // The time list of the salinity output group, a setting of the output files.
    const int n = standin_int_value();
    if (n < 0 || n > 4) CARD_VALUE_FATAL(card_line(), "  The list number must be 0 to 4", card_where());
    out_times.group[G_SALT].list = n;
  } else if (card == "CALC_SALINITY") {
    CARD_ONOFF(salinity.saltrans, st);
    sal_switch_card = standin_card_here(card);
  } else if (card == "SALINITY_BOUNDARY_BEGIN") {
    STANDIN_BLOCK_SKIP({"SALINITY_BOUNDARY_END", "SALT_BOUNDARY_END", "END"}, 10);
  } else if (!card_among(card, {"SALINITY_SCHMIDT_NUMBER", "SALINITY_MAX_ITERATIONS",
                                "SALINITY_MAX_ITER", "SALINITY_IC_CONSTANT", "SALINITY_IC",
                                "SALINITY_IC_DATASET", "SALINITY_IC_ASCII",
                                "SALINITY_IC_SCATTERSET", "SALINITY_CELLSTRING"})) {
    found = false;
  }
}

// Called only when transport is on.
void SAL_INIT() {
  AREA_NOT_BUILT("Salinity transport is", sal_switch_card,
                 "  Set CALC_SALINITY OFF to run the flow model without it.");
}
void SAL_SUMMARY() {}
void SAL_IMP() {}

}  // namespace vrx
