// Whole wave runs: "vrx2d case.sim" in a fresh folder, its bad inputs, and
// the coupled contract of WAVE_MODEL driven in memory.
#include <gtest/gtest.h>

#include <hdf5.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "base/run_stop.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"
#include "wave/wave_model.h"

namespace vrx::test {
namespace {

const std::string kOpt = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0";

// A plane beach of ni x nj cells and nspec spectra of a narrow swell.
std::map<std::string, std::string> beach_case(int ni = 40, int nj = 20, int nspec = 3,
                                              const std::string& options =
                                                  "0 0 0 0 -1 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0",
                                              const std::string& points = "5 3\n1\n8 3\n") {
  std::map<std::string, std::string> f;
  f["case.sim"] =
      "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\n"
      "SELHT case_selhts.out\nNEST  case_nest.out\nWAVE  wavfld\n";
  f["case.opt"] = options + "\n" + points;
  std::string d = std::to_string(ni) + " " + std::to_string(nj) + " 10.0\n";
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) d += " " + fmt_F(std::max(0.5, 8.0 - 0.18 * i), 5, 2);
    d += "\n";
  }
  f["case.dep"] = d;
  const int nf = 8, nd = 35;
  std::string s = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.05 + 0.02 * i, 5, 3);
  s += "\n";
  for (int t = 1; t <= nspec; ++t) {
    s += std::to_string(t) + " 0.0 0.0 0.1 0.0\n";
    for (int i = 0; i < nf; ++i) {
      const double fr = 0.05 + 0.02 * i;
      for (int k = 1; k <= nd; ++k) {
        const double th = k * M_PI / (nd + 1) - M_PI / 2;
        const double c = std::max(0.0, std::cos(th));
        s += " " + fmt_F(0.05 * std::exp(-std::pow((fr - 0.09) / 0.02, 2)) * c * c * c * c, 8, 5);
      }
      s += "\n";
    }
  }
  f["case.eng"] = s;
  return f;
}

#ifdef VRX2D_EXE

RunResult run_case(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
  return run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir);
}

#endif  // VRX2D_EXE

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

#ifdef VRX2D_EXE

TEST(WaveRun, ThreeSpectraEndToEnd) {
  const std::string dir = make_temp_dir("wave_run");
  RunResult r = run_case(dir, beach_case());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("VRX-Wave V-3.2, last update 15 Feb 2015"), std::string::npos);
  EXPECT_EQ(count(r.out, " iprp    icur    ibk"), 3);
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(r.out.find("inside time loop, itms = " + std::to_string(k)), std::string::npos);
  EXPECT_EQ(r.out.find("inside time loop, itms = 4"), std::string::npos);
  const auto wav = lines_of(read_file(dir + "/wavfld"));
  ASSERT_FALSE(wav.empty());
  EXPECT_EQ(wav[0], " 40 20 10.0");
  // Per record: the identifier and three blocks of 20 rows of 40 values (3 lines each).
  EXPECT_EQ(wav.size(), 1u + 3u * (1 + 3 * 20 * 3));
  EXPECT_EQ(wav[1], "       1");
  EXPECT_EQ(wav[1 + 181], "       2");
  EXPECT_EQ(lines_of(read_file(dir + "/case_selhts.out")).size(), 3u);
  const auto nest = lines_of(read_file(dir + "/case_nest.out"));
  ASSERT_GE(nest.size(), 3u);
  EXPECT_EQ(nest[0], " 8 35 1 0.0");
  EXPECT_EQ(nest[1], "  0.5000000E-01  0.7000000E-01  0.9000000E-01  0.1100000E+00  0.1300000E+00");
  // Heights grow towards the beach and stay finite.
  const auto first = tokenize(wav[2]);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_GT(std::stof(first[0]), 0.05f);
}

TEST(WaveRun, XmdfOutputReplacesTheFieldFile) {
  const std::string dir = make_temp_dir("wave_run");
  auto f = beach_case(20, 10, 3, "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0");
  f["case.opt"] = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n";
  f["case.sim"] += "XMDF  case.h5\n";
  RunResult r = run_case(dir, f);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  struct stat st;
  EXPECT_NE(stat((dir + "/wavfld").c_str(), &st), 0);
  // The last line of the simulation file names the XMDF file.
  ASSERT_EQ(stat((dir + "/case_out.h5").c_str(), &st), 0) << r.out;
  auto h = run_command("h5dump -H case_out.h5", dir);
  if (h.exit_code == 0) {
    EXPECT_NE(h.out.find("GROUP \"Height\""), std::string::npos);
    EXPECT_EQ(h.out.find("Reftime"), std::string::npos);
  }
}

// The wave field file of each run stopped by a full disk (the folders on
// the command line): every dataset holds the same first n records of the
// whole run's file, exactly, or the file is absent; prints "OK n" per folder.
std::string wave_file_check(const std::string& whole) {
  return R"(
import h5py, numpy as np, os, sys
a = h5py.File(')" + whole + R"(/case_out.h5', 'r')['Dataset']
for d in sys.argv[1:]:
    if not os.path.exists(d + '/case_out.h5'):
        print('OK', 0)
        continue
    b = h5py.File(d + '/case_out.h5', 'r')['Dataset']
    counts = set()
    for name in a:
        n = len(b[name]['Times']) if name in b else 0
        counts.add(n)
        assert n < len(a[name]['Times']), (name, n)
        assert np.array_equal(a[name]['Times'][:n], b[name]['Times'][:]), name
        assert np.array_equal(a[name]['Values'][:n], b[name]['Values'][:]), name
    assert len(counts) == 1, counts
    print('OK', counts.pop())
)";
}

// Wave field records that do not fit on the disk: the run stops with status
// 1 naming the wave file, and the file keeps the records written before, in
// every dataset, and no part of the next. The disk is full for the file-size
// limit of the process (the signal ignored) in the first record and in the
// third, and for a file system of 120 KB (a tmpfs mounted in a user
// namespace, where the machine allows one).
TEST(WaveRun, AFullDiskDuringTheWaveFileStopsTheRunAndKeepsTheEarlierRecords) {
  auto f = beach_case(30, 20, 3, "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0");
  f["case.opt"] = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n";
  f["case.sim"] += "XMDF  case.h5\n";
  const std::string whole = make_temp_dir("wave_whole");
  ASSERT_EQ(run_case(whole, f).exit_code, 0);
  write_file(whole + "/check.py", wave_file_check(whole));
  std::string dirs;
  for (const char* limit : {"ulimit -f 100; trap '' XFSZ; ", "ulimit -f 300; trap '' XFSZ; "}) {
    const std::string dir = make_temp_dir("wave_full");
    dirs += " " + dir;
    for (const auto& [name, text] : f) write_file(dir + "/" + name, text);
    const RunResult r = run_command(limit + ("timeout 120 " + std::string(VRX2D_EXE)) + " case.sim", dir);
    EXPECT_EQ(r.exit_code, 1) << limit << "\n" << r.out;
    EXPECT_NE(r.out.find("Could not write a record of the wave XMDF file case_out.h5"), std::string::npos)
        << limit << "\n" << r.out;
    EXPECT_NE(r.out.find("The file reached the process's file-size limit"), std::string::npos) << limit << "\n"
                                                                                               << r.out;
  }
  // nothing kept of a first record cut short; two records before the third
  const RunResult py = run_command("/usr/bin/python3 " + whole + "/check.py" + dirs + " 2>&1");
  EXPECT_EQ(py.out, "OK 0\nOK 2\n") << py.out;
  if (run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  const std::string src = make_temp_dir("wave_full_src");
  for (const auto& [name, text] : f) write_file(src + "/" + name, text);
  const std::string mnt = make_temp_dir("wave_full_mnt");
  const RunResult r = run_command("unshare -rm sh -c 'mount -t tmpfs -o size=120k tmpfs " + mnt + " && cp " + src +
                                  "/* " + mnt + "/ && cd " + mnt + " && timeout 120 " + VRX2D_EXE +
                                  " case.sim; echo \"exit=$?\"; /usr/bin/python3 " + whole + "/check.py . 2>&1'");
  EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Could not write a record of the wave XMDF file case_out.h5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("OK 0"), std::string::npos) << r.out;
}

TEST(WaveRun, TableCutShortStopsTheRunAtItsSetUp) {
  const std::string dir = make_temp_dir("wave_run");
  auto f = beach_case(20, 10, 2);
  std::string& s = f["case.eng"];
  s += "3 0.0 0.0 0.1 0.0\n 0.1 0.1\n";
  RunResult r = run_case(dir, f);
  EXPECT_NE(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("case.eng: line 22: the file ends inside a spectrum table"), std::string::npos) << r.out;
  // the spectrum file is read through before the first spectrum is run:
  // no field file is begun
  EXPECT_FALSE(std::filesystem::exists(dir + "/wavfld"));
  EXPECT_EQ(r.out.find("Wave Input Index"), std::string::npos) << r.out;
}

struct BadInput {
  const char* name;
  std::function<void(std::map<std::string, std::string>&)> change;
  const char* message;
};

class WaveRunBadInput : public ::testing::TestWithParam<BadInput> {};

// Replaces value `k` (0-based) of line `line` (1-based) of a text by `v`.
void set_value(std::string& text, int line, int k, const std::string& v) {
  std::vector<std::string> lines = lines_of(text);
  std::vector<std::string> t = tokenize(lines.at(line - 1));
  t.at(k) = v;
  std::string l;
  for (const std::string& x : t) l += " " + x;
  lines[line - 1] = l;
  text.clear();
  for (const std::string& x : lines) text += x + "\n";
}

// The lines of a text from `line` (1-based) on are dropped.
void cut_at(std::string& text, int line) {
  std::vector<std::string> lines = lines_of(text);
  text.clear();
  for (int k = 0; k < line - 1; ++k) text += lines[k] + "\n";
}

// A field file of the 10 x 6 grid: the size line `head`, then rows 6 to 1
// of `per_cell` values "0.01" (a row a line), the value `k` (0-based) of
// cell (i, j) written as `bad`; `extra` added after the rows.
std::string field_file(const std::string& head, int per_cell, int i, int j, int k, const std::string& bad,
                       const std::string& extra = "") {
  std::string s = head + "\n";
  for (int r = 6; r >= 1; --r) {
    for (int c = 1; c <= 10; ++c)
      for (int q = 0; q < per_cell; ++q) s += " " + (c == i && r == j && q == k ? bad : std::string("0.01"));
    s += "\n";
  }
  return s + extra;
}

// A wind file of the 10 x 6 grid: `records` records of 5 m/s along the grid,
// the wind pair of cell (i, j) of the first written as `bad`; `extra` added
// after the first record's rows.
std::string wind_records(int records, int i, int j, const std::string& bad, const std::string& extra = "") {
  std::string s = "10 6\n";
  for (int r = 1; r <= records; ++r) {
    std::string f = field_file(std::to_string(r), 2, r == 1 ? i : 0, j, 0, bad);
    for (std::size_t p = f.find(" 0.01"); p != std::string::npos; p = f.find(" 0.01", p + 1)) f.replace(p, 5, " 5.00");
    s += f + (r == 1 ? extra : "");
  }
  return s;
}

TEST_P(WaveRunBadInput, StopsWithAMessageNamingTheFile) {
  const std::string dir = make_temp_dir("wave_bad");
  auto f = beach_case(10, 6, 1);
  GetParam().change(f);
  RunResult r = run_case(dir, f);
  EXPECT_NE(r.exit_code, 0) << r.out;
  EXPECT_NE(r.exit_code, 124) << "the run hung";
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
}

// A nested spectrum file of one boundary point: complete blocks of the
// given energy scales, then (cut > 0) a block cut after `cut` table lines.
std::string nest_file(const std::vector<double>& scales, int cut) {
  const int nf = 8, nd = 35;
  std::string s = "8 35 1 0.0\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.05 + 0.02 * i, 5, 3);
  s += "\n";
  auto block = [&](int t, double a, int lines) {
    s += std::to_string(t) + " 0.0 0.0 0.1 0.0 0.0 0.0 1.0\n";
    for (int i = 0; i < lines; ++i) {
      const double fr = 0.05 + 0.02 * i;
      for (int k = 1; k <= nd; ++k) {
        const double th = k * M_PI / (nd + 1) - M_PI / 2;
        const double c = std::max(0.0, std::cos(th));
        s += " " + fmt_F(a * std::exp(-std::pow((fr - 0.09) / 0.02, 2)) * c * c * c * c, 8, 5);
      }
      s += "\n";
    }
  };
  for (std::size_t t = 0; t < scales.size(); ++t) block(static_cast<int>(t) + 1, scales[t], nf);
  if (cut > 0) block(static_cast<int>(scales.size()) + 1, 0.2, cut);
  return s;
}

TEST(WaveRunNest, ABlockThatCannotBeReadFallsBackToTheLastCompleteOne) {
  // the cycle counter asks for block 3; the file ends at its header, or
  // inside its table: the run takes block 2, as if the counter had asked for it
  const std::string opt = "0 0 0 0 0 1 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0";
  auto run = [&](int cycle, int cut, bool third_header) {
    const std::string dir = make_temp_dir("wave_nest");
    auto f = beach_case(10, 6, 1, opt, "");
    f["nest.dat"] = nest_file({0.01, 0.05}, cut);
    if (third_header && cut == 0) f["nest.dat"] += "3 0.0 0.0 0.1 0.0 0.0 0.0 1.0\n";
    f["nest1.dat"] = std::to_string(cycle) + "\n";
    RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return std::make_pair(r.out, read_file(dir + "/wavfld"));
  };
  const auto direct = run(1, 0, false);
  EXPECT_EQ(direct.first.find("Reset Input Spectrum"), std::string::npos);
  for (auto [cut, header] : {std::pair{0, false}, std::pair{0, true}, std::pair{4, false}}) {
    const auto reset = run(2, cut, header);
    EXPECT_NE(reset.first.find(" *** Reset Input Spectrum to No.2"), std::string::npos) << reset.first;
    EXPECT_EQ(reset.second, direct.second) << "cut " << cut << " header " << header;
  }
}

// A water-level file the simulation file names that is no file stops the
// run, naming it and the line of the simulation file; a level of 1 m over
// the grid gives the field of the grid 1 m deeper.
TEST(WaveRunWaterLevel, TheNamedFileIsReadOrTheRunStops) {
  for (const char* kind : {"folder", "fifo", "device", "loop"}) {
    SCOPED_TRACE(kind);
    const std::string dir = make_temp_dir("wave_eta");
    auto f = beach_case(10, 6, 1);
    f["case.sim"] += "ETA   case.eta\n";
    const std::string eta = dir + "/case.eta";
    const std::string make = std::string(kind) == "folder" ? "mkdir " + eta
                             : std::string(kind) == "fifo" ? "mkfifo " + eta
                             : std::string(kind) == "device" ? "ln -s /dev/zero " + eta
                                                             : "ln -s case.eta " + eta;
    ASSERT_EQ(run_command(make).exit_code, 0);
    const RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Cannot read input file: case.eta"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("line 8 (ETA) of the wave simulation file case.sim"), std::string::npos) << r.out;
  }
  auto level = beach_case(10, 6, 1);
  level["case.sim"] += "ETA   case.eta\n";
  std::string e = "levels\n1\n";
  for (int k = 0; k < 60; ++k) e += "1.0\n";
  level["case.eta"] = e;
  auto deeper = beach_case(10, 6, 1);
  std::vector<std::string> rows = lines_of(deeper["case.dep"]);
  deeper["case.dep"] = rows[0] + "\n";
  for (std::size_t k = 1; k < rows.size(); ++k) {
    std::string row;
    for (const std::string& t : tokenize(rows[k])) row += " " + fmt_F(std::stod(t) + 1.0, 5, 2);
    deeper["case.dep"] += row + "\n";
  }
  const std::string a = make_temp_dir("wave_eta"), b = make_temp_dir("wave_eta");
  ASSERT_EQ(run_case(a, level).exit_code, 0);
  ASSERT_EQ(run_case(b, deeper).exit_code, 0);
  const std::string with_level = read_file(a + "/wavfld");
  EXPECT_FALSE(with_level.empty());
  EXPECT_EQ(with_level, read_file(b + "/wavfld"));
}

// A water-level file of whole records, one a spectrum (the label line, then
// a level a cell, rows over several lines), with blank and comment lines
// after it, runs without a word.
TEST(WaveRunWaterLevel, WholeRecordsRunWithoutAWord) {
  const std::string dir = make_temp_dir("wave_eta");
  auto f = beach_case(10, 6, 2);
  f["case.sim"] += "ETA   case.eta\n";
  std::string e = "levels\n";
  for (const char* level : {"0.5", "0.25"}) {
    e += "1\n";
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 10; ++i) e += std::string(" ") + level + (i == 4 ? "\n" : "");
      e += "\n";
    }
  }
  f["case.eta"] = e + "\n# end of the levels\n";
  const RunResult r = run_case(dir, f);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

// An option tag given twice: the later line holds, and the user is told.
TEST(WaveRunOptions, ATagGivenTwiceWarnsAndTheLaterHolds) {
  const std::string dir = make_temp_dir("wave_tags");
  auto f = beach_case(10, 6, 1);
  f["case.opt"] = "0 !iprp\n1 !iprp\n";
  const RunResult r = run_case(dir, f);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("case.opt: option tag !iprp is given on line 1 and again on line 2; the value of line 2 "
                       "is taken"),
            std::string::npos)
      << r.out;
}

TEST(WaveRunDepthHeader, AHeaderSmallerThanTheDataWarns) {
  for (int k : {0, 1}) {
    const std::string dir = make_temp_dir("wave_bad");
    auto f = beach_case(10, 6, 1);
    set_value(f["case.dep"], 1, k, k == 0 ? "9" : "5");  // NI 9 or NJ 5 of 10 x 6 values
    RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(k == 0 ? "case.dep: line 2 holds more than NI = 9 depths"
                                : "case.dep: values follow the 5 rows of the grid after line 6"),
              std::string::npos)
        << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaveRun, WaveRunBadInput,
    ::testing::Values(
        BadInput{"options", [](auto& f) { f.erase("case.opt"); }, "Could not find file: case.opt"},
        BadInput{"spectrum", [](auto& f) { f.erase("case.eng"); }, "Could not find file: case.eng"},
        BadInput{"depth", [](auto& f) { f.erase("case.dep"); }, "Could not find file: case.dep"},
        BadInput{"short_depth_row",
                 [](auto& f) {
                   std::string& d = f["case.dep"];
                   d = d.substr(0, d.rfind(' ')) + "\n";  // the last row one value short
                 },
                 "case.dep: line 7"},
        BadInput{"structure_outside",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "2\n2 2 1 -1\n12 3 1 -1\n";
                 },
                 "case.str: line 3"},
        BadInput{"reflection_size",
                 [](auto& f) {
                   f["case.opt"] = "0 0 0 0 0 0 0 0 2 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
                   f["case.sim"] += "FREF  case.frf\n";
                   f["case.frf"] = "9 6 10.0\n";
                 },
                 "Wrong forward reflection field file: case.frf"},
        BadInput{"current_size",
                 [](auto& f) {
                   f["case.opt"] = "0 1 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
                   f["case.sim"] += "CURR  case.cur\n";
                   f["case.cur"] = "6 10\n";
                 },
                 "case.cur: line 1"},
        BadInput{"nest_first_block",
                 [](auto& f) {
                   f["case.opt"] = "0 0 0 0 0 1 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
                   f["nest.dat"] = "2 3 1 0.0\n0.1 0.2\n";
                 },
                 "nest.dat: its first time block cannot be read"},
        BadInput{"too_many_frequencies",
                 [](auto& f) {
                   std::string s = "51 3\n";
                   for (int i = 0; i < 51; ++i) s += " " + std::to_string(0.05 + 0.01 * i);
                   f["case.eng"] = s + "\n";
                 },
                 "more than 50"},
        // the spectrum file: line 2 frequencies, line 3 the header of the
        // first spectrum, lines 4-11 its table of 8 x 35 energies
        BadInput{"nan_energy", [](auto& f) { set_value(f["case.eng"], 5, 17, "nan"); },
                 "case.eng: lines 4-11: the energy of frequency 2, direction 18 is"},
        BadInput{"inf_energy", [](auto& f) { set_value(f["case.eng"], 6, 3, "inf"); },
                 "the energy of frequency 3, direction 4 is"},
        BadInput{"negative_energy", [](auto& f) { set_value(f["case.eng"], 4, 17, "-0.5"); },
                 "the energy of frequency 1, direction 18 is"},
        BadInput{"nan_frequency", [](auto& f) { set_value(f["case.eng"], 2, 3, "nan"); },
                 "case.eng: line 2: frequency 4 is"},
        BadInput{"descending_frequencies", [](auto& f) { set_value(f["case.eng"], 2, 5, "0.08"); },
                 "case.eng: line 2: frequency 6 (0.08"},
        BadInput{"negative_frequencies",
                 [](auto& f) {
                   for (int k = 0; k < 8; ++k) set_value(f["case.eng"], 2, k, std::to_string(-0.2 + 0.02 * k));
                 },
                 "case.eng: line 2: frequency 1 is"},
        BadInput{"nan_count", [](auto& f) { set_value(f["case.eng"], 1, 0, "nan"); },
                 "case.eng: line 1: nf, nd"},
        BadInput{"cut_table", [](auto& f) { cut_at(f["case.eng"], 9); },
                 "case.eng: line 8: the file ends inside a spectrum table"},
        BadInput{"nan_depth", [](auto& f) { set_value(f["case.dep"], 3, 4, "nan"); },
                 "case.dep: line 3: the depth of cell (5, 5) is not a number"},
        BadInput{"inf_depth", [](auto& f) { set_value(f["case.dep"], 7, 0, "-inf"); },
                 "case.dep: line 7: the depth of cell (1, 1) is not a number"},
        BadInput{"negative_cell_size", [](auto& f) { set_value(f["case.dep"], 1, 2, "-10.0"); },
                 "case.dep: line 1: the cell size dx is -10"},
        BadInput{"huge_grid_count", [](auto& f) { set_value(f["case.dep"], 1, 0, "1e30"); },
                 "larger than the limit"},
        BadInput{"nan_grid_count", [](auto& f) { set_value(f["case.dep"], 1, 1, "nan"); },
                 "case.dep: line 1: NI and NJ must be whole numbers"},
        BadInput{"sim_line_without_file", [](auto& f) { f["case.sim"] += "DEP\n"; },
                 "case.sim: line 8: the DEP line names no file"},
        BadInput{"negative_option", [](auto& f) { set_value(f["case.opt"], 1, 14, "-2"); },
                 "case.opt: line 1: option iwvbk is -2"},
        // switches outside the codes the wave model gives a meaning
        BadInput{"iprp_4", [](auto& f) { set_value(f["case.opt"], 1, 0, "4"); },
                 "case.opt: line 1: option iprp is 4; it must be 3 or less"},
        BadInput{"ibk_4", [](auto& f) { set_value(f["case.opt"], 1, 2, "4"); },
                 "case.opt: line 1: option ibk is 4; it must be 0 to 3"},
        BadInput{"ibnd_negative", [](auto& f) { set_value(f["case.opt"], 1, 5, "-1"); },
                 "case.opt: line 1: option ibnd is -1; it must be 0 or more"},
        BadInput{"nonln_2", [](auto& f) { set_value(f["case.opt"], 1, 15, "2"); },
                 "case.opt: line 1: option nonln is 2; it must be 0 to 1"},
        BadInput{"igrav_negative", [](auto& f) { set_value(f["case.opt"], 1, 16, "-1"); },
                 "case.opt: line 1: option igrav is -1; it must be 0 or more"},
        BadInput{"isolv_3", [](auto& f) { set_value(f["case.opt"], 1, 20, "3"); },
                 "case.opt: line 1: option isolv is 3; it must be 0 to 2"},
        BadInput{"tagged_isolv_3", [](auto& f) { f["case.opt"] = "0 !iprp\n3 !isolv\n"; },
                 "case.opt: tagged line !isolv: option isolv is 3; it must be 0 to 2"},
        // "std.dat" in the run's folder goes through the options' checks
        BadInput{"std_dat_isolv_3",
                 [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 3\n"; },
                 "std.dat: line 1: option isolv is 3; it must be 0 to 2"},
        BadInput{"std_dat_nonln_2", [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 2\n"; },
                 "std.dat: line 1: option nonln is 2; it must be 0 to 1"},
        // field files the simulation file names: missing, a header of the
        // wrong form or size, too few values, a negative mud value
        BadInput{"mud_missing", [](auto& f) { f["case.sim"] += "MUD   case.mud\n"; },
                 "Wave mud file case.mud does not exist"},
        BadInput{"friction_missing",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                 },
                 "Wave friction file case.frc does not exist"},
        BadInput{"wind_missing", [](auto& f) { f["case.sim"] += "WIND  case.wnd\n"; },
                 "Wave wind file case.wnd does not exist"},
        BadInput{"structure_missing", [](auto& f) { f["case.sim"] += "STRUC case.str\n"; },
                 "Wave structure file case.str does not exist"},
        BadInput{"second_spectrum_missing",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 23, "2");
                   f["case.sim"] += "SPEC2 case.sp2\n";
                 },
                 "Wave second spectrum file case.sp2 does not exist"},
        BadInput{"wind_title_line",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   f["case.wnd"] = "winds of the storm\n1\n" + std::string(6, '\n');
                 },
                 "case.wnd: line 1: \"winds of the storm\" is not its size line"},
        BadInput{"wind_size_not_the_grid",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   f["case.wnd"] = "20 12\n1\n";
                 },
                 "case.wnd: line 1: the size 20 x 12 is not that of the depth grid, 10 x 6"},
        BadInput{"wind_without_size_line",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   std::string w = "1\n";
                   for (int j = 0; j < 6; ++j) w += " 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0 5.0 0.0\n";
                   f["case.wnd"] = w;
                 },
                 "case.wnd: line 1: \"1\" is not its size line"},
        BadInput{"wind_row_short",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   f["case.wnd"] = "10 6\n1\n 5.0 0.0 5.0 0.0\n";
                 },
                 "a wind row is short or does not read"},
        BadInput{"mud_header_not_the_grid",
                 [](auto& f) {
                   f["case.sim"] += "MUD   case.mud\n";
                   f["case.mud"] = "40 8\n";
                 },
                 "Wrong mud field file: case.mud: line 1: the header 40 8 does not fit the grid of 10 x 6"},
        BadInput{"mud_negative",
                 [](auto& f) {
                   f["case.sim"] += "MUD   case.mud\n";
                   std::string m = "10 6\n";
                   for (int j = 0; j < 6; ++j) m += std::string(j == 2 ? " 0.0 -0.01" : " 0.0 0.0") + " 0 0 0 0 0 0 0 0\n";
                   f["case.mud"] = m;
                 },
                 "File: case.mud, the value of cell (2, 4), line 4"},
        BadInput{"friction_rows_short",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = "10 6\n0.01 0.01 0.01 0.01 0.01 0.01 0.01 0.01 0.01 0.01\n";
                 },
                 "case.frc: line 2: the field is short or a value does not read"},
        // every value of the friction, reflection, mud and wind files in its
        // range, no value or row beyond the size line (a row a line: cell
        // (i, j) stands on line 8 - j)
        BadInput{"friction_nan",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = field_file("10 6", 1, 3, 4, 0, "nan");
                 },
                 "File: case.frc, the value of cell (3, 4), line 4"},
        BadInput{"friction_inf",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = field_file("10 6", 1, 10, 1, 0, "inf");
                 },
                 "File: case.frc, the value of cell (10, 1), line 7"},
        BadInput{"friction_negative",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "3");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = field_file("10 6", 1, 1, 6, 0, "-0.5");
                 },
                 "File: case.frc, the value of cell (1, 6), line 2"},
        BadInput{"friction_row_of_11",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = field_file("10 6", 1, 10, 5, 0, "0.01 0.02");
                 },
                 "case.frc: line 3: the line holds more values than row 5's 10"},
        BadInput{"friction_row_of_7",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 7, "1");
                   f["case.sim"] += "FRIC  case.frc\n";
                   f["case.frc"] = field_file("10 6", 1, 0, 0, 0, "", "0.01 0.01 0.01 0.01 0.01 0.01 0.01\n");
                 },
                 "case.frc: line 8: values after the field's 6 rows of 10"},
        BadInput{"forward_reflection_nan",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 8, "2");
                   f["case.sim"] += "FREF  case.frf\n";
                   f["case.frf"] = field_file("10 6 10.0", 1, 5, 2, 0, "nan");
                 },
                 "File: case.frf, the value of cell (5, 2), line 6"},
        BadInput{"forward_reflection_negative",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 8, "2");
                   f["case.sim"] += "FREF  case.frf\n";
                   f["case.frf"] = field_file("10 6 10.0", 1, 2, 3, 0, "-0.5");
                 },
                 "File: case.frf, the value of cell (2, 3), line 5"},
        BadInput{"backward_reflection_row_of_11",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 9, "2");
                   f["case.sim"] += "BREF  case.brf\n";
                   f["case.brf"] = field_file("10 6 10.0", 1, 10, 6, 0, "0.3 0.3");
                 },
                 "Wrong backward reflection field file: case.brf: line 2: the line holds more values"},
        BadInput{"mud_nan",
                 [](auto& f) {
                   f["case.sim"] += "MUD   case.mud\n";
                   f["case.mud"] = field_file("10 6 10.0", 1, 4, 4, 0, "nan");
                 },
                 "File: case.mud, the value of cell (4, 4), line 4"},
        BadInput{"mud_row_of_11",
                 [](auto& f) {
                   f["case.sim"] += "MUD   case.mud\n";
                   f["case.mud"] = field_file("10 6 10.0", 1, 10, 2, 0, "0.01 0.01");
                 },
                 "case.mud: line 6: the line holds more values than row 2's 10"},
        BadInput{"wind_nan",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   f["case.wnd"] = wind_records(1, 2, 5, "nan");
                 },
                 "File: case.wnd, the wind of cell (2, 5), line 4"},
        BadInput{"wind_row_of_11_pairs",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   f["case.wnd"] = wind_records(2, 10, 3, "5.00 0.0 5.00");
                 },
                 "case.wnd: line 6: the line holds more values than row 3's 10 wind pairs"},
        BadInput{"current_row_of_11_pairs",
                 [](auto& f) {
                   set_value(f["case.opt"], 1, 1, "1");
                   f["case.sim"] += "CURR  case.cur\n";
                   f["case.cur"] = wind_records(1, 10, 4, "0.01 0.0 0.01");
                 },
                 "case.cur: line 5: the line holds more values than row 4's 10 current pairs"},
        // a row too many in the first record: before, read as the second
        // record's index line, that record's wind turned
        BadInput{"wind_record_of_7_rows",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   std::string row;
                   for (int c = 0; c < 10; ++c) row += " 5.00 0.00";
                   f["case.wnd"] = wind_records(2, 0, 0, "", row + "\n");
                 },
                 "case.wnd: line 9: a line of 20 wind values stands where a record's index line would"},
        BadInput{"wind_last_record_of_7_rows",
                 [](auto& f) {
                   f["case.sim"] += "WIND  case.wnd\n";
                   std::string row;
                   for (int c = 0; c < 10; ++c) row += " 5.00 0.00";
                   f["case.wnd"] = wind_records(1, 0, 0, "", row + "\n");
                 },
                 "case.wnd: line 9: a line of 20 wind values stands where a record's index line would"},
        // the structure file: every line read, the count filled
        BadInput{"structure_line_not_read",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "3\n2 2 1 -1\nbreakwater at 3 3\n4 4 1 -1\n";
                 },
                 "case.str: line 3: \"breakwater at 3 3\" does not read as a structure line"},
        BadInput{"structure_value_nan",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "2\n2 2 1 -1\n3 3 3 nan\n";
                 },
                 "case.str: line 3: \"3 3 3 nan\" does not read as a structure line"},
        BadInput{"structure_count_not_filled",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "3\n2 2 1 -1\n3 3 1 -1\n";
                 },
                 "case.str: line 3: the file ends after 2 of the 3 structure lines"},
        BadInput{"structure_line_past_the_count",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "1\n2 2 1 -1\n3 3 1 -1\n";
                 },
                 "case.str: line 3: a structure line past the 1"},
        BadInput{"structure_title_line",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "Harbour structures\n1\n2 2 1 -1\n";
                 },
                 "case.str: line 1: \"Harbour structures\" is not the count of structure lines"},
        BadInput{"structure_file_empty",
                 [](auto& f) {
                   f["case.sim"] += "STRUC case.str\n";
                   f["case.str"] = "";
                 },
                 "case.str: line 1: the file is empty"},
        BadInput{"std_dat_iwet_2", [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 2 0 0 0\n"; },
                 "std.dat: line 1: option iwet is 2; it must be -3 to 1"},
        BadInput{"std_dat_negative_akap", [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 0 0 0 0 -1.0\n"; },
                 "std.dat: line 1: option akap is -1"},
        BadInput{"std_dat_word", [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 0 x 0 0\n"; },
                 "std.dat: line 1: value 8 (option ibf) does not read as a whole number: \"x\""},
        BadInput{"std_dat_ibk_bound", [](auto& f) { f["std.dat"] = "0 0 7 0 0 0 0 0 0 0\n"; },
                 "std.dat: line 1: value 3 (the lower bound of option ibk) is 7; it must be 0 to 3"},
        BadInput{"std_dat_26_values",
                 [](auto& f) { f["std.dat"] = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0 0\n"; },
                 "std.dat: line 1: the line holds 26 values; it holds 25"},
        BadInput{"std_dat_kout_beyond_room",
                 [](auto& f) { f["std.dat"] = "0 0 0 0 5000 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n"; },
                 "std.dat: line 1: value 5 (option kout) is 5000; it must be -4000 to 4000"},
        BadInput{"twenty_sixth_value",
                 [](auto& f) {
                   std::string& o = f["case.opt"];
                   o.insert(o.find('\n'), " 0");
                 },
                 "case.opt: line 1: the line holds 26 values; the options are 25"},
        BadInput{"unknown_tag", [](auto& f) { f["case.opt"] = "0 !iprp\n1 !igrv\n"; },
                 "case.opt: line 2: the tag of \"1 !igrv\" is not an option's tag"},
        // the water-level file the simulation file names (60 levels a record)
        BadInput{"eta_missing", [](auto& f) { f["case.sim"] += "ETA   case.eta\n"; },
                 "Could not find file: case.eta (the wave water-level file)"},
        BadInput{"eta_empty",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   f["case.eta"] = "";
                 },
                 "Wave water-level file case.eta ends before its first record"},
        BadInput{"eta_short",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   f["case.eta"] = "levels\n1\n0.1 0.2 0.3\n";
                 },
                 "case.eta: line 3: the file ends before the 60 water levels"},
        BadInput{"eta_text",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   f["case.eta"] = "levels\n1\nlow water at noon\n";
                 },
                 "case.eta: line 3: a water level does not read as a number"},
        // a water-level file of more levels than the grid's 60 cells
        BadInput{"eta_more_levels_than_cells",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   std::string e = "levels\n1\n";
                   for (int k = 0; k < 80; ++k) e += "0.1\n";
                   f["case.eta"] = e;
                 },
                 "case.eta: line 63: after the first record's 60 levels (10 x 6 cells) the file holds values that "
                 "make no whole record: record 2 (its time label here) ends before its 60 levels"},
        BadInput{"eta_more_levels_on_the_line",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   std::string e = "levels\n1\n";
                   for (int k = 0; k < 80; ++k) e += " 0.1";
                   f["case.eta"] = e + "\n";
                 },
                 "case.eta: line 3: the line holds more values than the first record's 60 levels (10 x 6 cells)"},
        BadInput{"eta_bytes",
                 [](auto& f) {
                   f["case.sim"] += "ETA   case.eta\n";
                   f["case.eta"] = std::string("\x89\x01\xfe\x7f\n\x13\x00\xc4\n\xee\xa0\x02\x9d\n", 12);
                 },
                 "case.eta: line 3: a water level does not read as a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A wind file of the 10 x 6 grid: records 1, 2, ... of a uniform wind of
// 5, 10, ... m/s along the grid.
std::string wind_file(int records) {
  std::string s = "10 6\n";
  for (int r = 1; r <= records; ++r) {
    s += std::to_string(r) + "\n";
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 10; ++i) s += " " + std::to_string(5 * r) + ".0 0.0";
      s += "\n";
    }
  }
  return s;
}

// The wind cycle counter "wind1.dat" in the working folder: a wind file of
// that name, or a file there that is not a counter, stops the run before
// the counter is written and keeps the file's bytes; the run writes none
// of its outputs.
TEST(WaveRunCounters, TheWindCounterNeverWritesOverAUsersFile) {
  struct Case {
    const char* name;
    const char* wind_line;  // the WIND line of the simulation file
    std::string counter;    // what lies at wind1.dat
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"wind file named like the counter", "WIND  wind1.dat\n", wind_file(4),
       {"named like one of its cycle counters: wind1.dat", "line 8 (WIND) of the wave simulation file case.sim",
        "wind cycle counter (in the working folder)"}},
      {"a copy of the wind file at the counter", "WIND  gusts.dat\n", wind_file(4),
       {"A file that is not a cycle counter lies where the wave model keeps its wind cycle counter: wind1.dat",
        "it holds 29 lines that are not blank, the first \"10 6\""}},
      {"a counter of two numbers", "WIND  gusts.dat\n", "2 3\n", {"its line \"2 3\" is not one whole number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir("wave_counter");
    auto f = beach_case(10, 6, 1);
    f["case.sim"] += c.wind_line;
    f["gusts.dat"] = wind_file(4);
    f["wind1.dat"] = c.counter;
    RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
    EXPECT_EQ(read_file(dir + "/wind1.dat"), c.counter);
    EXPECT_FALSE(std::filesystem::exists(dir + "/wavfld"));
  }
}

// Each run in a folder takes the next cycle, and with it the next wind
// record, and says so; a first steering cycle starts again at record 1.
TEST(WaveRunCounters, EachRunInAFolderTakesTheNextWindRecord) {
  const std::string dir = make_temp_dir("wave_counter_cycles");
  auto f = beach_case(10, 6, 1);
  f["case.sim"] += "WIND  gusts.dat\n";
  f["gusts.dat"] = wind_file(4);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    RunResult r = run_case(dir, f);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string c = std::to_string(cycle);
    for (const std::string& w :
         {"You are in Cycle " + c, "Wind record " + c + " of gusts.dat (cycle " + c + ")",
          " Wind Index = " + c + ".0", "wind1.dat now holds " + c + ": the next run in this folder takes cycle " +
                                         std::to_string(cycle + 1)})
      EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
    EXPECT_EQ(read_file(dir + "/wind1.dat"), " " + c + "\n");
  }
  std::filesystem::rename(dir + "/case.sim", dir + "/1swsteer.sim");
  RunResult r = run_command(std::string("timeout 120 ") + VRX2D_EXE + " 1swsteer.sim", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Wind record 1 of gusts.dat (cycle 1)"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/wind1.dat"), " 1\n");
}

// A wind file as users write it: records apart by blank and comment lines,
// an index line with a date and a word after the index, a row over two
// lines, blank lines at the end. Each spectrum takes the next record, and
// after the last the first again.
TEST(WaveRunWindFile, RecordsApartByBlankAndCommentLinesAreEachRead) {
  const std::string dir = make_temp_dir("wave_wind_layout");
  auto f = beach_case(10, 6, 3);
  f["case.sim"] += "WIND  case.wnd\n";
  std::string w = "10 6\n";
  for (int r = 1; r <= 2; ++r) {
    w += std::to_string(r) + " 2024-05-0" + std::to_string(r) + " storm\n";
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 10; ++i) w += (i == 5 ? "\n " : " ") + std::to_string(5 * r) + ".0 0.0";
      w += "\n";
    }
    w += "\n! the next record\n\n";
  }
  f["case.wnd"] = w + "\n\n";
  RunResult r = run_case(dir, f);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::size_t at = 0;
  for (int k : {1, 2, 1}) {
    at = r.out.find(" Wind Index = " + std::to_string(k) + ".0", at);
    ASSERT_NE(at, std::string::npos) << "record " << k << "\n" << r.out;
    ++at;
  }
}

// A counter at the largest whole number: the next cycle cannot be counted,
// so the run stops before writing it (it never writes a negative cycle);
// one below it runs at once, each spectrum passing over only the records
// of the file's last round, and writes the largest.
TEST(WaveRunCounters, ACounterAtTheLimitNeverWraps) {
  const std::string dir = make_temp_dir("wave_counter_limit");
  auto f = beach_case(10, 6, 2);
  f["case.sim"] += "WIND  gusts.dat\n";
  f["gusts.dat"] = wind_file(4);
  f["wind1.dat"] = "2147483647\n";
  RunResult r = run_case(dir, f);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("it holds 2147483647, the largest cycle a counter holds"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/wind1.dat"), "2147483647\n");
  write_file(dir + "/wind1.dat", "2147483646\n");
  r = run_command(std::string("timeout 20 ") + VRX2D_EXE + " case.sim", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 3000);
  EXPECT_EQ(read_file(dir + "/wind1.dat"), " 2147483647\n");
  // 2147483646 records passed over before each spectrum: 2147483646 = 2 mod 4
  // from the file's start, then 2 more after the first spectrum's record 3
  EXPECT_NE(r.out.find("Wind record 3 of gusts.dat"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Wind record 2 of gusts.dat"), std::string::npos) << r.out;
}

// The second-file and nest counters belong to the runs that read them: a
// user's wave1.dat does not stop a run of two view passes without a second
// spectrum file, nor a nest1.dat a run of boundary points without nest.dat,
// and neither is written.
TEST(WaveRunCounters, CountersOfFilesNotReadAreLeftAlone) {
  for (const char* counter : {"wave1.dat", "nest1.dat"}) {
    SCOPED_TRACE(counter);
    const std::string dir = make_temp_dir("wave_counter_unused");
    auto f = beach_case(10, 6, 1);
    if (std::string(counter) == "wave1.dat") {
      f = beach_case(10, 6, 1, "0 0 0 0 -1 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 1 0");
    } else {
      // one boundary point: the spectrum file's multi-point form
      f = beach_case(10, 6, 1, "0 0 0 0 -1 1 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0");
      std::string& e = f["case.eng"];
      const std::size_t l1 = e.find('\n');
      e.replace(0, l1, "8 35 1 0.0");
      const std::size_t l3 = e.find('\n', e.find('\n', l1 + 1) + 1);
      e.insert(l3 + 1, "5.0 30.0\n");
    }
    f[counter] = "my notes\nof the survey\n";
    RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_EQ(read_file(dir + "/" + counter), "my notes\nof the survey\n");
  }
}

// Codes given a meaning by the wave model beyond their last listed one run,
// up to the largest whole number: igrav, irunup and iwnd act as their last
// code, imud 1 and up as no mud and below 0 as the viscous mud, every
// negative iprp as -1 (the fast mode).
TEST(WaveRunOptions, CodesBeyondTheirLastRunAsIt) {
  const struct {
    const char* name;
    int option;
    const char* value;
  } cases[] = {{"igrav", 16, "2147483647"}, {"irunup", 17, "2147483647"}, {"iwnd", 19, "2147483647"},
               {"imud", 18, "2147483647"},  {"imud", 18, "-2147483648"},  {"iprp", 0, "-2147483648"},
               {"iprp", 0, "-3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const std::string dir = make_temp_dir("wave_codes");
    auto f = beach_case(10, 6, 1);
    set_value(f["case.opt"], 1, c.option, c.value);
    const RunResult r = run_case(dir, f);
    EXPECT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_FALSE(read_file(dir + "/wavfld").empty());
  }
}

#endif  // VRX2D_EXE

// A stop signal noted before the first spectrum's march ends a wave run
// alone within that march: nothing of the spectrum is written, and the run
// says so (not "between two wave runs").
TEST_F(WaveDriverTest, AStopSignalInTheMarchIsReportedThere) {
  auto f = beach_case(12, 6, 2, kOpt, "");
  for (const auto& [name, text] : f) write_file(dir_ + "/" + name, text);
  wave_settings.wave_path = dir_ + "/";
  wave_settings.sim_file = "case.sim";
  EXPECT_EXIT(
      {
        RUN_STOP_SIGNALS();
        std::raise(SIGTERM);
        testing::internal::CaptureStdout();
        WAVE_MODEL();
        testing::internal::GetCapturedStdout();
        if (run_stopped_by != SIGTERM) ::_exit(2);
        if (wave_stop_place() != "within the march of wave run 1, which is not written") ::_exit(3);
        if (lines_of(read_file(dir_ + "/wavfld")).size() > 1) ::_exit(4);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Coupled contract ----

class WaveCoupled : public WaveDriverTest {};

TEST_F(WaveCoupled, LaterCallsSkipTheSetUpAndReadTheNextSpectrum) {
  auto f = beach_case(12, 6, 2, kOpt, "");
  for (const auto& [name, text] : f) write_file(dir_ + "/" + name, text);
  wave_settings.coupled = true;
  wave_settings.wave_path = dir_ + "/";
  wave_settings.sim_file = "case.sim";
  wave_settings.steering_interval = 3600;
  testing::internal::CaptureStdout();
  WAVE_MODEL();
  std::string out = testing::internal::GetCapturedStdout();
  WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.itms, 1);
  EXPECT_EQ(w.itime, 1);
  EXPECT_EQ(wave_run.steering_counter, 1);
  EXPECT_EQ(w.irs, 1);  // a coupled run always has radiation stresses
  EXPECT_EQ(w.NI, 12);
  // The coupling writes the water level; a value below -900 counts as 0.
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 12; ++i) w.eta(i, j) = 0.25f;
  w.eta(3, 3) = -950.0f;
  testing::internal::CaptureStdout();
  WAVE_MODEL();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("VRX-Wave V-3.2"), std::string::npos);
  EXPECT_EQ(out.find("FILE FOUND"), std::string::npos);
  EXPECT_EQ(w.itms, 2);
  EXPECT_EQ(w.itime, 2);
  EXPECT_EQ(wave_run.steering_counter, 2);
  EXPECT_EQ(w.etaf(3, 3), 0.0f);
  EXPECT_EQ(w.dep(3, 3), w.dep0(3, 3));
  EXPECT_NEAR(w.dep(4, 3), w.dep0(4, 3) + 0.25f, 1e-6);
  // Past the last spectrum: calm waves and one warning.
  testing::internal::CaptureStdout();
  WAVE_MODEL();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "WARNING"), 1);
  EXPECT_NE(out.find("case.eng is exhausted"), std::string::npos);
  testing::internal::CaptureStdout();
  WAVE_MODEL();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "WARNING"), 0);
  EXPECT_EQ(w.itms, 4);
  EXPECT_EQ(wave_run.steering_counter, 4);
}

TEST_F(WaveCoupled, AContinuedRunCountsItsStepsOnFromItsSettings) {
  // the run continues after two steering steps: its first wave run is the
  // third step, and its wave field is stamped 2 h on the steering clock
  auto f = beach_case(12, 6, 4, "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0", "");
  f["case.sim"] += "XMDF  case.h5\n";
  for (const auto& [name, text] : f) write_file(dir_ + "/" + name, text);
  wave_settings.coupled = true;
  wave_settings.wave_path = dir_ + "/";
  wave_settings.sim_file = "case.sim";
  wave_settings.steering_interval = 3600;
  wave_settings.steering_counter = 2;
  for (int call = 3; call <= 4; ++call) {
    testing::internal::CaptureStdout();
    WAVE_MODEL();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wave_run.steering_counter, call);
  }
  hid_t h = H5Fopen((dir_ + "/case_out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(h, 0);
  hid_t d = H5Dopen2(h, "Dataset/Height/Times", H5P_DEFAULT);
  ASSERT_GE(d, 0);
  double t[2] = {0, 0};
  EXPECT_GE(H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, t), 0);
  EXPECT_EQ(t[0], 2.0);
  EXPECT_EQ(t[1], 3.0);
  H5Dclose(d);
  H5Fclose(h);
}

// The wave model takes what it needs of a coupled run through its settings:
// no source of its library includes the coupling's headers, nor does the
// library link it.
TEST(WaveLibrary, StandsBelowTheCoupling) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(VRX_SOURCE_DIR) / "src" / "wave";
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string text = read_file(e.path().string());
    ++files;
    EXPECT_EQ(text.find("#include \"coupling/"), std::string::npos) << e.path();
    if (e.path().filename() == "CMakeLists.txt") {
      EXPECT_EQ(text.find("vrx_coupling"), std::string::npos);
    }
  }
  EXPECT_GT(files, 20);
}

TEST_F(WaveCoupled, RestartSkipsTheSpectraBeforeTheFlowTime) {
  auto f = beach_case(8, 4, 4, kOpt, "");
  for (const auto& [name, text] : f) write_file(dir_ + "/" + name, text);
  WAVE_GRID_DATA& w = wave;
  wave_settings.coupled = true;
  wave_settings.steering_interval = 3600;
  wave_run.cold_start = false;
  wave_run.flow_time = 7200;
  wave_units.spc.open(dir_ + "/case.eng");
  w.spectrum.assign(WAVE_MAX_FREQ, WAVE_MAX_DIR, 0.0f);
  testing::internal::CaptureStdout();
  WAVE_SPECTRUM_START();
  WAVE_SPECTRUM_BEGIN();
  w.itms = 1;
  EXPECT_TRUE(WAVE_SPECTRUM_READ());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Skipping 2 spectra"), std::string::npos);
  EXPECT_EQ(w.itime, 3);
}

}  // namespace
}  // namespace vrx::test
