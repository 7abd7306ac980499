// The salinity, wave, wind and friction output groups written from
// hand-filled fields and read back with h5py.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "coupling/roller.h"
#include "coupling/steering.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/flow_test_util.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "base/run_files.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "readers/h5_fixture.h"
#include "support/test_support.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {
namespace {

// The values of the last step of a scalar dataset on the full grid; empty
// when the dataset is absent.
std::vector<float> last_step(const std::string& file, const std::string& path) {
  int ierr = 0;
  hid_t fid = -1, did = -1;
  if (XMDF_FILE_OPEN(file, fid, true, ierr) < 0) return {};
  std::vector<float> v;
  if (XMDF_GROUP_OPEN(fid, path, did, ierr) >= 0) {
    int nt = 0;
    XMDF_TIME_COUNT(did, nt, ierr);
    v.assign(static_cast<std::size_t>(grid_sizes.NCELLS_FULL), 0.0f);
    if (nt < 1 || XMDF_SCALAR_STEP_READ(did, nt, grid_sizes.NCELLS_FULL, v, ierr) < 0) v.clear();
    XMDF_GROUP_CLOSE(did, ierr);
  }
  XMDF_FILE_CLOSE(fid, ierr);
  return v;
}

class OutputGroups : public test::FlowTest {
 protected:
  void SetUp() override {
    test::FlowTest::SetUp();
    // 4 x 3 cells, the last column dry land.
    make_basin(4, 3, 10.0f, [](int ix, int) { return ix == 3 ? -1.0f : 3.0f; });
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.025\n");
    run_files.input_version = 5.0f;  // one file per group
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    salinity = SALINITY_DATA{};
    wave_forcing = WAVE_FORCING{};
    wind_forcing = WIND_FORCING{};
    STEERING_DEFAULTS();
    OUT_HOOKS_INSTALL();
    out_times.list[1].times = {0.0, 1.0};
    n = grid_sizes.NCELLS;
    nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    // Water at rest at level 0: the land column is dry.
    for (int i = 1; i <= n; ++i) flow.iwet(i) = grid.zb(i) < 0.0f ? 1 : 0;
  }
  void TearDown() override {
    salinity = SALINITY_DATA{};
    wave_forcing = WAVE_FORCING{};
    wind_forcing = WIND_FORCING{};
    STEERING_DEFAULTS();
    out_hooks = OUT_HOOKS{};
    test::FlowTest::TearDown();
  }
  // Sets up the files and writes the output of time 0.
  void write() {
    OUT_FILES_INIT();
    flow_clock.TIME_SEC8 = 0.0;
    flow_clock.TIME_SEC = 0.0f;
    flow_clock.TIME_HOURS = 0.0f;
    bool announced = false;
    OUT_XMDF_GLOBAL(announced);
  }
  // The values a dataset should hold on the full grid, from a value per
  // active cell; -999 at dry cells when wet_only.
  std::string expected(float (*value)(int), bool wet_only) const {
    std::string s = "[";
    for (int full = 1; full <= grid_sizes.NCELLS_FULL; ++full) {
      const int i = grid.CELL_FULL2ACT(full);
      const float x = (i < 1 || (wet_only && flow.iwet(i) != 1)) ? -999.0f : value(i);
      s += std::to_string(x) + ",";
    }
    return s + "]";
  }
  // Runs a Python check in the case folder; it prints OK when it passes.
  void check(const std::string& script) {
    test::write_file(dir + "/check.py", "import h5py, numpy as np\n" + script + "print('OK')\n");
    const auto r = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
    EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out;
  }
  int n = 0;
  std::size_t nd = 0;
};

TEST_F(OutputGroups, SalinityAndWaveGroupsFromTheirFields) {
  salinity.saltrans = true;
  salinity.sal.assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) salinity.sal(i) = 30.0f + i;
  steering.wave_present = true;
  WAVE_FORCING& w = wave_forcing;
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.Wlen, &w.wavestrx, &w.wavestry, &w.wunitx, &w.wunity,
                           &w.Worb, &w.wdiss, &w.wbrk})
    a->assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) {
    w.Whgt(i) = 0.5f + 0.1f * i;
    w.Wper(i) = 8.0f;
    w.wunitx(i) = 0.6f;
    w.wunity(i) = 0.8f;
    w.wavestrx(i) = 3.0f;
    w.wavestry(i) = 4.0f;
    w.wdiss(i) = 0.01f * i;
  }
  out_times.group[G_SALT].list = 1;
  out_times.group[G_WAVE].list = 1;
  out_settings.sw[SW_WAVE_RAD] = true;
  out_settings.sw[SW_WAVE_DISS] = true;
  write();
  EXPECT_TRUE(out_times.group[G_SALT].on && out_times.group[G_WAVE].on);
  check("s = h5py.File('case_salt.h5', 'r')['Simulation']\n"
        "assert list(s.keys()) == ['Salinity'], list(s.keys())\n"
        "assert s['Salinity'].attrs['Grouptype'][0] == b'DATASET SCALAR'\n"
        "assert np.allclose(s['Salinity/Values'][0], " +
        expected([](int i) { return 30.0f + i; }, true) + ")\n"
        "w = h5py.File('case_wave.h5', 'r')['Simulation']\n"
        "assert sorted(w.keys()) == ['Wave_Dissipation', 'Wave_Height', 'Wave_Height_Vec', 'Wave_Period',"
        " 'Wave_Rad_Str', 'Wave_Rad_Str_Mag'], list(w.keys())\n"
        "h = np.array(" + expected([](int i) { return 0.5f + 0.1f * i; }, true) + ")\n"
        "v = w['Wave_Height_Vec/Values'][0]\n"
        "wet = h != -999\n"
        "assert np.allclose(v[wet, 0], 0.6 * h[wet]) and np.allclose(v[wet, 1], 0.8 * h[wet])\n"
        "assert (v[~wet] == -999).all()\n"
        "assert np.allclose(w['Wave_Rad_Str_Mag/Values'][0][wet], 5.0)\n"
        "assert w['Wave_Rad_Str/Values'].shape == (1, 12, 2)\n");
}

// The roller datasets follow their own switches; the energy is half the
// roller field.
TEST_F(OutputGroups, RollerDatasetsFollowTheirSwitches) {
  steering.wave_present = true;
  WAVE_FORCING& w = wave_forcing;
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.wunitx, &w.wunity, &w.roller}) a->assign(nd, 0.0f);
  roller_flow.rollstrx.assign(nd, 0.0f);
  roller_flow.rollstry.assign(nd, 0.0f);
  roller_flow.rolldiss.assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) {
    w.roller(i) = 2.0f * i;
    roller_flow.rollstrx(i) = 0.1f;
    roller_flow.rollstry(i) = -0.2f;
    roller_flow.rolldiss(i) = 7.0f;
  }
  out_times.group[G_WAVE].list = 1;
  out_settings.sw[SW_ROLLER_ENERGY] = true;
  out_settings.sw[SW_ROLLER_STRESS] = true;
  roller_data.roller_on = true;
  write();
  check("w = h5py.File('case_wave.h5', 'r')['Simulation']\n"
        "k = list(w.keys())\n"
        "assert 'Roller_Energy' in k and 'Roller_Stress' in k and 'Roller_Dissipation' not in k, k\n"
        "assert w['Roller_Energy/Values'][0].tolist() == " +
        expected([](int i) { return 1.0f * i; }, true) +
        "\n"
        "s = w['Roller_Stress/Values'][0]\n"
        "assert s.shape == (12, 2) and np.allclose(s[s[:, 0] != -999], [0.1, -0.2])\n"
        "assert w['Roller_Stress'].attrs['Grouptype'][0] == b'DATASET VECTOR'\n");
  // The super-file set names the roller files when their switches are on.
  out_settings.sw[SW_ROLLER_STRESS] = false;
  out_settings.sw[SW_ROLLER_DISSIPATION] = true;
  out_settings.super_files = true;
  out_settings.global_xmdf = false;
  OUT_FILES_INIT();
  OUT_WRITE_STEP();
  const std::string sup = test::read_file(dir + "/case_sol.sup");
  EXPECT_NE(sup.find("DATA    \"case_rolenergy.dat\""), std::string::npos) << sup;
  EXPECT_NE(sup.find("DATA    \"case_roldiss.dat\""), std::string::npos) << sup;
  EXPECT_EQ(sup.find("rolstress"), std::string::npos) << sup;
  const auto e = test::lines_of(test::read_file(dir + "/case_rolenergy.dat"));
  EXPECT_NE(std::find(e.begin(), e.end(), " 1.00000E+00"), e.end());
  roller_flow = ROLLER_FLOW_FIELDS{};
  roller_data = ROLLER_DATA{};
}

// The wave-detail card switches the detail datasets of the wave group on
// when the run has waves (the roller's only with the roller running), and
// the wave-detail group takes the wave group's times; without waves it
// switches nothing on.
TEST_F(OutputGroups, WaveDetailsSwitchTheDetailDatasetsOn) {
  WAVE_FORCING& w = wave_forcing;
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.Wlen, &w.wavestrx, &w.wavestry, &w.wunitx, &w.wunity,
                           &w.Worb, &w.wdiss, &w.wbrk, &w.roller})
    a->assign(nd, 0.5f);
  roller_flow.rollstrx.assign(nd, 0.1f);
  roller_flow.rollstry.assign(nd, 0.1f);
  const std::vector<OutSwitch> details = {SW_WAVE_DISS, SW_WAVE_BREAK_INDEX, SW_WAVE_RAD, SW_WAVE_FRAC_BREAK,
                                          SW_WAVE_BOT_ORB_VEL, SW_WAVE_LENGTH};
  struct Case {
    int run_mode;
    bool details, roller;
  };
  for (const Case c : {Case{3, true, false}, Case{4, true, true}, Case{2, true, true}, Case{3, false, true}}) {
    SCOPED_TRACE(testing::Message() << "run mode " << c.run_mode << " details " << c.details << " roller "
                                    << c.roller);
    OUT_DEFAULTS();
    out_times.list[1].times = {0.0, 1.0};
    out_times.group[G_WAVE].list = 1;
    steering.run_mode = c.run_mode;
    roller_data.roller_on = c.roller;
    out_settings.sw[SW_WAVE_DETAILS] = c.details;
    OUT_FILES_INIT();
    const bool on = c.details && c.run_mode >= 3;
    for (OutSwitch sw : details) EXPECT_EQ(out_on(sw), on) << sw;
    EXPECT_EQ(out_on(SW_ROLLER_ENERGY), on && c.roller);
    EXPECT_EQ(out_on(SW_ROLLER_STRESS), on && c.roller);
    EXPECT_FALSE(out_on(SW_ROLLER_DISSIPATION));
    EXPECT_EQ(out_times.group[G_WAVEADV].on, on);
    if (on) {
      EXPECT_EQ(out_times.group[G_WAVEADV].times, out_times.group[G_WAVE].times);
      EXPECT_EQ(out_times.group[G_WAVEADV].file, out_times.group[G_WAVE].file);
      EXPECT_EQ(out_times.group[G_WAVEADV].name, "WAVEADV");
    }
  }
  OUT_DEFAULTS();
  out_times.list[1].times = {0.0, 1.0};
  out_times.group[G_WAVE].list = 1;
  steering.run_mode = 3;
  roller_data.roller_on = true;
  out_settings.sw[SW_WAVE_DETAILS] = true;
  write();
  check("w = h5py.File('case_wave.h5', 'r')['Simulation']\n"
        "assert sorted(w.keys()) == ['Roller_Energy', 'Roller_Stress', 'Wave_Bot_Orb_Vel', 'Wave_Breaking',"
        " 'Wave_Dissipation', 'Wave_Height', 'Wave_Height_Vec', 'Wave_Length', 'Wave_Period', 'Wave_Rad_Str',"
        " 'Wave_Rad_Str_Mag'], sorted(w.keys())\n");
  roller_flow = ROLLER_FLOW_FIELDS{};
  roller_data = ROLLER_DATA{};
}

// The derived fields of the water-level and velocity groups on manufactured
// states of a fully wet 7 x 6 basin of 10 m cells: the step's volume error,
// the second derivatives of the velocity by the flow's gradient operator
// (exact for linear gradients away from the edges) and the streamline
// curvature of a solid-body rotation, 1/r at every cell.
class DerivedOutputs : public OutputGroups {
 protected:
  void SetUp() override {
    test::FlowTest::SetUp();
    make_basin(7, 6, 10.0f, [](int, int) { return 3.0f; });
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.025\n");
    run_files.input_version = 5.0f;
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    STEERING_DEFAULTS();
    OUT_HOOKS_INSTALL();
    out_times.list[1].times = {0.0, 1.0};
    n = grid_sizes.NCELLS;
    nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    for (int i = 1; i <= static_cast<int>(nd); ++i) flow.iwet(i) = 1;
    DER_SETUP(flow.iwet, false);
  }
  void TearDown() override {
    DER_OP_FLOW = DER_OP_TYPE{};
    DER_OP_BED = DER_OP_TYPE{};
    OutputGroups::TearDown();
  }
};

TEST_F(DerivedOutputs, VolumeErrorCurvaturesAndStreamwiseCurvature) {
  FLOW_STATE& f = flow;
  // Volume error: no face fluxes, the depth rose from h1 to h in the step:
  // 100 (h - h1) / h per cent; a dry cell is masked.
  f.flux.assign(f.flux.n1(), nd, 0.0f);
  f.h2 = Array1<float>{};
  flow_step_hooks = FLOW_STEP_HOOKS{};  // no rain or evaporation
  for (int i = 1; i <= n; ++i) {
    f.h(i) = 2.0f + 0.01f * i;
    f.h1(i) = f.h(i) - 0.001f * i;
  }
  const int dry = cell(6, 5);
  f.iwet(dry) = 0;
  // Velocity gradients linear in x and y; the velocity a rotation of
  // 0.01 1/s about (25, 35) with its own exact gradients for the curvature.
  const float om = 0.01f, x0 = 25.0f, y0 = 35.0f;
  for (int i = 1; i <= static_cast<int>(nd); ++i) {
    const float x = grid.x(i), y = grid.y(i);
    f.dux(i) = 2.0f * x;
    f.duy(i) = 6.0f * y;
    f.dvx(i) = -4.0f * x;
    f.dvy(i) = 8.0f * y;
    f.u(i) = -om * (y - y0);
    f.v(i) = om * (x - x0);
  }
  out_times.group[G_WSE].list = 1;
  out_times.group[G_VEL].list = 1;
  out_settings.sw[SW_VOL_RES] = true;
  out_settings.sw[SW_VELOCITY_CURVATURE] = true;
  // The curvature's own gradients: those of the rotation.
  Array1<float> curv(nd, 0.0f);
  const Array1<float> dux = f.dux, duy = f.duy, dvx = f.dvx, dvy = f.dvy;
  for (int i = 1; i <= static_cast<int>(nd); ++i) {
    f.dux(i) = 0.0f;
    f.duy(i) = -om;
    f.dvx(i) = om;
    f.dvy(i) = 0.0f;
  }
  ASSERT_TRUE(OUT_STREAMWISE_CURVATURE(curv));
  // The flow statistics add the same curvature of the wet cells at every
  // step they sample.
  STAT_DEFAULTS();
  stat_settings.rec[1] = STAT_RECORD{true, 0, 0.0f, 7200.0f, 60.0f};
  STAT_INIT();
  for (int i = 1; i <= n; ++i) {
    f.uv(i) = std::hypot(f.u(i), f.v(i));
    f.eta(i) = 0.0f;
  }
  flow_clock.TIME_SEC8 = 60.0;
  STAT_UDATE_FLOW(false);
  for (int i = 1; i <= n; ++i) {
    const float r = std::hypot(grid.x(i) - x0, grid.y(i) - y0);
    EXPECT_NEAR(curv(i), 1.0f / r, 1.0e-4f / r) << "cell " << i;
    if (i != dry) {
      EXPECT_NEAR(stat_flow.f[ST_CURVATURE](i), 1.0f / r, 1.0e-4f / r) << "cell " << i;
    }
  }
  STAT_DEFAULTS();
  stat_flow = STAT_FLOW_FIELDS{};
  f.dux = dux, f.duy = duy, f.dvx = dvx, f.dvy = dvy;
  write();
  std::string interior = "[";
  for (int iy = 1; iy <= 4; ++iy)
    for (int ix = 1; ix <= 5; ++ix) interior += std::to_string(ix + 7 * iy) + ",";
  check("w = h5py.File('case_wse.h5', 'r')['Simulation']\n"
        "e = w['Vol_Per_Err/Values'][0]\n"
        "want = np.array(" + expected([](int i) { return 100.0f * 0.001f * i / (2.0f + 0.01f * i); }, true) +
        ")\n"
        "assert np.allclose(e, want, rtol=1e-3), (e, want)\n"
        "assert (e == -999).sum() == 1\n"
        "v = h5py.File('case_vel.h5', 'r')['Simulation']\n"
        "inner = " + interior + "]\n"
        "for name, want in (('d2udx2', 2.0), ('d2udy2', 6.0), ('d2vdx2', -4.0), ('d2vdy2', 8.0)):\n"
        "    d = v[name]\n"
        "    assert d.attrs['Grouptype'][0] == b'DATASET SCALAR'\n"
        "    assert np.allclose(d['Values'][0][inner], want, rtol=1e-4), (name, d['Values'][0])\n"
        "assert 'Streamwise_Curvature' not in v\n");
}

TEST_F(OutputGroups, WindGroupFollowsItsSource) {
  WIND_FORCING& w = wind_forcing;
  w.WIND_FIELD_ON = w.PRES_FIELD_ON = true;
  for (Array1<float>* a : {&w.uwind, &w.vwind, &w.tauwindx, &w.tauwindy, &w.pressatm, &w.dpatmx, &w.dpatmy})
    a->assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) {
    w.uwind(i) = 3.0f;
    w.vwind(i) = 4.0f;
    w.pressatm(i) = 101000.0f + i;
  }
  out_times.group[G_MET].list = 1;
  out_settings.sw[SW_WIND_MAG] = true;
  out_settings.sw[SW_ATM_PRESS] = true;
  write();
  // Mask 1: the dry column carries its values too.
  check("m = h5py.File('case_met.h5', 'r')['Simulation']\n"
        "assert sorted(m.keys()) == ['Atm_Pressure', 'Wind_Magnitude', 'Wind_Velocity'], list(m.keys())\n"
        "assert np.allclose(m['Wind_Magnitude/Values'][0], 5.0)\n"
        "assert np.allclose(m['Atm_Pressure/Values'][0], " +
        expected([](int i) { return 101000.0f + i; }, false) + ")\n");
  // A met file of wind stress has no wind; without pressure forcing the
  // pressure output is switched off.
  std::remove((dir + "/case_met.h5").c_str());
  w.MET_FILE_TYPE = 7;
  w.PRES_FIELD_ON = false;
  out_settings.sw[SW_WIND_STRESS] = true;
  w.tauwindx.assign(nd, 0.1f);
  w.tauwindy.assign(nd, 0.2f);
  write();
  EXPECT_FALSE(out_on(SW_ATM_PRESS));
  check("m = h5py.File('case_met.h5', 'r')['Simulation']\n"
        "assert list(m.keys()) == ['Wind_Stress'], list(m.keys())\n");
  // The wind of curves, the same in every cell; no forcing at all: no group.
  std::remove((dir + "/case_met.h5").c_str());
  w = WIND_FORCING{};
  w.WIND_CURVE_ON = true;
  w.WIND_CONST_U = -6.0f;
  w.WIND_CONST_V = 8.0f;
  write();
  check("m = h5py.File('case_met.h5', 'r')['Simulation']\n"
        "assert sorted(m.keys()) == ['Wind_Magnitude', 'Wind_Velocity'], list(m.keys())\n"
        "assert np.allclose(m['Wind_Velocity/Values'][0], [[-6.0, 8.0]] * 12)\n"
        "assert np.allclose(m['Wind_Magnitude/Values'][0], 10.0)\n");
  w = WIND_FORCING{};
  OUT_FILES_INIT();
  EXPECT_EQ(out_times.group[G_MET].list, 0);
  EXPECT_FALSE(out_times.group[G_MET].on);
}

TEST_F(OutputGroups, FrictionGroupOwnListOrTheVelocityGroups) {
  out_settings.sw[SW_MEAN_BED_SHEAR_STRESS] = true;
  out_settings.sw[SW_NORM_BED_ROUGH] = true;
  for (int i = 1; i <= n; ++i) fric.taub(i) = 0.5f + 0.01f * i;
  // Without a list of its own the group writes into the velocity file.
  out_times.group[G_VEL].list = 1;
  write();
  EXPECT_EQ(out_times.group[G_FRIC].file, out_times.group[G_VEL].file);
  EXPECT_TRUE(out_on(SW_ROUGHNESS_HEIGHT) && out_on(SW_MANNINGS));
  check("v = h5py.File('case_vel.h5', 'r')['Simulation']\n"
        "assert sorted(v.keys()) == ['Bed_Shear_Stress_Mean', 'Current_Magnitude', 'Current_Velocity',"
        " 'Mannings_Coefficient', 'Norm_Rough', 'Roughness_Height_Total'], list(v.keys())\n"
        "assert np.allclose(v['Bed_Shear_Stress_Mean/Values'][0], " +
        expected([](int i) { return 0.5f + 0.01f * i; }, true) + "), v['Bed_Shear_Stress_Mean/Values'][0]\n"
        "assert np.allclose(v['Mannings_Coefficient/Values'][0], " +
        expected([](int) { return 0.025f; }, true) + ")\n");
  // With its own list: its own file, and nothing in the velocity file.
  OUT_DEFAULTS();
  out_times.list[1].times = {0.0, 1.0};
  out_times.group[G_FRIC].list = 1;
  out_settings.sw[SW_NORM_APP_ROUGH] = true;
  write();
  check("f = h5py.File('case_fric.h5', 'r')['Simulation']\n"
        "assert sorted(f.keys()) == ['Mannings_Coefficient', 'Norm_App_Rough', 'Roughness_Height_Total'],"
        " list(f.keys())\n"
        "assert f['Norm_App_Rough/Values'][0].max() <= 0.01, f['Norm_App_Rough/Values'][0]\n");
}

// Three size classes: the totals, a concentration and a capacity per class,
// the transport vector; the EXNER model has no capacities. Then the bed
// composition of two layers.
TEST_F(OutputGroups, SedimentGroupWithItsSizeClasses) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 3;
  SED_CELL_DATA& c = sed_cell;
  for (Array1<float>* a : {&c.Ct, &c.Ctstar, &c.rs, &c.qtx, &c.qty, &c.alphat}) a->assign(nd, 0.0f);
  c.Ctk.assign(nd, 3, 0.0f);
  c.Ctkstar.assign(nd, 3, 0.0f);
  for (int i = 1; i <= n; ++i) {
    c.Ct(i) = 0.6f;
    c.qtx(i) = 0.01f * i;
    c.qty(i) = -0.02f;
    for (int k = 1; k <= 3; ++k) {
      c.Ctk(i, k) = 0.1f * k;
      c.Ctkstar(i, k) = 0.2f * k;
    }
  }
  out_times.group[G_SED].list = 1;
  out_settings.sw[SW_CONC_FRAC] = true;
  out_settings.sw[SW_FRAC_SUSP] = true;
  write();
  check("s = h5py.File('case_sed.h5', 'r')['Simulation']\n"
        "assert sorted(s.keys()) == ['Capacity', 'Capacity_01', 'Capacity_02', 'Capacity_03', 'Concentration',"
        " 'Concentration_01', 'Concentration_02', 'Concentration_03', 'Fraction_Suspended',"
        " 'Total_Sediment_Transport'], list(s.keys())\n"
        "c = s['Concentration_03/Values'][0]\n"
        "assert np.allclose(c[c != -999], 0.3) and (c == -999).any()\n"
        "k = s['Capacity_02/Values'][0]\n"
        "assert np.allclose(k[k != -999], 0.4)\n"
        "q = s['Total_Sediment_Transport/Values'][0]\n"
        "assert q.shape == (12, 2) and np.allclose(q[q[:, 1] != -999, 1], -0.02)\n");
  std::remove((dir + "/case_sed.h5").c_str());
  sed_params.SED_TRAN_FORMULATION = 3;
  write();
  check("s = h5py.File('case_sed.h5', 'r')['Simulation']\n"
        "assert sorted(s.keys()) == ['Concentration', 'Concentration_01', 'Concentration_02',"
        " 'Concentration_03', 'Fraction_Suspended', 'Total_Sediment_Transport'], list(s.keys())\n");
  // The bed composition of two layers follows the morphology group.
  sed_params.nlay = 2;
  c.d50.assign(nd, 2.0e-4f);
  c.db.assign(nd, 2, 0.0f);
  c.pbk.assign(2, Array2<float>(nd, 3, 0.0f));
  for (int i = 1; i <= n; ++i) {
    c.db(i, 1) = 0.1f;
    c.db(i, 2) = 2.0f;
    for (int k = 1; k <= 3; ++k) c.pbk[1](i, k) = 0.25f * k;
  }
  out_times.group[G_SED].list = 0;
  out_times.group[G_MORPH].list = 1;
  out_times.group[G_BEDCOMP].list = 0;
  out_settings.sw[SW_THICKNESS] = out_settings.sw[SW_BED_FRAC] = true;
  write();
  EXPECT_EQ(out_times.group[G_BEDCOMP].list, 1);
  check("b = h5py.File('case_bedcomp.h5', 'r')['Simulation']\n"
        "names = ['D50'] + [n + ' (%d)' % l for l in (1, 2) for n in"
        " ['Thickness', 'Fraction_01', 'Fraction_02', 'Fraction_03']]\n"
        "assert sorted(b.keys()) == sorted(names), list(b.keys())\n"
        "assert np.allclose(b['D50/Values'][0], 0.2)\n"
        "assert np.allclose(b['Thickness (2)/Values'][0], 2.0)\n"
        "assert np.allclose(b['Fraction_03 (2)/Values'][0], 0.75)\n"
        "assert 'Depth' in h5py.File('case_morph.h5', 'r')['Simulation']\n");
  // Sediment transport off: no sediment, morphology or bed groups.
  sed_params.sedtrans = false;
  OUT_FILES_INIT();
  EXPECT_FALSE(out_times.group[G_SED].on || out_times.group[G_MORPH].on || out_times.group[G_BEDCOMP].on);
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
}

// The wave-induced transport sums the size classes and points along the
// waves.
TEST_F(OutputGroups, WaveInducedTransportSumsTheClasses) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 2;
  sed_cell.qtx.assign(nd, 0.0f);
  sed_cell.qty.assign(nd, 0.0f);
  WAVE_FORCING& w = wave_forcing;
  w.wunitx.assign(nd, 0.6f);
  w.wunity.assign(nd, -0.8f);
  Array2<float>& qws = sed_cell.Qws;
  qws.assign(nd, 2, 0.0f);
  for (int i = 1; i <= n; ++i) {
    qws(i, 1) = 1.0e-4f * i;
    qws(i, 2) = 2.0e-4f;
  }
  out_times.group[G_SED].list = 1;
  write();
  check("s = h5py.File('case_sed.h5', 'r')['Simulation']\n"
        "assert sorted(s.keys()) == ['Total_Sediment_Transport', 'Wave_Sed_Trans',"
        " 'Wave_Sed_Trans_Onshore'], list(s.keys())\n"
        "q = np.array(" +
        expected([](int i) { return 1.0e-4f * i + 2.0e-4f; }, true) +
        ")\n"
        "assert np.allclose(s['Wave_Sed_Trans_Onshore/Values'][0], q, rtol=1e-5)\n"
        "v = s['Wave_Sed_Trans/Values'][0]\n"
        "act = q != -999\n"
        "assert np.allclose(v[act, 0], 0.6 * q[act], rtol=1e-5) and np.allclose(v[act, 1], -0.8 * q[act], rtol=1e-5)\n");
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
}

// The hot-start file carries the bed, the sediment state of three classes in
// two layers and the salinity; a hot start reads them back as written.
TEST_F(OutputGroups, HotStartFileCarriesSedimentAndSalinity) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 3;
  sed_params.nlay = 2;
  salinity.saltrans = true;
  SED_CELL_DATA& c = sed_cell;
  c.Ctk.assign(nd, 3, 0.0f);
  c.Ctk1.assign(nd, 3, 0.0f);
  c.Ctkstar.assign(nd, 3, 0.0f);
  c.db.assign(nd, 2, 0.0f);
  c.db1.assign(nd, 2, 0.0f);
  c.pbk.assign(2, Array2<float>(nd, 3, 0.0f));
  c.pbk1.assign(nd, 3, 0.0f);
  c.zb1.assign(nd, 0.0f);
  salinity.sal.assign(nd, 0.0f);
  auto conc = [](int i, int k) { return 0.01f * i + 0.1f * k; };
  auto frac = [](int i, int k, int l) { return 0.1f * k + 0.01f * l + 0.001f * i; };
  for (int i = 1; i <= n; ++i) {
    grid.zb(i) = -2.0f - 0.1f * i;
    salinity.sal(i) = 20.0f + i;
    c.db(i, 1) = 0.05f;
    c.db(i, 2) = 1.0f + 0.01f * i;
    for (int k = 1; k <= 3; ++k) {
      c.Ctk(i, k) = conc(i, k);
      for (int l = 1; l <= 2; ++l) c.pbk[static_cast<std::size_t>(l - 1)](i, k) = frac(i, k, l);
    }
  }
  OUT_FILES_INIT();
  hotstart.hs_file = dir + "/hs.h5";
  HOTSTART_FILE_WRITE(0.5f);
  const auto ls = test::run_command("h5ls -r hs.h5 2>&1", dir);
  std::vector<std::string> names = {"Depth", "Salinity"};
  for (int k = 1; k <= 3; ++k) names.push_back("Concentration_0" + std::to_string(k));
  for (int l = 1; l <= 2; ++l) {
    names.push_back("Thickness\\ (" + std::to_string(l) + ")");
    for (int k = 1; k <= 3; ++k) names.push_back("Fraction_0" + std::to_string(k) + "\\ (" + std::to_string(l) + ")");
  }
  for (const std::string& name : names)
    EXPECT_NE(ls.out.find("/Datasets/" + name + " "), std::string::npos) << name << "\n" << ls.out;

  // Read back into cleared fields.
  for (int i = 1; i <= n; ++i) {
    grid.zb(i) = 0.0f;
    salinity.sal(i) = 0.0f;
    c.db(i, 1) = c.db(i, 2) = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      c.Ctk(i, k) = 0.0f;
      c.pbk[0](i, k) = c.pbk[1](i, k) = 0.0f;
    }
  }
  hotstart.coldstart = false;
  hotstart.ic_file = dir + "/hs.h5";
  INITCOND_READ();
  EXPECT_FALSE(hotstart.conc_missing);
  for (int i = 1; i <= n; ++i) {
    EXPECT_FLOAT_EQ(grid.zb(i), -2.0f - 0.1f * i) << i;
    EXPECT_FLOAT_EQ(c.zb1(i), grid.zb(i)) << i;
    EXPECT_FLOAT_EQ(salinity.sal(i), 20.0f + i) << i;
    EXPECT_FLOAT_EQ(c.db(i, 2), 1.0f + 0.01f * i) << i;
    EXPECT_FLOAT_EQ(c.db1(i, 1), 0.05f) << i;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_FLOAT_EQ(c.Ctk(i, k), conc(i, k)) << i << " " << k;
      EXPECT_FLOAT_EQ(c.Ctk1(i, k), conc(i, k)) << i << " " << k;
      EXPECT_FLOAT_EQ(c.pbk[1](i, k), frac(i, k, 2)) << i << " " << k;
      EXPECT_FLOAT_EQ(c.pbk1(i, k), frac(i, k, 1)) << i << " " << k;
    }
  }

  // A file of the flow alone: the bed keeps its values, the two layers get
  // the mixing and the remaining thickness, the concentrations are missing
  // and the salinity starts at zero.
  sed_params.sedtrans = false;
  salinity.saltrans = false;
  hotstart.hs_file = dir + "/flow_only.h5";
  HOTSTART_FILE_WRITE(0.5f);
  const auto ls2 = test::run_command("h5ls -r flow_only.h5 2>&1", dir);
  EXPECT_EQ(ls2.out.find("Depth"), std::string::npos) << ls2.out;
  EXPECT_EQ(ls2.out.find("Salinity"), std::string::npos) << ls2.out;
  sed_params.sedtrans = true;
  salinity.saltrans = true;
  hotstart.ic_file = hotstart.hs_file;
  INITCOND_READ();
  EXPECT_TRUE(hotstart.conc_missing);
  for (int i = 1; i <= n; ++i) {
    EXPECT_FLOAT_EQ(grid.zb(i), -2.0f - 0.1f * i) << i;
    EXPECT_FLOAT_EQ(c.db(i, 1), 0.01f) << i;
    EXPECT_FLOAT_EQ(c.db(i, 2), 0.49f) << i;
    EXPECT_EQ(salinity.sal(i), 0.0f) << i;
  }

  // One size class: depth and a single concentration, no layers.
  sed_params.nsed = 1;
  c.Ctk.assign(nd, 1, 0.0f);
  for (int i = 1; i <= n; ++i) c.Ctk(i, 1) = 0.5f + i;
  salinity.saltrans = false;
  hotstart.hs_file = dir + "/one.h5";
  HOTSTART_FILE_WRITE(0.5f);
  const auto ls3 = test::run_command("h5ls -r one.h5 2>&1", dir);
  EXPECT_NE(ls3.out.find("/Datasets/Concentration "), std::string::npos) << ls3.out;
  EXPECT_EQ(ls3.out.find("Thickness"), std::string::npos) << ls3.out;
  for (int i = 1; i <= n; ++i) c.Ctk(i, 1) = 0.0f;
  hotstart = HOTSTART_SETTINGS{};
  hotstart.coldstart = false;
  hotstart.ic_file = dir + "/one.h5";
  INITCOND_READ();
  EXPECT_FALSE(hotstart.conc_missing);
  for (int i = 1; i <= n; ++i) EXPECT_FLOAT_EQ(c.Ctk(i, 1), 0.5f + i) << i;
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
}

// A restart clock of more values than a clock holds is a damaged file: the
// read stops naming the file and the path instead of reading past its end.
TEST_F(OutputGroups, DamagedRestartClockStopsTheHotStart) {
  OUT_FILES_INIT();
  hotstart.hs_file = dir + "/clock.h5";
  HOTSTART_FILE_WRITE(0.5f);
  {
    hid_t f = H5Fopen(hotstart.hs_file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(H5Ldelete(f, "Restart/Clock", H5P_DEFAULT), 0);
    const hsize_t dims[1] = {9};
    const double v[9] = {3600.0, 60.0, 0, 1, 60, 60.0, 0, 1, 2};
    hid_t sp = H5Screate_simple(1, dims, nullptr);
    hid_t d = H5Dcreate2(f, "Restart/Clock", H5T_IEEE_F64LE, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v);
    H5Dclose(d);
    H5Sclose(sp);
    H5Fclose(f);
  }
  hotstart.coldstart = false;
  hotstart.ic_file = hotstart.hs_file;
  EXPECT_FATAL(INITCOND_READ(),
               "The hot-start file's stored state is damaged: .*clock.h5\n  Dataset: Restart/Clock\n"
               "  It holds 9 values; the run that wrote the file wrote 7.");
  // A chunk index entry pointing past the end of the file is refused before
  // HDF5 reads by it.
  hotstart.hs_file = dir + "/index.h5";
  HOTSTART_FILE_WRITE(0.5f);
  ASSERT_TRUE(test::damage_chunk_index(hotstart.hs_file, "Datasets/Water_Elevation/Values", 0,
                                       test::ChunkDamage::Address));
  hotstart.ic_file = hotstart.hs_file;
  EXPECT_FATAL(INITCOND_READ(), "Could not read the values of dataset: Datasets/Water_Elevation\n"
                                "  File: .*index.h5");
}

// The morphology change is measured from the bed at the output set-up; the
// transport-rate list serves the sediment and salinity groups without lists.
TEST_F(OutputGroups, MorphologyChangeAndTheTransportRateList) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 1;
  sed_cell.Ct.assign(nd, 0.25f);
  sed_cell.qtx.assign(nd, 0.0f);
  sed_cell.qty.assign(nd, 0.0f);
  salinity.saltrans = true;
  salinity.sal.assign(nd, 31.0f);
  out_times.group[G_MORPH].list = 1;
  out_times.group[G_TRANS].list = 1;
  OUT_FILES_INIT();
  ASSERT_TRUE(out_times.group[G_SED].on && out_times.group[G_SALT].on);
  EXPECT_EQ(out_times.group[G_SED].file, dir + "/case_trans.h5");
  EXPECT_EQ(out_times.group[G_SALT].file, dir + "/case_trans.h5");
  EXPECT_EQ(out_times.group[G_SED].name, "SED");
  for (int i = 1; i <= n; ++i) grid.zb(i) += 0.01f * i;  // erosion and deposition
  bool announced = false;
  OUT_XMDF_GLOBAL(announced);
  const std::vector<float> dz = last_step(dir + "/case_morph.h5", "Simulation/Morphology_Change");
  const std::vector<float> depth = last_step(dir + "/case_morph.h5", "Simulation/Depth");
  ASSERT_EQ(dz.size(), static_cast<std::size_t>(grid_sizes.NCELLS_FULL));
  ASSERT_EQ(depth.size(), dz.size());
  for (int full = 1; full <= grid_sizes.NCELLS_FULL; ++full) {
    const int i = grid.CELL_FULL2ACT(full);
    const std::size_t f = static_cast<std::size_t>(full - 1);
    EXPECT_NEAR(dz[f], i < 1 ? -999.0f : 0.01f * i, 1e-6f) << full;
    EXPECT_FLOAT_EQ(depth[f], i < 1 ? -999.0f : -grid.zb(i)) << full;
  }
  EXPECT_FALSE(last_step(dir + "/case_trans.h5", "Simulation/Concentration").empty());
  EXPECT_FALSE(last_step(dir + "/case_trans.h5", "Simulation/Salinity").empty());
  // Without the morphology switch only the depth is written.
  std::remove((dir + "/case_morph.h5").c_str());
  out_settings.sw[SW_MORPH] = false;
  write();
  EXPECT_TRUE(last_step(dir + "/case_morph.h5", "Simulation/Morphology_Change").empty());
  EXPECT_FALSE(last_step(dir + "/case_morph.h5", "Simulation/Depth").empty());
  // With neither sediment nor salinity the transport-rate list is off.
  sed_params.sedtrans = false;
  salinity.saltrans = false;
  OUT_FILES_INIT();
  EXPECT_FALSE(out_times.group[G_SED].on || out_times.group[G_SALT].on || out_times.group[G_TRANS].on);
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
}

// The bed-composition group writes the percentiles in use: D90 from its own
// field, the others from the mixing layer's fractions.
TEST_F(OutputGroups, BedCompositionPercentilesInUse) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_class = SED_CLASS_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 2;
  sed_params.nlay = 1;
  for (int p : {5, 16, 90}) {
    const auto& l = SED_PARAMS::pcents;
    sed_params.pcents_used[static_cast<std::size_t>(std::find(l.begin(), l.end(), p) - l.begin())] = true;
  }
  sed_class.bounds.assign(3, 0.0f);
  sed_class.bounds(1) = 1.0e-4f;
  sed_class.bounds(2) = 2.0e-4f;
  sed_class.bounds(3) = 4.0e-4f;
  sed_cell.d50.assign(nd, 2.0e-4f);
  sed_cell.d90.assign(nd, 3.0e-4f);
  sed_cell.pbk.assign(1, Array2<float>(nd, 2, 0.5f));
  out_times.group[G_BEDCOMP].list = 1;
  write();
  const std::string f = dir + "/case_bedcomp.h5";
  struct Case {
    const char* name;
    float mm;
  };
  for (const Case& c : {Case{"D50", 0.2f}, Case{"D90", 0.3f}, Case{"D16", 0.1f * std::pow(2.0f, 0.32f)},
                        Case{"D 5", 0.1f * std::pow(2.0f, 0.1f)}}) {
    const std::vector<float> v = last_step(f, std::string("Simulation/") + c.name);
    ASSERT_FALSE(v.empty()) << c.name;
    for (int full = 1; full <= grid_sizes.NCELLS_FULL; ++full) {
      if (grid.CELL_FULL2ACT(full) >= 1) {
        EXPECT_NEAR(v[static_cast<std::size_t>(full - 1)], c.mm, 1e-5f) << c.name;
      }
    }
  }
  for (const char* absent : {"Simulation/D10", "Simulation/D84", "Simulation/D95"})
    EXPECT_TRUE(last_step(f, absent).empty()) << absent;
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_class = SED_CLASS_DATA{};
}

// A debug dump adds the wave fields and the wind stress of a curve.
TEST_F(OutputGroups, DebugDumpAddsWaveAndWindFields) {
  steering.wave_present = true;
  WAVE_FORCING& w = wave_forcing;
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.wunitx, &w.wunity, &w.wavestrx, &w.wavestry})
    a->assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) {
    w.Whgt(i) = 1.0f;
    w.wavestrx(i) = 0.3f;
    w.wavestry(i) = 0.4f;
  }
  wind_forcing.WIND_CURVE_ON = true;
  wind_forcing.WIND_CONST_TAUX = 1.0e-4f;
  out_settings.diag_file = dir + "/case_diag.h5";
  DEBUG_DUMP();
  check("g = h5py.File('case_diag.h5', 'r')['Simulation_diag']\n"
        "for k in ['Wave_Height_Debug', 'Wave_Period_Debug', 'Wave_Height_Vec', 'Wave_Rad_Stress_Debug',"
        " 'Wave_Rad_Str_Mag_Debug', 'Wind_Stress_Debug']:\n"
        "    assert k in g, (k, list(g.keys()))\n"
        "assert np.allclose(g['Wave_Rad_Str_Mag_Debug/Values'][0], 0.5)\n"
        "assert np.allclose(g['Wind_Stress_Debug/Values'][0], [[1e-4, 0.0]] * 12)\n"
        "assert len(g.keys()) == 26, len(g.keys())\n");
}

// A debug dump of a run with two size classes adds the sediment totals, the
// median size and the spread percentiles of the mixing layer.
TEST_F(OutputGroups, DebugDumpAddsSedimentFields) {
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_class = SED_CLASS_DATA{};
  sed_params.sedtrans = true;
  sed_params.nsed = 2;
  SED_CELL_DATA& c = sed_cell;
  for (Array1<float>* a : {&c.Ct, &c.Ctstar, &c.qtx, &c.qty, &c.alphat}) a->assign(nd, 0.0f);
  for (int i = 1; i <= n; ++i) {
    c.Ct(i) = 0.1f * i;
    c.Ctstar(i) = 0.2f;
    c.qtx(i) = 1.0e-3f;
    c.qty(i) = -2.0e-3f;
    c.alphat(i) = 0.5f;
  }
  c.d50.assign(nd, 2.0e-4f);
  c.pbk.assign(1, Array2<float>(nd, 2, 0.5f));
  c.vLsus.assign(nd, 3.0f);
  c.vLtot.assign(nd, 4.0f);
  c.btk.assign(nd, 2, 0.0f);
  c.bsk.assign(nd, 2, 0.0f);
  for (int i = 1; i <= n; ++i) {
    c.btk(i, 1) = 1.5f;
    c.btk(i, 2) = 9.0f;
    c.bsk(i, 1) = 0.25f * i;
  }
  sed_class.bounds.assign(3, 0.0f);
  sed_class.bounds(1) = 1.0e-4f;
  sed_class.bounds(2) = 2.0e-4f;
  sed_class.bounds(3) = 4.0e-4f;
  out_settings.diag_file = dir + "/case_diag.h5";
  DEBUG_DUMP();
  const std::string& f = out_settings.diag_file;
  struct Case {
    const char* name;
    float (*value)(int i);
  };
  for (const Case& k : {Case{"Concentration_Debug", [](int i) { return 0.1f * i; }},
                        Case{"Capacity_Debug", [](int) { return 0.2f; }},
                        Case{"alphat_Debug", [](int) { return 0.5f; }},
                        Case{"vLsus_Debug", [](int) { return 3.0f; }},
                        Case{"vLtot_Debug", [](int) { return 4.0f; }},
                        Case{"Beta_t_Debug", [](int) { return 1.5f; }},
                        Case{"Beta_s_Debug", [](int i) { return 0.25f * i; }},
                        Case{"D50", [](int) { return 0.2f; }},
                        Case{"D35", [](int) { return 0.1f * std::pow(2.0f, 0.7f); }},
                        Case{"D90", [](int) { return 0.2f * std::pow(2.0f, 0.8f); }}}) {
    const std::vector<float> v = last_step(f, std::string("Simulation_diag/") + k.name);
    ASSERT_FALSE(v.empty()) << k.name;
    for (int full = 1; full <= grid_sizes.NCELLS_FULL; ++full) {
      const int i = grid.CELL_FULL2ACT(full);
      if (i >= 1) {
        EXPECT_NEAR(v[static_cast<std::size_t>(full - 1)], k.value(i), 1e-5f) << k.name << " " << i;
      }
    }
  }
  EXPECT_TRUE(last_step(f, "Simulation_diag/D16").empty());
  // The EXNER model has no capacity; a D16-D50-D84 bed reports D16 and D84.
  // Without a suspended-load adaptation length neither length is written.
  std::remove(f.c_str());
  c.vLsus = Array1<float>{};
  sed_params.SED_TRAN_FORMULATION = 3;
  sed_params.layer1_input = 2;
  DEBUG_DUMP();
  EXPECT_TRUE(last_step(f, "Simulation_diag/Capacity_Debug").empty());
  EXPECT_FALSE(last_step(f, "Simulation_diag/Concentration_Debug").empty());
  EXPECT_FALSE(last_step(f, "Simulation_diag/D16").empty());
  EXPECT_FALSE(last_step(f, "Simulation_diag/D84").empty());
  EXPECT_TRUE(last_step(f, "Simulation_diag/D35").empty());
  EXPECT_TRUE(last_step(f, "Simulation_diag/vLsus_Debug").empty());
  EXPECT_TRUE(last_step(f, "Simulation_diag/vLtot_Debug").empty());
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  sed_class = SED_CLASS_DATA{};
}

// The super-file set and the plot files carry the salinity, wave and wind
// fields when the run has them.
TEST_F(OutputGroups, SuperFilesAndPlotFilesCarryTheAreasFields) {
  salinity.saltrans = true;
  salinity.sal.assign(nd, 33.0f);
  steering.wave_present = true;
  steering.run_mode = 3;
  WAVE_FORCING& w = wave_forcing;
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.wunitx, &w.wunity, &w.wavestrx, &w.wavestry, &w.Worb,
                           &w.Wang, &w.wdiss})
    a->assign(nd, 0.5f);
  wind_forcing.WIND_CURVE_ON = true;
  out_times.group[G_SALT].list = 1;
  out_times.group[G_WAVE].list = 1;
  out_settings.super_files = true;
  out_settings.tecplot = true;
  out_settings.global_xmdf = false;
  out_settings.tecplot_dat = dir + "/case_tecplot.dat";
  OUT_FILES_INIT();
  out_settings.tecplot_dat = dir + "/case_tecplot.dat";
  flow_clock.TIME_SEC8 = 0.0;
  flow_clock.TIME_SEC = 0.0f;
  flow_clock.TIME_HOURS = 0.0f;
  flow_clock.FLOW_STEP = 0;
  OUT_WRITE_STEP();
  const std::string sup = test::read_file(dir + "/case_sol.sup");
  for (const char* f : {"case_sal.dat", "case_Hs.dat", "case_Tp.dat", "case_wav.dat"})
    EXPECT_NE(sup.find(std::string("DATA    \"") + f + "\""), std::string::npos) << f << "\n" << sup;
  EXPECT_EQ(sup.find("case_wind.dat"), std::string::npos);  // no dataset of a curve's wind
  const auto sal = test::lines_of(test::read_file(dir + "/case_sal.dat"));
  ASSERT_GE(sal.size(), 3u);
  EXPECT_NE(std::find(sal.begin(), sal.end(), " 3.30000E+01"), sal.end());
  const auto dat = test::lines_of(test::read_file(dir + "/case_tecplot.dat"));
  ASSERT_GE(dat.size(), 9u);
  EXPECT_EQ(dat[2], "\"uv\",\"h\",\"zs\",\"zb\",\"taub\",\"vis\",\"iwet\"");
  EXPECT_EQ(dat[3], ",\"sal\"");
  EXPECT_EQ(dat[4], ",\"wavestrx\",\"wavestry\", \"waveh\",\"wavet\",\"waveob\",\"waveangle\",\"wavediss\"");
  EXPECT_EQ(dat[5], ",\"tauwindx\",\"tauwindy\"");
  EXPECT_EQ(dat[6], "zone f=block,");
  // One block of NCELLS_D values per variable: 11 fixed, 1 + 7 + 2 optional.
  std::size_t values = 0;
  for (std::size_t l = 8; l < dat.size(); ++l) {
    std::istringstream in(dat[l]);
    for (std::string tok; in >> tok;) ++values;
  }
  EXPECT_EQ(values, 21u * nd);
}

}  // namespace
}  // namespace vrx
