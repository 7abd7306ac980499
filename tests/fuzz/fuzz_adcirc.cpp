// The triangular-mesh files, the ASCII dataset file and a nesting parent's
// files, one chosen by the first byte of the input: a fort.14 grid (and its
// part around a window), up to three time levels of a fort.63 or fort.64
// solution of 4 nodes, every dataset of an ASCII dataset file, a parent's
// control file, or a parent's telescoping grid.
#include <vector>

#include "boundary/nest.h"
#include "fuzz/fuzz_common.h"
#include "readers/readers.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 6;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    if (kind == 0) {
      int ne = 0, np = 0, nes = 0, nps = 0;
      Array1<double> x, y, xs, ys;
      Array1<float> z, zs;
      Array2<int> conn, conns;
      Array1<int> map;
      ADCIRC_GRID_READ(fuzz::put(data, size, "fort.14"), ne, np, x, y, z, conn);
      ADCIRC_SUBGRID(ne, np, x, y, z, conn, 0.0, 10.0, 0.0, 10.0, nes, nps, xs, ys, zs, conns, map);
    } else if (kind == 1 || kind == 2) {
      FreeFormatFile f;
      f.open(fuzz::put(data, size, kind == 1 ? "fort.63" : "fort.64"));
      f.skip_line();
      f.skip_line();
      std::vector<float> a(4), b(4);
      float t = 0.0f;
      int status = 0;
      for (int k = 0; k < 3; ++k) {
        if (kind == 1)
          ADCIRC_FORT63_READ(f, 4, t, a, status);
        else
          ADCIRC_FORT64_READ(f, 4, t, a, b, status);
      }
    } else if (kind == 4) {
      std::string grid, wse, wse_path, vel, vel_path, types;
      PROJECTION_TYPE proj;
      double start = 0.0, x0 = 0.0, y0 = 0.0;
      float angle = 0.0f;
      bool tel = false;
      NEST_PARENT_CARDS_READ(fuzz::put(data, size, "parent.vxcards"), grid, proj, wse, wse_path, &vel, &vel_path,
                             start, types, x0, y0, angle, tel);
    } else if (kind == 5) {
      BC_PARENT_TYPE p;
      NEST_PARENT_GRID_READ(fuzz::put(data, size, "parent.tel"), p);
    } else {
      int nscal = 0, nvec = 0;
      std::vector<DATASET_ASCII_SCAL_TYPE> scal;
      std::vector<DATASET_ASCII_VEC_TYPE> vec;
      DATASET_ASCII_READ(fuzz::put(data, size, "d.dat"), nscal, scal, nvec, vec);
    }
  });
  return 0;
}
