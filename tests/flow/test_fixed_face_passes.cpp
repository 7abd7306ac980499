// The passes of an outer iteration that run with a fixed face count on a
// mesh of triangles (three faces a cell) and on a Cartesian grid (four), and
// with each cell's own count elsewhere: face depths and level gradients,
// the pressure correction's coefficients and sources, and the corrections
// of velocities, fluxes and levels. Each is held, bit for bit, to the plain
// per-cell face loops below, on triangles, on triangles with one
// quadrilateral and on a Cartesian grid, with thin water, dry cells and
// walls, at one and at four threads.
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "discretisation/discretisation.h"
#include "discretisation/face_operators.h"
#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx::test {
namespace {

std::uint32_t face_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A mesh of nx by ny squares of 10 m, each cut into two triangles along
// alternating diagonals (faces off the line between the centres), the bed
// rising to the east so that the east side lies dry; with `quad` the first
// square stays whole.
std::string strip_mesh(int nx, int ny, bool quad) {
  std::string s = "MESH2D\n";
  auto node = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const float depth = 3.0f - 0.2f * static_cast<float>(i) + 0.05f * static_cast<float>(j % 3);
      s += "ND " + std::to_string(node(i, j)) + " " + std::to_string(10.0 * i + 0.7 * (j % 2)) + " " +
           std::to_string(10.0 * j) + " " + std::to_string(depth) + "\n";
    }
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
      if (quad && i == 0 && j == 0) {
        s += "E4Q " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
             std::to_string(c) + " " + std::to_string(d) + " 1\n";
      } else if ((i + j) % 2 == 0) {
        s += "E3T " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
             std::to_string(c) + " 1\n";
        s += "E3T " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(c) + " " +
             std::to_string(d) + " 1\n";
      } else {
        s += "E3T " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
             std::to_string(d) + " 1\n";
        s += "E3T " + std::to_string(++e) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
             std::to_string(d) + " 1\n";
      }
    }
  return s;
}

enum class PassGrid { Triangles, TrianglesAndQuad, Cartesian };

class FixedFacePasses : public StepTest {
 protected:
  void build(PassGrid kind, int threads) {
    if (kind == PassGrid::Cartesian) {
      make_basin(40, 40, 10.0f, [](int ix, int iy) { return 3.0f - 0.12f * ix + 0.02f * (iy % 3); });
    } else {
      grid_settings.grid_file = dir + "/strip.2dm";
      write_file(grid_settings.grid_file, strip_mesh(24, 24, kind == PassGrid::TrianglesAndQuad));
      grid_settings.MESH_TYPE = MESH_2DM;
      GRID_2DM_READ();
      GEO_INIT();
    }
    testing::internal::CaptureStdout();
    start("HYDRO_TIMESTEP 30\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.02\n",
          [](int) { return 0.4f; });
    testing::internal::GetCapturedStdout();
    omp_set_num_threads(threads);
    // A state away from rest: levels, velocities and their gradients,
    // momentum coefficients; a few cells of thin water.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    FLOW_STATE& f = flow;
    const float g = flow_settings.GRAVITY, mind = flow_settings.MIN_DEPTH;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      const float bed = grid.zb(i);
      const float eta = f.iwet(i) == 1 && i % 7 == 0 ? bed + mind * (1.0f + 0.9f * u(rng))
                                                     : 0.4f + 0.05f * u(rng);
      f.p(i) = g * std::max(eta, bed);
      f.h(i) = std::max(mind, f.p(i) / g - bed);
      f.u(i) = 0.5f * u(rng);
      f.v(i) = 0.5f * u(rng);
      f.pp(i) = 0.2f * u(rng);
      f.sp(i) = -50.0f - 10.0f * u(rng);
      f.sp0pp(i) = -grid.areap(i) / (g * 30.0f);
      f.su0pp(i) = f.sp0pp(i) * f.p(i) * (1.0f + 0.01f * u(rng));
      for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) f.acoef(k, i) = 20.0f + 5.0f * u(rng);
    }
  }
};

// The face depths and level gradients from the face levels as they stand.
void expect_face_depths(const char* what) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const bool mesh = grid_sizes.NCELLS_POLY != 0;
  const float mind = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  for (int i = 1; i <= n; ++i) {
    float gx = 0.0f, gy = 0.0f;
    const float pi = f.p(i), hi = f.h(i), di = pi * gi - g.zb(i);
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int J = g.cell2cell(k, i);
      const float dj = J <= n ? f.p(J) * gi - g.zb(J) : di;
      const float thick = J <= n ? std::max(di, dj) : mind;
      StepFace sf{FACE_DEPTH(thick, std::max(mind, f.pk(k, i) * gi - g.zbk(k, i)), mind), f.pk(k, i), 1.0f};
      if (J <= n)
        sf = STEP_FACE(sf.hk, f.pk(k, i), pi * gi, f.p(J) * gi, g.zb(i), g.zb(J), flow_settings.GRAVITY, mind);
      const float hk = sf.hk;
      ASSERT_EQ(face_bits(f.hk(k, i)), face_bits(hk)) << what << " cell " << i << " face " << k;
      if (mesh) {
        const float share = std::clamp(std::min(di, dj) / mind - 1.0f, 0.0f, 1.0f);
        const float hf = hi + share * (hk - hi);
        gx += g.dsx(k, i) * hf * (sf.seen - pi);
        gy += g.dsy(k, i) * hf * (sf.seen - pi);
      } else {
        gx += g.dsx(k, i) * sf.seen;
        gy += g.dsy(k, i) * sf.seen;
      }
    }
    const float a = mesh ? g.areap(i) * hi : g.areap(i);
    ASSERT_EQ(face_bits(f.dpx(i)), face_bits(gx / a)) << what << " cell " << i;
    ASSERT_EQ(face_bits(f.dpy(i)), face_bits(gy / a)) << what << " cell " << i;
  }
}

// The skewness terms of the faces of the polygon cells, into each cell
// (the correction's source) or out of it (the flux update).
std::vector<float> skew_terms(bool into) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  std::vector<float> w(f.acoef.n1() * f.acoef.n2(), 0.0f);
  auto at = [&](int k, int i) { return (i - 1) * f.acoef.n1() + (k - 1); };
  for (int i = 1; i <= grid_sizes.NCELLS_POLY; ++i) {
    if (f.iwet(i) == 0) continue;
    for (int q = 1; q <= g.FACE_OWN_COUNT(i); ++q) {
      const int t = g.FACE_OWN_LIST(q, i), u = g.cell2cell(t, i);
      if (u > n || f.iwet(u) == 0) continue;
      const int b = g.FACE_BACK(t, i);
      const float c =
          into ? f.acoef(t, i) * (f.dppx(u) * g.rpx(b, u) + f.dppy(u) * g.rpy(b, u) -
                                  f.dppx(i) * g.rpx(t, i) - f.dppy(i) * g.rpy(t, i))
               : f.acoef(t, i) * (f.dppx(i) * g.rpx(t, i) + f.dppy(i) * g.rpy(t, i) -
                                  f.dppx(u) * g.rpx(b, u) - f.dppy(u) * g.rpy(b, u));
      w[at(t, i)] = c;
      w[at(b, u)] = -c;
    }
  }
  return w;
}

// The pressure correction's coefficients and sources from the momentum
// coefficients and sink `a0`, `sp0` it started with.
void expect_pressure_correction(const Array2<float>& a0, const Array1<float>& sp0) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float alpha = solver.RELAX_FACTORS[2];
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  std::vector<float> dcoef(n + 1), anbap(n + 1);
  for (int i = 1; i <= n; ++i) {
    float A = 0.0f;
    for (int k = 1; k <= g.ncface(i); ++k) A += a0(k, i);
    const float w = static_cast<float>(f.iwet(i));
    const float d = w * alpha / std::max(A - sp0(i), 1.0e-6f);
    dcoef[i] = g.areap(i) * d;
    anbap[i] = A * d;
    ASSERT_EQ(face_bits(f.dcoef(i)), face_bits(dcoef[i])) << "cell " << i;
    ASSERT_EQ(face_bits(f.anbap(i)), face_bits(anbap[i])) << "cell " << i;
    ASSERT_EQ(face_bits(f.uhat(i)), face_bits(w * (f.u(i) + dcoef[i] * f.h(i) * f.dpx(i)))) << "cell " << i;
    ASSERT_EQ(face_bits(f.vhat(i)), face_bits(w * (f.v(i) + dcoef[i] * f.h(i) * f.dpy(i)))) << "cell " << i;
  }
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      // The face seen from its owner.
      int o = i, t = k;
      const int J0 = g.cell2cell(k, i);
      if (J0 <= n) {
        bool owned = false;
        for (int q = 1; q <= g.FACE_OWN_COUNT(i); ++q) owned = owned || g.FACE_OWN_LIST(q, i) == k;
        if (!owned) o = J0, t = g.FACE_BACK(k, i);
      }
      const int J = g.cell2cell(t, o);
      float a = 0.0f;
      if (f.iwet(o) * f.iwet(J) != 0) {
        const float hk = f.hk(t, o);
        if (J > n) {
          a = dcoef[o] * hk * hk * g.ds(t, o) / (1.0f - anbap[o]) / g.dn(t, o);
        } else {
          const float w = fw(t, o);
          a = hk * hk * g.ds(t, o) * (w * dcoef[J] + (1.0f - w) * dcoef[o]) /
              (1.0f - w * anbap[J] - (1.0f - w) * anbap[o]) / g.dn(t, o);
        }
      }
      ASSERT_EQ(face_bits(f.acoef(k, i)), face_bits(a)) << "cell " << i << " face " << k;
    }
  const float tnew = flow_clock.TIME_ORDER == 2 ? flow_clock.TIME_COEF_NEW : 1.0f;
  const bool skew = flow_settings.SKEWNESS_CORRECTION;
  const std::vector<float> w = skew ? skew_terms(true) : std::vector<float>();
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(face_bits(f.sp(i)), face_bits(f.sp0pp(i))) << "cell " << i;
    float F = 0.0f;
    for (int k = 1; k <= g.ncface(i); ++k) F += f.flux(k, i);
    float su = tnew * f.sp0pp(i) * f.p(i) + f.su0pp(i) - F;
    if (skew && i <= grid_sizes.NCELLS_POLY) {
      float s = 0.0f;
      for (int k = 1; k <= g.ncface(i); ++k) s += w[(i - 1) * f.acoef.n1() + (k - 1)];
      su += 0.2f * s;
    }
    ASSERT_EQ(face_bits(f.su(i)), face_bits(su)) << "cell " << i;
  }
}

struct StateBefore {
  Array1<float> u, v, p, pp, h;
  Array2<float> flux;
  std::vector<float> skew_into;  // the skewness terms the correction's source took
};

// The corrections of velocities, fluxes, levels and depths of the state
// `b` the correction started from (the velocities with the correction's
// gradients as it left them, the fluxes with the skewness terms of its
// source).
void expect_corrections(const StateBefore& b) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  Array1<float> pp = b.pp;
  for (int i = 1; i <= n; ++i)
    if (f.iwet(i) == 0) pp(i) = 0.0f;
  for (int w = 1; w <= wall_faces.nwallfaces; ++w) {
    const int c = wall_faces.wall_cell(w);
    pp(g.cell2cell(wall_faces.wall_face(w), c)) = pp(c);
  }
  Array2<float> flux = b.flux;
  for (int i = 1; i <= n; ++i) {
    if (f.iwet(i) == 0) {
      ASSERT_EQ(face_bits(f.u(i)), face_bits(b.u(i))) << "cell " << i;
      continue;
    }
    const float fc = b.h(i) * f.dcoef(i) / (1.0f - f.anbap(i));
    ASSERT_EQ(face_bits(f.u(i)), face_bits(b.u(i) - fc * f.dppx(i))) << "cell " << i;
    ASSERT_EQ(face_bits(f.v(i)), face_bits(b.v(i) - fc * f.dppy(i))) << "cell " << i;
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i), J = g.cell2cell(k, i);
      if (f.iwet(J) == 0) continue;
      flux(k, i) -= f.acoef(k, i) * (pp(J) - pp(i));
      flux(g.FACE_BACK(k, i), J) = -flux(k, i);
    }
  }
  if (flow_settings.SKEWNESS_CORRECTION) {
    const std::vector<float>& w = b.skew_into;
    for (int i = 1; i <= grid_sizes.NCELLS_POLY; ++i) {
      if (f.iwet(i) == 0) continue;
      for (int q = 1; q <= g.FACE_OWN_COUNT(i); ++q) {
        const int t = g.FACE_OWN_LIST(q, i), u = g.cell2cell(t, i);
        if (u > n || f.iwet(u) == 0) continue;
        flux(t, i) -= 0.2f * w[(i - 1) * f.acoef.n1() + (t - 1)];
        flux(g.FACE_BACK(t, i), u) = -flux(t, i);
      }
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= g.ncface(i); ++k)
      ASSERT_EQ(face_bits(f.flux(k, i)), face_bits(flux(k, i))) << "cell " << i << " face " << k;
  const float alpha = solver.RELAX_FACTORS[8], beta = flow_settings.PRESSURE_CORRECTION_FACTOR;
  for (int i = 1; i <= nd; ++i) {
    const float p = b.p(i) + alpha * pp(i);
    ASSERT_EQ(face_bits(f.pp(i)), face_bits(beta * pp(i))) << "cell " << i;
    if (i > n) continue;  // a wall's ghost takes its cell's level afterwards
    ASSERT_EQ(face_bits(f.p(i)), face_bits(p)) << "cell " << i;
    ASSERT_EQ(face_bits(f.h(i)),
              face_bits(std::max(flow_settings.MIN_DEPTH, p * flow_settings.gravinv - grid.zb(i))))
        << "cell " << i;
  }
}

TEST_F(FixedFacePasses, MatchThePlainFaceLoops) {
  const struct {
    PassGrid kind;
    const char* name;
    int faces;  // the face count of every cell, 0 where it differs
  } grids[] = {{PassGrid::Triangles, "triangles", 3},
               {PassGrid::TrianglesAndQuad, "triangles and a quadrilateral", 0},
               {PassGrid::Cartesian, "Cartesian", 4}};
  for (const auto& gr : grids) {
    std::vector<float> first;
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(gr.name) + ", threads " + std::to_string(threads));
      TearDown();
      SetUp();
      build(gr.kind, threads);
      const int n = grid_sizes.NCELLS;
      ASSERT_GT(n, kParallelMinHeavyCells);  // the passes share their loops
      bool fixed = grid_sizes.NMAXFACES == gr.faces;
      int thin = 0, dry = 0;
      for (int i = 1; i <= n; ++i) {
        fixed = fixed && grid.ncface(i) == gr.faces;
        thin += flow.iwet(i) == 1 && THIN_WATER(flow.p(i) * flow_settings.gravinv - grid.zb(i),
                                                flow_settings.MIN_DEPTH);
        dry += flow.iwet(i) == 0;
      }
      ASSERT_EQ(fixed, gr.faces != 0);
      ASSERT_GT(thin, 0);
      ASSERT_GT(dry, 0);
      ASSERT_EQ(flow_settings.SKEWNESS_CORRECTION, gr.kind != PassGrid::Cartesian);

      FLOW_GRAD_INTERP_STEP(true);
      expect_face_depths("levels");
      const Array2<float> a0 = flow.acoef;
      const Array1<float> sp0 = flow.sp;
      DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, flow.pp, flow.dppx, flow.dppy);
      // The step's work block holds what earlier passes left there.
      FLOW_STEP_WORK_INIT();
      Array2<float>& W = flow_step_work.W;
      std::fill(W.data(), W.data() + W.n1() * W.n2(), 7.0f);
      COEFSOURCESINK_PP();
      expect_pressure_correction(a0, sp0);
      const StateBefore b{flow.u,    flow.v, flow.p, flow.pp, flow.h, flow.flux,
                          flow_settings.SKEWNESS_CORRECTION ? skew_terms(true) : std::vector<float>()};
      PVFC();
      expect_corrections(b);

      std::vector<float> now(flow.flux.data(), flow.flux.data() + flow.flux.n1() * n);
      now.insert(now.end(), flow.su.data(), flow.su.data() + n);
      now.insert(now.end(), flow.dpx.data(), flow.dpx.data() + n);
      if (first.empty()) first = now;
      else EXPECT_TRUE(now == first) << "differs from one thread";
    }
  }
  omp_set_num_threads(1);
}

// The correction's gradient that PVFC moves the velocities by, worked out
// from the state it starts from with every face of every wet cell put to
// the step rule: the faces to a higher neighbour that the cell's water does
// not drown are walls by the share of the step that is free. Returns the
// count of such faces.
int expect_correction_gradient_with_step_walls(const char* what) {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const DER_OP_TYPE& op = DER_OP_FLOW;
  const int n = grid_sizes.NCELLS;
  const float md = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  Array1<float> pp = f.pp, gx = f.dppx, gy = f.dppy;
  for (int i = 1; i <= n; ++i)
    if (f.iwet(i) == 0) pp(i) = 0.0f;
  for (int w = 1; w <= wall_faces.nwallfaces; ++w) {
    const int c = wall_faces.wall_cell(w);
    pp(g.cell2cell(wall_faces.wall_face(w), c)) = pp(c);
  }
  DER_GRAD_EVAL_FRESH(op, der_settings.SLOPE_LIMITER, pp, gx, gy);
  int walls = 0;
  for (int i = 1; i <= n; ++i) {
    if (f.iwet(i) != 1) continue;
    float ax = 0.0f, ay = 0.0f;
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int J = g.cell2cell(k, i);
      if (J > n || f.iwet(J) != 1 || g.zb(J) <= g.zb(i)) continue;
      const float wall =
          1.0f - STEP_FACE(0.0f, 0.0f, f.p(i) * gi, f.p(J) * gi, g.zb(i), g.zb(J), flow_settings.GRAVITY, md).drowned;
      if (wall == 0.0f) continue;
      ++walls;
      const float d = wall * (pp(i) - pp(J));
      for (int m = 1; m <= op.ncx(i); ++m)
        if (op.icx(m, i) == J) ax += op.wcx(m, i) * d;
      for (int m = 1; m <= op.ncy(i); ++m)
        if (op.icy(m, i) == J) ay += op.wcy(m, i) * d;
    }
    gx(i) += ax;
    gy(i) += ay;
  }
  PVFC();
  for (int i = 1; i <= n; ++i) {
    if (f.iwet(i) == 1 && (gx(i) != f.dppx(i) || gy(i) != f.dppy(i))) {
      ADD_FAILURE() << what << " cell " << i << ": gradient " << f.dppx(i) << ", " << f.dppy(i) << " where "
                    << gx(i) << ", " << gy(i);
      break;
    }
  }
  return walls;
}

// The step walls of the pressure correction where the steps are free,
// partly free and drowned, and again after the beds have moved between two
// corrections (as sediment and dredging move them between steps): a ledge
// raised beside deep water becomes a wall the moment it stands out of it.
TEST_F(FixedFacePasses, StepWallsFollowTheBeds) {
  for (const PassGrid kind : {PassGrid::Triangles, PassGrid::Cartesian}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", threads " + std::to_string(threads));
      TearDown();
      SetUp();
      build(kind, threads);
      const int n = grid_sizes.NCELLS;
      const float md = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
      EXPECT_GT(expect_correction_gradient_with_step_walls("beds as built"), 0);
      // Raise one wet neighbour of every fifth deep wet cell to half a
      // minimum depth below the cell's level: a partly free step where the
      // face was drowned.
      int raised = 0;
      for (int i = 1; i <= n; i += 5) {
        if (flow.iwet(i) != 1 || flow.p(i) * gi - grid.zb(i) < 4.0f * md) continue;
        for (int k = 1; k <= grid.ncface(i); ++k) {
          const int J = grid.cell2cell(k, i);
          if (J > n || flow.iwet(J) != 1 || grid.zb(J) > grid.zb(i) + md) continue;
          grid.zb(J) = flow.p(i) * gi - 0.5f * md;
          flow.p(J) = std::max(flow.p(J), flow_settings.GRAVITY * (grid.zb(J) + 2.0f * md));
          ++raised;
          break;
        }
      }
      ASSERT_GT(raised, 10);
      const int walls = expect_correction_gradient_with_step_walls("beds raised");
      EXPECT_GE(walls, raised);
    }
  }
  omp_set_num_threads(1);
}

// The viscosity of the cells beyond the wet area: on a mesh each dry or
// ghost cell next to wet cells takes the value of the last of them in cell
// order, on triangles alone as on a mesh with a quadrilateral.
TEST_F(FixedFacePasses, ViscosityBeyondTheWetArea) {
  for (const PassGrid kind : {PassGrid::Triangles, PassGrid::TrianglesAndQuad}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", threads " + std::to_string(threads));
      TearDown();
      SetUp();
      build(kind, threads);
      flow_settings.TURBULENCE_MODEL = 2;
      flow_settings.EDDY_VISCOSITY_BOTTOM = 0.5f;
      const int n = grid_sizes.NCELLS;
      for (int i = 1; i <= n; ++i) fric.ustar(i) = 0.01f * static_cast<float>(i % 13 + 1);
      FLOW_EDDYVIS();
      std::vector<float> want(grid_sizes.NCELLS_D + 1, -1.0f);
      int outside = 0;
      for (int i = 1; i <= n; ++i) {
        if (flow.iwet(i) != 1) continue;
        const float own = std::min(flow_settings.EDDY_VISCOSITY_CONSTANT +
                                       flow_settings.EDDY_VISCOSITY_BOTTOM * fric.ustar(i) * flow.h(i),
                                   flow_settings.EDDY_VISCOSITY_MAX);
        ASSERT_EQ(face_bits(flow.vis(i)), face_bits(own)) << "cell " << i;
        for (int k = 1; k <= grid.ncface(i); ++k) {
          const int j = grid.cell2cell(k, i);
          if (j > n || flow.iwet(j) == 0) want[j] = own;
        }
      }
      for (int j = 1; j <= grid_sizes.NCELLS_D; ++j) {
        if (want[j] < 0.0f) continue;
        ++outside;
        ASSERT_EQ(face_bits(flow.vis(j)), face_bits(want[j])) << "cell " << j;
      }
      EXPECT_GT(outside, 24);
    }
  }
  omp_set_num_threads(1);
}

}  // namespace
}  // namespace vrx::test
