// Shared set-up of the flow tests: a temporary run directory that receives
// the diagnostic file, Cartesian and telescoping grids read through the grid
// readers, the flow and friction modules at their defaults, and card text
// offered to the flow and friction card readers.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "solvers/solve.h"
#include "support/test_support.h"

namespace vrx::test {

class FlowTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // nx by ny cells of dx metres; depth(ix, iy) in metres (positive down,
  // ix, iy from 0), an active flag per cell (all active without one).
  void make_basin(int nx, int ny, float dx, const std::function<float(int, int)>& depth,
                  const std::function<bool(int, int)>& active = nullptr);
  // A telescoping grid from the text of a ".tel" file.
  void make_tel(const std::string& text);
  // Offers every card of the text to the hydrodynamic and friction readers;
  // a card no reader owns fails the test.
  void cards(const std::string& text);
  // Cards, then the set-up of a run: solver and wall faces, FLOW_INIT and
  // FRIC_INIT. The text should give the time step and duration.
  void init(const std::string& text = "HYDRO_TIMESTEP 60\nDURATION_RUN 1\n");
  // Active id of Cartesian column ix, row iy (from 0).
  int cell(int ix, int iy) const;
  std::string diag_text() const;

  std::string dir;
  int nx_ = 0, ny_ = 0;
};

}  // namespace vrx::test
