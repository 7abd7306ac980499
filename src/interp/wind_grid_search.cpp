// Search of a curvilinear met grid for the cell holding each target, and the
// weights of that cell's corner nodes.
//
// A point P lies in a met cell when the four triangles it forms with the
// cell's edges add up to the cell's area (within a small tolerance); the
// ratios of opposite triangles then give its position across the cell, which
// in a parallelogram are exactly its bilinear coordinates.
//
// Targets are usually visited in grid order, so the search starts in the 3 x 3
// cells around the previous hit and widens one ring at a time. A widened
// window rescans only its new ring, in the same order (i outer, j inner) as a
// scan of the whole window: the inner part held no hit, so the first hit is
// the same and no cell is tested twice.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/diag.h"
#include "base/text_format.h"
#include "interp/interp_met.h"

namespace vrx {

namespace {

struct Window {
  int ilo, ihi, jlo, jhi;
  bool operator==(const Window&) const = default;
};

// Area of the triangle (1, 2, 3), from differences so that projected world
// coordinates keep their digits.
inline double tri_area(double x1, double y1, double x2, double y2, double x3, double y3) {
  return 0.5 * std::fabs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
}

// How a cell is judged to hold a point: the search accepts any area sum below
// 1.001 A, the listed search a sum within 0.001 A of A.
enum class Test { Below, Near };

class MetGrid {
 public:
  MetGrid(int nxs, int nys, const Array2<double>& xg, const Array2<double>& yg)
      : nxs_(nxs), nys_(nys), xg_(xg), yg_(yg),
        area_(static_cast<std::size_t>(std::max(nxs - 1, 0)),
              static_cast<std::size_t>(std::max(nys - 1, 0))) {
    for (int j = 1; j < nys; ++j)
      for (int i = 1; i < nxs; ++i)
        area_(i, j) = tri_area(xg(i, j), yg(i, j), xg(i + 1, j), yg(i + 1, j), xg(i + 1, j + 1),
                               yg(i + 1, j + 1)) +
                      tri_area(xg(i, j), yg(i, j), xg(i + 1, j + 1), yg(i + 1, j + 1),
                               xg(i, j + 1), yg(i, j + 1));
  }

  Window whole() const { return {1, nxs_ - 1, 1, nys_ - 1}; }
  Window around(int i, int j) const {
    return {std::max(i - 1, 1), std::min(i + 1, nxs_ - 1), std::max(j - 1, 1),
            std::min(j + 1, nys_ - 1)};
  }
  Window widen(const Window& w) const {
    return {std::max(w.ilo - 1, 1), std::min(w.ihi + 1, nxs_ - 1), std::max(w.jlo - 1, 1),
            std::min(w.jhi + 1, nys_ - 1)};
  }

  // Tests cell (i, j) for P; on a hit writes the coefficients of target c.
  bool try_cell(int i, int j, double px, double py, Test test, int c, Array2<int>& ij,
                Array2<float>& wgt) const {
    const double x1 = xg_(i, j), y1 = yg_(i, j), x2 = xg_(i + 1, j), y2 = yg_(i + 1, j);
    const double x3 = xg_(i + 1, j + 1), y3 = yg_(i + 1, j + 1);
    const double x4 = xg_(i, j + 1), y4 = yg_(i, j + 1);
    const double a1 = tri_area(px, py, x1, y1, x2, y2), a2 = tri_area(px, py, x2, y2, x3, y3);
    const double a3 = tri_area(px, py, x3, y3, x4, y4), a4 = tri_area(px, py, x4, y4, x1, y1);
    const double sum = a1 + a2 + a3 + a4, area = area_(i, j);
    const bool holds =
        test == Test::Below ? sum < 1.001 * area : std::fabs(sum - area) < 0.001 * area;
    if (!holds) return false;
    // Position between the edges c1-c2 and c4-c3 (b) and between c4-c1 and
    // c2-c3 (a). Both pairs vanish together only where opposite edges cross
    // (a folded cell); the middle is then as good as any.
    const double b = a1 + a3 > 0.0 ? a1 / (a1 + a3) : 0.5;
    const double a = a2 + a4 > 0.0 ? a4 / (a2 + a4) : 0.5;
    ij(1, c) = i;
    ij(2, c) = j;
    wgt(curv_slot(1, 1), c) = static_cast<float>((1.0 - a) * (1.0 - b));
    wgt(curv_slot(2, 1), c) = static_cast<float>(a * (1.0 - b));
    wgt(curv_slot(1, 2), c) = static_cast<float>((1.0 - a) * b);
    wgt(curv_slot(2, 2), c) = static_cast<float>(a * b);
    return true;
  }

  // Scans the cells of w that are not in `inner` (all of w without it), i
  // outer and j inner; returns the first cell holding P.
  std::optional<std::pair<int, int>> scan(const Window& w, const std::optional<Window>& inner,
                                          double px, double py, Test test, int c,
                                          Array2<int>& ij, Array2<float>& wgt) const {
    for (int i = w.ilo; i <= w.ihi; ++i) {
      const bool new_column = !inner || i < inner->ilo || i > inner->ihi;
      if (new_column) {
        for (int j = w.jlo; j <= w.jhi; ++j)
          if (try_cell(i, j, px, py, test, c, ij, wgt)) return std::pair{i, j};
        continue;
      }
      for (int j = w.jlo; j < inner->jlo; ++j)
        if (try_cell(i, j, px, py, test, c, ij, wgt)) return std::pair{i, j};
      for (int j = inner->jhi + 1; j <= w.jhi; ++j)
        if (try_cell(i, j, px, py, test, c, ij, wgt)) return std::pair{i, j};
    }
    return std::nullopt;
  }

  // The nearest node of the whole grid (last row and column included):
  // the cell whose corner it is (index clamped to the cells) and the slot
  // of that corner; false when the grid has no cells.
  bool nearest_node(double px, double py, int& icell, int& jcell, int& slot) const {
    if (nxs_ < 2 || nys_ < 2) return false;
    double best = 1.0e300;
    int inear = 1, jnear = 1;
    for (int i = 1; i <= nxs_; ++i)
      for (int j = 1; j <= nys_; ++j) {
        const double dx = px - xg_(i, j), dy = py - yg_(i, j);
        const double d = dx * dx + dy * dy;
        if (d < best) {
          best = d;
          inear = i;
          jnear = j;
        }
      }
    icell = std::min(inear, nxs_ - 1);
    jcell = std::min(jnear, nys_ - 1);
    slot = curv_slot(inear - icell + 1, jnear - jcell + 1);
    return true;
  }

 private:
  int nxs_, nys_;
  const Array2<double>& xg_;
  const Array2<double>& yg_;
  Array2<double> area_;
};

void check_grid(std::string_view routine, int nxs, int nys, const Array2<double>& xg,
                const Array2<double>& yg, int ntgtd, int ntgt, std::size_t npos,
                const Array2<int>& ij, const Array2<float>& wgt) {
  const auto n = static_cast<std::size_t>(ntgt < 0 ? 0 : ntgt);
  const auto nx = static_cast<std::size_t>(nxs < 0 ? 0 : nxs);
  const auto ny = static_cast<std::size_t>(nys < 0 ? 0 : nys);
  const bool ok = ntgt <= ntgtd && xg.n1() == nx && xg.n2() == ny && yg.n1() == nx &&
                  yg.n2() == ny && npos >= n && ij.n1() >= 2 && ij.n2() >= n &&
                  wgt.n1() >= 4 && wgt.n2() >= n;
  if (!ok)
    DIAG_ERROR(std::string(routine) + ": arrays smaller than the met grid or the target count",
               "  Met grid: " + free_int(nxs) + " x " + free_int(nys) +
                   ", targets: " + free_int(ntgt) + " of " + free_int(ntgtd));
}

}  // namespace

void INTERP_WINDGRID_SEARCH(int nxs, int nys, const Array2<double>& xg, const Array2<double>& yg,
                            int ntgtd, int ntgt, const Array1<double>& xc,
                            const Array1<double>& yc, Array2<int>& ij, Array2<float>& wgt) {
  check_grid("INTERP_WINDGRID_SEARCH", nxs, nys, xg, yg, ntgtd, ntgt,
             std::min(xc.size(), yc.size()), ij, wgt);
  const MetGrid grid(nxs, nys, xg, yg);
  const Window whole = grid.whole();
  Window win = whole;
  // Cells off the met grid: the first few are named, the rest counted.
  constexpr int kMissesShown = 10;
  int missed = 0;
  for (int c = 1; c <= ntgt; ++c) {
    const double px = xc(c), py = yc(c);
    std::optional<Window> inner;
    for (;;) {
      if (auto hit = grid.scan(win, inner, px, py, Test::Below, c, ij, wgt)) {
        win = grid.around(hit->first, hit->second);
        break;
      }
      if (win == whole) {
        ++missed;
        if (missed <= kMissesShown)
          DIAG_WARNING("No wind grid cell found for: ",
                       "  Cell=" + free_int(c) + ", x=" + free_double(px) + "m, y=" +
                           free_double(py) + "m",
                       "  Using nearest neighbor");
        int i = 0, j = 0, slot = 1;
        if (grid.nearest_node(px, py, i, j, slot)) {
          ij(1, c) = i;
          ij(2, c) = j;
          for (int s = 1; s <= 4; ++s) wgt(s, c) = s == slot ? 1.0f : 0.0f;
        }
        break;  // the window stays the whole grid
      }
      inner = win;
      win = grid.widen(win);
    }
  }
  if (missed > kMissesShown)
    DIAG_WARNING("No wind grid cell found for " + free_int(missed - kMissesShown) + " more cells",
                 "  Using nearest neighbor");
}

void INTERP_WINDGRID_SEARCH_LIST(int nxs, int nys, const Array2<double>& xg,
                                 const Array2<double>& yg, int ntgtd, double x0, double y0,
                                 double ang, const Array1<double>& xl, const Array1<double>& yl,
                                 int nlist, const Array1<int>& list, Array2<int>& ij,
                                 Array2<float>& wgt) {
  check_grid("INTERP_WINDGRID_SEARCH_LIST", nxs, nys, xg, yg, ntgtd, nlist, list.size(), ij, wgt);
  const MetGrid grid(nxs, nys, xg, yg);
  const Window whole = grid.whole();
  const double rad = ang * std::acos(-1.0) / 180.0;
  const double cs = std::cos(rad), sn = std::sin(rad);
  Window win = whole;
  for (int k = 1; k <= nlist; ++k) {
    const int m = list(k);
    if (m < 1 || static_cast<std::size_t>(m) > std::min(xl.size(), yl.size()))
      DIAG_ERROR("INTERP_WINDGRID_SEARCH_LIST: listed cell outside the position arrays",
                 "  Entry " + free_int(k) + ": cell " + free_int(m));
    const double px = x0 + cs * xl(m) - sn * yl(m), py = y0 + sn * xl(m) + cs * yl(m);
    std::optional<Window> inner;
    for (;;) {
      if (auto hit = grid.scan(win, inner, px, py, Test::Near, k, ij, wgt)) {
        win = grid.around(hit->first, hit->second);
        break;
      }
      if (win == whole) {
        DIAG_MESSAGE("  No wind grid cell found for VRX cell i,x,y = " + free_int(k) + " " +
                     free_double(px) + " " + free_double(py));
        break;
      }
      inner = win;
      win = grid.widen(win);
      DIAG_MESSAGE("  Expanding search: " + free_int(win.ilo) + " " + free_int(win.ihi) + " " +
                   free_int(win.jlo) + " " + free_int(win.jhi));
    }
  }
}

}  // namespace vrx
