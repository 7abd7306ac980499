#include "salinity/sal_test_util.h"

#include <hdf5.h>

#include "readers/h5_fixture.h"

namespace vrx::test {

// A telescoping channel: coarse 100 m cells in 6 columns and 2 rows, the
// north-east one split in four 50 m cells (12 south-west, 13 south-east,
// 14 north-west, 15 north-east). Neighbour pairs per side: N, E, S, W.
const char* const kTelChannel =
    "Telescoping channel\n0.0 0.0 0.0 15\n"
    "1 50 50 100 100  7 0  2 0  0 0  0 0  4.0\n"
    "2 150 50 100 100  8 0  3 0  0 0  1 0  4.0\n"
    "3 250 50 100 100  9 0  4 0  0 0  2 0  4.0\n"
    "4 350 50 100 100  10 0  5 0  0 0  3 0  4.0\n"
    "5 450 50 100 100  11 0  6 0  0 0  4 0  4.0\n"
    "6 550 50 100 100  12 13  0 0  0 0  5 0  4.0\n"
    "7 50 150 100 100  0 0  8 0  1 0  0 0  4.0\n"
    "8 150 150 100 100  0 0  9 0  2 0  7 0  4.0\n"
    "9 250 150 100 100  0 0  10 0  3 0  8 0  4.0\n"
    "10 350 150 100 100  0 0  11 0  4 0  9 0  4.0\n"
    "11 450 150 100 100  0 0  14 12  5 0  10 0  4.0\n"
    "12 525 125 50 50  14 0  13 0  6 0  11 0  4.0\n"
    "13 575 125 50 50  15 0  0 0  6 0  12 0  4.0\n"
    "14 525 175 50 50  0 0  15 0  12 0  11 0  4.0\n"
    "15 575 175 50 50  0 0  0 0  13 0  14 0  4.0\n";

void write_boundary_h5(const std::string& file, const std::vector<BoundaryGroup>& groups) {
  hid_t f = h5_create_xmdf(file);
  for (const BoundaryGroup& b : groups) {
    hid_t g = h5_group(f, b.path);
    h5_ints(g, "Cells", b.cells);
    if (b.has_times) h5_floats(g, "Sal_Times", b.times);
    if (b.has_sal) h5_floats(g, "Salinity", b.sals);
    H5Gclose(g);
  }
  H5Fclose(f);
}

void write_scalar_dataset(const std::string& file, const std::string& path, const std::vector<float>& values) {
  H5Fixture f(file);
  f.dataset(path, 1, {0.0}, {values}, H5Fixture::DatasetOptions{});
}

}  // namespace vrx::test
