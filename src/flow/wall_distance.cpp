// Distance from every active cell to the nearest dry cell, the wall distance
// of the mixing-length eddy viscosity.
//
// The distance to dry cell j is |x_i - x_j| - 0.5 sqrt(areap_j). The plain
// search tries every pair; the pruned search puts the dry cells into a
// uniform grid of buckets and visits buckets in rings around the cell, skipping
// every bucket that cannot hold a closer candidate. Candidates that survive
// are evaluated with the same expression, and a minimum does not depend on
// the order of its terms, so both give the same bits.
#include <algorithm>
#include <cmath>

#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

constexpr float kNoDryCell = 1.0e6f;

inline float distance_to_dry(float xi, float yi, float xj, float yj, float areaj) {
  const float dx = xi - xj;
  const float dy = yi - yj;
  const float e = std::sqrt(dx * dx + dy * dy);
  return e - 0.5f * std::sqrt(areaj);
}

}  // namespace

void FLOW_WETDRY_AUX_BRUTE(Array1<float>& dwall) {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  const float* x = grid.x.data();
  const float* y = grid.y.data();
  const float* a = grid.areap.data();
  const int* iwet = flow.iwet.data();
  for (int i = 0; i < n; ++i) {
    float d = kNoDryCell;
    for (int j = 0; j < nd; ++j)
      if (iwet[j] == 0 && j != i) d = std::min(distance_to_dry(x[i], y[i], x[j], y[j], a[j]), d);
    dwall(i + 1) = d;
  }
}

void FLOW_WETDRY_AUX(Array1<float>& dwall) {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  if (n < 1) return;
  const float* x = grid.x.data();
  const float* y = grid.y.data();
  const float* a = grid.areap.data();
  const int* iwet = flow.iwet.data();
  FLOW_STATE::WallSearch& ws = flow.wall_search;

  // Extent of all cells and the dry candidates.
  float xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
  int ndry = 0;
  float hglob = 0.0f;
  for (int j = 0; j < nd; ++j) {
    xmin = std::min(xmin, x[j]);
    xmax = std::max(xmax, x[j]);
    ymin = std::min(ymin, y[j]);
    ymax = std::max(ymax, y[j]);
    if (iwet[j] == 0) {
      ++ndry;
      hglob = std::max(hglob, 0.5f * std::sqrt(a[j]));
    }
  }
  if (ndry == 0) {
    for (int i = 1; i <= n; ++i) dwall(i) = kNoDryCell;
    return;
  }
  const double wx = std::max(double(xmax) - xmin, 1e-3), wy = std::max(double(ymax) - ymin, 1e-3);
  // About four dry cells per bucket where they lie evenly.
  double bsize = 2.0 * std::sqrt(wx * wy / ndry);
  bsize = std::max({bsize, wx / 4096.0, wy / 4096.0, 1e-3});
  const int nbx = std::max(1, static_cast<int>(wx / bsize) + 1);
  const int nby = std::max(1, static_cast<int>(wy / bsize) + 1);
  const long nb = static_cast<long>(nbx) * nby;
  auto bx_of = [&](float v) { return std::clamp(static_cast<int>((double(v) - xmin) / bsize), 0, nbx - 1); };
  auto by_of = [&](float v) { return std::clamp(static_cast<int>((double(v) - ymin) / bsize), 0, nby - 1); };

  // Counting sort of the dry cells into buckets.
  ws.start.assign(static_cast<std::size_t>(nb) + 1, 0);
  ws.hmax.assign(static_cast<std::size_t>(nb), 0.0f);
  ws.cells.resize(static_cast<std::size_t>(ndry));
  for (int j = 0; j < nd; ++j)
    if (iwet[j] == 0) {
      const long b = static_cast<long>(by_of(y[j])) * nbx + bx_of(x[j]);
      ++ws.start[b + 1];
      ws.hmax[b] = std::max(ws.hmax[b], 0.5f * std::sqrt(a[j]));
    }
  for (long b = 0; b < nb; ++b) ws.start[b + 1] += ws.start[b];
  {
    std::vector<int>& fill = flow.work_list;  // next free place of each bucket
    fill.assign(ws.start.begin(), ws.start.end() - 1);
    for (int j = 0; j < nd; ++j)
      if (iwet[j] == 0) {
        const long b = static_cast<long>(by_of(y[j])) * nbx + bx_of(x[j]);
        ws.cells[fill[b]++] = j;
      }
  }

  // Chessboard distance, in buckets, from every bucket to the nearest
  // bucket with a dry cell (two chamfer passes): the rings nearer than that
  // are empty and the search starts beyond them.
  std::vector<int>& ring0 = ws.first_ring;
  ring0.assign(static_cast<std::size_t>(nb), 0);
  const int far = nbx + nby;
  for (long b = 0; b < nb; ++b) ring0[b] = ws.start[b] == ws.start[b + 1] ? far : 0;
  auto relax = [&](int bx, int by, int dx, int dy) {
    const int x = bx + dx, y = by + dy;
    if (x < 0 || x >= nbx || y < 0 || y >= nby) return;
    int& d = ring0[static_cast<long>(by) * nbx + bx];
    d = std::min(d, ring0[static_cast<long>(y) * nbx + x] + 1);
  };
  for (int by = 0; by < nby; ++by)
    for (int bx = 0; bx < nbx; ++bx) {
      relax(bx, by, -1, 0);
      relax(bx, by, -1, -1);
      relax(bx, by, 0, -1);
      relax(bx, by, 1, -1);
    }
  for (int by = nby - 1; by >= 0; --by)
    for (int bx = nbx - 1; bx >= 0; --bx) {
      relax(bx, by, 1, 0);
      relax(bx, by, 1, 1);
      relax(bx, by, 0, 1);
      relax(bx, by, -1, 1);
    }

  const int* first = ring0.data();
  const int* start = ws.start.data();
  const int* cells = ws.cells.data();
  const float* hmax = ws.hmax.data();
  const int rmax = std::max(nbx, nby);
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      const float xi = x[i], yi = y[i];
      const int cx = bx_of(xi), cy = by_of(yi);
      float best = kNoDryCell;
      for (int r = first[static_cast<long>(cy) * nbx + cx]; r <= rmax; ++r) {
        // Every bucket of ring r is at least (r - 1) buckets away.
        if (r >= 1) {
          const double ring_low = (r - 1) * bsize - hglob;
          if (ring_low - 1e-4 * (std::fabs(ring_low) + hglob) - 1e-3 > best) break;
        }
        for (int by = cy - r; by <= cy + r; ++by) {
          if (by < 0 || by >= nby) continue;
          const bool edge_row = by == cy - r || by == cy + r;
          for (int bx = cx - r; bx <= cx + r; bx += (edge_row || r == 0) ? 1 : 2 * r) {
            if (bx < 0 || bx >= nbx) continue;
            const long b = static_cast<long>(by) * nbx + bx;
            if (start[b] == start[b + 1]) continue;
            // Distance from the cell to the bucket's box, less its widest cell.
            const double bx0 = xmin + bx * bsize, by0 = ymin + by * bsize;
            const double ddx = std::max({bx0 - xi, 0.0, double(xi) - (bx0 + bsize)});
            const double ddy = std::max({by0 - yi, 0.0, double(yi) - (by0 + bsize)});
            const double low = std::sqrt(ddx * ddx + ddy * ddy) - hmax[b];
            if (low - 1e-4 * (std::fabs(low) + hmax[b]) - 1e-3 > best) continue;
            for (int c = start[b]; c < start[b + 1]; ++c) {
              const int j = cells[c];
              if (j != i) best = std::min(distance_to_dry(xi, yi, x[j], y[j], a[j]), best);
            }
          }
        }
      }
      dwall(i + 1) = best;
    }
  });
}

}  // namespace vrx
