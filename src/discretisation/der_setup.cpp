// Spatial-derivative settings and cards, the build of both gradient
// operators and the per-step refresh of the flow operator.
#include <algorithm>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "discretisation/discretisation.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

struct MethodName {
  const char* name;
  int code;
};
// Short and long card values of the gradient methods.
constexpr MethodName kMethodNames[] = {
    {"CBGG", 1},    {"CELL-BASED_GREEN-GAUSS", 1}, {"CELL_BASED_GREEN_GAUSS", 1},
    {"CBGGCR", 2},  {"CELL-BASED_GREEN-GAUSS_CELL-RECON", 2},
    {"CBGGFR", 3},  {"CELL-BASED_GREEN-GAUSS_FACE-RECON", 3},
    {"CBGGLR", 4},  {"CELL-BASED_GREEN-GAUSS_LINEAR", 4},
    {"NBGG", 5},    {"NODE-BASED_GREEN-GAUSS", 5},
    {"CBWLSFS", 6}, {"CELL-BASED_WEIGHTED-LEAST-SQUARES", 6},
    {"CBWLSNS", 7}, {"EXTENDED_CELL-BASED_LEAST-SQUARES", 7},
    {"CBFD", 8},    {"CELL-BASED_FINITE-DIFFERENCE", 8},
};

std::string card_value() {
  TokenReader r(card_line());
  std::string name, value;
  r.next(name);
  r.next(value);
  return value;
}

void build_operator(DER_OP_TYPE& op, int count, const Array1<int>& cells) {
  const int nd = grid_sizes.NCELLS_D;
  switch (op.imethod) {
    case DER_CBGG: DER_COEF_CBGG(op, nd, count, cells); break;
    case DER_CBGGCR:
      DER_COEF_CBGG(op, nd, count, cells);
      DER_COEF_RECON(op, nd, count, cells);
      break;
    case DER_CBWLSFS: DER_COEF_CBWLS(op, nd, count, cells); break;
    case DER_CBFD: DER_COEF_CBFD(op, nd, count, cells); break;
    default: break;
  }
}

// Neighbour of cell c in direction dir (1 N, 2 E, 3 S, 4 W): the last face of
// that direction in face order; the cell itself when it has none.
int neighbour_towards(int c, int dir) {
  int n = c;
  for (int k = 1; k <= grid.ncface(c); ++k)
    if (grid.FACE_DIR(k, c) == dir) n = grid.cell2cell(k, c);
  return n;
}

void fill_spacing_ratio(int c) {
  const GRID_ARRAYS& g = grid;
  const int e = neighbour_towards(c, 2), w = neighbour_towards(c, 4);
  const int n = neighbour_towards(c, 1), s = neighbour_towards(c, 3);
  if (e != c && w != c) der_lib.alimx(c) = (g.x(c) - g.x(w)) / (g.x(e) - g.x(c));
  if (n != c && s != c) der_lib.alimy(c) = (g.y(c) - g.y(s)) / (g.y(n) - g.y(c));
}

}  // namespace

void DER_DEFAULTS() {
  der_settings = DER_SETTINGS{};
  DER_OP_BED = DER_OP_TYPE{};
  DER_OP_FLOW = DER_OP_TYPE{};
  der_lib = DER_LIB{};
}

void DER_CARDS(std::string_view card, bool& found) {
  found = true;
  if (card == "SPATIAL_DERIVATIVE_METHOD" || card == "SPATIAL_DERIVATIVE_SCHEME" ||
      card == "SPATIAL_DERIVATIVE" || card == "SPATIAL_DERIVATIVES") {
    const std::string value = card_value();
    int code = 0;
    for (const MethodName& m : kMethodNames)
      if (value == m.name) code = m.code;
    if (code == 0) DIAG_ERROR("Invalid spatial derivative method or scheme");
    // Face- and node-based reconstructions and the extended least squares
    // have no coefficient builder: every gradient would be 0.
    if (code == DER_CBGGFR || code == DER_CBGGLR || code == DER_NBGG || code == DER_CBWLSNS) {
      DIAG_WARNING("Spatial derivative method not available: " + value, "  Using CBGG");
      code = DER_CBGG;
    }
    der_settings.method = code;
  } else if (card == "INVERSE_DISTANCE_POWER") {
    TokenReader r(card_line());
    std::string name;
    int p = 0;
    r.next(name);
    const int st = r.next(p);
    if (st == -1) CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
    if (st > 0) CARD_VALUE_FATAL(card_line(), "  Card value is not an integer", card_where());
    der_settings.idw_power = std::clamp(p, 0, 2);
  } else if (card == "SLOPE_LIMITER") {
    const std::string value = card_value();
    int code = -1;
    for (int c = 0; c < static_cast<int>(SLOPE_LIMITER_NAMES.size()); ++c)
      if (value == SLOPE_LIMITER_NAMES[c]) code = c;
    if (code < 0) DIAG_WARNING("Invalid slope limiter: " + value);
    else der_settings.SLOPE_LIMITER = code;
  } else {
    found = false;
  }
}

void DER_OP_INIT(DER_OP_TYPE& op) {
  const int n = op.ncells, ns = op.nsten;
  op.ncx.assign(n, 0);
  op.ncy.assign(n, 0);
  op.icx.assign(ns, n, 0);
  op.icy.assign(ns, n, 0);
  op.wcx.assign(ns, n, 0.0f);
  op.wcy.assign(ns, n, 0.0f);
  op.xy_shared.assign(n, 0);
  if (op.imethod != DER_CBGGCR) return;
  op.nstenr = grid_sizes.NMAXFACES + 1;
  op.recon_cells = 0;
  op.nrx.assign(n, 0);
  op.nry.assign(n, 0);
  op.irx.assign(op.nstenr, n, 0);
  op.iry.assign(op.nstenr, n, 0);
  op.wrxy.assign(op.nstenr, n, 0.0f);
  op.wryx.assign(op.nstenr, n, 0.0f);
  op.rb_ids.clear();
  op.rb_w.clear();
  op.rb_len.clear();
  op.rg_ids.clear();
  op.rg_w.clear();
  op.rg_len.clear();
  if (grid_sizes.NCELLS_POLY > 0) {
    op.wrxx.assign(op.nstenr, n, 0.0f);
    op.wryy.assign(op.nstenr, n, 0.0f);
    // Every lane its own cell at weight zero until its stencil is built.
    const int blocks = (n + 3) / 4, nr = op.nstenr, ng = 2 * ns;
    auto own = [&](std::vector<int>& ids, int len) {
      ids.resize(static_cast<std::size_t>(blocks) * len * 4);
      for (int b = 0; b < blocks; ++b)
        for (int j = 0; j < len; ++j)
          for (int l = 0; l < 4; ++l)
            ids[(static_cast<std::size_t>(b) * len + j) * 4 + l] = std::min(4 * b + l, n - 1);
    };
    own(op.rb_ids, nr);
    op.rb_w.assign(static_cast<std::size_t>(blocks) * nr * 16, 0.0f);
    op.rb_len.assign(blocks, 0);
    own(op.rg_ids, ng);
    op.rg_w.assign(static_cast<std::size_t>(blocks) * ng * 8, 0.0f);
    op.rg_len.assign(blocks, 0);
  }
}

// Spacing ratios exist whenever a limiter is on and the grid is not a mesh,
// so that grids whose cells are all joint are covered too.
void DER_WEIGHTS_INIT() {
  const GRID_SIZES& gs = grid_sizes;
  if (der_settings.SLOPE_LIMITER > 0 && gs.NCELLS_POLY == 0) {
    der_lib.alimx.assign(gs.NCELLS_D, 1.0f);
    der_lib.alimy.assign(gs.NCELLS_D, 1.0f);
  }
}

void DER_WORK_INIT() {
  const GRID_SIZES& gs = grid_sizes;
  DER_LIB& d = der_lib;
  const std::size_t nd = gs.NCELLS_D;
  if (d.copy1.size() != nd) {
    for (Array1<float>* a : {&d.copy1, &d.copy2, &d.copy3, &d.copy4, &d.copy5, &d.copy6})
      a->assign(nd, 0.0f);
    d.refresh_flag.assign(nd, 0);
  }
  if (d.work1.n1() != static_cast<std::size_t>(gs.NMAXFACES) || d.work1.n2() != nd) {
    d.work1.assign(gs.NMAXFACES, nd, 0.0f);
    d.work2.assign(gs.NMAXFACES, nd, 0.0f);
  }
}

void DER_INIT() {
  const GRID_SIZES& gs = grid_sizes;
  DER_LIB& d = der_lib;
  DER_OP_INIT(DER_OP_BED);
  DER_OP_INIT(DER_OP_FLOW);
  d.DER_LIST_CELLS.assign(gs.NCELLS_D, 0);
  for (int i = 1; i <= gs.NCELLS_D; ++i) d.DER_LIST_CELLS(i) = i;
  d.list_count = gs.NCELLS;
  d.DER_LIST_JOINT.assign(gs.NCELLS_D, 0);
  if (gs.NCELLS_JOINT <= 0 || gs.NCELLS_POLY > 0) {
    for (int i = 1; i <= gs.NCELLS_D; ++i) d.DER_LIST_JOINT(i) = i;
    d.joint_count = gs.NCELLS;
  } else {
    for (int m = 1; m <= gs.NCELLS_JOINT; ++m) d.DER_LIST_JOINT(m) = grid.CELL_JOINT_IDS(m);
    d.joint_count = gs.NCELLS_JOINT;
  }
  DER_WEIGHTS_INIT();
  DER_WORK_INIT();
}

void DER_SETUP(const Array1<int>& iwet, bool skewness_correction) {
  const GRID_SIZES& gs = grid_sizes;
  DER_LIB& d = der_lib;
  // Cell reconstruction is for grids whose centres do not line up across
  // faces, and only with the skewness correction.
  if (der_settings.method == DER_CBGGCR &&
      !((gs.NCELLS_JOINT != 0 || gs.NCELLS_POLY != 0) && skewness_correction))
    der_settings.method = DER_CBGG;

  // A Green-Gauss stencil holds the cell and its face neighbours: on a mesh
  // only least squares reaches the extended neighbours. The stencils are
  // stored at that length, so that an evaluation reads the lines of its
  // entries and no padding.
  const bool green_gauss = der_settings.method == DER_CBGG || der_settings.method == DER_CBGGCR;
  int nsten = 0;
  if (gs.NCELLS_POLY > 0 && green_gauss) nsten = gs.NMAXFACES + 1;
  else if (gs.NCELLS_POLY > 0) nsten = gs.NMAXFACES + gs.NMAXEXT + 1;
  else if (gs.NCELLS_SIMPLE == gs.NCELLS) nsten = gs.NMAXFACES_HALF + 1;
  else nsten = gs.NMAXFACES + 1;
  for (DER_OP_TYPE* op : {&DER_OP_BED, &DER_OP_FLOW}) {
    op->iwetdry = op == &DER_OP_FLOW ? 1 : 0;
    op->imethod = der_settings.method;
    op->ncells = gs.NCELLS_D;
    op->nsten = nsten;
  }
  DER_INIT();

  // The flow operator is built for the wet flags as they stand; later
  // refreshes compare with these.
  d.wet_built.assign(gs.NCELLS_D, 1);
  if (iwet.size() >= static_cast<std::size_t>(gs.NCELLS_D))
    for (int i = 1; i <= gs.NCELLS_D; ++i) d.wet_built(i) = iwet(i);

  Array1<int> all(gs.NCELLS_D, 0);
  for (int i = 1; i <= gs.NCELLS_D; ++i) all(i) = i;
  build_operator(DER_OP_BED, gs.NCELLS, all);
  build_operator(DER_OP_FLOW, d.list_count, d.DER_LIST_CELLS);

  if (der_settings.SLOPE_LIMITER != 0 && !d.alimx.empty()) {
    for (int m = 1; m <= gs.NCELLS_SIMPLE; ++m) fill_spacing_ratio(grid.CELL_SIMPLE_IDS(m));
    for (int m = 1; m <= gs.NCELLS_JOINT; ++m) fill_spacing_ratio(grid.CELL_JOINT_IDS(m));
  }
}

int DER_REFRESH(const Array1<int>& iwet) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  DER_LIB& d = der_lib;
  if (DER_OP_FLOW.ncx.empty() || iwet.size() < static_cast<std::size_t>(gs.NCELLS_D)) return 0;
  DER_WORK_INIT();
  const int nc = gs.NCELLS, nd = gs.NCELLS_D;
  std::fill(d.refresh_flag.vec().begin(), d.refresh_flag.vec().end(), 0);
  const bool ext = gs.NCELLS_POLY > 0 && DER_OP_FLOW.imethod == DER_CBWLSFS;
  auto flag = [&](int c) {
    if (c >= 1 && c <= nc) d.refresh_flag(c) = 1;
  };
  bool any = false;
  for (int c = 1; c <= nd; ++c) {
    if (iwet(c) == d.wet_built(c)) continue;
    any = true;
    d.wet_built(c) = iwet(c);
    // Every stencil that reads the flag of c: its own and its neighbours'
    // (a ghost's flag enters the stencil of its active cell).
    flag(c);
    for (int k = 1; k <= g.ncface(c); ++k) flag(g.cell2cell(k, c));
    if (ext)
      for (int m = 1; m <= g.ncext(c); ++m) flag(g.cell2ext(m, c));
  }
  if (!any) return 0;
  int count = 0;
  for (int c = 1; c <= nc; ++c)
    if (d.refresh_flag(c)) d.DER_LIST_CELLS(++count) = c;
  d.list_count = count;
  // The joint cells among them (all of them on meshes), for the
  // reconstruction pass of method 2.
  d.joint_count = 0;
  if (DER_OP_FLOW.imethod == DER_CBGGCR) {
    if (gs.NCELLS_POLY > 0) {
      for (int m = 1; m <= count; ++m) d.DER_LIST_JOINT(m) = d.DER_LIST_CELLS(m);
      d.joint_count = count;
    } else {
      for (int m = 1; m <= gs.NCELLS_JOINT; ++m) {
        const int c = g.CELL_JOINT_IDS(m);
        if (d.refresh_flag(c)) d.DER_LIST_JOINT(++d.joint_count) = c;
      }
    }
  }
  if (count > 0) build_operator(DER_OP_FLOW, count, d.DER_LIST_CELLS);
  return count;
}

}  // namespace vrx
