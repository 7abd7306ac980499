// The spatially constant wind and pressure curves, read and evaluated at
// three times as a run does, one file chosen by the first byte of the
// input: an XYS wind speed curve beside a sound direction curve, an XYS
// direction curve beside a sound speed curve, a TSD wind series (speed and
// direction columns), an XMDF wind series group ("Wind": Times, Magnitude,
// Direction), a TSD pressure series or an XYS pressure curve.
#include <string>

#include "base/time.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "fuzz/fuzz_common.h"
#include "met/met.h"

namespace {

void write(const std::string& text, const std::string& name) {
  vrx::fuzz::put(reinterpret_cast<const uint8_t*>(text.data()), text.size(), name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vrx::fuzz::setup();
  write("XYS 1 4 speed\n0 5\n1 6\n2 7\n3 8\n", "speed_ok.xys");
  write("XYS 2 4 direction\n0 270\n1 280\n2 290\n3 300\n", "dir_ok.xys");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 6;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    bnd = BOUNDARY_DATA{};
    flow_settings = FLOW_SETTINGS{};
    flow_clock = FLOW_CLOCK{};
    flow_clock.START_SERIAL_DAY = time_cal2day(2010, 1, 15);
    flow_clock.DURATION_RUN = 24.0f;
    flow_clock.RAMP_FACTOR = 1.0f;
    wind_forcing = WIND_FORCING{};
    WIND_FORCING& w = wind_forcing;
    const bool wind = kind < 4;
    switch (kind) {
      case 0:
        w.WIND_FILE_NAME = fuzz::put(data, size, "speed.xys");
        w.WIND_FILE_PATH = "dir_ok.xys";
        break;
      case 1:
        w.WIND_FILE_NAME = "speed_ok.xys";
        w.WIND_FILE_PATH = fuzz::put(data, size, "dir.xys");
        break;
      case 2: w.WIND_FILE_NAME = fuzz::put(data, size, "wind.tsd"); break;
      case 3:
        w.WIND_FILE_NAME = fuzz::put(data, size, "wind.h5");
        w.WIND_FILE_PATH = "Wind";
        break;
      case 4: w.PRES_FILE_NAME = fuzz::put(data, size, "pres.tsd"); break;
      default: w.PRES_FILE_NAME = fuzz::put(data, size, "pres.xys"); break;
    }
    if (wind)
      WIND_CURVE_READ();
    else
      ATMPRES_CURVE_READ();
    for (float hours : {0.0f, 1.5f, 100.0f}) {
      flow_clock.TIME_HOURS = hours;
      if (wind)
        WIND_CURVE_EVAL();
      else
        ATMPRES_CURVE_EVAL();
    }
  });
  return 0;
}
