#include "salinity/sal_test_util.h"

#include <hdf5.h>

#include <sstream>

#include "readers/h5_fixture.h"
#include "support/case_files.h"

namespace vrx::test {

std::string cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth, double angle,
                      double x0, double y0) {
  std::ostringstream s;
  s.precision(10);
  s << "GRID_VERSION 1.0\nGRID_ANGLE " << angle << " 'deg'\nGRID_ORIGIN_X " << x0 << " 'm'\nGRID_ORIGIN_Y "
    << y0 << " 'm'\nGRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\nGRID_RESOLUTION_X "
    << dx << " m\nGRID_RESOLUTION_Y " << dx << " m\nGRID_DEPTHS_BEGIN\n";
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << depth(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\n";
  return s.str();
}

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

std::vector<int> column_ids(int nx, int ny, int ix) {
  std::vector<int> v;
  for (int iy = 0; iy < ny; ++iy) v.push_back(ix + 1 + nx * iy);
  return v;
}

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

Solution read_solution(const std::string& file, const std::string& group) {
  Solution s;
  hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return s;
  hid_t t = H5Dopen2(f, (group + "/Times").c_str(), H5P_DEFAULT);
  if (t < 0) {
    H5Fclose(f);
    return s;
  }
  hid_t ts = H5Dget_space(t);
  hsize_t nt = 0;
  H5Sget_simple_extent_dims(ts, &nt, nullptr);
  s.times.resize(nt);
  H5Dread(t, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, s.times.data());
  H5Sclose(ts);
  H5Dclose(t);
  hid_t v = H5Dopen2(f, (group + "/Values").c_str(), H5P_DEFAULT);
  hid_t vs = H5Dget_space(v);
  hsize_t d[3] = {0, 0, 1};
  const int rank = H5Sget_simple_extent_dims(vs, d, nullptr);
  s.ncells = d[1];
  s.ncomp = rank == 3 ? d[2] : 1;
  s.values.resize(d[0] * d[1] * s.ncomp);
  H5Dread(v, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, s.values.data());
  H5Sclose(vs);
  H5Dclose(v);
  H5Fclose(f);
  return s;
}

RunResult run_case(const std::string& dir, const std::string& name, int threads) {
  return run_command("OMP_WAIT_POLICY=passive OMP_NUM_THREADS=" + std::to_string(threads) + " " +
                         std::string(VRX2D_EXE) + " " + name + ".vxcards",
                     dir);
}

}  // namespace vrx::test
