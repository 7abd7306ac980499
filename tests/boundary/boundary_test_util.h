// Shared set-up of the boundary tests: a fresh run directory with the
// boundary and grid modules at their defaults, control files offered card by
// card to the grid and boundary readers, and XMDF fixtures written through
// the raw HDF5 API.
#pragma once
#include <gtest/gtest.h>
#include <hdf5.h>

#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary.h"
#include "grid/grid.h"
#include "support/case_files.h"

namespace vrx::test {

class BoundaryTest : public ::testing::Test {
 public:
  void SetUp() override;
  std::string put(const std::string& name, const std::string& text);
  std::string data(const std::string& name) const;  // path of a fixture of tests/data
  // Offers every card of the control text to the grid and boundary readers,
  // as the card loop does; returns the card names nobody claimed.
  std::vector<std::string> cards(const std::string& text);
  // The 6 x 5 Cartesian grid with full cells 22 and 23 inactive.
  void read_grid_6x5();
  void read_mesh();
  // The full-grid ids of active cells.
  std::vector<int> full_ids(const Array1<int>& cells, int n) const;
  std::string diag_text() const;
  std::string dir;
};

// The boundary's services in the flow's hook tables, as the program fills
// them (the other hooks are left as they are).
void connect_boundary_hooks();

// Writes an XMDF file: the "File Type" marker and, per entry, an integer
// "Cells" dataset in the group at the entry's path.
void write_cellstring_h5(const std::string& path,
                         const std::vector<std::pair<std::string, std::vector<int>>>& groups);

}  // namespace vrx::test
