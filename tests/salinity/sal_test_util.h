// Shared fixtures of the salinity tests: Cartesian grids as text, XMDF
// boundary files whose cell-string groups carry salinity series, XMDF
// datasets, runs of the program and its solution files, and an in-memory
// set-up of the salinity area on a small grid for the unit tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {

// nx x ny square cells of size dx, depth(ix, iy) m below datum (ix, iy from
// 0; full ids row by row from the south-west corner).
std::string cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                      double angle = 0.0, double x0 = 0.0, double y0 = 0.0);
std::vector<int> column_ids(int nx, int ny, int ix);

// A telescoping channel of 100 m cells, 6 columns and 2 rows, 4 m deep, its
// north-east cell split in four 50 m cells (full ids 12-15): west
// boundary cells 7 and 1, east boundary cells 6, 13 and 15.
extern const char* const kTelChannel;

// One cell-string group of an XMDF boundary file; times/sals empty with
// has_times false leave "Sal_Times" out, has_sal false leaves "Salinity" out.
struct BoundaryGroup {
  std::string path;
  std::vector<int> cells;
  std::vector<float> times, sals;
  bool has_times = true, has_sal = true;
};
void write_boundary_h5(const std::string& file, const std::vector<BoundaryGroup>& groups);

// A scalar dataset (one time step, one value per full cell) at path.
void write_scalar_dataset(const std::string& file, const std::string& path, const std::vector<float>& values);

// A scalar or vector solution dataset of an XMDF output file.
struct Solution {
  std::vector<double> times;
  std::vector<float> values;
  std::size_t ncells = 0, ncomp = 1;
  float at(std::size_t step, int cell, int comp = 0) const {
    return values[(step * ncells + static_cast<std::size_t>(cell - 1)) * ncomp + comp];
  }
};
Solution read_solution(const std::string& file, const std::string& group);

// Runs the program on <dir>/<name>.vxcards with standard input at its end.
RunResult run_case(const std::string& dir, const std::string& name, int threads = 1);

}  // namespace vrx::test
