// Shared fixtures of the dredging tests: Cartesian grids as text, area
// datasets (one scalar dataset per area in one XMDF file) and a test
// fixture that works in a fresh directory (the dredging logs are written to
// the working directory) and resets the areas the module touches.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {

// nx x ny square cells of size dx, depth(ix, iy) m below datum (ix, iy from
// 0; full ids row by row from the south-west corner). `active` (when given)
// marks the active cells.
std::string dredge_cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                             const std::function<bool(int, int)>& active = nullptr);

// Scalar datasets (one time step, one value per full cell) at their paths,
// all in one new XMDF file.
void write_area_datasets(const std::string& file, const std::map<std::string, std::vector<float>>& sets);

// The values of an nx x ny grid: `inside` in the cells where in(ix, iy),
// `outside` elsewhere.
std::vector<float> area_values(int nx, int ny, const std::function<bool(int, int)>& in, float inside,
                               float outside = -999.0f);

// Splits a CSV line at its commas.
std::vector<std::string> csv_fields(const std::string& line);

class DredgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The card loop of the set-up over the text (every reader of the chain),
  // from the dredging defaults.
  void cards(const std::string& text);
  // The grid of dredge_cart_text as the run's grid, with the flow arrays
  // (all wet, level 0) and the bed operators.
  void make_grid(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                 const std::function<bool(int, int)>& active = nullptr);
  std::string diag() const;
  std::string dir;
  std::string old_cwd;
};

}  // namespace vrx::test
