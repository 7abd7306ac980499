// Set-up of the boundary-term tests: a small Cartesian basin read through the
// grid reader, the flow and friction arrays allocated with a uniform depth,
// and boundary records made by hand along the basin's sides.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/bound_terms.h"
#include "boundary/boundary.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx::test {

class TermsTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  // nx by ny cells of dx metres, bed at -depth; flow arrays allocated, every
  // cell wet with level 0 (depth h everywhere, faces too), Manning n 0.025,
  // drag coefficient 0.003.
  void basin(int nx, int ny, float dx, float depth);
  // Active id of column ix, row iy (from 0).
  int cell(int ix, int iy) const;
  // Ghost beyond face k of cell c.
  static int ghost(int c, int k) { return grid.cell2cell(k, c); }
  // Fills a record's head with the cells and one face per cell.
  static void head(BND_HEAD& r, const std::vector<int>& cells, const std::vector<int>& faces);
  // Cells of a side: 1 north (top row), 2 east, 3 south, 4 west, with the
  // face on that side; n cells from the start of the side (0: all).
  std::vector<int> side(int dir, int n = 0) const;
  // Registers a cell string of the record's cells.
  static void register_string(int kind, const BND_HEAD& r);
  std::string diag_text() const;

  std::string dir;
  int nx_ = 0, ny_ = 0;
};

}  // namespace vrx::test
