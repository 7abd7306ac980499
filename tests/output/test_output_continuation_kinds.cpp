// Runs of every kind continued from their hot-start files, written at
// several points (inside the boundary ramp, between two wave runs, after
// the bed has moved): every dataset of every output file is the
// uninterrupted run's, bit for bit.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// A fresh folder with the fixture's files and its control file (the given
// cards added).
using MakeRun = std::function<std::string(const std::string& tag, const std::string& cards)>;

// Compares every dataset of the HDF5 output files of `whole` with those of
// the current folder (the debug dumps of failed steps aside: a continued run
// starts that file anew); prints "DIFF file dataset" for each that differs and
// "DONE" at the end.
std::string compare_script(const std::string& whole) {
  return R"(
import h5py, numpy as np, os
def walk(name):
    out = {}
    def take(k, v):
        if isinstance(v, h5py.Dataset): out[k] = v[()]
    h5py.File(name, 'r').visititems(take)
    return out
w = ')" + whole + R"('
names = sorted(n for n in os.listdir(w) if n.endswith('.h5') and not n.startswith('Hot_Start') and not n.endswith('_diag.h5'))
assert names
for name in names:
    a, b = walk(os.path.join(w, name)), walk(name)
    if sorted(a) != sorted(b): print('DIFF', name, 'datasets', sorted(set(a) ^ set(b)))
    for k in a:
        if k not in b or k.endswith('Reftime') or k.endswith('Date'): continue
        x, y = np.asarray(a[k]), np.asarray(b[k])
        if x.shape != y.shape or not np.array_equal(x, y, equal_nan=x.dtype.kind == 'f'):
            print('DIFF', name, k, x.shape, y.shape)
print('DONE', len(names))
)";
}

// Runs the fixture for `total` hours; for `at` hours writing a hot start at
// its end; then from that hot start to `total` hours in a copy of the short
// run's folder. Returns the comparison's output.
std::string continued_against_whole(const MakeRun& make, const std::string& tag, const std::string& cards,
                                    const std::string& exe_args, double total, double at) {
  const std::string T = std::to_string(total), H = std::to_string(at);
  const std::string whole = make(tag + "_whole", cards + "DURATION_RUN " + T + " hrs\n");
  auto r = test::run_command(std::string(VRX2D_EXE) + " " + exe_args, whole);
  if (r.exit_code != 0) return "whole run failed\n" + r.out;
  const std::string part = make(tag + "_part", cards + "DURATION_RUN " + H + " hrs\nHOT_START_TIME " + H + " hrs\n");
  r = test::run_command(std::string(VRX2D_EXE) + " " + exe_args, part);
  if (r.exit_code != 0) return "first part failed\n" + r.out;
  const std::string cont = make(tag + "_cont", cards + "DURATION_RUN " + T + " hrs\nHOT_START_TIME " + H +
                                                   " hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
  // The first part's files, the control file of the continuation kept.
  r = test::run_command("cp -n " + part + "/* " + cont + "/");
  if (r.exit_code != 0) return "copy failed\n" + r.out;
  r = test::run_command(std::string(VRX2D_EXE) + " " + exe_args, cont);
  if (r.exit_code != 0) return "continuation failed\n" + r.out;
  test::write_file(cont + "/compare.py", compare_script(whole));
  return test::run_command("/usr/bin/python3 compare.py 2>&1", cont).out;
}

const std::string kFlatOutput =
    "VRX_VERSION 5.0\nNUM_THREADS 1\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";

std::string make_flat(const std::string& tag, const std::string& cards) { return test::tidal_flat_run(tag, cards); }

void expect_equal(const std::string& out, const std::string& what) {
  EXPECT_NE(out.find("DONE"), std::string::npos) << what << "\n" << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  EXPECT_EQ(out.find("DIFF"), std::string::npos) << what << "\n" << out;
}

// The tidal flat ramps its tide in over half an hour: continued from a hot
// start inside the ramp, at its end and after it, the boundary blends from
// the cold start's level as the uninterrupted run does.
TEST(ContinuationKinds, InsideAndAfterTheRamp) {
  for (const double at : {0.1, 0.25, 0.5, 0.75})
    expect_equal(continued_against_whole(make_flat, "ramp", kFlatOutput, "flat.vxcards", 1.0, at),
                 "hot start at " + std::to_string(at) + " h");
}

// A run stopped (killed) in the middle of an output step: its level file
// holds the step at 0.75 h, its velocity file lacks it. Continued from its
// hot start at 0.5 h, every dataset takes the steps it lacks, once.
TEST(ContinuationKinds, AfterAStopInTheMiddleOfAnOutputStep) {
  const std::string cards = kFlatOutput + "HOT_START_TIME 0.5 hrs\n";
  const std::string whole = make_flat("midstep_whole", cards + "DURATION_RUN 1 hrs\n");
  ASSERT_EQ(test::run_flat(whole).exit_code, 0);
  const std::string dir = make_flat("midstep", cards + "DURATION_RUN 0.75 hrs\n");
  ASSERT_EQ(test::run_flat(dir).exit_code, 0);
  test::write_file(dir + "/cut.py", R"(
import h5py
f = h5py.File('flat_vel.h5', 'r+')
for name in ('Current_Velocity', 'Current_Magnitude'):
    g = f['Simulation/' + name]
    n = g['Times'].shape[0] - 1
    for k in ('Times', 'Mins', 'Maxs', 'Values'): g[k].resize(n, axis=0)
print('CUT', n)
)");
  auto r = test::run_command("/usr/bin/python3 cut.py 2>&1", dir);
  ASSERT_NE(r.out.find("CUT 3"), std::string::npos) << r.out;
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + cards +
                                              "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                              "END_PARAMETERS\n");
  r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  test::write_file(dir + "/compare.py", compare_script(whole));
  expect_equal(test::run_command("/usr/bin/python3 compare.py 2>&1", dir).out, "continued after the stop");
}

// The channel's cells 8, 28, 48 across its flooded part (1.3 m deep), 12,
// 32, 52 near the flat's edge, the culvert from cell 5 to cell 15.
const char* kGate =
    "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE 3\n  CELLS 8 28 48\n"
    "  DISTRIBUTION_COEFFICIENT 1 1 1\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 0.8\n"
    "  BOTTOM_ELEVATION -1.2\n  METH 1\n  SCHEDULE_BEGIN\n    OPERATION_TYPE REG\n    NUM_CONTROL_ELEMENT 3\n"
    "    REG_START_TIME 0.1\n    REG_OPEN_FREQUENCY 0.4\n    REG_OPEN_DURATION 0.2\n  SCHEDULE_END\nTIDE_GATE_END\n";
const char* kWeir =
    "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 3\n  CELLS 8 28 48\n  DISTRIBUTION_COEFFICIENT 1 1 1\n"
    "  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 1.0 1.0\n  CREST_ELEVATION -0.3\n  METH 1\nWEIR_END\n";
const char* kCulvert =
    "CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS 5 15\n  WIDTH 1.0\n  HEIGHT 0.5\n  LENGTH 900.0\n"
    "  INVERT_ELEVATIONS -0.9 -0.9\n  OUTFLOW_ANGLES 180 0\nCULVERT_END\n";
const char* kMound = "RUBBLE_MOUND 1 3 8 28 48 0.5 0.4 3\n";

// Each structure kind carries its own state from step to step (a gate its
// open flags, a culvert its relaxed discharge): continued from inside the
// ramp and after it, the run is the uninterrupted one.
TEST(ContinuationKinds, EveryStructureKind) {
  for (const auto& [name, block] : {std::pair{"gate", kGate}, std::pair{"weir", kWeir},
                                    std::pair{"culvert", kCulvert}, std::pair{"mound", kMound}})
    for (const double at : {0.25, 0.75})
      expect_equal(continued_against_whole(make_flat, name, kFlatOutput + block, "flat.vxcards", 1.25, at),
                   std::string(name) + " at " + std::to_string(at) + " h");
}

// The example beach (inline waves every hour, cross-shore boundaries,
// wind), its run-length card taken out; `plain` without its culvert and
// sand.
std::string make_beach(const std::string& tag, const std::string& cards, bool plain) {
  const std::string dir = test::make_temp_dir(tag);
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/beach";
  if (test::run_command("cp " + src + "/* " + dir + "/").exit_code != 0) return dir;
  std::string text = test::read_file(src + "/beach.vxcards");
  auto cut = [&text](const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from), b = text.find(to, a);
    if (a != std::string::npos && b != std::string::npos) text.erase(a, b + to.size() - a);
  };
  cut("DURATION_RUN", "\n");
  cut("END_PARAMETERS", "\n");
  if (plain) {
    cut("CULVERT_BEGIN", "CULVERT_END\n");
    cut("CALC_SEDIMENT_TRANSPORT", "\n");
    cut("CONSTANT_GRAIN_SIZE", "\n");
    cut("SED_OUT_TIMES_LIST", "\n");
    cut("MORPH_OUT_TIMES_LIST", "\n");
  }
  test::write_file(dir + "/beach.vxcards", text + cards + "END_PARAMETERS\n");
  return dir;
}

// The coupled beach with its cross-shore boundaries, continued inside the
// ramp between the first two wave runs; with its culvert and moving sand
// bed, continued after the bed has moved under the second wave run.
TEST(ContinuationKinds, CoupledBeach) {
  const MakeRun plain = [](const std::string& tag, const std::string& cards) { return make_beach(tag, cards, true); };
  const MakeRun sand = [](const std::string& tag, const std::string& cards) { return make_beach(tag, cards, false); };
  expect_equal(continued_against_whole(plain, "beach_xshore", "", "beach.vxcards", 1.5, 0.5),
               "cross-shore beach at 0.5 h");
  expect_equal(continued_against_whole(sand, "beach_sand", "", "beach.vxcards", 2.0, 1.5),
               "beach with sand and culvert at 1.5 h");
}

// The coupled beach carrying salinity: fresh water at the start, sea water
// of 35 ppt coming in through the open sea boundary and the two cross-shore
// boundaries (their cell strings in an XMDF file, which carries the boundary
// salinity); `plain` without its culvert and sand.
std::string make_salt_beach(const std::string& tag, const std::string& cards, bool plain) {
  const std::string dir = make_beach(tag, cards + "CALC_SALINITY ON\nSALINITY_IC 0\nSALT_OUT_TIMES_LIST 1\n", plain);
  std::string text = test::read_file(dir + "/beach.vxcards");
  auto swap = [&text](const std::string& from, const std::string& to) {
    if (const std::size_t a = text.find(from); a != std::string::npos) text.replace(a, from.size(), to);
  };
  for (const char* id : {"1", "2", "3"})
    swap(std::string("beach.bid ") + id, std::string("beach_bnd.h5 \"Cellstrings/Cellstring (") + id + ")\"");
  test::write_file(dir + "/beach.vxcards", text);
  // The sea edge (x = 0) and the south and north rows of the sea part.
  std::vector<int> sea, south, north;
  for (int j = 0; j < 12; ++j) sea.push_back(1 + 120 * j);
  for (int i = 1; i <= 95; ++i) south.push_back(i), north.push_back(1320 + i);
  const hid_t f = test::h5_create_xmdf(dir + "/beach_bnd.h5");
  int id = 1;
  for (const auto* cells : {&sea, &south, &north}) {
    const hid_t g = test::h5_group(f, "Cellstrings/Cellstring (" + std::to_string(id++) + ")");
    test::h5_ints(g, "Cells", *cells);
    test::h5_floats(g, "Sal_Times", {0.0f, 1000.0f});
    test::h5_floats(g, "Salinity", {35.0f, 35.0f});
    H5Gclose(g);
  }
  H5Fclose(f);
  return dir;
}

// Inside the ramp each salinity boundary blends from the salinity its cells
// had at the cold start: continued from a hot start there, the salt beach
// is the uninterrupted run, salinity too.
TEST(ContinuationKinds, SaltBeachInsideTheRamp) {
  const MakeRun salt = [](const std::string& tag, const std::string& cards) {
    return make_salt_beach(tag, cards, true);
  };
  expect_equal(continued_against_whole(salt, "salt_ramp", "", "beach.vxcards", 1.0, 0.5), "salt beach at 0.5 h");
}

// A hot-start file without the stored state (as another program or an
// earlier version writes it) continues from its documented fields only. On
// the salt beach with its culvert and sand, continued after its ramp, 2 h
// later the salinity is within 0.05 ppt and the currents within 1 cm/s of
// the uninterrupted run: the ghost cells of the open boundaries keep their
// cells' bed, and the alongshore current of the cross-shore boundaries,
// along which the sea pushes the salt front in, starts from the currents
// read.
TEST(ContinuationKinds, FromAFileWithoutTheStoredState) {
  const std::string whole = make_salt_beach("salt_whole", "DURATION_RUN 3 hrs\n", false);
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", whole).exit_code, 0);
  const std::string part = make_salt_beach("salt_part", "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n", false);
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", part).exit_code, 0);
  // The largest difference of salinity (ppt, cells wet in both) and of the
  // current (m/s) at 3 h.
  const std::string differ = R"(
import h5py, numpy as np
def last(name, fn, ds):
    g = h5py.File(name + '/' + fn, 'r')['Simulation/' + ds]
    t = g['Times'][()]
    assert abs(t[-1] - 3.0) < 1e-6, t
    return g['Values'][-1]
w = ')" + whole + R"('
s0, s1 = last(w, 'beach_salt.h5', 'Salinity'), last('.', 'beach_salt.h5', 'Salinity')
e0, e1 = last(w, 'beach_wse.h5', 'Water_Elevation'), last('.', 'beach_wse.h5', 'Water_Elevation')
wet = (e0 > -998) & (e1 > -998)
c0, c1 = last(w, 'beach_vel.h5', 'Current_Velocity'), last('.', 'beach_vel.h5', 'Current_Velocity')
print('SAL %.6f CUR %.6f WET %d' % (np.abs(s0 - s1)[wet].max(), np.hypot(*(c0 - c1).T).max(), wet.sum()))
)";
  // Without the stored flow state (the salinity, sediment, structure and
  // boundary state go with it; the clock and the wave coupling's state
  // stay), as a file of an earlier writer without the list of its stored
  // state holds it, and without any stored state.
  for (const std::string group : {"Restart/Flow", "Restart"}) {
    const std::string cont = make_salt_beach(
        "salt_cont", "DURATION_RUN 3 hrs\nHOT_START_TIME 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n", false);
    ASSERT_EQ(test::run_command("cp -n " + part + "/* " + cont + "/").exit_code, 0);
    test::write_file(cont + "/strip.py", "import h5py\nf = h5py.File('Hot_Start.h5', 'r+')\ndel f['" + group +
                                             "']\nif 'Restart/Contents' in f: del f['Restart/Contents']\n"
                                             "print('STRIPPED')\n");
    auto r = test::run_command("/usr/bin/python3 strip.py 2>&1", cont);
    ASSERT_NE(r.out.find("STRIPPED"), std::string::npos) << r.out;
    r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", cont);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    test::write_file(cont + "/differ.py", differ);
    r = test::run_command("/usr/bin/python3 differ.py 2>&1", cont);
    float sal = 99.0f, cur = 99.0f;
    int wet = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "SAL %f CUR %f WET %d", &sal, &cur, &wet), 3)
        << group << "\n" << r.out;
    EXPECT_GT(wet, 500) << group << "\n" << r.out;
    EXPECT_LE(sal, 0.05f) << group << "\n" << r.out;
    EXPECT_LE(cur, 0.01f) << group << "\n" << r.out;
  }
}

}  // namespace
}  // namespace vrx
