// The SOLVE front end: under-relaxation, the normalised residual on entry,
// the choice of solver by solver type and the success flag; the solver
// settings' defaults and start-up.
#include "solvers/solve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/diag.h"
#include "base/tokens.h"
#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {

using solver_detail::GridView;

const char* const kEquationNames[6] = {"",
                                       "pressure",
                                       "U-momentum",
                                       "V-momentum",
                                       "sediment transport",
                                       "salinity transport"};

// Report of the first NaN cell when the flow model has not hooked its own dump.
void solver_dump_brief(int i, int ieq) {
  const std::string l1 = std::string("ERROR in solving the ") + kEquationNames[ieq] + " equation";
  const std::string l2 = "  Cell: " + std::to_string(solver_detail::full_cell_id(i));
  DIAG_MESSAGE(l1, l2);
}

// The failure report of cell i (1-based): the flow model's dump when it has
// hooked one, else the brief report.
void report_cell(int i, int ieq) {
  if (solver.solver_dump)
    solver.solver_dump(i, ieq);
  else
    solver_dump_brief(i, ieq);
}

// The first active cell (1-based) where pred(i) holds for the 0-based index
// i, or n+1 when there is none. Such a cell is rare (a failed solve): a pass
// that only asks whether there is one, pred of every cell combined without
// branches (in vector lanes), and a search for the first only when there is.
template <class P>
int first_cell_where(int n, P pred) {
  constexpr int kBlock = 4096;
  const int nb = (n + kBlock - 1) / kBlock;
  int any = 0;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static) reduction(| : any)
    for (int b = 0; b < nb; ++b) {
      const int hi = std::min(n, (b + 1) * kBlock);
      int found = 0;
      for (int i = b * kBlock; i < hi; ++i) found |= pred(i);
      any |= found;
    }
  });
  if (any == 0) return n + 1;
  for (int i = 0; i < n; ++i)
    if (pred(i)) return i + 1;
  return n + 1;
}

// Tests of a value's bits, which compile to vector integer compares: an
// infinity or a NaN has every exponent bit set, a zero (of either sign) no
// bit but the sign.
inline int not_finite_bits(float x) {
  return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) == 0x7f800000u;
}
inline int zero_bits(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) == 0u; }

bool is_five_point_type(int type) { return type >= 6 && type <= 8; }
bool is_krylov_type(int type) { return type >= 3 && type <= 5; }

// A five-point solver type on a grid without the five-point stencil would
// read face slots that do not exist or solve another system: use GMRES.
void check_five_point_type() {
  if (!is_five_point_type(solver.SOLVER_TYPE) || solver.five_point_ok) return;
  DIAG_WARNING("Matrix solver " + solver.SOLVER_NAMES[solver.SOLVER_TYPE] +
                   " needs the five-point stencil of a Cartesian grid",
               std::string("  Matrix solver changed to GMRES"));
  solver.SOLVER_TYPE = 4;
}

}  // namespace

namespace solver_detail {

namespace {

// One row's residual r = su - ap phi + sum(a phi_nb) and the size of its
// terms |su| + |ap phi| + sum|a phi_nb|, against which its float noise is
// judged.
struct RowResidual {
  float r;
  float scale;
};

inline RowResidual row_residual(const GridView& g, const float* a, const float* ap, const float* su,
                                const float* phi, int i, int faces) {
  const long o = static_cast<long>(i) * g.nmf;
  float nb = 0.0f, nb_abs = 0.0f;
  for (int k = 0; k < faces; ++k) {
    const float t = a[o + k] * phi[g.c2c[o + k] - 1];
    nb += t;
    nb_abs += std::fabs(t);
  }
  const float d = ap[i] * phi[i];
  return {su[i] - d + nb, std::fabs(su[i]) + std::fabs(d) + nb_abs};
}

}  // namespace

void residual_and_floor_sq(const GridView& g, const float* a, const float* ap, const float* su,
                           const float* phi, double& res_sq, double& floor_sq) {
  double scale_sq = 0.0;
  with_faces(g, [&](auto faces, auto order) {
    solver_sum2<order()>(g.n, res_sq, scale_sq, [=](int i, double& s1, double& s2) {
      const RowResidual t = row_residual(g, a, ap, su, phi, i, faces(i));
      const double scale = t.scale;
      s1 += static_cast<double>(t.r) * t.r;
      s2 += scale * scale;
    }, kParallelMinCells);
  });
  floor_sq = residual_floor_sq(scale_sq);
}

bool rows_at_floor(const GridView& g, const float* a, const float* ap, const float* su,
                   const float* phi) {
  const int e = solver.equation;
  const double ulps = e >= 1 && e <= 5 ? solver.RESIDUAL_FLOOR_ULPS[static_cast<std::size_t>(e)] : kResidualFloorUlps;
  const float u = static_cast<float>(ulps * std::numeric_limits<float>::epsilon());
  // A count of rows: the same in any order of the sum.
  const double n = with_faces(g, [&](auto faces, auto) {
    return solver_sum(g.n, [=](int i) {
      const RowResidual t = row_residual(g, a, ap, su, phi, i, faces(i));
      return std::fabs(t.r) > u * t.scale ? 1.0 : 0.0;
    }, kParallelMinCells);
  });
  return n == 0.0;
}

double residual_floor_sq(double scale_sq) {
  const int e = solver.equation;
  const double ulps = e >= 1 && e <= 5 ? solver.RESIDUAL_FLOOR_ULPS[static_cast<std::size_t>(e)] : kResidualFloorUlps;
  const double u = ulps * std::numeric_limits<float>::epsilon();
  return u * u * scale_sq;
}

bool residual_held(const GridView& g, const float* a, const float* ap, const float* su,
                   const float* phi, double entry_sq, double floor_sq, float* scratch) {
  // The sum of squares of the residuals alone (the sizes of the terms are
  // not needed here), formed as residual_and_floor_sq forms it.
  double res_sq = 0.0, unused = 0.0;
  if (solver.four_faces && g.nmf == 4 && !solver.five_point_runs.empty()) {
    // Each block's residuals from the neighbour offsets, then their sum.
    solver_sum2_prepared(g.n, res_sq, unused, [=](int lo, int hi) {
      five_point_rows(lo, hi, g.c2c, phi, [=](int i, float x0, float x1, float x2, float x3) {
        scratch[i] = su[i] - ap[i] * phi[i] + neighbour_sum4(a, i, x0, x1, x2, x3);
      });
    }, [=](int i, double& s1, double&) {
      const float r = scratch[i];
      s1 += static_cast<double>(r) * r;
    }, kParallelMinCells);
  } else with_faces(g, [&](auto faces, auto order) {
    solver_sum2<order()>(g.n, res_sq, unused, [=](int i, double& s1, double&) {
      const long o = static_cast<long>(i) * g.nmf;
      float nb = 0.0f;
      for (int k = 0; k < faces(i); ++k) nb += a[o + k] * phi[g.c2c[o + k] - 1];
      const float r = su[i] - ap[i] * phi[i] + nb;
      s1 += static_cast<double>(r) * r;
    }, kParallelMinCells);
  });
  return std::isfinite(res_sq) && res_sq <= std::max(entry_sq, floor_sq);
}

void solver_prepare() {
  const GridView g = grid_view();
  if (g.n == solver.work_ncells && g.nd == solver.work_ncells_d &&
      g.nmf == solver.work_nmaxfaces)
    return;
  if (g.n < 0 || g.nd < g.n || g.nmf < 1 || grid.ncface.size() < static_cast<std::size_t>(g.nd) ||
      grid.cell2cell.n1() != static_cast<std::size_t>(g.nmf) ||
      grid.cell2cell.n2() < static_cast<std::size_t>(g.nd))
    DIAG_ERROR("Linear solvers: grid connectivity does not match the grid sizes",
               "  NCELLS = " + std::to_string(g.n) + ", NCELLS_D = " + std::to_string(g.nd) +
                   ", NMAXFACES = " + std::to_string(g.nmf));
  for (int i = 0; i < g.n; ++i) {
    const int nf = g.nf[i];
    bool bad = nf < 0 || nf > g.nmf;
    for (int k = 0; !bad && k < nf; ++k) {
      const int c = g.c2c[static_cast<long>(i) * g.nmf + k];
      bad = c < 1 || c > g.nd || c == i + 1;
    }
    if (bad)
      DIAG_ERROR("Linear solvers: invalid neighbour list of cell " +
                 std::to_string(full_cell_id(i + 1)));
  }
  solver.ap.assign(static_cast<std::size_t>(g.n), 0.0f);
  for (auto& w : solver.work) w.assign(static_cast<std::size_t>(g.nd), 0.0f);
  solver.work_ncells = g.n;
  solver.work_ncells_d = g.nd;
  solver.work_nmaxfaces = g.nmf;
  solver.five_point_ok = SOLVER_FIVE_POINT_GRID();
  solver.four_faces = g.nmf == 4 && std::all_of(g.nf, g.nf + g.n, [](int nf) { return nf == 4; });
  solver.three_faces = g.nmf == 3 && std::all_of(g.nf, g.nf + g.n, [](int nf) { return nf == 3; });
  solver.five_point_runs.clear();
  if (solver.four_faces) solver.five_point_runs = five_point_runs_of(g);
  solver.csr.built = false;  // the pattern belongs to the previous grid
}

std::vector<FivePointRun> five_point_runs_of(const GridView& g) {
  // Shorter runs of cells with the same offsets read their neighbours
  // through cell2cell: a vector loop would not pay for itself.
  constexpr int kMinDirect = 16;
  std::vector<FivePointRun> runs;
  auto add = [&runs](const FivePointRun& run) {
    if (!run.direct && !runs.empty() && !runs.back().direct)
      runs.back().hi = run.hi;
    else
      runs.push_back(run);
  };
  int i = 0;
  while (i < g.n) {
    // The offsets of cell i; a run holds the following cells with the same
    // ones. A ghost neighbour (beyond the active cells) is read through
    // cell2cell.
    FivePointRun run;
    run.lo = i;
    bool active = true;
    for (int k = 0; k < 4; ++k) {
      const int c = g.c2c[4L * i + k] - 1;
      active = active && c < g.n;
      run.off[k] = c - i;
    }
    int j = i + 1;
    if (active)
      while (j < g.n && [&] {
        for (int k = 0; k < 4; ++k)
          if (g.c2c[4L * j + k] - 1 - j != run.off[k]) return false;
        return true;
      }())
        ++j;
    run.hi = j;
    run.direct = active && j - i >= kMinDirect;
    if (!run.direct) std::fill(run.off, run.off + 4, 0);
    add(run);
    i = j;
  }
  return runs;
}

}  // namespace solver_detail

void SOLVER_DEFAULTS() { solver = SOLVER_DATA{}; }

void SOLVER_FORGET_FACTORS() {
  for (ILU_KEPT& k : solver.ilu_kept) k.valid = false;
  solver.ilu_borrow_retired = false;
}

void SOLVER_NEW_STEP() { solver.ilu_borrow_retired = false; }

void SOLVER_INIT() {
  solver.work_ncells = -1;  // always re-examine the grid
  solver_detail::solver_prepare();
  check_five_point_type();
  if (is_krylov_type(solver.SOLVER_TYPE)) {
    CSR_PATTERN_SETUP();
    solver.ILU_FILL = solver.SOLVER_TYPE == 4 ? 8 : 35;
  }
}

int SOLVER_DEFAULT_ITERATIONS(int type, int ieq) {
  static constexpr int table[9][5] = {
      {40, 10, 10, 10, 10},  {100, 30, 30, 15, 15}, {80, 20, 20, 15, 15},
      {15, 5, 5, 5, 5},      {20, 5, 5, 3, 3},      {20, 5, 5, 3, 3},
      {30, 7, 7, 5, 5},      {30, 7, 7, 5, 5},      {30, 7, 7, 5, 5}};
  if (type < 0 || type > 8 || ieq < 1 || ieq > 5) return 0;
  return table[type][ieq - 1];
}

void SOLVER_FILL_ITERATIONS() {
  for (int e = 1; e <= 5; ++e) {
    if (solver.SOLVER_ITERATIONS_BASE[e] == 0)
      solver.SOLVER_ITERATIONS[e] = SOLVER_DEFAULT_ITERATIONS(solver.SOLVER_TYPE, e);
    solver.SOLVER_ITERATIONS_BASE[e] = solver.SOLVER_ITERATIONS[e];
  }
}

void SOLVE(const Array2<float>& acoef, Array1<float>& su, const Array1<float>& sp,
           Array1<float>& res, Array1<float>& phi, int ieq, const Array1<int>& iwet) {
  if (ieq < 1 || ieq > 5) DIAG_ERROR("SOLVE: invalid equation code " + std::to_string(ieq));
  solver.equation = ieq;
  solver_detail::solver_prepare();
  const GridView g = solver_detail::grid_view();
  const auto nd = static_cast<std::size_t>(g.nd);
  if (acoef.n1() != static_cast<std::size_t>(g.nmf) || acoef.n2() < nd || su.size() < nd ||
      sp.size() < nd || res.size() < static_cast<std::size_t>(g.n) || phi.size() < nd ||
      iwet.size() < static_cast<std::size_t>(g.n))
    DIAG_ERROR(std::string("SOLVE: arrays of the ") + kEquationNames[ieq] +
               " equation do not match the grid");

  // Relaxed diagonal and source, and the residual of the system on entry in
  // units of phi, in one pass; beside it the sum of squares of the plain
  // residual su - A phi, the yardstick of the relaxation sweeps and of the
  // Krylov solvers, and the sum of squares of the magnitudes of each row's
  // terms, which sets the rounding floor of that residual.
  const float relax = solver.RELAX_FACTORS[ieq];
  const float* a = acoef.data();
  float* s = su.data();
  const float* spp = sp.data();
  float* r = res.data();
  const float* ph = phi.data();
  const int* wet = iwet.data();
  float* apv = solver.ap.data();
  float* raw_res = solver_detail::work(solver_detail::kEntryResidualWork);
  double sumsq = 0.0, entry_sq = 0.0, scale_sq = 0.0;
  // The rest of row i from the sums over its faces of the coefficients (sa),
  // of the neighbour terms (snb) and of their magnitudes (snb_abs).
  auto row = [=](int i, float sa, float snb, float snb_abs, double& s1, double& s2, double& s3) {
    const float api = (sa - spp[i]) / relax;
    const float sui = s[i] + (1.0f - relax) * api * ph[i];
    apv[i] = api;
    s[i] = sui;
    const float d = api * ph[i];
    const float raw = sui - d + snb;
    raw_res[i] = raw;
    const double ri = static_cast<float>(wet[i]) * raw / api;
    r[i] = static_cast<float>(ri);
    const double scale = std::fabs(sui) + std::fabs(d) + snb_abs;
    s1 += ri * ri;
    s2 += static_cast<double>(raw) * raw;
    s3 += scale * scale;
  };
  // The sums over a row's faces, term by term in face order.
  auto face_sums = [=](long o, int nf, const float* xn, float& sa, float& snb, float& snb_abs) {
    for (int k = 0; k < nf; ++k) {
      const float t = a[o + k] * xn[k];
      sa += a[o + k];
      snb += t;
      snb_abs += std::fabs(t);
    }
  };
  if (solver.four_faces && g.nmf == 4 && !solver.five_point_runs.empty()) {
    // Each block's face sums from the neighbour offsets, kept until the
    // rows are finished in the vectors they then write, and its sums.
    solver_sum3_prepared(g.n, sumsq, entry_sq, scale_sq, [=](int lo, int hi) {
      solver_detail::five_point_rows(lo, hi, g.c2c, ph, [=](int i, float x0, float x1, float x2, float x3) {
        const float xn[4] = {x0, x1, x2, x3};
        float sa = 0.0f, snb = 0.0f, snb_abs = 0.0f;
        face_sums(4L * i, 4, xn, sa, snb, snb_abs);
        apv[i] = sa;
        r[i] = snb;
        raw_res[i] = snb_abs;
      });
    }, [=](int i, double& s1, double& s2, double& s3) {
      row(i, apv[i], r[i], raw_res[i], s1, s2, s3);
    }, kParallelMinCells);
  } else if (solver.three_faces && g.nmf == 3) {
    // The sums in index order, a chunk of rows at a time: the sums over
    // each row's faces one row after the other, the rest of the rows in
    // vector lanes, then their terms added in order.
    double sums[3];
    solver_sums_in_order<3>(g.n, sums, [=](int lo, int hi, double (&t)[3][solver_detail::kSumChunk]) {
      float sa[solver_detail::kSumChunk], snb[solver_detail::kSumChunk], snb_abs[solver_detail::kSumChunk];
      for (int i = lo; i < hi; ++i) {
        const long o = 3L * i;
        const float xn[3] = {ph[g.c2c[o] - 1], ph[g.c2c[o + 1] - 1], ph[g.c2c[o + 2] - 1]};
        float fa = 0.0f, fnb = 0.0f, fab = 0.0f;
        face_sums(o, 3, xn, fa, fnb, fab);
        sa[i - lo] = fa;
        snb[i - lo] = fnb;
        snb_abs[i - lo] = fab;
      }
#pragma omp simd
      for (int i = lo; i < hi; ++i) {
        const int k = i - lo;
        double t1 = 0.0, t2 = 0.0, t3 = 0.0;
        row(i, sa[k], snb[k], snb_abs[k], t1, t2, t3);
        t[0][k] = t1;
        t[1][k] = t2;
        t[2][k] = t3;
      }
    }, kParallelMinCells);
    sumsq = sums[0];
    entry_sq = sums[1];
    scale_sq = sums[2];
  } else {
    // faces(i): the face count of cell i, a constant on a grid whose cells
    // all have NMAXFACES faces (the same sums, in a loop of fixed length).
    solver_detail::with_faces(g, [&](auto faces, auto order) {
      solver_sum3<order()>(g.n, sumsq, entry_sq, scale_sq, [=](int i, double& s1, double& s2, double& s3) {
        const long o = static_cast<long>(i) * g.nmf;
        float sa = 0.0f, snb = 0.0f, snb_abs = 0.0f;
        for (int k = 0; k < faces(i); ++k) {
          const float t = a[o + k] * ph[g.c2c[o + k] - 1];
          sa += a[o + k];
          snb += t;
          snb_abs += std::fabs(t);
        }
        row(i, sa, snb, snb_abs, s1, s2, s3);
      }, kParallelMinCells);
    });
  }
  solver.SOLVER_RESIDUALS[ieq] =
      g.n > 0 ? static_cast<float>(std::sqrt(sumsq / static_cast<double>(g.n))) : 0.0f;
  solver.iterations_done = 0;

  // A zero or non-finite diagonal, or a non-finite source, leaves no system
  // to solve: the solve fails and phi is left as it was.
  const int bad = first_cell_where(g.n, [=](int i) {
    return not_finite_bits(apv[i]) | zero_bits(apv[i]) | not_finite_bits(s[i]);
  });
  if (bad <= g.n) {
    solver.FLOW_STATUS = 0;
    if (diag_settings.debug_mode) {
      if (!std::isfinite(ph[bad - 1])) screen_line(" isnan(phi(i))");
      report_cell(bad, ieq);
    }
    return;
  }

  // The rounding floor of the residual on entry: a solve cannot be asked to
  // go below it (judged at the phi on entry, so that a phi running away
  // along a null direction does not raise its own floor).
  const double entry_floor_sq = solver_detail::residual_floor_sq(scale_sq);

  // The solver of the solver type.
  auto& it = solver.SOLVER_ITERATIONS;
  const float resp = solver.SOLVER_RESIDUALS[1];
  const Array1<float>& ap = solver.ap;
  check_five_point_type();
  bool ok = true;
  solver.equation = ieq;
  solver.entry_res_sq = entry_sq;
  solver.entry_residual_kept = true;
  solver.entry_floor_sq = entry_floor_sq;
  switch (solver.SOLVER_TYPE) {
    case 1:
      ok = GAUSS_SEIDEL(it[ieq], acoef, ap, su, phi);
      break;
    case 2:
      if (ieq == 1 && resp < 0.001f)
        ok = SOLV_SSOR(it[ieq], solver.SOR_CONSTANT, acoef, ap, su, phi);
      else
        ok = SOLV_SGS(it[ieq], acoef, ap, su, phi);
      break;
    case 3:
      ok = PBICGSTAB(it[ieq], acoef, ap, su, phi);
      break;
    case 4:
      ok = PGMRES(it[ieq], acoef, ap, su, phi);
      break;
    case 5: {
      if (ieq == 1 && resp > 1.0e-4f) {
        ok = PBICGSTAB(it[1], acoef, ap, su, phi);
        break;
      }
      const auto& base = solver.SOLVER_ITERATIONS_BASE;
      it[1] = 4 * base[1];
      it[2] = 4 * base[2];
      it[3] = 4 * base[3];
      it[4] = 3 * base[2];  // sediment and salinity follow the U and V base counts
      it[5] = 3 * base[3];
      if (ieq == 1 && resp < 0.001f)
        ok = GAUSS_SEIDEL_SOR(it[ieq], solver.SOR_CONSTANT, acoef, ap, su, phi);
      else
        ok = GAUSS_SEIDEL(it[ieq], acoef, ap, su, phi);
      for (int e = 1; e <= 3; ++e) it[e] = base[e];
      break;
    }
    case 6:
      ok = SIP5(it[ieq], acoef, ap, su, phi);
      break;
    case 7:
      ok = ieq == 1 ? ICCG5(it[ieq], acoef, ap, su, phi) : SIP5(it[ieq], acoef, ap, su, phi);
      break;
    case 8:
      ok = ieq == 1 ? ICCG5(it[ieq], acoef, ap, su, phi) : ICCGSTAB5(it[ieq], acoef, ap, su, phi);
      break;
    default:
      break;  // 0 (ADI) and unknown types: phi is left unchanged
  }
  solver.equation = 0;
  solver.entry_residual_kept = false;
  solver.iterations_total[static_cast<std::size_t>(ieq)] += solver.iterations_done;
  // A divergence or breakdown detected by the solver is a failed solve, and
  // so is a solve that leaves the system further from its solution than it
  // found it: the true residual after the solver must not exceed the one on
  // entry, unless it is at the rounding floor of the residual itself (a
  // lake at rest, a solve already converged in an earlier outer iteration).
  // (An equation solved below the usual floor is judged at the usual floor.)
  const double held_floor_sq =
      entry_floor_sq * std::pow(std::max(solver_detail::kResidualFloorUlps / solver.RESIDUAL_FLOOR_ULPS[static_cast<std::size_t>(ieq)], 1.0), 2);
  // (The entry residual, spent by the solver, leaves its vector free.)
  if (ok && !solver_detail::residual_held(g, a, apv, s, phi.data(), entry_sq, held_floor_sq,
                                          raw_res))
    ok = false;
  solver.FLOW_STATUS = ok ? 1 : 0;

  // A phi that is not finite fails the solve; in debug mode the first such
  // cell is reported.
  const float* phv = phi.data();
  const int nonfinite = first_cell_where(g.n, [=](int i) { return not_finite_bits(phv[i]); });
  if (nonfinite <= g.n) {
    solver.FLOW_STATUS = 0;
    if (diag_settings.debug_mode) {
      screen_line(" isnan(phi(i))");
      report_cell(nonfinite, ieq);
    }
  }
}

void SOLVER_BLOCK_READ(std::istream& in, SOLVER_RECORD& rec) {
  std::string line;
  for (int nread = 0; nread < 10 && std::getline(in, line); ++nread) {
    TokenReader tr(line);
    std::string key;
    if (tr.next(key) != 0) continue;  // blank line or comment
    if (key == "MATRIX_SOLVER" || key == "SOLVER_TYPE") {
      std::string name;
      if (tr.next(name) == 0)
        for (int t = 0; t < 9; ++t)
          if (solver.SOLVER_NAMES[t] == name) {
            rec.type = t;
            break;
          }
    } else if (key == "RELAXATION") {
      tr.next(rec.relax);
    } else if (key == "SUCCESSIVE_OVER_RELAXATION_CONSTANT" || key == "SOR_CONSTANT" ||
               key == "SOR") {
      tr.next(rec.sor);
    } else if (key == "ITERATIONS") {
      if (tr.next(rec.iterations) == 0) rec.iterations_base = rec.iterations;
    } else if (key == "SOLVER_END" || key == "END") {
      return;
    }
  }
}

}  // namespace vrx
