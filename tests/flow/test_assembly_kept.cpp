// The assembly passes of an outer iteration that keep what has not changed
// or take a shorter path: face sums in face order, Manning's law kept per
// cell, constant face viscosities kept between iterations, momentum
// coefficients over gap-free face arrays, dry cells' pressure-correction
// faces. Each is held to the values the plain formulas give, bit for bit,
// after the inputs change in the ways a run changes them.
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "discretisation/face_operators.h"
#include "discretisation/schemes.h"
#include "flow/flow_imp.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx::test {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The sum runs from 0 in face order: the order shows where large terms
// cancel, and a sum of negative zeros is +0.
TEST(FaceSum, AddsInFaceOrderFromZero) {
  struct Row {
    std::vector<float> a;
    float sum;
  } rows[] = {
      {{-0.0f}, 0.0f},
      {{-0.0f, -0.0f, -0.0f}, 0.0f},
      {{1.0e8f, 1.0f, -1.0e8f}, 0.0f},           // 1 is lost against 1e8 first
      {{1.0f, 1.0e8f, -1.0e8f}, 0.0f},
      {{1.0e8f, -1.0e8f, 1.0f}, 1.0f},           // cancelled first, 1 stays
      {{1.0e8f, -1.0e8f, 1.0f, 0.5f}, 1.5f},
      {{1.0e8f, 1.0f, 1.0f, -1.0e8f}, 0.0f},
      {{0.25f, 0.5f, 1.0e8f, -1.0e8f, 3.0f}, 3.0f},
      {{1.0e8f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0e8f}, 0.0f},
  };
  for (const Row& r : rows) {
    const float s = FACE_SUM(r.a.data(), static_cast<int>(r.a.size()));
    EXPECT_EQ(bits(s), bits(r.sum)) << r.a.size() << " faces, first " << r.a[0];
  }
}

class AssemblyKept : public FlowTest {
 protected:
  void basin(const std::string& extra, int n = 40) {
    make_basin(n, n, 10.0f, [](int ix, int iy) { return 1.0f + 0.5f * ix + 0.1f * iy; });
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n" + extra);
    testing::internal::GetCapturedStdout();
  }
  void expect_manning_formulas(const char* when) {
    const float g = flow_settings.GRAVITY;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      const float cd = FRIC_CD_FROM_MANNING(g, fric.coefman(i), flow.h(i), 10.0f);
      ASSERT_EQ(bits(fric.cfrict(i)), bits(cd)) << when << " cell " << i << " h " << flow.h(i);
      ASSERT_EQ(bits(fric.z0(i)), bits(FRIC_Z0_FROM_CD(cd, flow.h(i)))) << when << " cell " << i;
    }
  }
};

// Manning's law: each evaluation gives the formulas' values for the depths
// and n it is given, whether a cell's depth moved above the 10 m cap (the
// drag stays, the roughness follows the depth), below it, or its n changed.
TEST_F(AssemblyKept, ManningConversionsFollowDepthAndN) {
  basin("MANNINGS_N_CONSTANT 0.025\n", 8);
  ASSERT_EQ(fric.FRIC_METHOD, FRIC_MANNINGS);
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i) flow.h(i) = i % 3 == 0 ? 12.0f + 0.5f * i : 0.05f + 0.2f * i;
  FRIC_EVAL();
  expect_manning_formulas("first");
  FRIC_EVAL();
  expect_manning_formulas("again");
  for (int i = 1; i <= n; ++i) {
    if (i % 3 == 0) flow.h(i) += 1.0f;                    // deeper, still capped
    else if (i % 3 == 1) flow.h(i) = std::nextafter(flow.h(i), 100.0f);  // one unit
    else fric.coefman(i) = 0.03f;                         // another n, same depth
  }
  FRIC_EVAL();
  expect_manning_formulas("changed");
  // From above the cap to below it and back.
  for (int i = 3; i <= n; i += 3) flow.h(i) = 4.0f;
  FRIC_EVAL();
  expect_manning_formulas("below the cap");
  for (int i = 3; i <= n; i += 3) flow.h(i) = 30.0f;
  FRIC_EVAL();
  expect_manning_formulas("above the cap");
}

// The constant viscosity's faces: after every pass they hold what the
// interpolation of the cells' values gives, with the structures' faces
// cleared, when a face was cleared in between (as the wet/dry pass does), a
// cell dried or wetted, or the constant changed.
TEST_F(AssemblyKept, ConstantFaceViscositiesFollowCellsAndFaces) {
  basin("");
  flow_settings.TURBULENCE_MODEL = 0;
  flow_settings.EDDY_VISCOSITY_CONSTANT = 2.0f;
  static int mound = 0;
  mound = cell(7, 7);
  flow_hooks.STRUCT_EDDYVIS = [] {
    for (int k = 1; k <= grid.ncface(mound); ++k) {
      flow.visk(k, mound) = 0.0f;
      flow.visk(grid.FACE_BACK(k, mound), grid.cell2cell(k, mound)) = 0.0f;
    }
  };
  auto expect_interpolated = [&](const char* when) {
    Array2<float> ref(flow.visk.n1(), flow.visk.n2(), -1.0f);
    INTERP_SCAL_CELL2FACE(flow.vis, 3, ref, flow.iwet, false);
    std::swap(ref, flow.visk);  // the structures' pass clears ref's faces
    flow_hooks.STRUCT_EDDYVIS();
    std::swap(ref, flow.visk);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int k = 1; k <= grid.ncface(i); ++k)
        ASSERT_EQ(bits(flow.visk(k, i)), bits(ref(k, i))) << when << " cell " << i << " face " << k;
  };
  FLOW_EDDYVIS();
  expect_interpolated("first");
  FLOW_EDDYVIS();
  expect_interpolated("again");
  const int c = cell(20, 20);
  flow.visk(1, c) = 0.0f;
  FLOW_EDDYVIS();
  expect_interpolated("face cleared");
  EXPECT_GT(flow.visk(1, c), 0.0f);
  flow.iwet(c) = 0;
  FLOW_EDDYVIS();
  expect_interpolated("cell dried");
  for (int k = 1; k <= grid.ncface(c); ++k) EXPECT_EQ(flow.visk(k, c), 0.0f);
  flow.iwet(c) = 1;
  FLOW_EDDYVIS();
  expect_interpolated("cell wetted");
  EXPECT_GT(flow.visk(1, c), 0.0f);
  flow_settings.EDDY_VISCOSITY_CONSTANT = 3.0f;
  FLOW_EDDYVIS();
  expect_interpolated("new constant");
  EXPECT_NEAR(flow.visk(1, c), 3.0f, 1.0e-6f);
  for (int k = 1; k <= grid.ncface(mound); ++k) EXPECT_EQ(flow.visk(k, mound), 0.0f);
}

// The momentum coefficients: every face of every cell takes the scheme's
// weight of its own diffusion and flux, on a grid whose cells all have four
// faces and on a telescoping grid whose cells have four to six (the slots
// past a cell's last face stay as they were), at one and at four threads.
TEST_F(AssemblyKept, MomentumCoefficientsOnEveryFace) {
  const std::string tel = read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel");
  for (const bool telescoping : {false, true}) {
    std::vector<float> first;
    for (const int threads : {1, 4}) {
      TearDown();
      SetUp();
      omp_set_num_threads(threads);
      if (telescoping) {
        make_tel(tel);
        testing::internal::CaptureStdout();
        init();
        testing::internal::GetCapturedStdout();
      } else {
        basin("");
      }
      const int n = grid_sizes.NCELLS;
      const int nf = grid_sizes.NMAXFACES;
      std::mt19937 rng(7);
      std::uniform_real_distribution<float> u(-1.0f, 1.0f);
      bool uneven = false;
      for (int i = 1; i <= n; ++i) {
        uneven = uneven || grid.ncface(i) != nf;
        for (int k = 1; k <= nf; ++k) {
          flow.visk(k, i) = 1.0f + u(rng);
          flow.hk(k, i) = 2.0f + u(rng);
          flow.flux(k, i) = 5.0f * u(rng);
          flow.acoef(k, i) = -7.0f;  // a slot no face fills keeps this
        }
      }
      ASSERT_EQ(uneven, telescoping);
      COEFFSOURCESINK_UV(4);
      for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= nf; ++k) {
          const float want = k <= grid.ncface(i)
                                 ? SchemeExponential{}(flow.visk(k, i) * flow.hk(k, i) * grid.dsxy(k, i),
                                                       flow.flux(k, i))
                                 : -7.0f;
          ASSERT_EQ(bits(flow.acoef(k, i)), bits(want)) << telescoping << " cell " << i << " face " << k;
        }
      std::vector<float> now(flow.su.data(), flow.su.data() + n);
      now.insert(now.end(), flow.sp.data(), flow.sp.data() + n);
      if (first.empty()) first = now;
      else EXPECT_EQ(now, first) << threads;
    }
  }
  omp_set_num_threads(1);
}

// A dry cell's pressure-correction faces are +0 afterwards, whatever they
// held (a negative zero included); a wet cell's stay.
TEST_F(AssemblyKept, DryCellFacesOfThePressureCorrection) {
  basin("", 8);
  const int dry = cell(3, 3), wet = cell(5, 5);
  flow.iwet(dry) = 0;
  const float held[] = {-0.0f, 5.0f, -2.0f, 0.0f};
  for (int k = 1; k <= grid.ncface(dry); ++k) flow.acoef(k, dry) = held[(k - 1) % 4];
  for (int k = 1; k <= grid.ncface(wet); ++k) flow.acoef(k, wet) = held[(k - 1) % 4];
  BOUND_PP_DRY();
  for (int k = 1; k <= grid.ncface(dry); ++k) EXPECT_EQ(bits(flow.acoef(k, dry)), 0u) << k;
  for (int k = 1; k <= grid.ncface(wet); ++k) EXPECT_EQ(bits(flow.acoef(k, wet)), bits(held[(k - 1) % 4])) << k;
  EXPECT_EQ(flow.sp(dry), -1.0f);
  EXPECT_EQ(flow.su(dry), 0.0f);
}

}  // namespace
}  // namespace vrx::test
