// The initial salinity field: a constant, an XMDF dataset, or scattered
// measurements spread over the grid by a Laplace solve; the earlier time
// levels and the starting salinity of every boundary cell.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "boundary/bound_terms.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "salinity/salinity.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

constexpr int kMaxScatterPoints = 1000;
// An initial salinity holds the range of the salinity cards: from fresh
// water to the densest brines.
constexpr VALUE_RANGE kIcSalinity{0.0, SAL_MAX_PPT, "initial salinity (ppt)"};

// Where the initial-condition card stood (the card's name when it was set
// by other means than the control file).
std::string ic_card() {
  const SALINITY_DATA& s = salinity;
  return s.ic_where.empty() ? std::string("  Card: SALINITY_IC_DATASET") : s.ic_where;
}

// The initial-condition dataset opened but its first time step could not be
// read: the file, the path and the card that named them.
[[noreturn]] void dataset_values_fatal(const std::string& file) {
  DIAG_ERROR("Could not read the salinity initial concentration dataset", "  File: " + file,
             "  Path: " + salinity.SAL_IC_PATH, "  Check path for salinity initial concentration dataset",
             ic_card());
}

// Inclusive containment of (px, py) in the mesh cell c (local frame): on an
// edge counts as inside, so that the lowest id wins on a shared edge.
bool point_in_mesh_cell(int c, float px, float py) {
  const GRID_ARRAYS& g = grid;
  const GRID_SETTINGS& st = grid_settings;
  const int nf = g.ncface(c);
  float xs[16], ys[16];
  const int n = std::min(nf, 16);
  for (int k = 1; k <= n; ++k) {
    const int nd = g.cell2node(k, c);
    xs[k - 1] = static_cast<float>(g.xnode(nd) - st.GRID_ORIGIN_X);
    ys[k - 1] = static_cast<float>(g.ynode(nd) - st.GRID_ORIGIN_Y);
  }
  bool inside = false;
  for (int a = 0, b = n - 1; a < n; b = a++) {
    const float ex = xs[a] - xs[b], ey = ys[a] - ys[b];
    const float cross = ex * (py - ys[b]) - ey * (px - xs[b]);
    const float len2 = ex * ex + ey * ey;
    const float along = ex * (px - xs[b]) + ey * (py - ys[b]);
    if (std::fabs(cross) <= 1.0e-5f * len2 && along >= 0.0f && along <= len2) return true;
    if ((ys[a] > py) != (ys[b] > py) && px < xs[b] + (py - ys[b]) * ex / ey) inside = !inside;
  }
  return inside;
}

// The id of active cell i in messages: its full-grid id, or on a mesh
// (whose elements are their own ids and leave the maps empty) i itself.
int cell_id(int i) {
  const Array1<int>& m = grid.CELL_ACT2FULL;
  return i >= 1 && static_cast<std::size_t>(i) <= m.size() && m(i) > 0 ? m(i) : i;
}

bool point_in_cell(int c, float px, float py) {
  const GRID_ARRAYS& g = grid;
  if (grid_settings.MESH_TYPE == MESH_2DM) return point_in_mesh_cell(c, px, py);
  return std::fabs(px - g.x(c)) <= 0.5f * g.CELL_DX(c) && std::fabs(py - g.y(c)) <= 0.5f * g.CELL_DY(c);
}

// Reads the scatter file: a header line, then x, y and salinity per line.
void scatter_read(const std::string& file) {
  SALINITY_DATA& s = salinity;
  INPUT_FILE in;
  if (!in.open(file, "SALINITY_IC_ASCII", input_bytes::series)) DIAG_ERROR("Salinity initial condition scatterset not found: ", file,
                      "  Check VRX-Flow card: SALINITY_IC_ASCII");
  std::string line;
  std::getline(in, line);  // header
  s.sal_ic_points.clear();
  int lineno = 1;
  while (static_cast<int>(s.sal_ic_points.size()) < kMaxScatterPoints && std::getline(in, line)) {
    ++lineno;
    TokenReader r(line);
    if (r.at_end()) continue;  // a blank line holds no point
    SALINITY_DATA::ScatterPoint p;
    if (r.next(p.x) != 0 || r.next(p.y) != 0 || r.next(p.sal) != 0)
      DIAG_ERROR("Could not read the salinity initial condition scatterset: ", file,
                 "  Line " + std::to_string(lineno) + ": " + line, "  Each line holds x, y and salinity");
    VALUE_RANGE_CHECK(p.sal, kIcSalinity, file, "", lineno);
    s.sal_ic_points.push_back(p);
  }
  s.SAL_IC_NPOINTS = static_cast<int>(s.sal_ic_points.size());
  // The scatter set holds at most kMaxScatterPoints points: the rest of the
  // file is not read, and the run says so.
  if (s.SAL_IC_NPOINTS == kMaxScatterPoints) {
    bool more = false;
    while (!more && std::getline(in, line)) more = !TokenReader(line).at_end();
    if (more)
      DIAG_WARNING("Salinity initial condition scatterset holds more than " + std::to_string(kMaxScatterPoints) +
                       " points: " + file,
                   "  The first " + std::to_string(kMaxScatterPoints) + " are used (up to line " +
                       std::to_string(lineno) + "); the rest are not read.");
  }
  if (s.SAL_IC_NPOINTS == 0)
    DIAG_ERROR("Salinity initial condition scatterset has no points: ", file,
               "  Check VRX-Flow card: SALINITY_IC_ASCII");
}

// Moves the points into the grid's local frame and finds the active cell of
// each (the first in the active numbering that holds it).
void scatter_locate() {
  SALINITY_DATA& s = salinity;
  const GRID_SETTINGS& st = grid_settings;
  const double a = static_cast<double>(st.GRID_ROTATION) * (3.141592653589793 / 180.0);
  const double ca = std::cos(a), sa = std::sin(a);
  const int np = s.SAL_IC_NPOINTS, n = grid_sizes.NCELLS;
  // The points arrive as read (4-byte); the offsets from the 8-byte origin
  // are formed in 8 bytes.
#pragma omp parallel for schedule(dynamic, 1) if (static_cast<long>(np) * n > 200000)
  for (int k = 0; k < np; ++k) {
    auto& p = s.sal_ic_points[static_cast<std::size_t>(k)];
    const double dx = static_cast<double>(p.x) - st.GRID_ORIGIN_X;
    const double dy = static_cast<double>(p.y) - st.GRID_ORIGIN_Y;
    p.x = static_cast<float>(ca * dx + sa * dy);
    p.y = static_cast<float>(ca * dy - sa * dx);
    p.cell = -1;
    for (int c = 1; c <= n; ++c)
      if (point_in_cell(c, p.x, p.y)) {
        p.cell = c;
        break;
      }
  }
  for (int k = 0; k < np; ++k) {
    const auto& p = s.sal_ic_points[static_cast<std::size_t>(k)];
    if (p.cell < 1)
      DIAG_ERROR("Found salinity initial condition measurement point outside of computational grid",
                 "  Point " + std::to_string(k + 1) + ": " + free_real(p.x) + " " + free_real(p.y) +
                     " (grid frame)");
    std::string line = free_int(p.cell);
    if (grid.CELL_I.size() >= static_cast<std::size_t>(p.cell) && grid.CELL_J.size() >= grid.CELL_I.size())
      line += " " + free_int(grid.CELL_I(p.cell)) + " " + free_int(grid.CELL_J(p.cell));
    screen_line(free_line(line));
  }
}

}  // namespace

void SAL_DRY_RESET() {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nmf = grid_sizes.NMAXFACES;
  for (int c = 1; c <= n; ++c) {
    if (f.iwet(c) == 0) {
      s.sal(c) = 0.0f;
      for (int k = 1; k <= nmf; ++k) f.acoef(k, c) = 0.0f;
      f.sp(c) = -1.0f;
      f.su(c) = 0.0f;
    } else if (f.iwet(c) == 1) {
      for (int k = 1; k <= g.ncface(c); ++k)
        if (f.iwet(g.cell2cell(k, c)) == 0) f.acoef(k, c) = 0.0f;
    }
  }
  auto fix = [&](int c, float v) {
    for (int k = 1; k <= nmf; ++k) f.acoef(k, c) = 0.0f;
    f.sp(c) = -1.0f;
    f.su(c) = v;
  };
  for (const SAL_BC_TYPE& b : s.SAL_BC_LIST)
    for (int j = 1; j <= b.ncells; ++j)
      if (b.cells(j) != 0) fix(b.cells(j), b.sal_bc);
  for (const auto& p : s.sal_ic_points)
    if (p.cell >= 1) fix(p.cell, p.sal);
}

void SAL_INIT_SCATTER() {
  SALINITY_DATA& s = salinity;
  // Where its card put it (in the control file's folder when relative).
  const std::string& file = s.SAL_IC_SCATTER_FILE;
  if (!file_exists(file))
    DIAG_ERROR("Salinity initial condition scatterset not found: ", s.SAL_IC_SCATTER_FILE,
               "  Check VRX-Flow card: SALINITY_IC_ASCII");
  scatter_read(file);
  scatter_locate();

  // First guess: inverse squared distance to the points.
  const GRID_ARRAYS& g = grid;
  const int nd = grid_sizes.NCELLS_D, np = s.SAL_IC_NPOINTS;
  const auto* pts = s.sal_ic_points.data();
#pragma omp parallel for schedule(static) if (static_cast<long>(nd) * np > 100000)
  for (int c = 1; c <= nd; ++c) {
    double num = 0.0, den = 0.0;
    const float xc = g.x(c), yc = g.y(c);
    for (int k = 0; k < np; ++k) {
      const float dx = xc - pts[k].x, dy = yc - pts[k].y;
      const float d2 = dx * dx + 1.0e-15f + dy * dy;
      num += static_cast<double>(pts[k].sal) / d2;
      den += 1.0 / static_cast<double>(d2);
    }
    s.sal(c) = static_cast<float>(num / den);
  }

  // Boundary salinity at the start.
  flow_clock.TIME_SEC = flow_clock.TIME_START;
  SAL_BC_TIME_ADVANCE();

  // Smoothing: a Laplace solve in which dry cells, boundary cells and the
  // measurement cells hold their values. A basin that no open boundary
  // reaches starts dry and fills by ponding, as the set-up decides right
  // after the initialisation; the smoothing takes its wet cells as they
  // will then be.
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  bool all_dry = n > 0;
  for (int c = 1; c <= n && all_dry; ++c) all_dry = f.iwet(c) != 1;
  if (all_dry) {
    flow_settings.WATER_PONDING = true;
    FLOW_WETDRY(0);
  }
  screen_line("Salinity Initial Condition");
  screen_line("          itersal  ResidueSal");
  const int itmax = 3 * s.SALINITY_MAX_ITERATIONS;
  float res = 100.0f;
  for (int it = 1; it <= itmax; ++it) {
    for (int c = 1; c <= n; ++c) {
      for (int k = 1; k <= g.ncface(c); ++k) f.acoef(k, c) = g.dsxy(k, c);
      f.su(c) = 0.0f;
      f.sp(c) = 0.0f;
    }
    SAL_DRY_RESET();
    SOLVE(f.acoef, f.su, f.sp, s.rsal, s.sal, 5, f.iwet);
    res = solver.SOLVER_RESIDUALS[5];
    if (it % 5 == 0) screen_line(fmt_X(5) + fmt_I(it, 10) + fmt_X(4) + fmt_E0(res, 13, 4) + " ");
    if (res <= s.SAL_TOLERANCE) break;
  }
  if (itmax > 0 && res > s.SAL_TOLERANCE)
    DIAG_WARNING("Salinity initial condition smoothing stopped above its tolerance",
                 "  Residual " + fmt_E0(res, 13, 4) + " after " + std::to_string(itmax) + " iterations");
  BOUND_GHOST_COPY(s.sal);
}

void SAL_INIT() {
  SALINITY_DATA& s = salinity;
  // Salinity meets the flow step and the structures only through hooks the
  // top area fills: a row left empty would drop a term silently.
  if (s.saltrans && !(sal_hooks.STRUCT_BOUND_SAL && sal_hooks.STRUCT_SAL_LINKS && flow_step_hooks.SAL_UPDATE &&
                       flow_step_hooks.SAL_RESTORE))
    DIAG_ERROR("Salinity transport is not connected to the flow step in this build",
               "  A hook of the salinity or step table is empty.");
  if (s.SALINITY_MAX_ITERATIONS < 1)
    DIAG_ERROR("Invalid value for card: SALINITY_MAX_ITERATIONS",
               "  The salinity step needs at least 1 iteration: " + std::to_string(s.SALINITY_MAX_ITERATIONS),
               s.max_iter_where);
  SAL_BC_INIT();
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (Array1<float>* a : {&s.sal, &s.sal1, &s.dsalx, &s.dsaly, &s.susal, &s.rsal, &s.salbase, &s.salinc, &s.susalinc})
    a->assign(nd, 0.0f);
  s.sal2.clear();
  switch (s.SAL_IC_KIND) {
    case 1: s.sal.assign(nd, s.SAL_IC_VALUE); break;
    case 2: {
      int status = 0;
      std::string file = s.SAL_IC_FILE;
      std::vector<float> act(static_cast<std::size_t>(std::max(grid_sizes.NCELLS, 0)), 0.0f);
      DATASET_XMDF_SCAL_READ(file, s.SAL_IC_PATH, act, status);
      if (status == -2)
        DIAG_ERROR("Could not open dataset from", "  File: " + file, "  Path: " + s.SAL_IC_PATH,
                   "  " + DATASET_XMDF_GROUP_PROBLEM(file, s.SAL_IC_PATH), ic_card());
      if (status != 0) dataset_values_fatal(file);
      for (std::size_t i = 0; i < act.size(); ++i)
        if (!std::isfinite(act[i]))
          DIAG_ERROR("Salinity initial condition is not a number", "  File: " + file,
                     "  Path: " + s.SAL_IC_PATH, "  Cell " + std::to_string(cell_id(static_cast<int>(i) + 1)) + ": " +
                         free_real(act[i]));
      for (std::size_t i = 0; i < act.size(); ++i)
        VALUE_RANGE_CHECK(act[i], kIcSalinity, file, s.SAL_IC_PATH, cell_id(static_cast<int>(i) + 1),
                          "cell");
      for (std::size_t i = 0; i < act.size(); ++i) s.sal.vec()[i] = act[i];
      break;
    }
    default: SAL_INIT_SCATTER(); break;
  }
  s.sal1 = s.sal;
  if (flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f && flow_settings.SOLUTION_SCHEME == 0) s.sal2 = s.sal1;
  SAL_HOTSTART_FILL();
}

void SAL_HOTSTART_FILL() {
  SALINITY_DATA& s = salinity;
  // The earlier levels start from the field as it now stands (a hot start
  // has just replaced it).
  if (!s.sal.empty()) {
    s.sal1 = s.sal;
    if (!s.sal2.empty()) s.sal2 = s.sal;
  }
  for (SAL_BC_TYPE& b : s.SAL_BC_LIST) {
    b.sal_start.assign(static_cast<std::size_t>(b.ncells), 0.0f);
    for (int j = 1; j <= b.ncells; ++j) b.sal_start(j) = s.sal.empty() ? 0.0f : s.sal(b.cells(j));
  }
}

}  // namespace vrx
