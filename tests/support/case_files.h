// Fixtures of whole runs of the program: Cartesian grids and cell strings as
// text, XMDF files written through the raw HDF5 API, runs of the program on a
// control file, and the solution datasets a run writes.
#pragma once
#include <hdf5.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {

// A Cartesian grid of nx x ny square cells of size dx, bed depth(ix, iy) m
// below datum (ix, iy from 0); full cell ids run row by row from the
// south-west corner.
std::string cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                      double angle = 0.0, double x0 = 0.0, double y0 = 0.0);
// The same with one depth everywhere.
std::string cart_text(int nx, int ny, double dx, double depth, double angle = 0.0, double x0 = 0.0,
                      double y0 = 0.0);
// The full ids of column ix of an nx x ny grid, south to north.
std::vector<int> column_ids(int nx, int ny, int ix);
// A ".bid" file of the given cell strings (full ids); string k has ID k.
std::string bid_text(const std::vector<std::vector<int>>& strings);
// A wind of speed m/s from the west, then from the east, turning every
// turn_hours for the given hours: <dir>/dir.xys and <dir>/speed.xys.
void write_turning_wind(const std::string& dir, double hours, double turn_hours, double speed = 25.0);

// A raw array of a hot-start file (empty when missing or unreadable): T
// float, double or int.
template <class T>
std::vector<T> restart_array(const std::string& file, const std::string& path) {
  std::vector<T> v;
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return v;
  const hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
  if (d >= 0) {
    const hid_t sp = H5Dget_space(d);
    v.resize(static_cast<std::size_t>(std::max<hssize_t>(H5Sget_simple_extent_npoints(sp), 0)));
    const hid_t mt = std::is_same_v<T, int> ? H5T_NATIVE_INT : sizeof(T) == 8 ? H5T_NATIVE_DOUBLE : H5T_NATIVE_FLOAT;
    if (H5Dread(d, mt, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) < 0) v.clear();
    H5Sclose(sp);
    H5Dclose(d);
  }
  H5Fclose(f);
  return v;
}
// Field f (0..5) of a line of the sediment balance report.
double balance_field(const std::string& line, int f);

// Runs the program on <dir>/<name>.vxcards with standard input at its end
// (a fatal error does not wait for a key) and idle threads asleep; threads
// > 0 sets OMP_NUM_THREADS, 0 leaves the thread count to the control file.
RunResult run_case(const std::string& dir, const std::string& name, int threads = 0);

// A scalar (one component) or vector (two) solution dataset of an XMDF
// output file: values(step, cell, component). Empty when the file or the
// dataset's times are missing.
struct Solution {
  std::vector<double> times;
  std::vector<float> values;
  std::size_t ncells = 0, ncomp = 1;
  float at(std::size_t step, int cell, int comp = 0) const {
    return values[(step * ncells + static_cast<std::size_t>(cell - 1)) * ncomp + comp];
  }
};
Solution read_solution(const std::string& file, const std::string& group);

// Raw HDF5 writers of XMDF fixtures: a file with its "File Type" marker, a
// group (with the groups above it), one-dimensional datasets, a 2-D float
// dataset of rows x cols, and string and integer attributes.
hid_t h5_create_xmdf(const std::string& path);
hid_t h5_group(hid_t parent, const std::string& name);
void h5_floats(hid_t loc, const std::string& name, const std::vector<float>& v);
void h5_doubles(hid_t loc, const std::string& name, const std::vector<double>& v);
void h5_ints(hid_t loc, const std::string& name, const std::vector<int>& v);
void h5_floats_2d(hid_t loc, const std::string& name, int rows, int cols, const std::vector<float>& v);
void h5_attr_string(hid_t loc, const std::string& name, const std::string& text);
void h5_attr_int(hid_t loc, const std::string& name, int v);

}  // namespace vrx::test
