// A wave run alone stopped by a bad input, over an earlier complete run in
// the same folder: every input is read through before the run advances its
// cycle counter or begins an output, so the stop leaves every file of the
// folder as it was (the diagnostic file aside), the counter wind1.dat and
// the wave file wavfld_out.h5 included. Run as a user runs it ("vrx2d
// case.sim" on files written here).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {
namespace wave_setup_stop_test {

constexpr int kNi = 8, kNj = 4, kSpectra = 4;

// A field of kNi x kNj values or pairs a record, rows from the last to the
// first, each record after its index line.
std::string records(const std::string& head, int n, const std::string& cell) {
  std::string s = head;
  for (int r = 1; r <= n; ++r) {
    s += std::to_string(r) + "\n";
    for (int j = kNj; j >= 1; --j) {
      for (int i = 1; i <= kNi; ++i) s += " " + cell;
      s += "\n";
    }
  }
  return s;
}

// A sloping basin under a swell of kSpectra records, with currents, winds
// and water levels of one record a spectrum, and the wave file in XMDF.
std::map<std::string, std::string> basin() {
  std::map<std::string, std::string> f;
  f["case.sim"] =
      "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nCURR  case.cur\n"
      "WIND  case.wnd\nETA   case.eta\nWAVE  wavfld.dat\n";
  f["case.opt"] = "0 1 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n";
  std::string d = std::to_string(kNi) + " " + std::to_string(kNj) + " 20.0\n";
  for (int j = kNj; j >= 1; --j) {
    for (int i = 1; i <= kNi; ++i) d += " " + std::to_string(6.0 - 0.5 * i);
    d += "\n";
  }
  f["case.dep"] = d;
  const int nf = 4, nd = 5;
  std::string e = std::to_string(nf) + " " + std::to_string(nd) + "\n 0.08 0.10 0.12 0.14\n";
  for (int r = 1; r <= kSpectra; ++r) {
    e += std::to_string(r) + " 0.0 0.0 0.1 0.0\n";
    for (int i = 0; i < nf; ++i) e += i == 1 ? " 0.0 0.02 0.1 0.02 0.0\n" : " 0.0 0.0 0.01 0.0 0.0\n";
  }
  f["case.eng"] = e;
  f["case.cur"] = records(std::to_string(kNi) + " " + std::to_string(kNj) + "\n", kSpectra, "0.05 0.0");
  f["case.wnd"] = records(std::to_string(kNi) + " " + std::to_string(kNj) + "\n", kSpectra, "3.0 0.0");
  f["case.eta"] = records("levels\n", kSpectra, "0.1");
  return f;
}

// Every file of a folder but the diagnostic file, by name, with its bytes.
std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "VRX_DIAG.txt")
      m[e.path().filename().string()] = read_file(e.path().string());
  return m;
}

// The lines of a text from `line` (1-based) on are dropped.
std::string cut_at(const std::string& text, int line) {
  std::string s;
  std::size_t p = 0;
  for (int k = 1; k < line && p < text.size(); ++k) {
    const std::size_t e = text.find('\n', p);
    s += text.substr(p, e - p + 1);
    p = e + 1;
  }
  return s;
}

#ifdef VRX2D_EXE

RunResult run_in(const std::string& dir) {
  return run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir);
}

TEST(WaveSetUpStop, LeavesEveryFileOfTheRunBeforeAndItsCycle) {
  // A file spoilt: its lines from `keep` + 1 on dropped (keep > 0), or the
  // first `old` after the text `after` (its last `old` for "") replaced.
  struct Case {
    const char* name;
    const char* file;
    int keep;
    const char* after;
    const char* old;
    const char* with;
    const char* message;
  };
  const int table = 5;  // a spectrum's header line and its 4 lines of energies
  const std::vector<Case> cases = {
      {"a depth grid short of a row", "case.dep", kNj, "", "", "", "case.dep"},
      {"an option outside its values", "case.opt", 0, "", "0 1 0 0", "0 1 9 0", "case.opt"},
      {"a spectrum file cut inside its third record", "case.eng", 2 + 2 * table + 2, "", "", "",
       "the file ends inside a spectrum table"},
      {"a spectrum energy that is not a number in the last record", "case.eng", 0, "", "0.1 0.02", "nan 0.02",
       "case.eng: lines"},
      {"a current file whose second record holds a word", "case.cur", 0, "\n2\n", "0.05", "fast", "case.cur: line"},
      {"a current of 200 m/s in the last record", "case.cur", 0, "", "0.05", "200.", "case.cur"},
      {"a wind file cut inside its third record", "case.wnd", 2 + 2 * (kNj + 1) + 2, "", "", "", "case.wnd: line"},
      {"a level file whose last record is short", "case.eta", 2 + 3 * (kNj + 1) + 1, "", "", "", "case.eta: line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir("wave_setup_stop");
    auto f = basin();
    for (const auto& [name, text] : f) write_file(dir + "/" + name, text);
    const RunResult first = run_in(dir);
    ASSERT_EQ(first.exit_code, 0) << first.out;
    ASSERT_TRUE(std::filesystem::exists(dir + "/wavfld_out.h5"));
    ASSERT_EQ(read_file(dir + "/wind1.dat"), " 1\n");
    std::string& t = f[c.file];
    if (c.keep > 0) t = cut_at(t, c.keep + 1);
    if (*c.old) {
      const std::size_t at = *c.after ? t.find(c.old, t.find(c.after)) : t.rfind(c.old);
      t.replace(at, std::string(c.old).size(), c.with);
    }
    for (const auto& [name, text] : f) write_file(dir + "/" + name, text);
    const auto before = folder(dir);
    const RunResult r = run_in(dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("You are in Cycle"), std::string::npos) << r.out;
    const auto after = folder(dir);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      const auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or went";
    }
    // the corrected rerun takes the cycle the stopped run would have
    for (const auto& [name, text] : basin()) write_file(dir + "/" + name, text);
    const RunResult again = run_in(dir);
    ASSERT_EQ(again.exit_code, 0) << again.out;
    EXPECT_NE(again.out.find("Wind record 2 of case.wnd (cycle 2)"), std::string::npos) << again.out;
  }
}

#endif

}  // namespace wave_setup_stop_test
}  // namespace vrx::test
