// Friction: the formula functions, the seven wave-current models against
// stresses derived by hand, the evaluation on a basin, initialisation from
// constants and datasets, and the friction summary.
#include <hdf5.h>

#include <cmath>
#include <limits>

#include "flow/flow_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr double kRho = 1025.0;
constexpr double kTwoPi = 6.283185307179586;

TEST(FrictionFormulas, ConversionsAndGuards) {
  EXPECT_NEAR(FRIC_CD_FROM_Z0(1.0e-5f, 5.0f), 1.089e-3f, 1.089e-3f * 0.005f);
  // z0 above half the depth uses half the depth: (0.4 / (ln 2 - 1))^2.
  EXPECT_NEAR(FRIC_CD_FROM_Z0(1.0f, 2.0f), 1.70f, 0.005f);
  EXPECT_EQ(FRIC_CD_FROM_Z0(1.0f, 2.0f), FRIC_CD_FROM_Z0(5.0f, 2.0f));
  // At the pole h / z = e the denominator is held at 0.1 with its sign.
  for (float ratio : {2.70f, 2.7182817f, 2.74f}) {
    const float cd = FRIC_CD_FROM_Z0(1.0f / ratio, 1.0f);
    EXPECT_TRUE(std::isfinite(cd));
    EXPECT_LE(cd, 16.0f + 1e-3f);
  }
  EXPECT_FLOAT_EQ(FRIC_CD_FROM_Z0(0.1f, 0.05f), FRIC_CD_FROM_Z0(0.025f, 0.05f));
  // Log law: roughness at or above the wall distance stays finite.
  EXPECT_NEAR(FRIC_CD_LOGLAW(1.0f, 0.01f), std::pow(0.4f / std::log(100.0f), 2.0f), 1e-7f);
  for (float z : {0.5f, 1.0f, 3.0f}) EXPECT_NEAR(FRIC_CD_LOGLAW(1.0f, z), z >= 0.9f ? 16.0f : 0.333f, 0.02f);
  // Manning: n = 0.025 at 4 m; the depth cap of 10 m.
  const float g = 9.81f;
  EXPECT_FLOAT_EQ(FRIC_CD_FROM_MANNING(g, 0.025f, 4.0f, 10.0f),
                  g * 0.025f * 0.025f / std::pow(4.0f, 0.3333f));
  EXPECT_EQ(FRIC_MANNING_FROM_CD(g, 0.003f, 20.0f, 10.0f), FRIC_MANNING_FROM_CD(g, 0.003f, 10.0f, 10.0f));
  EXPECT_FLOAT_EQ(FRIC_MANNING_FROM_CD(g, 0.003f, 4.0f, 10.0f),
                  std::sqrt(0.003f * std::pow(4.0f, 0.3333f) / g));
  EXPECT_FLOAT_EQ(FRIC_Z0_FROM_CD(0.0025f, 2.0f), 2.0f / std::exp(1.0f + 0.4f / 0.05f));
  EXPECT_EQ(FRIC_Z0_FROM_CD(1e-12f, 2.0f), 1.0e-6f);
  EXPECT_FLOAT_EQ(FRIC_COMBINED_SPEED(1.0f, 1.0f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(FRIC_COMBINED_SPEED(3.0f, 4.0f, 1.5707964f), 5.0f);
  EXPECT_EQ(FRIC_Z0_RATIO(1.0f, 1.0f, 1.0f), 0.01f);
  EXPECT_FLOAT_EQ(FRIC_Z0_RATIO(1.0f, 1.0f, 0.0025f), std::exp(-1.0f - 8.0f));
  const float fw = 3.6147f * std::pow(1.25e-5f / (0.5f * 8.0f), 0.52f);
  EXPECT_FLOAT_EQ(FRIC_WAVE_BED_LOSS(1025.0f, 123.0f, 0.5f, 8.0f, 60.0f),
                  0.0637f * 1025.0f * fw * 0.125f * 60.0f / 8.0f);
}

// The wave friction factors of a relative excursion r, each against its fit
// over short to long excursions (the power fit held at r = 0.3 below, the
// exponential fits capped at 0.3), the excursion ratio and the wave Reynolds
// number, and Manning's n of a roughness length.
TEST(FrictionFormulas, WaveFrictionFactorsAndWaveParameters) {
  struct Fit {
    const char* name;
    float (*fn)(float);
    double (*want)(double);
  };
  const Fit fits[] = {
      {"power", FRIC_FW_SWART, [](double r) { return 0.237 * std::pow(std::max(r, 0.3), -0.52); }},
      {"exp 5.213", FRIC_FW_NIELSEN,
       [](double r) { return std::min(std::exp(5.213 * std::pow(r, -0.194) - 5.977), 0.3); }},
      {"exp 5.5", FRIC_FW_KAMPHUIS, [](double r) { return std::min(std::exp(5.5 * std::pow(r, -0.2) - 6.3), 0.3); }},
      {"exp 4.65", FRIC_FW_SOULSBY, [](double r) { return 0.00278 * std::exp(4.65 * std::pow(r, -0.22)); }},
  };
  for (const Fit& f : fits)
    for (double r : {0.1, 0.3, 1.0, 7.5, 100.0, 3.0e4}) {
      const double want = f.want(r);
      EXPECT_NEAR(f.fn(static_cast<float>(r)), want, 2e-6 * want) << f.name << " r " << r;
    }
  // The caps act at short excursions only: a long one is far below them.
  EXPECT_EQ(FRIC_FW_SWART(0.05f), FRIC_FW_SWART(0.3f));
  EXPECT_EQ(FRIC_FW_NIELSEN(0.01f), 0.3f);
  EXPECT_EQ(FRIC_FW_KAMPHUIS(0.01f), 0.3f);
  EXPECT_LT(FRIC_FW_NIELSEN(1.0e4f), 0.01f);
  // Orbital velocity 1.2 m/s, period 8 s: excursion 1.528 m.
  const double A = 1.2 * 8.0 / kTwoPi;
  EXPECT_NEAR(FRIC_EXCURSION_RATIO(1.2f, 8.0f, 1.0e-3f), A / 0.03, 1e-6 * A / 0.03);
  EXPECT_NEAR(FRIC_WAVE_REYNOLDS(1.2f, 8.0f, 1.0e-6f), 1.2 * A / 1.0e-6, 1e-6 * 1.2 * A / 1.0e-6);
  EXPECT_TRUE(std::isfinite(FRIC_WAVE_REYNOLDS(1.2f, 8.0f, 0.0f)));
  // Manning's n of a roughness length: h^(1/6) / (18 ln(0.4 h / z0)).
  for (double h : {0.5, 5.0, 40.0})
    for (double z0 : {1.0e-4, 1.0e-3, 0.01}) {
      const double want = std::pow(h, 1.0 / 6.0) / (18.0 * std::log(0.4 * h / z0));
      EXPECT_NEAR(FRIC_MANNING_FROM_Z0(static_cast<float>(z0), static_cast<float>(h)), want, 2e-6 * want)
          << "h " << h << " z0 " << z0;
    }
}

TEST(FrictionFormulas, TableLookupIsSafeEverywhere) {
  const std::array<float, 4> t = {-2.0f, -3.0f, -4.0f, -5.0f};
  EXPECT_FLOAT_EQ(FRIC_TABLE_LOOKUP(t, 3.0f), std::exp(-3.0f));
  EXPECT_FLOAT_EQ(FRIC_TABLE_LOOKUP(t, 3.5f), std::exp(-3.5f));
  EXPECT_FLOAT_EQ(FRIC_TABLE_LOOKUP(t, 1.0f), std::exp(-1.0f));   // extrapolated
  EXPECT_FLOAT_EQ(FRIC_TABLE_LOOKUP(t, 5.5f), std::exp(-5.5f));
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f})
    EXPECT_FALSE(std::isnan(FRIC_TABLE_LOOKUP(t, x))) << x;
  // A zero period or roughness reaches the lookup as an infinite abscissa.
  FRIC_DEFAULTS();
  fric.WAVECURRENT_MODEL = 5;
  FRIC_COEF_SET();
  const FRIC_STRESS r = FRIC_WAVE_CURRENT(5, fric.WAVECURRENT_COEFS, 1025.0f, 0.65f, 2.0f, 0.003f,
                                          0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 8.0f, 0.0f);
  EXPECT_FALSE(std::isnan(r.taub));
  const FRIC_STRESS r2 = FRIC_WAVE_CURRENT(5, fric.WAVECURRENT_COEFS, 1025.0f, 0.65f, 2.0f, 0.003f,
                                           1e-4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.0f, 0.0f);
  EXPECT_FALSE(std::isnan(r2.taub));
}

// The mean-stress fit evaluated in double precision.
double fit_factor(const WAVECURRENT_COEF_SET& cs, double tc, double tw, double fw, double cd,
                  double u, double v, double wang) {
  if (tc < 1e-15) return 1.0;
  const double c = std::pow(std::fabs(std::cos(std::fabs(wang - std::atan2(v, u)))), cs.J);
  const double L = std::log10(fw / cd);
  const double b = cs.b[0] + cs.b[1] * c + (cs.b[2] + cs.b[3] * c) * L;
  const double p = cs.p[0] + cs.p[1] * c + (cs.p[2] + cs.p[3] * c) * L;
  const double q = cs.q[0] + cs.q[1] * c + (cs.q[2] + cs.q[3] * c) * L;
  const double X = tc / (tc + tw);
  return 1.0 + b * std::pow(X, p) * std::pow(1.0 - X, q);
}

double lookup(const std::array<float, 4>& t, double x) {
  const int k = std::clamp(static_cast<int>(std::clamp(x, 2.0, 4.0)), 2, 4);
  const double w = x - k;
  return std::exp((1 - w) * t[k - 2] + w * t[k - 1]);
}

TEST(FrictionFormulas, WaveCurrentModelsAgainstHandDerivedStresses) {
  const double h = 3.0, cd = 0.0025, z0 = 2e-4, u = 0.4, v = 0.3, us = 0.05, vs = -0.02;
  const double ubq = 0.6, ub = 0.5, T = 8.0, wang = 0.7, cw = 0.65;
  const double ur = std::hypot(u - us, v - vs);
  const double A = ub * T / kTwoPi;
  for (int model = 1; model <= 7; ++model) {
    FRIC_DEFAULTS();
    fric.WAVECURRENT_MODEL = model;
    FRIC_COEF_SET();
    const WAVECURRENT_COEF_SET& cs = fric.WAVECURRENT_COEFS;
    double taub = 0, uelwc = 0;
    if (model == 1) {
      uelwc = std::sqrt(cw * ubq * ubq + ur * ur);
      taub = cd * kRho * ur * uelwc;
    } else {
      const double cdm = model == 4 ? lookup(cs.C, std::log10(h / z0)) : cd;
      const double tc = kRho * cdm * ur * ur;
      double fw = model <= 3 ? 0.237 * std::pow(std::max(A / (30 * z0), 0.3), -0.52)
                             : std::min(lookup(cs.F, std::log10(A / z0)), 0.3);
      const double tw = 0.5 * kRho * fw * ub * ub;
      const double F = model == 2 ? 1 + 1.2 * std::pow(tw / (tc + tw), 3.2)
                                  : fit_factor(cs, tc, tw, fw, cdm, u, v, wang);
      taub = tc * F;
      uelwc = F * ur;
    }
    const FRIC_STRESS r = FRIC_WAVE_CURRENT(model, cs, kRho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    EXPECT_NEAR(r.taub, taub, 2e-5 * taub) << model;
    EXPECT_NEAR(r.uelwc, uelwc, 2e-5 * uelwc) << model;
    EXPECT_NEAR(r.uv, ur, 1e-6) << model;
    // The boundary evaluation's one-cell form: cd times uelwc.
    EXPECT_NEAR(FRIC_MEAN_STRESS(h, cd, z0, u, v, us, vs, ubq, ub, T, wang), cd * uelwc, 2e-5 * cd * uelwc)
        << model;
  }
}

TEST(FrictionFormulas, WaveCurrentThresholdsAndLimits) {
  FRIC_DEFAULTS();
  const auto stress = [](int model, float cd, float u, float ub, float us = 0.1f) {
    fric.WAVECURRENT_MODEL = model;
    fric.WAVECURRENT_COEFS = WAVECURRENT_COEF_SET{};
    FRIC_COEF_SET();
    return FRIC_WAVE_CURRENT(model, fric.WAVECURRENT_COEFS, 1025.0f, 0.65f, 3.0f, cd, 2e-4f, u, 0.0f,
                             us, 0.0f, ub, ub, 8.0f, 0.0f);
  };
  // No current: the fitted models keep F = 1, DATA2 gives 2.2.
  for (int model = 3; model <= 7; ++model) {
    const FRIC_STRESS r = stress(model, 0.0025f, 1e-9f, 0.5f, 0.0f);
    EXPECT_NEAR(r.uelwc / r.uv, 1.0f, 1e-6f) << model;
  }
  const FRIC_STRESS d2 = stress(2, 0.0025f, 1e-9f, 0.5f, 0.0f);
  EXPECT_NEAR(d2.uelwc / d2.uv, 2.2f, 1e-5f);
  // DATA2 with equal wave and current stress: 1 + 1.2 * 0.5^3.2.
  {
    const float A = 0.5f * 8.0f / 6.2831855f;
    const float fw = 0.237f * std::pow(std::max(A / (30.0f * 2e-4f), 0.3f), -0.52f);
    const float tw = 0.5f * 1025.0f * fw * 0.25f;
    const float ur = std::sqrt(tw / (1025.0f * 0.0025f));
    const FRIC_STRESS r = stress(2, 0.0025f, ur + 0.1f, 0.5f);
    EXPECT_NEAR(r.taub / (1025.0f * 0.0025f * ur * ur), 1.1306f, 2e-4f);
  }
  // Weak waves: the current-only law with the absolute velocity (not QUAD).
  for (int model = 2; model <= 7; ++model) {
    const FRIC_STRESS r = stress(model, 0.0025f, 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(r.uv, 0.5f) << model;
    if (model != 4) {
      EXPECT_FLOAT_EQ(r.taub, 1025.0f * 0.0025f * 0.25f) << model;
    }
  }
  EXPECT_FLOAT_EQ(stress(1, 0.0025f, 0.5f, 0.0f).uv, 0.4f);
  // HT91 ignores the drag coefficient it is given.
  EXPECT_EQ(stress(4, 0.001f, 0.5f, 0.5f).taub, stress(4, 0.01f, 0.5f, 0.5f).taub);
}

// ---- evaluation and set-up on a basin ------------------------------------

// A scalar dataset of one time step in an XMDF file written through the
// HDF5 library: the file's type and version, the group with its type, the
// time and the values (none without `with_values`).
void write_scalar_dataset(const std::string& file, const std::string& path,
                          const std::vector<float>& values, bool with_values = true) {
  hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const auto text = [](hid_t loc, const char* name, const std::string& value, bool attribute) {
    hid_t st = H5Tcopy(H5T_C_S1);
    H5Tset_size(st, value.size() + 1);
    H5Tset_strpad(st, H5T_STR_NULLTERM);
    const hsize_t one = 1;
    hid_t sp = H5Screate_simple(1, &one, nullptr);
    hid_t o = attribute ? H5Acreate2(loc, name, st, sp, H5P_DEFAULT, H5P_DEFAULT)
                        : H5Dcreate2(loc, name, st, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    if (attribute) {
      H5Awrite(o, st, value.c_str());
      H5Aclose(o);
    } else {
      H5Dwrite(o, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, value.c_str());
      H5Dclose(o);
    }
    H5Sclose(sp);
    H5Tclose(st);
  };
  const auto array = [](hid_t loc, const char* name, hid_t type, std::vector<hsize_t> dims,
                        const void* data) {
    hid_t sp = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    hid_t d = H5Dcreate2(loc, name, type, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    H5Dclose(d);
    H5Sclose(sp);
  };
  text(f, "File Type", "Xmdf", false);
  const float version = 99.99f;
  array(f, "File Version", H5T_NATIVE_FLOAT, {1}, &version);
  hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(lcpl, 1);
  hid_t g = H5Gcreate2(f, path.c_str(), lcpl, H5P_DEFAULT, H5P_DEFAULT);
  text(g, "Grouptype", "DATASET SCALAR", true);
  if (with_values) {
    const double t = 0.0;
    array(g, "Times", H5T_NATIVE_DOUBLE, {1}, &t);
    array(g, "Values", H5T_NATIVE_FLOAT, {1, values.size()}, values.data());
  }
  H5Gclose(g);
  H5Pclose(lcpl);
  H5Fclose(f);
}

class Friction : public FlowTest {
 protected:
  void basin(const std::string& extra, float depth = 5.0f) {
    make_basin(6, 4, 10.0f, [depth](int, int) { return depth; });
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n" + extra);
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(Friction, DynamicDefaultAndCurrentOnlyStress) {
  basin("");
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    flow.u(i) = 0.3f;
    flow.v(i) = -0.4f;
  }
  FRIC_EVAL();
  const float rho = flow_settings.WATER_DENSITY;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_EQ(fric.z0(i), 1.0e-5f);
    EXPECT_NEAR(fric.cfrict(i), 1.089e-3f, 6e-6f);
    EXPECT_FLOAT_EQ(fric.coefman(i), FRIC_MANNING_FROM_CD(9.81f, fric.cfrict(i), 5.0f, 10.0f));
    EXPECT_FLOAT_EQ(flow.uv(i), 0.5f);
    EXPECT_FLOAT_EQ(fric.uelwc(i), 0.5f);
    EXPECT_FLOAT_EQ(fric.taub(i), rho * fric.cfrict(i) * 0.25f);
    EXPECT_FLOAT_EQ(fric.ustar(i), std::sqrt(fric.taub(i) / rho + 1e-15f));
    EXPECT_EQ(fric.bsfactor(i), 1.0f);
  }
}

TEST_F(Friction, LinearFrictionUsesTheSpeedOfTheSameEvaluation) {
  basin("LINEAR_BOTTOM_FRICTION_COEF_CONSTANT 0.002\n", 2.0f);
  for (float speed : {0.2f, 0.05f, 1.3f}) {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.u(i) = speed;
    FRIC_EVAL();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      EXPECT_NEAR(fric.cfrict(i) * fric.uelwc(i), 0.002f * 2.0f, 1e-8f) << speed;
  }
}

TEST_F(Friction, ConstantsAndDatasetsOnActiveAndGhostCells) {
  basin("MANNINGS_N_CONSTANT 0.03\n");
  for (float n : fric.coefman.vec()) EXPECT_EQ(n, 0.03f);
  FRIC_EVAL();
  EXPECT_FLOAT_EQ(fric.cfrict(1), FRIC_CD_FROM_MANNING(9.81f, 0.03f, 5.0f, 10.0f));
  // A roughness height: z0 = height / 30, with a floor of 1e-5 m.
  TearDown();
  SetUp();
  basin("ROUGHNESS_HEIGHT_CONSTANT 0.05 m\n");
  EXPECT_FLOAT_EQ(fric.z0(1), 0.05f / 30.0f);
  TearDown();
  SetUp();
  basin("ROUGHNESS_HEIGHT_CONSTANT 0\n");
  EXPECT_FLOAT_EQ(fric.z0(1), 1.0e-5f / 30.0f);
  // A dataset of roughness heights by cell; the ghosts copy their cell.
  TearDown();
  SetUp();
  std::vector<float> ks(24);
  for (int i = 0; i < 24; ++i) ks[i] = i == 0 ? 0.0f : 0.003f * (i + 1);
  write_scalar_dataset(dir + "/rough.h5", "Datasets/ks", ks);
  basin("ROUGHNESS_HEIGHT_DATASET rough.h5 Datasets/ks\n");
  EXPECT_FLOAT_EQ(fric.z0(cell(0, 0)), 1.0e-5f / 30.0f);  // floored
  EXPECT_FLOAT_EQ(fric.z0(cell(0, 1)), 0.021f / 30.0f);   // full id 7
  for (int g = grid_sizes.NCELLS + 1; g <= grid_sizes.NCELLS_D; ++g) {
    int c = 0;
    for (int k = 1; k <= grid.ncface(g) && c == 0; ++k) c = grid.cell2cell(k, g);
    ASSERT_GE(c, 1);
    EXPECT_EQ(fric.z0(g), fric.z0(c));
    EXPECT_EQ(fric.cfrict(g), fric.cfrict(c));
  }
  testing::internal::CaptureStdout();
  FRIC_SUMMARY();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("    Roughness Height File:      rough.h5\n"), std::string::npos) << s;
  EXPECT_NE(s.find("    Roughness Height Path:      Datasets/ks\n"), std::string::npos) << s;
}

TEST_F(Friction, ManningDatasetLandsInTheManningCoefficients) {
  std::vector<float> n(24);
  for (int i = 0; i < 24; ++i) n[i] = 0.02f + 0.001f * i;
  write_scalar_dataset(dir + "/case_mp.h5", "Datasets/Mannings", n);
  basin("MANNNING_DATASET case_mp.h5 Datasets/Mannings\n");
  for (int iy = 0; iy < 4; ++iy)
    for (int ix = 0; ix < 6; ++ix) EXPECT_EQ(fric.coefman(cell(ix, iy)), n[ix + 6 * iy]);
  FRIC_EVAL();
  EXPECT_FLOAT_EQ(fric.cfrict(cell(5, 3)), FRIC_CD_FROM_MANNING(9.81f, n[23], 5.0f, 10.0f));
}

TEST_F(Friction, UnreadableDatasetsStop) {
  write_scalar_dataset(dir + "/rough.h5", "Datasets/empty", {}, false);
  const auto run = [this](const char* path) {
    make_basin(6, 4, 10.0f, [](int, int) { return 5.0f; });
    init(std::string("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMANNINGS_N_DATASET rough.h5 ") + path + "\n");
  };
  // A group without values: the friction's own report.
  EXPECT_FATAL(run("Datasets/empty"),
               "ERROR: Could not read roughness dataset\n       File: .*rough.h5\n"
               "       Path: Datasets/empty\n  Given by card: MANNINGS_N_DATASET\n"
               "  Its first time step could not be read.*\n  Check input files and restart");
  // A path the file does not hold: the reader's report.
  EXPECT_FATAL(run("Datasets/none"), "Could not open dataset from.*Datasets/none");
}

TEST_F(Friction, SummaryLines) {
  struct Row {
    const char* cards;
    std::vector<const char*> lines;
  } rows[] = {
      {"", {"  Bottom and Wall Friction", "    Dynamic bottom friction:    ON",
            "    Roughness scaling factors:", "      Transport:                1.00000",
            "    Wall Friction:              ON", "    Bed-slope Friction Factor:  OFF"}},
      {"ROUGHNESS_HEIGHT_CONSTANT 0.05 m\n", {"    Constant Roughness Height: 50.000 mm"}},
      {"MANNINGS_N_CONSTANT 0.025\nUSE_WALL_FRICTION OFF\nBED_SLOPE_FRICTION_FACTOR ON\n",
       {"    Constant Mannings N:        0.025", "    Wall Friction:              OFF",
        "    Bed-slope Friction Factor:  ON"}},
      {"BOTTOM_FRICTION_COEF_CONSTANT 0.004\nFLOW_BBL_STREAMING ON\n",
       {"    Constant Friction Coeff     0.004", "    Bottom boundary layer streaming: ON"}},
      {"LINEAR_FRICTION_COEF_CONSTANT 0.5\n", {"    Constant Linear Friction Coeff:  0.500"}},
  };
  for (const auto& r : rows) {
    TearDown();
    SetUp();
    basin(r.cards);
    testing::internal::CaptureStdout();
    FRIC_SUMMARY();
    const auto lines = lines_of(testing::internal::GetCapturedStdout());
    for (const char* l : r.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << r.cards << "|" << l;
    // No wave-current lines without waves.
    for (const auto& l : lines) EXPECT_EQ(l.find("Wave-Current"), std::string::npos);
  }
  // With waves the model line (and for QUAD its coefficient).
  flow_hooks.run_mode = [] { return 3; };
  testing::internal::CaptureStdout();
  FRIC_SUMMARY();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("    Wave-Current Mean Bottom Shear Stress Model: QUAD\n"
                   "      Wave Bottom Friction Coefficient:         0.650\n"),
            std::string::npos)
      << s;
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// The bedform predictor of one cell against its formulas, computed here in
// double: 0.2 mm sand under 1.6 m/s in 4 m of water (dunes and transport;
// ripples washed out), then 0.5 m/s (ripples and megaripples stand).
TEST_F(Friction, BedformRoughnessOfOneCellFollowsItsFormulas) {
  basin("");
  const double g = 9.81, nu = flow_settings.WATER_VISCOSITY_KINEMATIC, d = 2.0e-4, h = 4.0, s1 = 1.65;
  const double dstar = d * std::cbrt(s1 * g / (nu * nu));
  const double tcr = 0.30 / (1 + 1.2 * dstar) + 0.055 * (1 - std::exp(-0.020 * dstar));
  const double cdg = std::pow(0.4 / (std::log(h / (2.5 * d / 30)) - 1), 2);
  for (double U : {1.6, 0.5}) {
    SCOPED_TRACE(U);
    const double theta = cdg * U * U / (s1 * g * d);
    const double T = std::max(theta / tcr - 1, 0.0);
    const double hd = std::max(0.11 * h * std::pow(d / h, 0.3) * (1 - std::exp(-0.5 * T)) * (25 - T), 0.0);
    const double ksd = 0.77 * hd * (1 - std::exp(-25 * hd / (7.3 * h)));
    const double psi = U * U / (s1 * g * d);
    const double ksmr = psi < 550 ? std::min(2e-5 * (d / 1.5e-3) * h * (1 - std::exp(-0.05 * psi)) * (550 - psi), 0.2) : 0.0;
    const double ksr = theta < 0.8 ? 9.0 * std::pow(1000 * d / 7, 2) / (1000 * d) : 0.0;
    const double kst = 5 * theta * d;
    const FRIC_BEDFORM b = FRIC_BEDFORM_CELL(float(h), float(U), 0.0f, 0.0f, 0.0f, float(d));
    EXPECT_NEAR(b.ksgrain, 2.5 * d, 1e-9);
    EXPECT_NEAR(b.ksdune, ksd, 1e-4 * ksd + 1e-9);
    EXPECT_NEAR(b.ksmegaripple, ksmr, 1e-4 * ksmr + 1e-9);
    EXPECT_NEAR(b.ksripple, ksr, 1e-4 * ksr + 1e-9);
    EXPECT_NEAR(b.kstransport, kst, 1e-4 * kst);
    EXPECT_NEAR(b.total, 2.5 * d + kst + std::sqrt(ksd * ksd + ksmr * ksmr + ksr * ksr), 1e-4 * b.total);
    if (U > 1.0) {
      EXPECT_GT(ksd, 0.0);
      EXPECT_EQ(b.ksripple, 0.0f);  // theta above wash-out
    } else {
      EXPECT_GT(b.ksripple, 0.0f);
    }
  }
  // No motion: the grain roughness alone.
  const FRIC_BEDFORM still = FRIC_BEDFORM_CELL(4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0e-4f);
  EXPECT_FLOAT_EQ(still.total, 5.0e-4f);
  EXPECT_NEAR(FRIC_FW_SOULSBY(100.0f), 0.00278 * std::exp(4.65 * std::pow(100.0, -0.22)), 1e-7);
  // The smooth-to-rough law: a rough bed at speed gives the rough value, a
  // smooth one a larger drag than its roughness alone at low speed.
  EXPECT_NEAR(FRIC_CD_LOGLAW_ITER(2.0f, 5.0f, 0.05f, 1e-6f), FRIC_CD_FROM_Z0(0.05f / 30, 5.0f), 2e-5f);
  EXPECT_GT(FRIC_CD_LOGLAW_ITER(0.05f, 5.0f, 1e-6f, 1e-6f), FRIC_CD_FROM_Z0(1e-6f / 30, 5.0f));
}

// The cards switch the predictor into every evaluation: z0 follows the flow
// (ks / 30 of the predicted bed, the grain size card in mm), and the ks
// arrays hold the parts; without them the DYNAMIC default keeps z0 = 1e-5.
TEST_F(Friction, BedformCardsSetTheRoughnessEachEvaluation) {
  fric_sed.constant_grain_size = 0.3f;
  basin("RIPPLE_METHOD SOULSBY\nDUNE_ROUGHNESS_SCALE_FACTOR 2\n");
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.u(i) = 0.8f;
  FRIC_EVAL();
  const FRIC_BEDFORM b = FRIC_BEDFORM_CELL(5.0f, 0.8f, 0.0f, 0.0f, 0.0f, 3.0e-4f);
  EXPECT_GT(b.ksdune, 0.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_FLOAT_EQ(fric.z0(i), b.total / 30.0f) << i;
    EXPECT_FLOAT_EQ(fric.ksdune(i), b.ksdune) << i;
    EXPECT_FLOAT_EQ(fric.cfrict(i), FRIC_CD_FROM_Z0(b.total / 30.0f, 5.0f)) << i;
  }
  fric_sed.constant_grain_size = -1.0f;
  FRIC_DEFAULTS();
  basin("");
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.u(i) = 0.8f;
  FRIC_EVAL();
  EXPECT_EQ(fric.z0(1), 1.0e-5f);
}

}  // namespace
}  // namespace vrx::test
