// Placement of dredged material in one placement area: raising the bed of
// its cells, never above a cell's limit depth, either as a layer of equal
// thickness over the area (UNIFORM; the shallowest cells are capped first)
// or cell by cell outward from the area's start cell (CELL; the filling
// goes on at the next update). Depths and volumes are single precision.
#include <algorithm>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "dredging/dredging.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {
std::size_t place_index(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void DREDGE_PLACE(int k, int area, float volume, float& placed, float& excess) {
  placed = 0.0f;
  excess = 0.0f;
  DREDGE_OP_TYPE& op = dredge_op(k);
  const int method = op.PLACEMENT_METHOD(place_index(area));
  if (method != 1 && method != 2) {
    std::string all;
    for (int j = 1; j <= op.NUM_AREAS; ++j) all += " " + free_int(op.PLACEMENT_METHOD(place_index(j)));
    screen_line(free_line("Approach specified for dredge material placement is not recognized"));
    screen_line(free_line("Approach specified is: " + all));
    return;
  }
  // Nothing offered (or a rounding remainder below zero): nothing changes.
  if (!(volume > 0.0f)) {
    excess = volume;
    return;
  }
  const int n = op.NCELLS_AREA(place_index(area));
  std::vector<int> cell(place_index(n));
  std::vector<float> lim(place_index(n)), a(place_index(n)), d(place_index(n));
  for (int j = 1; j <= n; ++j) {
    cell[place_index(j - 1)] = op.AREA_CELLS(place_index(area), place_index(j));
    lim[place_index(j - 1)] = op.AREA_LIMIT_DEPTH(place_index(area), place_index(j));
    a[place_index(j - 1)] = grid.areap(place_index(cell[place_index(j - 1)]));
    d[place_index(j - 1)] = -grid.zb(place_index(cell[place_index(j - 1)]));
  }

  if (method == 1) {
    // Shallowest first (Shell's method over the depths); each cell takes
    // its id, area and limit along.
    std::vector<int> pos(place_index(n));
    for (int j = 0; j < n; ++j) pos[place_index(j)] = j;
    DREDGE_SORT_CELLS(d.data(), pos.data(), n);
    std::vector<int> cs(place_index(n));
    std::vector<float> as(place_index(n)), ls(place_index(n));
    for (int j = 0; j < n; ++j) {
      cs[place_index(j)] = cell[place_index(pos[place_index(j)])];
      as[place_index(j)] = a[place_index(pos[place_index(j)])];
      ls[place_index(j)] = lim[place_index(pos[place_index(j)])];
    }
    cell.swap(cs);
    a.swap(as);
    lim.swap(ls);
    const std::vector<float> before = d;
    float cap = 0.0f;
    for (int j = 0; j < n; ++j) cap += std::max(0.0f, d[place_index(j)] - lim[place_index(j)]) * a[place_index(j)];
    if (!(cap > 0.0f)) {
      excess = volume;
      return;
    }
    float vol = std::min(volume, cap);
    for (int i = 0; i < n; ++i) {
      float rest = 0.0f;
      for (int j = i; j < n; ++j) rest += a[place_index(j)];
      const float dz = vol / rest;
      if (lim[place_index(i)] > d[place_index(i)] - dz) {
        // The layer would lift this cell above its limit: fill it to the
        // limit and spread the rest over the deeper cells.
        const float d0 = d[place_index(i)];
        d[place_index(i)] = std::min(d[place_index(i)], lim[place_index(i)]);
        vol -= std::max(0.0f, d0 - lim[place_index(i)]) * a[place_index(i)];
        continue;
      }
      for (int j = i; j < n; ++j) d[place_index(j)] -= dz;
      break;
    }
    for (int j = 0; j < n; ++j) grid.zb(place_index(cell[place_index(j)])) = -d[place_index(j)];
    for (int j = 0; j < n; ++j) placed += (before[place_index(j)] - d[place_index(j)]) * a[place_index(j)];
  } else {
    // CELL: each cell is filled to its limit before the next.
    const std::vector<float> before = d;
    float vol = volume;
    const int j0 = op.AREA_INDEX(place_index(area));
    int next = j0;
    for (int j = j0; j <= n && vol > 0.0f; ++j) {
      float& dj = d[place_index(j - 1)];
      const float lj = lim[place_index(j - 1)], aj = a[place_index(j - 1)];
      if (!(dj > lj)) continue;
      const float room = (dj - lj) * aj;
      float dz = 0.0f;
      if (room > vol) {
        dz = vol / aj;
        vol = 0.0f;
        next = j;
      } else {
        vol -= room;
        dz = room / aj;
        next = j + 1;
      }
      grid.zb(place_index(cell[place_index(j - 1)])) += dz;
      dj -= dz;
    }
    op.AREA_INDEX(place_index(area)) = next;
    for (int j = 0; j < n; ++j) placed += (before[place_index(j)] - d[place_index(j)]) * a[place_index(j)];
  }
  excess = volume - placed;
}

}  // namespace vrx
