// The met files, one chosen by the first byte of the input: a met station's
// yearly file, an Oceanweather wind or pressure file, a fleet file, a single
// file of wind and pressure records (up to three records of a 3 x 4 grid
// each).
#include <vector>

#include "base/arrays.h"
#include "base/time.h"
#include "fuzz/fuzz_common.h"
#include "met/met.h"
#include "readers/free_format.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  constexpr int nx = 3, ny = 4;
  fuzz::run([&] {
    if (kind == 0) {
      // Station "st", files of 2001 and 2002; the run from 1 Jan 2001 to 2 Feb 2002.
      fuzz::put(data + 1, size - 1, "sth2001.txt");
      fuzz::put(data + 1, size - 1, "sth2002.txt");
      int count = 0;
      std::vector<float> t, s, d, p;
      MET_STATION_FILE_READ("st", "", time_cal2day(2001, 1, 1), time_cal2day(2002, 2, 2), count, t, s, d, &p);
      return;
    }
    FreeFormatFile f;
    f.open(fuzz::put(data + 1, size - 1, "m.txt"));
    Array2<float> u(nx, ny), v(nx, ny), pr(nx, ny);
    double time = 0.0;
    int status = 0;
    if (kind == 1 || kind == 2) f.skip_line();
    for (int rec = 0; rec < 3 && status == 0; ++rec) {
      switch (kind) {
        case 1: MET_OCEANWEATHER_WIND_READ(f, nx, ny, time, u, v, status); break;
        case 2: MET_OCEANWEATHER_PRES_READ(f, nx, ny, time, pr, status); break;
        case 3: MET_FLEET_READ(f, nx, ny, time, u, v, status); break;
        default: MET_SINGLE_READ(f, nx, ny, time, u, v, pr, 1.0f, status); break;
      }
    }
  });
  return 0;
}
