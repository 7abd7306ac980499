// The wave model's inputs a simulation file names besides the depth grid and
// the spectrum, one chosen by the first byte of the input: the structure
// file, the forward and backward reflection fields, the mud and friction
// fields, the current file (two passes), the water-level file (read with
// the depth grid), the wind file (detected, then two records), and the
// second wave spectrum file of a steering cycle.
#include <algorithm>
#include <cstdio>
#include <string>

#include "coupling/steering.h"
#include "fuzz/fuzz_common.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"

namespace {

// A grid of ni x nj cells of 10 m, 2 m deep, as the set-up leaves it.
void grid(int ni, int nj) {
  using namespace vrx;
  WAVE_GRID_DATA& w = wave;
  w.NI = ni;
  w.NJ = nj;
  w.dx = 10.0f;
  WAVE_GRID_ALLOCATE(ni, nj);
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) w.dep(i, j) = 2.0f;
  w.dmin = w.dmax = 2.0f;
  w.dep0 = w.dep;
  for (int i = 1; i <= ni; ++i) w.dxs(i) = 10.0f;
  for (int j = 1; j <= nj; ++j) w.dys(j) = 10.0f;
  w.xlen = 10.0f * ni;
  w.ylen = 10.0f * nj;
}

}  // namespace

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 9;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    WAVE_DRIVER_DEFAULTS();
    STEERING_DEFAULTS();
    steering.run_mode = 1;
    wave_units = WAVE_UNITS();
    // The cycle counters of earlier inputs must not steer this one.
    std::remove("wind1.dat");
    std::remove("wave1.dat");
    WAVE_GRID_DATA& w = wave;
    switch (kind) {
      case 0:
        grid(10, 10);
        wave_units.strc.open(fuzz::put(data, size, "struct.dat"));
        WAVE_STRUCTURES();
        break;
      case 1:
      case 2:
        grid(3, 2);
        (kind == 1 ? w.iark : w.iarkr) = 2;
        w.files[kind == 1 ? 14 : 15] = fuzz::put(data, size, "reflect.dat");
        WAVE_FIELD_FILES();
        break;
      case 3:
      case 4:
        grid(3, 2);
        if (kind == 3) {
          w.imud = 0;
          w.files[12] = fuzz::put(data, size, "mud.dat");
        } else {
          w.ibf = 1;
          w.files[13] = fuzz::put(data, size, "friction.dat");
        }
        WAVE_FIELD_FILES();
        wave_build_local(1);
        WAVE_PASS_FIELDS();
        break;
      case 5:
        grid(3, 2);
        w.icur = 1;
        w.itms = 1;
        w.files[2] = fuzz::put(data, size, "current.in");
        wave_build_local(0);
        WAVE_PASS_FIELDS();
        w.itms = 2;
        WAVE_PASS_FIELDS();
        break;
      case 6: {
        w.files[11] = fuzz::put(data, size, "eta.in");
        const std::string dep = "3 3 5.0\n1 2 3\n1.5 2.5 3.5\n2 3 4\n";
        wave_units.dep.open(fuzz::put(reinterpret_cast<const uint8_t*>(dep.data()), dep.size(), "dep.in"));
        WAVE_DEPTH_HEADER();
        WAVE_DEPTH_READ();
        break;
      }
      case 7:
        grid(3, 2);
        w.files[17] = fuzz::put(data, size, "wind.in");
        WAVE_WIND_DETECT();
        if (!w.windflag) break;
        wave_build_local(0);
        WAVE_PASS_FIELDS();
        wave_build_local(1);
        WAVE_PASS_FIELDS();
        break;
      default:
        grid(3, 2);
        w.iview = 2;
        w.files[16] = fuzz::put(data, size, "wave2.spc");
        w.sim_name = "2swsteer.sim";
        WAVE_SECOND_WAVE_FILE();
        break;
    }
  });
  return 0;
}
