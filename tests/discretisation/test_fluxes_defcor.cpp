// Face fluxes of the pressure correction and the deferred corrections.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "discretisation/defcor.h"
#include "discretisation/discr_test_util.h"
#include "discretisation/face_flux.h"

namespace vrx::test {
namespace {

using FaceFluxes = DiscrTest;

// Owns the storage behind a FACE_FLUX_FIELDS. The routines write their result through the view and
// the test reads it back from flux, so the arrays must outlive the view.
struct FlowArrays {
  Array1<int> iwet;
  Array1<float> p, h, u, v, dux, duy, dvx, dvy, dpx, dpy, dcoef, uhat, vhat;
  Array1<float> duhx, duhy, dvhx, dvhy, dcoefx, dcoefy;
  Array2<float> hk, flux;
  explicit FlowArrays(int nd, int nf) : iwet(nd, 1), hk(nf, nd, 2.0f), flux(nf, nd, 0.0f) {
    // Every one-dimensional float array has to be in this list, since the initialiser list sizes
    // only iwet, hk and flux. An array added to the struct but not here would stay unsized.
    for (Array1<float>* a : {&p, &h, &u, &v, &dux, &duy, &dvx, &dvy, &dpx, &dpy, &dcoef, &uhat,
                             &vhat, &duhx, &duhy, &dvhx, &dvhy, &dcoefx, &dcoefy})
      a->assign(nd, 0.0f);
  }
  FACE_FLUX_FIELDS view() {
    // The aggregate is filled by position, so the order here must match the member order of
    // FACE_FLUX_FIELDS. Two swapped float arrays would still compile.
    return FACE_FLUX_FIELDS{iwet, p, h, u, v, dux, duy, dvx, dvy, dpx, dpy, dcoef, uhat, vhat,
                            hk, duhx, duhy, dvhx, dvhy, dcoefx, dcoefy, flux};
  }
};

// With uniform velocity, uniform pressure and zero gradients, each of the four flux forms must
// reduce to length times depth times normal velocity. A 10 m face looking east carries 10 * 2 *
// 1.5 = 30, and one looking north 10 * 2 * -0.5 = -10.
TEST_F(FaceFluxes, UniformFlowIsCarriedConservatively) {
  const std::string texts[] = {cart_text({10, 12, 9, 10}, {8, 10, 12}),
                               data_file("grid_two_level.tel"), data_file("grid_tri_quad.2dm")};
  const Kind kinds[] = {Kind::Cart, Kind::Tel, Kind::Mesh};
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    // gtest runs SetUp once per test, so it is called by hand before each grid is loaded.
    SetUp();
    load(kinds[g], texts[g]);
    DER_SETUP(all_wet(), true);
    const int nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
    FlowArrays a(nd, nf);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> U(0.1f, 1.0f);
    for (int i = 1; i <= nd; ++i) {
      a.p(i) = 9.81f;
      a.h(i) = 2.0f;
      a.u(i) = a.uhat(i) = 1.5f;
      a.v(i) = a.vhat(i) = -0.5f;
      // The coefficient varies at random from cell to cell, yet must not show in the flux: the
      // pressure is uniform, so whatever it multiplies has to vanish.
      a.dcoef(i) = U(rng);
    }
    Array2<float> noskew(nf, nd, 0.0f);
    for (int form = 0; form < 4; ++form) {
      FACE_FLUX_FIELDS f = a.view();
      if (form == 0) FLOW_IMP_FLUX_NOSKEW(f);
      if (form == 1) FLOW_IMP_FLUX_SKEW(f);
      if (form == 2) FLOW_IMP_FLUX_NOSKEW_RC(f);
      if (form == 3) FLOW_IMP_FLUX_SKEW_RC(f);
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        float net = 0.0f, sum = 0.0f;
        for (int k = 1; k <= grid.ncface(i); ++k) {
          const int j = grid.cell2cell(k, i);
          // Compared exactly: both sides of a face must hold the same number with opposite sign,
          // or mass would be lost between two cells. FACE_BACK gives the face's index as seen from
          // the neighbour j.
          ASSERT_EQ(a.flux(grid.FACE_BACK(k, i), j), -a.flux(k, i));
          const float exact = grid.ds(k, i) * 2.0f * (1.5f * grid.fnx(k, i) - 0.5f * grid.fny(k, i));
          EXPECT_NEAR(a.flux(k, i), exact, 1e-5f) << form << " " << i << " " << k;
          net += a.flux(k, i);
          sum += std::fabs(a.flux(k, i));
        }
        // The face normals of a closed cell, weighted by length, sum to zero, so only rounding may
        // remain. The bound therefore scales with the sum of the flux magnitudes.
        EXPECT_LE(std::fabs(net), 1e-6f * sum) << form << " " << i;
      }
      // Form 0 has to run first, because form 1 is compared with this copy. On a Cartesian grid
      // the skewness terms must drop out without even a rounding difference.
      if (form == 0) noskew = a.flux;
      if (form == 1 && kinds[g] == Kind::Cart) {
        for (int i = 1; i <= grid_sizes.NCELLS; ++i)
          for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.flux(k, i), noskew(k, i));
      }
    }
    // A dry cell carries nothing through any of its faces.
    a.iwet(2) = 0;
    // flux still holds the nonzero values of form 3, so the zeros expected below prove that the
    // routine overwrites the faces of a dry cell instead of skipping them.
    FACE_FLUX_FIELDS f = a.view();
    FLOW_IMP_FLUX_SKEW(f);
    for (int k = 1; k <= grid.ncface(2); ++k) EXPECT_EQ(a.flux(k, 2), 0.0f);
  }
}

using DeferredCorrections = DiscrTest;

// Random state with antisymmetric fluxes.
struct Transport {
  Array1<int> iwet;
  Array2<float> flux, acoef;
  Array1<float> u, v, ux, uy, vx, vy;
  // Takes its sizes and face lists from the global grid, so a grid must be loaded and set up
  // before this is constructed.
  Transport(int seed) {
    const int nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
    iwet.assign(nd, 1);
    flux.assign(nf, nd, 0.0f);
    acoef.assign(nf, nd, 0.0f);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int m = 1; m <= grid.FACE_OWN_COUNT(i); ++m) {
        // Going through the owned faces visits a shared face from one side only. The other side is
        // then derived from it, which keeps the pair consistent.
        const int k = grid.FACE_OWN_LIST(m, i), j = grid.cell2cell(k, i);
        flux(k, i) = U(rng);
        flux(grid.FACE_BACK(k, i), j) = -flux(k, i);
        acoef(k, i) = 1.0f + U(rng);
        // The two coefficients of a face differ by exactly its flux, up to rounding: with flux 0.4
        // and acoef 1.2 on this side, the neighbour gets 1.6. advect_step's upwind coefficients
        // obey the same relation.
        acoef(grid.FACE_BACK(k, i), j) = acoef(k, i) + flux(k, i);
      }
    // Values and gradients are drawn independently, ghosts included, so the gradients do not
    // belong to the fields. Conservation has to hold for such input too.
    for (Array1<float>* a : {&u, &v, &ux, &uy, &vx, &vy}) {
      a->assign(nd, 0.0f);
      for (int i = 1; i <= nd; ++i) (*a)(i) = U(rng);
    }
  }
  DEFCOR_FLOW view() const { return DEFCOR_FLOW{iwet, flux, acoef}; }
};

// What a correction adds to one cell it must take from the cell across the face, so the changes
// summed over the wet cells cancel for every scheme, whatever the field.
TEST_F(DeferredCorrections, CorrectionsMoveSourceBetweenWetCellsOnly) {
  const std::string texts[] = {cart_text({10, 10, 10, 10, 10}, {10, 10, 10, 10}),
                               data_file("grid_two_level.tel"), mesh_text(5, 5, 10.0f, 0.2f)};
  const Kind kinds[] = {Kind::Cart, Kind::Tel, Kind::Mesh};
  using Call = std::function<void(const Transport&, Array1<float>&, Array1<float>&)>;
  struct Named {
    const char* name;
    bool simple_only;  // the far-upwind forms need a grid of simple cells
    Call call;
  };
  // One signature serves scalar and vector forms. The scalar ones ignore the second source array,
  // so sv keeps its starting values and meets the checks below unchanged.
  std::vector<Named> calls = {
      {"HLPA", true, [](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORHLPA(t.view(), t.u, su); }},
      {"HLPAVEC", true, [](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORHLPAVEC(t.view(), t.u, t.v, su, sv); }},
      {"PARAGRAD", false, [](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORPARAGRAD(t.view(), t.ux, t.uy, su); }},
      {"PARAGRADVEC", false, [](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORPARAGRADVEC(t.view(), t.ux, t.uy, t.vx, t.vy, su, sv); }},
      {"PARA", false, [](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORPARA(t.view(), t.u, su); }},
      {"HLPAGRAD", false, [](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORHLPAGRAD(t.view(), t.u, t.ux, t.uy, su); }},
      {"HLPAGRADVEC", false, [](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORHLPAGRADVEC(t.view(), t.u, t.v, t.ux, t.uy, t.vx, t.vy, su, sv); }},
      {"HLPAGRADVECNEW", false, [](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORHLPAGRADVECNEW(t.view(), t.u, t.v, t.ux, t.uy, t.vx, t.vy, su, sv); }},
  };
  for (int scheme = 6; scheme <= 9; ++scheme) {
    // The lambdas capture nvd by value because they run after this loop has ended.
    const NVD_FUNCTION nvd = nvd_of_scheme(scheme);
    calls.push_back({"GAMMA", true, [nvd](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORGAMMA(t.view(), nvd, t.u, su); }});
    calls.push_back({"GAMMAVEC", true, [nvd](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORGAMMAVEC(t.view(), nvd, t.u, t.v, su, sv); }});
    calls.push_back({"GAMMAGRAD", false, [nvd](const Transport& t, Array1<float>& su, Array1<float>&) { DEFCORGAMMAGRAD(t.view(), nvd, t.u, t.ux, t.uy, su); }});
    calls.push_back({"GAMMAGRADVEC", false, [nvd](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORGAMMAGRADVEC(t.view(), nvd, t.u, t.v, t.ux, t.uy, t.vx, t.vy, su, sv); }});
    calls.push_back({"GAMMAGRADVECOLD", false, [nvd](const Transport& t, Array1<float>& su, Array1<float>& sv) { DEFCORGAMMAGRADVECOLD(t.view(), nvd, t.u, t.v, t.ux, t.uy, t.vx, t.vy, su, sv); }});
  }
  for (int g = 0; g < 3; ++g) {
    SetUp();
    load(kinds[g], texts[g]);
    DER_SETUP(all_wet(), true);
    for (const Named& c : calls) {
      if (c.simple_only && g != 0) continue;
      SCOPED_TRACE("grid " + std::to_string(g) + " " + c.name);
      // The seed depends on the grid alone, so all schemes on one grid see the same state.
      Transport t(g * 10 + 3);
      // Dried after the fluxes were drawn, so the faces of cell 3 still carry nonzero flux. Only
      // the iwet test inside a routine can keep a correction out.
      t.iwet(3) = 0;
      const int nd = grid_sizes.NCELLS_D;
      // Wet cells start from 0 (so that storing the sum does not round the
      // corrections), the dry cell and the ghosts from 100.
      Array1<float> su(nd, 100.0f), sv(nd, 100.0f);
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        if (i != 3) su(i) = sv(i) = 0.0f;
      c.call(t, su, sv);
      // The largest face correction left in der_lib.work1 by the call just made. It shows whether
      // the scheme did anything and sets the scale for the conservation check.
      double largest = 0.0;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        for (int k = 1; k <= grid.ncface(i); ++k)
          largest = std::max(largest, std::fabs(static_cast<double>(der_lib.work1(k, i))));
      // The skewness corrections have nothing to do on a Cartesian grid.
      const bool skew_only = std::string(c.name).rfind("PARA", 0) == 0;
      if (g == 0 && skew_only) {
        EXPECT_EQ(largest, 0.0);
      } else {
        // Without this, a routine that did nothing would pass the conservation check.
        EXPECT_GT(largest, 0.0);
      }
      for (Array1<float>* s : {&su, &sv}) {
        double sum = 0.0;
        for (int i = 1; i <= grid_sizes.NCELLS; ++i)
          if (i != 3) sum += (*s)(i);
        // The tolerance grows with the corrections but not below 1e-5: a largest correction of 3
        // allows 3e-5, one of 0.2 still 1e-5.
        EXPECT_LE(std::fabs(sum), 1e-5 * std::max(largest, 1.0));
        EXPECT_EQ((*s)(3), 100.0f);  // the dry cell
        for (int i = grid_sizes.NCELLS + 1; i <= nd; ++i) EXPECT_EQ((*s)(i), 100.0f);
      }
    }
  }
}

// Along a row of equal cells with a linear field, the correction turns the
// upwind face flux into the linear one (normalised variable 0.5).
TEST_F(DeferredCorrections, LinearRowGetsTheLinearFaceValue) {
  cart({10, 10, 10, 10, 10, 10}, {10});
  DER_SETUP(all_wet(), false);
  Transport t(1);
  const int nd = grid_sizes.NCELLS_D;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= 4; ++k) t.flux(k, i) = grid.fnx(k, i) * 2.0f;  // flow to the east
  const Array1<float> phi = field([](float x, float) { return 0.5f * x; });
  // The exact slope is handed in, so the gradient forms must arrive at the same face value as the
  // forms that take only phi.
  Array1<float> gx(nd, 0.5f), gy(nd, 0.0f);
  for (int form = 0; form < 4; ++form) {
    Array1<float> su(nd, 0.0f);
    if (form == 0) DEFCORHLPA(t.view(), phi, su);
    if (form == 1) DEFCORGAMMA(t.view(), NVD_GAMMA, phi, su);
    if (form == 2) DEFCORHLPAGRAD(t.view(), phi, gx, gy, su);
    if (form == 3) DEFCORGAMMAGRAD(t.view(), NVD_GAMMA, phi, gx, gy, su);
    // Face 3|4: F (linear - upwind) = 2 * 2.5 leaves cell 3 and enters 4;
    // cell 3 gains as much through its west face.
    EXPECT_FLOAT_EQ(der_lib.work1(2, 3), 5.0f) << form;
    EXPECT_FLOAT_EQ(der_lib.work1(4, 4), -5.0f) << form;
    EXPECT_FLOAT_EQ(su(3), 0.0f) << form;
  }
}

// On a mesh of perturbed triangles a cell's gradient can point across a face
// at another neighbour's slope, so the far-upwind value behind the face lies
// beyond every value around the cell. Kept within the upwind cell's local
// range, that value makes the limited correction vanish at every face whose
// upwind cell is a local extreme; left free, it corrects such faces.
TEST_F(DeferredCorrections, BoundedFarValueLeavesLocalExtremesUncorrected) {
  load(Kind::Mesh, mesh_text(6, 6, 10.0f, 0.3f, true));
  DER_SETUP(all_wet(), false);
  const int nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  Transport t(5);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> U(0.0f, 35.0f), G(-2.0f, 2.0f);
  Array1<float> phi(nd, 0.0f), gx(nd, 0.0f), gy(nd, 0.0f);
  for (int i = 1; i <= nd; ++i) {
    phi(i) = U(rng);
    gx(i) = G(rng);
    gy(i) = G(rng);
  }
  // True if the cell lies strictly above or strictly below all its neighbours, ghosts left out. A
  // tie with a neighbour rules out both.
  auto extreme = [&](int c) {
    bool top = true, bottom = true;
    for (int k = 1; k <= grid.ncface(c); ++k) {
      const int n = grid.cell2cell(k, c);
      if (n > nc) continue;
      top = top && phi(c) > phi(n);
      bottom = bottom && phi(c) < phi(n);
    }
    return top || bottom;
  };
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "HLPA" : "GAMMA");
    int free_corrected = 0, checked = 0;
    // The last argument switches the bound. work1 is rewritten by the next call, so its values are
    // inspected inside this loop.
    for (bool bound : {false, true}) {
      Array1<float> su(nd, 0.0f);
      if (form == 0) DEFCORHLPAGRAD(t.view(), phi, gx, gy, su, false, bound);
      else DEFCORGAMMAGRAD(t.view(), NVD_GAMMA, phi, gx, gy, su, false, bound);
      for (int i = 1; i <= nc; ++i)
        for (int k = 1; k <= grid.ncface(i); ++k) {
          const int n = grid.cell2cell(k, i);
          if (n > nc || t.flux(k, i) == 0.0f) continue;
          // Positive flux leaves cell i, which makes i the upwind cell; otherwise it is the
          // neighbour. Faces with zero flux have no upwind side and were skipped above.
          const int up = t.flux(k, i) > 0.0f ? i : n;
          if (!extreme(up)) continue;
          if (!bound) {
            free_corrected += der_lib.work1(k, i) != 0.0f;
          } else {
            ++checked;
            EXPECT_EQ(der_lib.work1(k, i), 0.0f) << "cell " << i << " face " << k;
          }
        }
    }
    // Both counts must be positive: the first shows that extremes were met at all, the second that
    // the bound, not the field, removes their corrections.
    EXPECT_GT(checked, 0);
    EXPECT_GT(free_corrected, 0);
  }
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// Implicit upwind transport of a 0/1 step eastward across the telescoping
// grid, with or without the GAMMA correction: each step solves
// (V/dt + sum outflow) phi - sum inflow phi_n = V/dt phi_old + correction
// by Gauss-Seidel sweeps, the correction redone in a few outer iterations.
struct StepRun {
  // lo and hi start far outside the range of phi, so the first cell replaces them. l1 is the error
  // at the end, weighted by cell area.
  float lo = 1e9f, hi = -1e9f, l1 = 0.0f;
};

StepRun advect_step(bool gamma) {
  const int nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  const float u = 0.05f, dt = 1.0f, x0 = 20.0f;
  Array1<int> wet(nd, 1);
  Array2<float> flux(nf, nd, 0.0f), acoef(nf, nd, 0.0f);
  for (int i = 1; i <= nd; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) {
      flux(k, i) = grid.ds(k, i) * u * grid.fnx(k, i);
      // Only inflow faces get a coefficient. A 10 m east face has flux 0.5 and coefficient 0, and
      // the west face of the same cell flux -0.5 and coefficient 0.5.
      acoef(k, i) = std::max(0.0f, -flux(k, i));
    }
  Array1<float> phi(nd, 0.0f), old(nd, 0.0f), gx(nd, 0.0f), gy(nd, 0.0f), su(nd, 0.0f);
  for (int i = 1; i <= nd; ++i) phi(i) = grid.x(i) < x0 ? 1.0f : 0.0f;
  // Ghosts west of the grid hold the inflow value 1, the others copy the cell they border. This
  // must be repeated whenever phi has changed and before it is read by the gradient or a sweep.
  auto ghosts = [&]() {
    for (int g = nc + 1; g <= nd; ++g)
      for (int k = 1; k <= grid.ncface(g); ++k) {
        const int a = grid.cell2cell(k, g);
        if (a >= 1 && a <= nc) phi(g) = grid.x(g) < 0.0f ? 1.0f : phi(a);
      }
  };
  const DEFCOR_FLOW fl{wet, flux, acoef};
  StepRun r;
  for (int step = 0; step < 200; ++step) {
    old = phi;
    // Plain upwind is linear in phi and needs a single pass. The correction depends on phi itself,
    // so it is recomputed from the latest iterate.
    for (int outer = 0; outer < (gamma ? 4 : 1); ++outer) {
      ghosts();
      // Rebuilt from old in each outer pass, because the correction is added to su and would
      // otherwise pile up.
      for (int i = 1; i <= nc; ++i) su(i) = grid.areap(i) / dt * old(i);
      if (gamma) {
        // gx and gy live outside the loops because the reconstruction corrects with the gradient
        // the arrays already hold, so each call starts from the last estimate.
        DER_GRAD_EVAL(DER_OP_FLOW, 0, phi, gx, gy);
        DEFCORGAMMAGRAD(fl, NVD_GAMMA, phi, gx, gy, su);
      }
      for (int sweep = 0; sweep < 40; ++sweep) {
        ghosts();
        for (int i = 1; i <= nc; ++i) {
          // The diagonal is never below area / dt, so the division is sound. For a 100 m2 cell
          // with flux 0.5 and no correction, phi = (100 * old + 0.5 * west) / 100.5, which lies
          // between the two values.
          float ap = grid.areap(i) / dt, rhs = su(i);
          for (int k = 1; k <= grid.ncface(i); ++k) {
            ap += std::max(0.0f, flux(k, i));
            rhs += acoef(k, i) * phi(grid.cell2cell(k, i));
          }
          // Stored in place, so cells later in the sweep already use the new value.
          phi(i) = rhs / ap;
        }
      }
    }
    // Sampled after every step, so an overshoot that later fades still counts.
    for (int i = 1; i <= nc; ++i) {
      r.lo = std::min(r.lo, phi(i));
      r.hi = std::max(r.hi, phi(i));
    }
  }
  // Exact: the cell's share west of the front.
  const float front = x0 + u * dt * 200.0f;
  for (int i = 1; i <= nc; ++i) {
    const float w = grid.CELL_DX(i), xl = grid.x(i) - 0.5f * w;
    const float exact = std::clamp((front - xl) / w, 0.0f, 1.0f);
    r.l1 += grid.areap(i) * std::fabs(phi(i) - exact);
  }
  return r;
}

TEST_F(DeferredCorrections, GammaKeepsAStepBoundedAndSharperThanUpwind) {
  load(Kind::Tel, data_file("grid_two_level.tel"));
  DER_SETUP(all_wet(), true);
  const StepRun up = advect_step(false), gm = advect_step(true);
  // The small margin allows for rounding and for the fixed number of sweeps, which run without a
  // convergence test.
  EXPECT_GE(gm.lo, -1e-4f);
  EXPECT_LE(gm.hi, 1.0f + 1e-4f);
  // A lower area-weighted error means less smearing of the front than with upwind alone.
  EXPECT_LT(gm.l1, up.l1);
  RecordProperty("l1_upwind", std::to_string(up.l1));
  RecordProperty("l1_gamma", std::to_string(gm.l1));
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

TEST_F(DeferredCorrections, FluxesAndCorrectionsDoNotDependOnThreadCount) {
  load(Kind::Mesh, mesh_text(8, 8, 10.0f, 0.2f));
  // Set before DER_SETUP, so that the setup already sees the limiter.
  der_settings.SLOPE_LIMITER = 5;
  DER_SETUP(all_wet(), true);
  const int nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  Array2<float> flux[2];
  Array1<float> su[2], sv[2];
  for (int t = 0; t < 2; ++t) {
    omp_set_num_threads(t == 0 ? 1 : 8);
    FlowArrays a(nd, nf);
    a.p = field([](float x, float y) { return 9.81f * (1.0f + 0.01f * std::sin(0.1f * x + y)); });
    a.dcoef = field([](float x, float) { return 0.1f + 0.001f * x; });
    a.uhat = field([](float x, float y) { return std::cos(0.05f * x * y); });
    a.vhat = field([](float x, float y) { return std::sin(0.03f * x - y); });
    // Taken only after the fields above have been assigned, since those assignments replace whole
    // arrays.
    FACE_FLUX_FIELDS f = a.view();
    FLOW_IMP_FLUX_SKEW(f);
    flux[t] = a.flux;
    // The same seed in both runs gives identical input, so a difference can come only from the
    // threading.
    Transport tr(5);
    su[t].assign(nd, 0.0f);
    sv[t].assign(nd, 0.0f);
    DEFCORGAMMAGRADVEC(tr.view(), NVD_CUBISTA, tr.u, tr.v, tr.ux, tr.uy, tr.vx, tr.vy, su[t], sv[t]);
  }
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    // Exact equality is intended: a sum gathered in an order that depends on the threads would
    // differ in its last bits and fail here.
    ASSERT_EQ(su[0](i), su[1](i));
    ASSERT_EQ(sv[0](i), sv[1](i));
    for (int k = 1; k <= grid.ncface(i); ++k) ASSERT_EQ(flux[0](k, i), flux[1](k, i));
  }
}

}  // namespace
}  // namespace vrx::test
