// Shared set-up of the bed-process tests: a temporary run directory that
// receives the diagnostic file, grids read through the grid readers
// (".cart", ".tel", ".2dm" text written by the test), and the sediment,
// flow and boundary state that the bed processes read, at rest.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sediment/sed_data.h"

namespace vrx::test {

class BedProc : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // nx by ny cells of dx metres; depth(ix, iy) positive down (ix, iy from 0).
  void make_cart(int nx, int ny, float dx, const std::function<float(int, int)>& depth);
  void make_tel(const std::string& text);
  void make_2dm(const std::string& text);
  // Only the cell counts (routines that read no geometry).
  void make_cells(int n);
  // The sediment state for nsed classes and nlay bed layers: every cell
  // wet, fractions 1/nsed in every layer, layers 0.2 m, no hard bottom.
  void state(int nsed, int nlay = 5);
  // Active id of Cartesian column ix, row iy (from 0).
  int cell(int ix, int iy) const;
  std::string diag_text() const;
  // The diagnostic file's lines.
  std::vector<std::string> diag_lines() const;

  std::string dir;
  int nx_ = 0;
};

// Sets the OpenMP thread count for a scope.
struct Threads {
  explicit Threads(int n);
  ~Threads();
  int old;
};

}  // namespace vrx::test
