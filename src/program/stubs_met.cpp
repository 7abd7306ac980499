// Stand-ins for the wind and atmospheric-pressure area (src/met), which
// replaces this file with its cards, forcing and summary.
//
// The stand-in claims every card of the area. A card that gives a forcing
// (wind or pressure curves and files, met stations, precipitation and
// evaporation) stops the run: the flow would otherwise go on without the
// forcing its input asks for. The other cards only tune a forcing and change
// nothing without one; they are claimed and passed over.
#include "base/cards.h"
#include "base/diag.h"
#include "output/output.h"
#include "program/standin_cards.h"
#include "program/stubs.h"

namespace vrx {

namespace {

// Cards that give a forcing the flow would feel.
bool met_forcing_card(std::string_view card) {
  return card_among(card, {"WIND_INPUT_CURVE", "WIND_SPEED_CURVE", "WIND_DIRECTION_CURVE",
                           "WIND_CURVE_BEGIN", "ATM_PRESSURE_INPUT_CURVE", "ATM_PRESSURE_CURVE",
                           "PRESSURE_INPUT_CURVE", "PRESSURE_CURVE", "OCEANWEATHER_WIND_FILE",
                           "OCEANWEATHER_PRES_FILE", "OCEANWEATHER_PRESSURE_FILE",
                           "OCEANWEATHER_BEGIN", "WIND_FLEET_FILE", "WIND_PRESSURE_SINGLE_FILE",
                           "WIND_PRESSURE_FLEET_FILE", "WIND_AND_PRESSURE_FILE",
                           "STRESS_PRESSURE_SINGLE_FILE", "WIND_PRESSURE_SINGLE_BEGIN",
                           "WIND_PRESSURE_BEGIN", "MET_STATION_BEGIN",
                           "METEOROLOGICAL_STATION_BEGIN", "MET_STA_BEGIN",
                           "RAIN_EVAP_INPUT_CURVE", "PRECIP_EVAP_INPUT_CURVE", "RAIN_EVAP_CURVE",
                           "PRECIP_EVAP_CURVE", "RAIN_INPUT_CURVE", "PRECIPITATION_INPUT_CURVE",
                           "RAIN_CURVE", "PRECIPITATION_CURVE", "EVAP_INPUT_CURVE",
                           "EVAPORATION_INPUT_CURVE", "EVAP_CURVE", "EVAPORATION_CURVE",
                           "RAIN_VALUE", "RAIN", "RAIN_CONSTANT", "PRECIPITATION_CONSTANT",
                           "PRECIPITATION_VALUE", "EVAPORATION_VALUE", "EVAPORATION",
                           "EVAPORATION_CONSTANT"});
}

// Cards that tune a forcing: drag law, wind factor and height, ambient
// pressure, met-grid geometry and record spacing, smoothing and the wind-grid
// points file.
bool met_setting_card(std::string_view card) {
  return card_among(card, {"WIND_REFERENCE_FRAME", "WIND_RELATIVE_VELOCITY", "WIND_DRAG_COEFFICIENT",
                           "WIND_DRAG_SCALE_FACTOR", "WIND_FACTOR", "WIND_VELOCITY_FACTOR",
                           "ANEMOMETER_HEIGHT", "AMBIENT_ATM_PRESSURE",
                           "AMBIENT_ATMOSPHERIC_PRESSURE", "ATMOSPHERIC_PRESSURE",
                           "AMB_ATM_PRESSURE", "AMB_ATM_PRES", "OCEANWEATHER_XY_FILE",
                           "WIND_PRESSURE_XY_FILE", "WIND_PRES_XY_FILE",
                           "WIND_PRESSURE_COORDINATES_FILE", "WIND_PRESSURE_GRID_PARAM",
                           "WIND_GRID_PARAMETERS", "STRESS_PRESSURE_GRID_PARAMETERS",
                           "WIND_PRESSURE_TIME_INCREMENT", "WIND_TIME_INCREMENT",
                           "STRESS_PRESSURE_TIME_INCREMENT", "OUTPUT_WIND_PRESSURE_GRID",
                           "OUTPUT_WIND_PRESSURE_GRID_FILE", "WIND_SPATIAL_SMOOTHING_ITERATIONS",
                           "WIND_SPATIAL_SMOOTH_ITER", "ATM_PRESSURE_SPATIAL_SMOOTHING_ITERATIONS",
                           "ATM_PRES_SPATIAL_SMOOTHING_ITERATIONS", "ATM_PRES_SPATIAL_SMOOTH_ITER"});
}

}  // namespace

void WIND_DEFAULTS() { wind_forcing = WIND_FORCING{}; }

void WIND_CARDS(std::string_view card, bool& found) {
  found = true;
  if (met_forcing_card(card)) {
    AREA_NOT_BUILT("Wind and atmospheric pressure forcing is", standin_card_here(card),
                   "  Remove the wind, pressure, met-station and precipitation cards to run without them.");
  } else if (card == "WIND_OUT_TIMES_LIST") {
    // The time list of the wind output group, a setting of the output files.
    const int n = standin_int_value();
    if (n < 0 || n > 4) CARD_VALUE_FATAL(card_line(), "  The list number must be 0 to 4", card_where());
    out_times.group[G_MET].list = n;
  } else if (!met_setting_card(card)) {
    found = false;
  }
}

void WIND_INIT() {}
void WIND_SUMMARY() {}

}  // namespace vrx
