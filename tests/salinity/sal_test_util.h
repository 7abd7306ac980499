// Shared fixtures of the salinity tests: a telescoping channel, XMDF
// boundary files whose cell-string groups carry salinity series, and XMDF
// datasets. Grids as text, runs of the program and their solution files
// come from the shared run fixtures.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_files.h"

namespace vrx::test {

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

}  // namespace vrx::test
