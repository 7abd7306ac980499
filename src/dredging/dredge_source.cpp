// Dredging from the source area at one update: the rate times the elapsed
// time, never more than the source holds above its dredge depths, taken
// either by levelling the shallowest cells together (SHALLOW) or cell by
// cell outward from the start cell (CELL), where the march goes on at the
// next update. Depths are worked in 8 bytes, volumes in 4.
#include <algorithm>
#include <vector>

#include "base/text_format.h"
#include "base/diag.h"
#include "dredging/dredging.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

std::size_t source_index(int i) { return static_cast<std::size_t>(i); }

// The volume above the dredge depths of source cells first..n, each layer
// thickness in single precision.
float available_volume(const DREDGE_OP_TYPE& op, const std::vector<double>& d, const std::vector<float>& a,
                       int first) {
  float v = 0.0f;
  for (int i = first; i <= op.NCELLS_SOURCE; ++i) {
    const float t = static_cast<float>(std::max(0.0, static_cast<double>(op.SOURCE_DEPTH(source_index(i))) - d[source_index(i - 1)]));
    v += t * a[source_index(i - 1)];
  }
  return v;
}

// The volume removed: the depth gained times the area, over all cells.
double removed_volume(const std::vector<double>& before, const std::vector<double>& after,
                      const std::vector<float>& a) {
  double v = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) v += (after[i] - before[i]) * static_cast<double>(a[i]);
  return v;
}

}  // namespace

void DREDGE_SORT(double* keys, int* values, int n) {
  if (n < 2) return;
  int h = 1;
  while (h <= n) h = 3 * h + 1;
  do {
    h /= 3;
    for (int i = h; i < n; ++i) {
      const float v = static_cast<float>(keys[i]);
      const int w = values[i];
      int p = i;
      while (p >= h && keys[p - h] > static_cast<double>(v)) {
        keys[p] = keys[p - h];
        values[p] = values[p - h];
        p -= h;
      }
      keys[p] = static_cast<double>(v);
      values[p] = w;
    }
  } while (h > 1);
}

void DREDGE_SOURCE(int k) {
  DREDGE_OP_TYPE& op = dredge_op(k);
  if (op.START_METHOD != 1 && op.START_METHOD != 2) {
    screen_line(free_line("Approach specified for dredging source area is not recognized"));
    screen_line(free_line("Approach specified is:  " + free_int(op.START_METHOD)));
    return;
  }
  const int n = op.NCELLS_SOURCE;
  std::vector<int> cell(source_index(n));
  std::vector<float> a(source_index(n));
  std::vector<double> d(source_index(n));
  for (int i = 1; i <= n; ++i) {
    cell[source_index(i - 1)] = op.SOURCE_CELLS(source_index(i));
    a[source_index(i - 1)] = grid.areap(source_index(cell[source_index(i - 1)]));
    d[source_index(i - 1)] = -static_cast<double>(grid.zb(source_index(cell[source_index(i - 1)])));
  }
  const float rate_volume = op.DREDGE_RATE * dredge_data.DREDGE_ELAPSED_TIME;
  std::vector<double> before;

  if (op.START_METHOD == 1) {
    // SHALLOW: the shallowest cells are lowered together, layer by layer,
    // until the volume is used up.
    const float avail = available_volume(op, d, a, 1);
    dredge_volume(k, DV_REMAINING) = avail;
    const float vol = std::min(rate_volume, avail);
    dredge_volume(k, DV_TO_DREDGE) = vol;
    std::vector<int> pos(source_index(n));
    for (int i = 0; i < n; ++i) pos[source_index(i)] = i;
    DREDGE_SORT(d.data(), pos.data(), n);
    std::vector<int> cs(source_index(n));
    std::vector<float> as(source_index(n));
    for (int i = 0; i < n; ++i) {
      cs[source_index(i)] = cell[source_index(pos[source_index(i)])];
      as[source_index(i)] = a[source_index(pos[source_index(i)])];
    }
    cell.swap(cs);
    a.swap(as);
    before = d;
    if (n > 0) {
      float asum = 0.0f, wsum = 0.0f;
      int m = n;
      float level = 0.0f;
      bool found = false;
      for (int i = 1; i <= n; ++i) {
        const double step = i < n ? d[source_index(i)] - d[source_index(i - 1)] : 0.0;
        asum += a[source_index(i - 1)];
        const float w = static_cast<float>(static_cast<double>(asum) * step);
        wsum += w;
        if (wsum > vol) {
          m = i;
          level = static_cast<float>(d[source_index(i - 1)] + static_cast<double>((vol - (wsum - w)) / asum));
          found = true;
          break;
        }
      }
      if (!found) level = static_cast<float>(d[source_index(n - 1)] + static_cast<double>((vol - wsum) / asum));
      for (int i = 1; i <= m; ++i) {
        const float delta = static_cast<float>(static_cast<double>(level) - d[source_index(i - 1)]);
        d[source_index(i - 1)] += static_cast<double>(delta);
        grid.zb(source_index(cell[source_index(i - 1)])) -= delta;
      }
    }
  } else {
    // CELL: each cell is taken down to its dredge depth before the next.
    const int k0 = op.SOURCE_INDEX;
    const float avail = available_volume(op, d, a, k0);
    dredge_volume(k, DV_REMAINING) = avail;
    float vol = std::min(rate_volume, avail);
    dredge_volume(k, DV_TO_DREDGE) = vol;
    before = d;
    int next = k0;
    for (int i = k0; i <= n && vol > 0.0f; ++i) {
      const double target = static_cast<double>(op.SOURCE_DEPTH(source_index(i)));
      double& di = d[source_index(i - 1)];
      if (!(target > di)) continue;
      const float ai = a[source_index(i - 1)];
      const float v = static_cast<float>(static_cast<double>(ai) * (target - di));
      float delta = 0.0f;
      if (v > vol) {
        delta = vol / ai;
        vol = 0.0f;
        next = i;
      } else {
        vol -= v;
        delta = v / ai;
        next = i + 1;
      }
      grid.zb(source_index(cell[source_index(i - 1)])) -= delta;
      di += static_cast<double>(delta);
    }
    if (next > n) {
      op.ACTIVE = false;
      next = 1;
    }
    if (next == n && n > 0 && d[source_index(n - 1)] >= static_cast<double>(op.SOURCE_DEPTH(source_index(n)))) {
      op.ACTIVE = false;
      op.SOURCE_INDEX = 1;
    } else {
      op.SOURCE_INDEX = next;
    }
  }

  const double vd = removed_volume(before, d, a);
  op.DREDGED_VOL = static_cast<float>(vd);
  op.TOTAL_DREDGED_VOL = static_cast<float>(static_cast<double>(op.TOTAL_DREDGED_VOL) + vd);
  dredge_volume(k, DV_DREDGED) = static_cast<float>(vd);
}

}  // namespace vrx
