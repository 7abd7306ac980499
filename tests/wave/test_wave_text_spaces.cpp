// The wave model's text files as other editors write them: a simulation file
// that begins with a byte-order mark, no-break spaces after a key, an options
// line of Unicode spaces longer than any fixed width, a spectrum file with a
// DOS end-of-file byte; messages show invisible bytes by their code.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/case_files.h"
#include "support/test_support.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::wave_text_spaces {
namespace {

#ifdef VRX2D_EXE

const std::string kOpt = "0 1 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0";
// A spectrum of two frequencies and three directions: its header and rows.
const std::string kSpectrumHead = "2 3\n0.1 0.2\n";
std::string spectrum(int k) { return std::to_string(k) + " 0 0 0.1 0\n0 0 0\n0 0.01 0\n"; }

// The simulation file: `head` its first line, `sep` what stands between
// each key and its file's name.
std::string sim_text(const std::string& head = "VRX       0.0 0.0 0.0", const std::string& sep = "  ",
                     const std::string& opt = "waves.opt", const std::string& eng = "waves.eng") {
  return head + "\nOPTS" + sep + opt + "\nDEP" + sep + "waves.dep\nSPECTR" + sep + eng + "\nWAVE" + sep +
         "wavfld.dat\n";
}

// Writes the basin, the wave files and `files`, then runs `what` (a control
// file, coupled; a simulation file, the wave model alone).
test::RunResult run(const std::string& tag, const std::map<std::string, std::string>& files, const std::string& what) {
  const std::string dir = test::make_temp_dir("wave_text_" + tag);
  std::map<std::string, std::string> all = {
      {"basin.cart", test::cart_text(6, 4, 50.0, 5.0)},
      {"waves.opt", kOpt + "\n"},
      {"waves.eng", kSpectrumHead + spectrum(1)},
  };
  std::string dep = "12 8 25.0\n";
  for (int j = 0; j < 8; ++j) dep += "5.0 5.0 5.0 5.0 5.0 5.0 5.0 5.0 5.0 5.0 5.0 5.0\n";
  all["waves.dep"] = dep;
  for (const auto& [name, text] : files) all[name] = text;
  for (const auto& [name, text] : all) test::write_file(dir + "/" + name, text);
  if (what.ends_with(".sim")) return test::run_command(std::string("timeout 120 ") + VRX2D_EXE + " " + what, dir);
  return test::run_bounded(what, dir);
}

const std::string kCoupled = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n"
                             "WAVE_SIM_FILE case.sim\nSTEERING_INTERVAL 1 hrs\nEND_PARAMETERS\n";

// Every white space separates in the wave model's files as in the flow's,
// and a byte-order mark is nothing: each of these runs as the plain files do.
TEST(WaveTextSpaces, AnyWhiteSpaceSeparatesAndAByteOrderMarkIsNothing) {
  std::string wide;  // the options with three em spaces between them: 190 bytes
  for (char c : kOpt) wide += c == ' ' ? std::string("\xE2\x80\x83\xE2\x80\x83\xE2\x80\x83") : std::string(1, c);
  ASSERT_GT(wide.size(), 150u);
  const struct {
    const char* tag;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"byte_order_mark", {{"case.sim", "\xEF\xBB\xBF" + sim_text()}}},
      // UTF-8 and Latin-1 no-break spaces in a row, tabs, form feeds.
      {"spaces_of_every_kind",
       {{"case.sim", "VRX\xA0\xA0\xA0" "0.0\xC2\xA0\xC2\xA0" "0.0\t0.0\nOPTS\xC2\xA0\xC2\xA0waves.opt\nDEP\xA0\xA0"
                     "waves.dep\nSPECTR\t\fwaves.eng\nWAVE\xE2\x80\x83\xE2\x80\x83wavfld.dat\n"},
        {"waves.eng", "2\xA0\xA0" "3\n0.1\xC2\xA0\xC2\xA0" "0.2\n1 0 0 0.1 0\n0\t0\f0\n0\xA0\xA0" "0.01 0\n"}}},
      {"long_options_line", {{"case.sim", sim_text()}, {"waves.opt", wide + "\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    std::map<std::string, std::string> files = c.files;
    files["run.vxcards"] = kCoupled;
    const test::RunResult r = run(c.tag, files, "run.vxcards");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  }
}

// An end-of-file byte before a spectrum would leave that spectrum and those
// after it uncomputed without a word: the run stops naming the file and both
// lines. At the end of the file, before white space alone, it ends the file.
TEST(WaveTextSpaces, AnEndOfFileByteEndsASpectrumFileOnlyBeforeWhiteSpace) {
  const std::string alone = "0 0 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
  const std::string two = kSpectrumHead + spectrum(1);
  const struct {
    const char* tag;
    std::string eng;
    int spectra;  // computed; 0: the run stops
  } cases[] = {
      {"two_spectra", two + spectrum(2), 2},
      {"before_the_second", two + "\x1A\n" + spectrum(2), 0},
      {"at_the_end", two + spectrum(2) + "\x1A\r\n\x1A \n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, {{"case.sim", sim_text()}, {"waves.opt", alone}, {"waves.eng", c.eng}},
                                  "case.sim");
    if (c.spectra == 0) {
      EXPECT_EQ(r.exit_code, 1) << r.out;
      for (const char* part : {"ERROR: Cannot read input file: waves.eng",
                               "Named by: line 4 (SPECTR) of the wave simulation file case.sim",
                               "Line 6 holds an end-of-file byte (0x1A), and text follows it: line 7 begins \"2 0 0 "
                               "0.1 0\""})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
      EXPECT_EQ(r.out.find("inside time loop"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("inside time loop, itms = " + std::to_string(c.spectra)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("inside time loop, itms = " + std::to_string(c.spectra + 1)), std::string::npos) << r.out;
  }
}

// A message that quotes a line of the simulation file shows a byte that
// would show as nothing by its code.
TEST(WaveTextSpaces, SimulationFileMessagesShowInvisibleBytesByTheirCode) {
  const test::RunResult r =
      run("invisible", {{"case.sim", sim_text("\x7FVRX\x01      0.0 0.0 0.0")}, {"run.vxcards", kCoupled}}, "run.vxcards");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("the first word must be VRX, GORMIK or MOREL: \"<0x7F>VRX<0x01>      0.0 0.0 0.0\""),
            std::string::npos)
      << r.out;
}

#endif  // VRX2D_EXE

}  // namespace
}  // namespace vrx::wave_text_spaces
