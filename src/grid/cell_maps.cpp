// Full-grid ids (files, cards, datasets) to active ids and back.
#include <algorithm>
#include <string>

#include "grid/grid.h"
#include "base/diag.h"
#include "base/text_format.h"

namespace vrx {

namespace {

// Active id of a full id; 0 for an inactive cell or an id outside the grid.
int full2act(int f) {
  // The range test guards the lookup, so an id of 0, a negative one or one past the map gives 0
  // like a land cell.
  const GRID_ARRAYS& g = grid;
  return f >= 1 && f <= static_cast<int>(g.CELL_FULL2ACT.size()) ? g.CELL_FULL2ACT(f) : 0;
}

// Taking the smaller count keeps the loops inside the map, and makes them do nothing while it is
// empty.
int nfull() {
  return std::min(grid_sizes.NCELLS_FULL, static_cast<int>(grid.CELL_FULL2ACT.size()));
}

}  // namespace

// Replaces the ids in place, so a list must pass through only once: a second pass would take
// active ids for full ones. The first id without an active cell stops the run.
void GRID_FULL2ACT_ID(std::span<int> ids, std::string_view what) {
  for (int& id : ids) {
    const int a = full2act(id);
    if (a == 0) {
      // A mesh names its cells by element and its boundaries by node
      // strings: it has no full-grid ids to map.
      const bool mesh = grid_settings.MESH_TYPE == MESH_2DM;
      // The mesh case is tested first, since the range and land messages make sense only for a
      // grid with full ids.
      const std::string why = mesh ? "  Cell " + free_int(id) + ": the grid is a mesh (" + grid_settings.grid_file +
                                         "), which has no full-grid cell ids; cell ids of a cell string or cell list "
                                         "name cells of a Cartesian or telescoping grid"
                              : id < 1 || id > grid_sizes.NCELLS_FULL
                                  ? "  Cell " + free_int(id) + " is not a cell of the grid (its cells are 1 to " +
                                        free_int(grid_sizes.NCELLS_FULL) + ")"
                                  : "  Cell " + free_int(id) + " is an inactive (land) cell of the grid";
      if (!what.empty())
        DIAG_ERROR("Problem mapping cell from full grid to active", "  Given by: " + std::string(what), why);
      DIAG_ERROR("Problem mapping cell from full grid to active", why,
                 "  Check all cell references including cell strings and structures.");
    }
    id = a;
  }
}

// Only entries of vact that have a full-grid cell are written; ghost entries keep what they held.
void GRID_FULL2ACT_SCAL(std::span<const float> vfull, std::span<float> vact) {
  const int n = std::min(nfull(), static_cast<int>(vfull.size()));
  for (int f = 1; f <= n; ++f) {
    const int a = grid.CELL_FULL2ACT(f);
    if (a != 0 && a <= static_cast<int>(vact.size())) vact[a - 1] = vfull[f - 1];
  }
}

// wfull holds the two components in pairs: full cell 3 is read from positions 4 and 5. Each output
// is bounded by its own length, so one may be shorter than the other.
void GRID_FULL2ACT_VEC(std::span<const float> wfull, std::span<float> uact, std::span<float> vact) {
  const int n = std::min(nfull(), static_cast<int>(wfull.size() / 2));
  for (int f = 1; f <= n; ++f) {
    const int a = grid.CELL_FULL2ACT(f);
    if (a == 0) continue;
    if (a <= static_cast<int>(uact.size())) uact[a - 1] = wfull[2 * (f - 1)];
    if (a <= static_cast<int>(vact.size())) vact[a - 1] = wfull[2 * (f - 1) + 1];
  }
}

// Cells that are inactive, or dry when copy_all is false, come out as -999. A cell counts as wet
// only where iwet holds 1, so an empty iwet without copy_all leaves the whole output at -999.
void GRID_ACT2FULL_SCAL(std::span<const float> vact, std::span<float> vfull, bool copy_all,
                        std::span<const int> iwet) {
  for (float& v : vfull) v = -999.0f;
  const int n = std::min(nfull(), static_cast<int>(vfull.size()));
  for (int f = 1; f <= n; ++f) {
    const int a = grid.CELL_FULL2ACT(f);
    // Id 0 must be skipped before the indexing below, where a - 1 would be -1.
    if (a == 0 || a > static_cast<int>(vact.size())) continue;
    const bool wet = a <= static_cast<int>(iwet.size()) && iwet[a - 1] == 1;
    if (copy_all || wet) vfull[f - 1] = vact[a - 1];
  }
}

// Writes the pairs that GRID_FULL2ACT_VEC reads, with the same fill and wet rule as the scalar
// form.
void GRID_ACT2FULL_VEC(std::span<const float> uact, std::span<const float> vact,
                       std::span<float> wfull, bool copy_all, std::span<const int> iwet) {
  for (float& v : wfull) v = -999.0f;
  const int n = std::min(nfull(), static_cast<int>(wfull.size() / 2));
  for (int f = 1; f <= n; ++f) {
    const int a = grid.CELL_FULL2ACT(f);
    // Both components must exist, so a pair is either written whole or left at -999.
    if (a == 0 || a > static_cast<int>(uact.size()) || a > static_cast<int>(vact.size())) continue;
    const bool wet = a <= static_cast<int>(iwet.size()) && iwet[a - 1] == 1;
    if (!(copy_all || wet)) continue;
    wfull[2 * (f - 1)] = uact[a - 1];
    wfull[2 * (f - 1) + 1] = vact[a - 1];
  }
}

}  // namespace vrx
