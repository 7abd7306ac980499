// The met grid's files, set up as a run sets up a gridded wind on the 4 x 3
// grid (grid, corner weights, first records on the cells), one chosen by
// the first byte of the input: an Oceanweather wind file (the header that
// sizes the grid, then its records), or the wind point coordinates file of
// a 3 x 4 met grid whose wind comes from a sound fleet file.
#include <cstdio>
#include <string>

#include "base/time.h"
#include "fuzz/fuzz_small_grid.h"
#include "met/met.h"

namespace {

// Two records of 3 x 4 speeds, then directions, one value a line.
std::string fleet_file() {
  std::string s;
  for (const char* date : {"2015010100", "2015010101"}) {
    s += std::string(date) + "\n";
    for (int k = 0; k < 12; ++k) s += "5.0\n";
    for (int k = 0; k < 12; ++k) s += "270.0\n";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vrx::fuzz::setup();
  vrx::fuzz::write_small_grid();
  const std::string fleet = fleet_file();
  vrx::fuzz::put(reinterpret_cast<const uint8_t*>(fleet.data()), fleet.size(), "fleet.txt");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 2;
  data += 1;
  size -= 1;
  // Coefficients of an earlier input must not stand in for this one's.
  std::remove("Intpcoef_wndfl.bin");
  fuzz::run([&] {
    fuzz::small_grid();
    flow_clock = FLOW_CLOCK{};
    flow_clock.START_SERIAL_DAY = time_cal2day(2015, 1, 1);
    flow_clock.START_HOURS = 24.0 * flow_clock.START_SERIAL_DAY;
    flow_clock.RAMP_FACTOR = 1.0f;
    PROJECTION_TYPE& gp = grid_settings.GRID_PROJ;
    gp.datum = PROJ_NAD83;
    gp.system = PROJ_GEOGRAPHIC;
    gp.zone = 0;
    gp.units = PROJ_DEGREES;
    wind_forcing = WIND_FORCING{};
    WIND_FORCING& w = wind_forcing;
    w.WIND_FIELD_ON = true;
    const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    for (Array1<float>* a : {&w.uwind, &w.vwind, &w.tauwindx, &w.tauwindy}) a->assign(nd, 0.0f);
    if (kind == 0) {
      w.MET_FILE_TYPE = 0;
      w.WIND_FILE_NAME = fuzz::put(data, size, "ow.win");
    } else {
      w.MET_FILE_TYPE = 3;
      w.WIND_FILE_NAME = "fleet.txt";
      w.WIND_GRID_NX = 3;
      w.WIND_GRID_NY = 4;
      w.WIND_XY_ON = true;
      w.WIND_XY_FILE_NAME = fuzz::put(data, size, "wind_xy.txt");
    }
    WINDPRESFIELD_INIT();
  });
  return 0;
}
