// Salt and suspended sediment carried through structures in closed basins:
// what the water holds (in a mound cell, the water of its pores) stays what
// it was while fronts of salt or sediment pass the structures; and every
// structure kind on a 2dm mesh is refused at set-up, naming its card and
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "structures/struct_test_util.h"

namespace vrx {
namespace transport_tests {

// A closed Cartesian channel of nx x ny square cells, dx m, bed `depth` m
// below datum (or the telescoping grid `tel`, its cells' areas in
// tel_area); levels and salinity at the start by full cell; the cards of the
// structure, the forcing and the transported quantity in `cards`. Output of
// the levels and of `field` every `every` hours.
struct Basin {
  int nx = 16, ny = 3;
  double dx = 40.0, depth = 3.0, hours = 3.0, dt = 30.0, every = 0.25;
  std::vector<float> eta, sal, conc;  // conc: sediment concentration at the start
  std::string cards, field = "SALT_OUT_TIMES_LIST 1\n";
  std::string tel;
  std::vector<double> tel_area;
  double area(int id) const { return tel.empty() ? dx * dx : tel_area[id - 1]; }
};

struct Fields {
  test::Solution eta, q;
  int exit_code = -1;
  std::string out, log;  // the end of the run's screen output, and all of it
};

Fields run_basin(const std::string& dir, const Basin& b, const std::string& group = "Simulation/Salinity") {
  if (b.tel.empty()) test::write_file(dir + "/basin.cart", test::cart_text(b.nx, b.ny, b.dx, b.depth));
  else test::write_file(dir + "/basin.tel", b.tel);
  test::write_initial_levels(dir, b.eta, b.sal, b.conc);
  std::ostringstream s;
  s << "GRID_FILE basin." << (b.tel.empty() ? "cart" : "tel") << "\nHYDRO_TIMESTEP " << b.dt << " sec\nDURATION_RUN " << b.hours
    << " hrs\nDURATION_RAMP 0.01 hrs\nMANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\nTIME_LIST_1 1 0 " << b.hours << " " << b.every << "\n"
    << "WSE_OUT_TIMES_LIST 1\n" << b.field << b.cards << "END_PARAMETERS\n";
  test::write_file(dir + "/basin.vxcards", s.str());
  const test::RunResult r = test::run_case(dir, "basin", 1);
  Fields f;
  f.exit_code = r.exit_code;
  f.out = r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  f.log = r.out;
  f.eta = test::read_solution(dir + "/basin_sol.h5", "Simulation/Water_Elevation");
  f.q = test::read_solution(dir + "/basin_sol.h5", group);
  return f;
}

// Water and what it carries at output step t, summed over the wet cells: a
// cell holds porosity x area x depth of water (porosity 1 outside mounds).
struct Content {
  double water = 0, load = 0;
};
Content content(const Basin& b, const test::Solution& eta, const test::Solution& q, std::size_t t,
                const std::vector<double>& porosity, const std::vector<double>& bed) {
  Content c;
  for (int id = 1; id <= static_cast<int>(b.eta.size()); ++id) {
    const double z = eta.at(t, id);
    if (z < -900.0) continue;  // dry (structure cells of gates and weirs)
    const double w = porosity[id - 1] * b.area(id) * (z - bed[id - 1]);
    c.water += w;
    c.load += w * q.at(t, id);
  }
  return c;
}

// Largest relative change of the load over the run, with the water's.
struct Drift {
  double load = 0, water = 0;
};
Drift drift(const Basin& b, const Fields& f, const std::vector<double>& porosity, const std::vector<double>& bed) {
  Drift d;
  const Content c0 = content(b, f.eta, f.q, 0, porosity, bed);
  for (std::size_t t = 1; t < f.eta.times.size(); ++t) {
    const Content c = content(b, f.eta, f.q, t, porosity, bed);
    d.load = std::max(d.load, std::fabs(c.load - c0.load) / c0.load);
    d.water = std::max(d.water, std::fabs(c.water - c0.water) / c0.water);
  }
  return d;
}

// The sand cards: 0.2 mm grains adapting slowly to the flow's capacity,
// the concentration and the bed change written with the levels.
const char* const kSand =
    "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nADAPTATION_TIME_TOTAL 1.0e5 s\n"
    "TOTAL_LOAD_CORR_FACTOR_CONSTANT 1.0\nSEDIMENT_DENSITY 2650 kg/m^3\nSEDIMENT_POROSITY 0.4\n";
const char* const kSandOut = "SED_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n";

// Largest relative change over the run of the sand (m^3 of grains) in the
// water (the pores' share in mounds) and in the bed's change, against the
// sand of the initial condition; `bed` the bed's share at the end.
double sand_drift(const Basin& b, const Fields& f, const test::Solution& dz, const std::vector<double>& porosity,
                  double& bed) {
  double s0 = 0.0, worst = 0.0;
  for (int id = 1; id <= static_cast<int>(b.eta.size()); ++id)
    s0 += porosity[id - 1] * b.area(id) * (b.eta[id - 1] + b.depth) * b.conc[id - 1] / 2650.0;
  for (std::size_t t = 1; t < f.q.times.size(); ++t) {
    double v = 0.0, in_bed = 0.0;
    for (int id = 1; id <= static_cast<int>(b.eta.size()); ++id) {
      const double z = f.eta.at(t, id);
      if (z < -900.0) continue;  // dry (structure cells of gates and weirs)
      const double area = porosity[id - 1] * b.area(id);
      v += area * (z - dz.at(t, id) + b.depth) * f.q.at(t, id) / 2650.0;
      in_bed += area * dz.at(t, id) * 0.6;
    }
    worst = std::max(worst, std::fabs(v + in_bed - s0) / s0);
    bed = in_bed / s0;
  }
  return worst;
}

// Wind of `speed` m/s that turns round every half hour, from the west first.
std::string reversing_wind(const std::string& dir, double hours, double speed) {
  std::ostringstream sp, di;
  const int n = static_cast<int>(std::lround(hours * 2.0));
  sp << "XYS 1 " << 2 * n << " speed\n";
  di << "XYS 1 " << 2 * n << " dir\n";
  for (int k = 0; k < n; ++k) {
    const double from = k % 2 == 0 ? 270.0 : 90.0;
    for (double t : {0.5 * k, 0.5 * k + 0.4999}) {
      sp << t << " " << speed << "\n";
      di << t << " " << from << "\n";
    }
  }
  test::write_file(dir + "/speed.xys", sp.str());
  test::write_file(dir + "/dir.xys", di.str());
  return "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n";
}

// The full ids of columns first..last of the basin.
std::vector<int> columns(const Basin& b, int first, int last) {
  std::vector<int> ids;
  for (int iy = 0; iy < b.ny; ++iy)
    for (int ix = first; ix <= last; ++ix) ids.push_back(ix + 1 + b.nx * iy);
  return ids;
}

// Levels and a load by column: `west` up to column split, `east` after it.
void split_start(Basin& b, int split, float eta_w, float eta_e, float q_w, float q_e) {
  b.eta.clear();
  b.sal.clear();
  for (int iy = 0; iy < b.ny; ++iy)
    for (int ix = 0; ix < b.nx; ++ix) {
      b.eta.push_back(ix <= split ? eta_w : eta_e);
      b.sal.push_back(ix <= split ? q_w : q_e);
    }
}

// A rubble mound (1 m rock, porosity 0.4, Ward) across a closed channel;
// the reach west of it starts 0.5 m higher and fresh (5 ppt), the mound and
// the reach east of it at 30 ppt. The water runs east through the rock and
// sloshes back: the mound freshens, and the salt of the channel, the pores'
// share counted in the mound cells, stays what it was. On a Cartesian
// channel (columns 7 and 8 of 16) and on the telescoping channel (the mound
// on cell 6 and the west half of the refined block, 12 and 14; the water
// east of it in 13 and 15).
TEST(StructureTransport, RubbleMoundKeepsTheSaltWhileAFrontPasses) {
  struct Case {
    const char* tag;
    bool tel;
  };
  for (const Case c : {Case{"cartesian", false}, Case{"telescoping", true}}) {
    const std::string dir = test::make_temp_dir("mound_salt");
    Basin b;
    b.hours = 2.0;
    std::vector<int> mound, west;
    if (!c.tel) {
      split_start(b, 6, 0.5f, 0.0f, 5.0f, 30.0f);
      mound = columns(b, 7, 8);
    } else {
      b.tel = test::kTelChannel;
      b.depth = 4.0;
      b.tel_area.assign(15, 1.0e4);
      for (int id : {12, 13, 14, 15}) b.tel_area[id - 1] = 2500.0;
      mound = {6, 12, 14};
      west = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11};
      for (int id = 1; id <= 15; ++id) {
        const bool w = std::find(west.begin(), west.end(), id) != west.end();
        b.eta.push_back(w ? 0.5f : 0.0f);
        b.sal.push_back(w ? 5.0f : 30.0f);
      }
    }
    std::ostringstream m;
    m << "RUBBLE_MOUND 1 " << mound.size();
    for (int id : mound) m << " " << id;
    m << " 1.0 0.4 3\nCALC_SALINITY ON\n";
    b.cards = m.str();
    const Fields f = run_basin(dir, b);
    ASSERT_EQ(f.exit_code, 0) << c.tag << f.out;
    ASSERT_EQ(f.eta.times.size(), 9u) << c.tag;
    ASSERT_EQ(f.q.times.size(), 9u) << c.tag;
    std::vector<double> porosity(b.eta.size(), 1.0), bed(b.eta.size(), -b.depth);
    for (int id : mound) porosity[id - 1] = 0.4;
    const Drift d = drift(b, f, porosity, bed);
    EXPECT_LT(d.load, 1e-5) << c.tag;
    EXPECT_LT(f.q.at(8, mound[0]), 28.0) << c.tag;  // fresh water came into the mound
    std::printf("rubble mound, %s: largest change of the salt %.2e, of the water %.2e; mound 30 -> %.2f ppt\n",
                c.tag, d.load, d.water, f.q.at(8, mound[0]));
  }
}

// A drowned weir (crest 0.5 m below datum, 2 m deep basin) or a gate open
// for 30 minutes every 45 across column 8 of a closed basin 2 km long,
// under a wind that turns round every half hour: the water passes the
// structure both ways, and the salt of the basin (fresher west of the
// structure), or its sand (west of it only) with the bed's, stays.
TEST(StructureTransport, WeirAndGateKeepTheSaltAndSandUnderAReversingWind) {
  struct Case {
    const char* tag;
    std::string block;
    const char* series;
    bool sand;
  };
  Basin b;
  b.nx = 20;
  b.dx = 100.0;
  b.depth = 2.0;
  std::ostringstream weir, gate;
  const auto cells = columns(b, 8, 8);
  weir << "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " << b.ny << "\n  CELLS";
  for (int id : cells) weir << " " << id;
  weir << "\n  DISTRIBUTION_COEFFICIENT";
  for (int i = 0; i < b.ny; ++i) weir << " 1.0";
  weir << "\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.5 0.5\n  CREST_ELEVATION -0.5\n  METH 1\nWEIR_END\n";
  gate << "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE " << b.ny << "\n  CELLS";
  for (int id : cells) gate << " " << id;
  gate << "\n  DISTRIBUTION_COEFFICIENT";
  for (int i = 0; i < b.ny; ++i) gate << " 1.0";
  gate << "\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 1.0\n  BOTTOM_ELEVATION -2.0\n  METH 1\n"
          "  SCHEDULE_BEGIN\n    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0\n"
          "    REG_OPEN_FREQUENCY 0.75\n    REG_OPEN_DURATION 0.5\n  SCHEDULE_END\nTIDE_GATE_END\n";
  const Case cases[] = {{"weir_salt", weir.str(), "fort.108", false},
                        {"gate_salt", gate.str(), "fort.107", false},
                        {"weir_sand", weir.str(), "fort.108", true},
                        {"gate_sand", gate.str(), "fort.107", true}};
  for (const Case& c : cases) {
    const std::string dir = test::make_temp_dir(c.tag);
    Basin r = b;
    split_start(r, 7, 0.0f, 0.0f, 10.0f, 30.0f);
    r.cards = reversing_wind(dir, r.hours, 20.0) + c.block;
    if (c.sand) {
      r.conc = r.sal;
      for (float& x : r.conc) x = x < 20.0f ? 0.5f : 0.0f;
      r.sal.clear();
      r.cards += kSand;
      r.field = kSandOut;
    } else {
      r.cards += "CALC_SALINITY ON\n";
    }
    const Fields f = run_basin(dir, r, c.sand ? "Simulation/Concentration" : "Simulation/Salinity");
    ASSERT_EQ(f.exit_code, 0) << c.tag << f.out;
    ASSERT_EQ(f.eta.times.size(), 13u);
    ASSERT_EQ(f.q.times.size(), 13u);
    double qmin = 0.0, qmax = 0.0;
    for (const auto& rec : test::read_series(dir + "/" + c.series)) {
      qmin = std::min(qmin, rec.q);
      qmax = std::max(qmax, rec.q);
    }
    EXPECT_LT(qmin, -1.0) << c.tag;  // the structure passed water both ways
    EXPECT_GT(qmax, 1.0) << c.tag;
    const std::vector<double> porosity(r.nx * r.ny, 1.0), bed(r.nx * r.ny, -r.depth);
    if (c.sand) {
      const test::Solution dz = test::read_solution(dir + "/basin_sol.h5", "Simulation/Morphology_Change");
      ASSERT_EQ(dz.times.size(), 13u);
      double in_bed = 0.0;
      const double worst = sand_drift(r, f, dz, porosity, in_bed);
      EXPECT_LT(worst, 1e-5) << c.tag;
      EXPECT_GT(f.q.at(12, 10), 0.01) << c.tag;  // sand came through to the east
      std::printf("%s: passed %.1f to %.1f m^3/s; largest change of the sand %.2e (in the bed at the end %.2e)\n",
                  c.tag, qmin, qmax, worst, in_bed);
    } else {
      const Drift d = drift(r, f, porosity, bed);
      EXPECT_LT(d.load, 1e-5) << c.tag;
      EXPECT_GT(f.q.at(12, 8), 10.5) << c.tag;  // salt came through to the west
      std::printf("%s: passed %.1f to %.1f m^3/s; largest change of the salt %.2e, of the water %.2e\n", c.tag,
                  qmin, qmax, d.load, d.water);
    }
  }
}

// The same channel and mound carrying suspended sand (0.2 mm) in place of
// salt: 0.5 kg/m^3 in the west reach, none in the mound and east of it,
// adapting slowly to the flow's capacity. The sand in the water (the
// pores' share in the mound) and in the bed together stays what it was.
TEST(StructureTransport, RubbleMoundKeepsTheSuspendedSedimentWhileAFrontPasses) {
  const std::string dir = test::make_temp_dir("mound_sed");
  Basin b;
  b.hours = 2.0;
  split_start(b, 6, 0.5f, 0.0f, 0.5f, 0.0f);
  b.conc = b.sal;
  b.sal.clear();
  std::ostringstream m;
  m << "RUBBLE_MOUND 1 " << 2 * b.ny;
  for (int id : columns(b, 7, 8)) m << " " << id;
  m << " 1.0 0.4 3\n" << kSand << "GLOBAL_SEDIMENT_BALANCE ON\n";
  b.cards = m.str();
  b.field = kSandOut;
  const Fields f = run_basin(dir, b, "Simulation/Concentration");
  ASSERT_EQ(f.exit_code, 0) << f.out;
  const test::Solution dz = test::read_solution(dir + "/basin_sol.h5", "Simulation/Morphology_Change");
  ASSERT_EQ(f.eta.times.size(), 9u);
  ASSERT_EQ(f.q.times.size(), 9u);
  ASSERT_EQ(dz.times.size(), 9u);
  std::vector<double> porosity(b.nx * b.ny, 1.0);
  for (int id : columns(b, 7, 8)) porosity[id - 1] = 0.4;
  double bed = 0.0;
  const double worst = sand_drift(b, f, dz, porosity, bed);
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(f.q.at(8, 8), 0.05);  // the load came into the mound
  // The run's own sediment account counts the load and the bed change of a
  // mound cell over its pores too: the balance of every step and the
  // cumulative one close, as they do without a mound.
  int reports = 0;
  double step_error = 0.0, sum_error = 0.0;
  for (const std::string& line : test::lines_of(f.log)) {
    const bool step = line.rfind(" Current       ", 0) == 0, sum = line.rfind(" Cumulative    ", 0) == 0;
    if (!(step || sum) || line.size() != 75) continue;
    const double e = std::fabs(std::stod(line.substr(65, 10)));  // % error
    (step ? step_error : sum_error) = std::max(step ? step_error : sum_error, e);
    reports += step;
  }
  EXPECT_EQ(reports, 240);  // one a step
  EXPECT_LT(step_error, 0.05);
  EXPECT_LT(sum_error, 0.01);
  std::printf("rubble mound, sand: largest change of the sand %.2e (in the bed at the end %.2e of it); mound 0 -> "
              "%.3f kg/m^3; the run's balance: largest %% error of a step %.1e, cumulative %.1e\n",
              worst, bed, f.q.at(8, 8), step_error, sum_error);
}

}  // namespace transport_tests
}  // namespace vrx
