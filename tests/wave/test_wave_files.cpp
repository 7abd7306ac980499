// Files of the wave driver read and written one step at a time: the
// simulation file, options and "std.dat", the depth grid and water level,
// structures, field files, cycle counters and the result records.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using WaveFiles = WaveDriverTest;

// Runs f while GoogleTest holds standard output and returns what was printed. GoogleTest allows
// one capture at a time, so f must not call quiet, read_options or read_depth, which start
// captures of their own.
std::string quiet(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// ---- Simulation file ----

TEST_F(WaveFiles, SimFilePlacesEveryNameInItsDirectory) {
  // The simulation file lies two folders below the test directory, so a name that comes back
  // without this prefix shows that the directory of the file was not put in front of it.
  const std::string d = dir_ + "/data/runs/";
  write_file(d + "bay.sim", "VRX       100.0 200.0 30.0\nDEP   bay.dep\nSPECTR data/bay.eng\n");
  WAVE_SIM_READ(d + "bay.sim");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.files[1], d + "bay.dep");
  EXPECT_EQ(w.files[3], d + "bay.eng");  // the folder of the name is dropped
  // No line of the file names the options file, so index 0 shows that a default name is given the
  // directory too, whereas "setup.wav" at index 19 stays bare.
  EXPECT_EQ(w.files[0], d + "options.std");
  EXPECT_EQ(w.files[18], d + "bay_out.h5");
  EXPECT_EQ(w.files[19], "setup.wav");
  EXPECT_EQ(w.x0, 100.0);
  EXPECT_EQ(w.y0, 200.0);
  EXPECT_EQ(w.azimuth, 30.0f);
  EXPECT_NEAR(w.sin_az, 0.5f, 1e-6);
}

TEST_F(WaveFiles, SimFileKeysAndTheLastLineRule) {
  // A key takes the first six characters of its line, padded with blanks, and the file name
  // follows. "SPEC2 " and "XMDF  " are both six wide, so the padding in this text must be kept
  // when lines are edited.
  write_file("./case.sim",
             "VRX       0 0 0\nSPEC2 second.spc\ndep   lower.dep\nXMDF  given.h5\nWIND  wind.2015.dat\n");
  WAVE_SIM_READ("case.sim");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.files[16], "second.spc");
  EXPECT_EQ(w.files[3], "spec.in");   // the second spectrum key leaves the first alone
  EXPECT_EQ(w.files[6], "spec.out");  // default names of the incident and saved spectra
  EXPECT_EQ(w.files[1], "dep.in");    // a lower-case key is ignored
  EXPECT_EQ(w.files[17], "wind.2015.dat");
  // The output name is the last line's file name cut at its first dot plus "_out.h5":
  // "wind.2015.dat" gives "wind", not "wind.2015".
  EXPECT_EQ(w.files[18], "wind_out.h5");  // from the last line, whatever XMDF said
}

// The incident spectrum's key is SPECTRUM cut to the key field: four to six
// letters of it read as that key, anything else names no file.
TEST_F(WaveFiles, SpectrumKeyAbbreviations) {
  const std::string word = "SPECTRUM";
  struct Case {
    std::string key;
    bool read;
  };
  // The cases are "SPEC  ", "SPECT ", "SPECTR", "SPE   " and "SPECIA", each six characters wide.
  // The last one begins with the accepted four letters but is no prefix of the full word, so
  // comparing four letters alone would fail this test.
  for (const Case& c : std::vector<Case>{{word.substr(0, 4) + "  ", true},
                                         {word.substr(0, 5) + " ", true},
                                         {word.substr(0, 6), true},
                                         {word.substr(0, 3) + "   ", false},
                                         {word.substr(0, 4) + "IA", false}}) {
    write_file("./case.sim", "VRX       0 0 0\n" + c.key + "given.eng\n");
    WAVE_SIM_READ("case.sim");
    // A key that is not accepted raises no error: the line is passed over and the spectrum keeps
    // its default name "spec.in".
    EXPECT_EQ(wave.files[3], c.read ? "given.eng" : "spec.in") << "key '" << c.key << "'";
  }
}

TEST_F(WaveFiles, SimFileWithBackslashesAndWithoutKeyLines) {
  // Backslashes separate folders too.
  write_file("./data\\runs\\bay.sim", "VRX       0 0 0\nDEP   bay.dep\n");
  // On a POSIX system a backslash is an ordinary character of a file name, so this is one file in
  // the working directory and no folders need to exist. The reader still has to split the name at
  // the backslashes to find the prefix "data\runs\".
  WAVE_SIM_READ("data\\runs\\bay.sim");
  EXPECT_EQ(wave.files[1], "data\\runs\\bay.dep");
  EXPECT_EQ(wave.files[18], "data\\runs\\bay_out.h5");
  // No key line: the simulation file's own name.
  write_file("./bay2.sim", "VRX       0 0 0\n");
  WAVE_SIM_READ("bay2.sim");
  EXPECT_EQ(wave.files[18], "bay2_out.h5");
  // A header word that is not accepted would leave every name at its
  // default: the run stops, naming the line.
  write_file("./bay3.sim", "NOPE      0 0 0\nDEP   other.dep\n");
  // The second argument of EXPECT_FATAL is matched as a regular expression, as the ".*" and
  // escaped brackets of later tests show. A dot in a file name therefore matches any character,
  // and literal brackets must be escaped.
  EXPECT_FATAL(WAVE_SIM_READ("bay3.sim"), "bay3.sim: line 1: the first word must be VRX, GORMIK or MOREL");
}

TEST_F(WaveFiles, MissingSimFileFallsBackToDefaults) {
  wave_settings.sim_file = "missing.sim";
  std::string name;
  // The name comes from wave_settings.sim_file and is handed back through the argument. "none" is
  // the word that makes WAVE_SIM_READ keep the default file names, as the steering test uses it.
  const std::string out = quiet([&] { WAVE_SIM_ARG(name); });
  EXPECT_EQ(name, "none");
  EXPECT_NE(out.find("!ERROR - Simulation file \"missing.sim\" not found, use defaults."),
            std::string::npos);
}

// ---- Options ----

void read_options(const std::string& text) {
  // Puts the text in opts.std, opens it on the options unit and reads it with the output thrown
  // away. The wave state is not reset first, so a test that reads twice calls WAVE_DRIVER_DEFAULTS
  // in between. Tests that need the printed messages open the unit themselves and use quiet.
  write_file("./opts.std", text);
  wave_units.opt.open("opts.std");
  testing::internal::CaptureStdout();
  WAVE_OPTIONS_READ();
  testing::internal::GetCapturedStdout();
}

TEST_F(WaveFiles, FixedFormOfTwentyFiveAndOfElevenValues) {
  // Values count by position: the 1st is iprp, the 5th kout, the 7th iwet, the 11th akap, the 15th
  // iwvbk, the 20th iwnd and the 25th iroll. A value added or dropped in the middle shifts the
  // meaning of those after it.
  read_options("2 1 1 2 3 1 -1 1 2 2 2.5 0.5 0.8 0.2 4 1 1 1 0 1 0 1 1 1 1\n");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.iprp, 2);
  EXPECT_EQ(w.kout, 3);
  EXPECT_EQ(w.iwet, -1);
  EXPECT_EQ(w.akap, 2.5f);
  EXPECT_EQ(w.bf, 0.5f);
  EXPECT_EQ(w.iwvbk, 4);
  EXPECT_EQ(w.iwnd, 1);
  EXPECT_EQ(w.ixmdf, 1);
  EXPECT_EQ(w.iroll, 1);
  EXPECT_TRUE(wave_run.opt_fixed);
  // Without this reset the 25 values read above would stay in place, and the short line below
  // could not show which fields it leaves at their defaults.
  WAVE_DRIVER_DEFAULTS();
  // Eleven values reach as far as akap. What lies beyond keeps its default, so ark is 0.5 and arkr
  // 0.3, not the 0.8 and 0.2 of the longer line.
  read_options("0 1 2 1 0 0 0 1 1 1 2.0\n");
  EXPECT_EQ(wave.akap, 2.0f);
  EXPECT_EQ(wave.ark, 0.5f);
  EXPECT_EQ(wave.arkr, 0.3f);
  EXPECT_EQ(wave.iproc, 1);
  EXPECT_EQ(wave.iview, 0);
}

TEST_F(WaveFiles, TaggedForm) {
  // In this form a line holds the value first and then its tag after "!", in any order. Tags that
  // are missing leave their defaults: iark stays 0 and ark 0.5 although iarkr and arkr are given.
  read_options("2 !iprp\n3.5 !akap\n1 !isolv\n0.7 !arkr\n1 !iarkr\n\n4 !iproc\n");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.iprp, 2);
  EXPECT_EQ(w.akap, 3.5f);
  EXPECT_EQ(w.isolv, 1);
  EXPECT_EQ(w.iproc, 1);  // only GSR runs on several threads
  EXPECT_EQ(w.arkr, 0.7f);
  EXPECT_EQ(w.iarkr, 1);
  EXPECT_EQ(w.iark, 0);
  EXPECT_EQ(w.ark, 0.5f);
  EXPECT_FALSE(wave_run.opt_fixed);
}

TEST_F(WaveFiles, TaggedFormResetsAndPointLists) {
  // The kout line is followed by as many "i j" lines as its value, here two. The inest line is
  // followed by one more line with 1 and then by the pair 7 8. These extra lines carry no tag, so
  // they must directly follow the line they belong to.
  write_file("./opts.std", "6.0 !akap\n2.0 !bf\n1 !ibf\n2 !kout\n 3 4\n 5 6\n\n1 !inest\n1\n 7 8\n");
  wave_units.opt.open("opts.std");
  const std::string out = quiet([] { WAVE_OPTIONS_READ(); });
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.akap, 4.0f);
  EXPECT_EQ(w.bf, 1.0f);
  EXPECT_NE(out.find("*** diffraction coef akap > 4, reset to 4 ***"), std::string::npos);
  EXPECT_NE(out.find("*** bed friction index bf > 3, reset to 1 ***"), std::string::npos);
  ASSERT_EQ(w.kout, 2);
  // The point lists count from 1, so index 2 is the second pair of the file, 5 and 6. Element 0 is
  // not a point.
  EXPECT_EQ(w.kout_i[2], 5);
  EXPECT_EQ(w.kout_j[2], 6);
  ASSERT_EQ(w.nnest, 1);
  EXPECT_EQ(w.nest_i[1], 7);
  EXPECT_EQ(w.nest_j[1], 8);
}

TEST_F(WaveFiles, TaggedValueAfterItsTagStops) {
  write_file("./opts.std", "!iprp 2\n");
  wave_units.opt.open("opts.std");
  // With the tag in front, no value can be read before it. The reader stops and names the file and
  // line instead of leaving iprp at its default unnoticed.
  EXPECT_FATAL(WAVE_OPTIONS_READ(), "opts.std: line 1");
}

TEST_F(WaveFiles, StdDatOfTwentyAndOfTwentyFiveValues) {
  // This std.dat has 20 values. The 9s stand at places where the result must come from the options
  // file instead: iprp ends as 1, not 9. From the same line iwet is taken as -1 although the
  // options file says 0, and akap and iwnd come from its 11th and 20th values.
  write_file("./std.dat", "9 9 0 9 7 9 -1 1 1 1 2.0 0.5 0.9 0.9 4 1 1 1 0 1\n");
  read_options("1 0 1 0 3 0 0 0 0 0\n");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.iprp, 1);
  EXPECT_EQ(w.kout, 3);  // replaced only by a complete line
  EXPECT_EQ(w.iwet, -1);
  EXPECT_EQ(w.akap, 2.0f);
  EXPECT_EQ(w.iwnd, 1);
  WAVE_DRIVER_DEFAULTS();
  // With all 25 values present std.dat also replaces ibk and kout: the options file gives 1 and 3,
  // and the run ends with 3 and 7. The change of ibk is announced in the output, which is why this
  // part captures it with quiet.
  write_file("./std.dat", "9 9 3 9 7 9 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n");
  write_file("./opts.std", "1 0 1 0 3\n");
  wave_units.opt.open("opts.std");
  const std::string out = quiet([] { WAVE_OPTIONS_READ(); });
  EXPECT_EQ(wave.ibk, 3);
  EXPECT_EQ(wave.kout, 7);
  EXPECT_NE(out.find("*** Reset dissipation index to 3 ***"), std::string::npos);
}

// Each code the wave model gives a meaning is taken as given: irs 2 and up
// (the set-up file), icur 2 and up (the current file again every spectrum),
// ibnd 1 and up (nested input), ibk 3 (the bulk flux), iprp 3, igrav 2,
// irunup 2, iroll as its strength, imud -1 (the viscous mud) and iwnd 2.
TEST_F(WaveFiles, EveryCodeWithAMeaningIsTaken) {
  // Each case holds the zero-based position of a value in the 25-value line, the code to put there
  // and a pointer to the member that must receive it. Position 3 is irs, for instance, and
  // position 24 iroll.
  const struct {
    int option, value;
    int WAVE_GRID_DATA::*field;
  } cases[] = {{3, 3, &WAVE_GRID_DATA::irs},    {3, 5, &WAVE_GRID_DATA::irs},    {1, 3, &WAVE_GRID_DATA::icur},
               {5, 3, &WAVE_GRID_DATA::ibnd},   {2, 3, &WAVE_GRID_DATA::ibk},    {0, 3, &WAVE_GRID_DATA::iprp},
               {16, 2, &WAVE_GRID_DATA::igrav}, {17, 2, &WAVE_GRID_DATA::irunup}, {24, 2, &WAVE_GRID_DATA::iroll},
               {18, -1, &WAVE_GRID_DATA::imud}, {19, 2, &WAVE_GRID_DATA::iwnd}};
  for (const auto& c : cases) {
    // A complete line of 25 plain settings in which one entry is changed per case. Keeping the
    // length at 25 matters, because a shorter line is read by other rules.
    std::vector<std::string> v = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1.0", "0.0", "0.5",
                                  "0.3", "2", "0", "0", "0", "0", "0", "0", "0", "1", "0", "0"};
    v[static_cast<std::size_t>(c.option)] = std::to_string(c.value);
    std::string line;
    for (const auto& t : v) line += t + " ";
    // Drops the code set by the case before, so that a field can hold the expected value only if
    // this line put it there.
    WAVE_DRIVER_DEFAULTS();
    read_options(line + "\n");
    EXPECT_EQ(wave.*c.field, c.value) << line;
  }
}

TEST_F(WaveFiles, OptionTableShowsTheValuesAfterTheResets) {
  WAVE_GRID_DATA& w = wave;
  // The two fields are set directly, without reading an options file, so the table must print the
  // state as it stands at the call.
  w.kout = -2;
  w.iwvbk = 2;
  const std::string out = quiet([] { WAVE_OPTIONS_TABLE(); });
  const auto l = lines_of(out);
  ASSERT_GE(l.size(), 9u);
  // The table comes in groups of three lines, so the headings are at 0, 3 and 6 and the values at
  // 1, 4 and 7. The column widths are compared exactly, and iwvbk is the 2 in the second row of
  // values.
  EXPECT_EQ(l[0], " iprp    icur    ibk     irs    kout     ibnd     iwet    ibf     iark    iarkr");
  EXPECT_EQ(l[1], "  1       0       0       0      -2       0       0       0       0       0");
  EXPECT_EQ(l[4], " 1.0000  0.0000  0.5000  0.3000   2       0       0       0       0       0");
  EXPECT_EQ(l[7], "  0       0       1       0       0");
}

// ---- Depth grid ----

std::string depth_text(int ni, int nj, const std::string& head, float d = 5.0f) {
  // Builds a depth file of one constant depth. Rows are written from nj down to 1 because the
  // first data line of a depth file is the top row of the grid. The head is passed through
  // unchanged, so it can carry a fourth number after the cell size.
  std::string s = head + "\n";
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) s += " " + fmt_F(d, 6, 2);
    s += "\n";
  }
  return s;
}

void read_depth(const std::string& text) {
  // Writes and opens the depth file, then runs the two steps in their fixed order: the header
  // gives the grid size, and the depths are read from the same open unit after it. As in
  // read_options, the state is not reset and the output is dropped.
  write_file("./dep.in", text);
  wave_units.dep.open("dep.in");
  testing::internal::CaptureStdout();
  WAVE_DEPTH_HEADER();
  WAVE_DEPTH_READ();
  testing::internal::GetCapturedStdout();
}

TEST_F(WaveFiles, DepthHeaderLimitsStop) {
  // The header alone must refuse 2501 columns, before any depth is read, so the file needs no data
  // lines.
  write_file("./dep.in", "2501 10 10.0\n");
  wave_units.dep.open("dep.in");
  EXPECT_FATAL(WAVE_DEPTH_HEADER(), "statically dimensioned");
  // A depth file of 5 by 2 cells is refused as well, while the 3 by 3 and 4 by 3 files of the next
  // tests are read. The 3 by 2 grids used elsewhere are set up by grid(), not read from a depth
  // file.
  write_file("./dep2.in", depth_text(5, 2, "5 2 10.0"));
  wave_units.dep.open("dep2.in");
  EXPECT_FATAL(WAVE_DEPTH_HEADER(), "dep2.in");
}

TEST_F(WaveFiles, DepthWithSquareAndVariableCells) {
  read_depth(depth_text(120, 80, "120 80 10.0"));
  EXPECT_EQ(wave.NI, 120);
  EXPECT_EQ(wave.dys(80), 10.0f);
  // 120 columns of 10 give the length 1200.
  EXPECT_EQ(wave.xlen, 1200.0f);
  EXPECT_EQ(wave.dep(120, 80), 5.0f);
  WAVE_DRIVER_DEFAULTS();
  // The 999.0 after the cell size announces that the cell widths follow the depths: first one dx
  // per column, then one dy per row. The lists 1 2 3 4 and 5 6 7 give dxs(4) = 4 and ylen = 5 + 6
  // + 7 = 18.
  std::string t = depth_text(4, 3, "4 3 10.0 999.0");
  read_depth(t + "1 2 3 4\n5 6 7\n");
  EXPECT_EQ(wave.dxs(4), 4.0f);
  EXPECT_EQ(wave.dys(3), 7.0f);
  EXPECT_EQ(wave.ylen, 18.0f);
  WAVE_DRIVER_DEFAULTS();
  // Three widths for four columns are too few. Reading goes on with a message, and both directions
  // fall back to the cell size 10 of the header, so a partly read list is not kept.
  write_file("./dep.in", t + "1 2 3\n");
  wave_units.dep.open("dep.in");
  const std::string out = quiet([] {
    WAVE_DEPTH_HEADER();
    WAVE_DEPTH_READ();
  });
  EXPECT_NE(out.find("*** Incomplete dx dy arrays ***"), std::string::npos);
  EXPECT_EQ(wave.dxs(4), 10.0f);
  EXPECT_EQ(wave.dys(3), 10.0f);
}

TEST_F(WaveFiles, DepthClampsAndCalmThreshold) {
  for (int iwet : {0, 1}) {
    WAVE_DRIVER_DEFAULTS();
    wave.iwet = iwet;
    // The first data line is row 3. With iwet 0 the shallow 0.005 is kept and -35 is cut to -20;
    // with iwet 1 both become -10.
    read_depth("3 3 5.0\n0.005 -35 2.5\n2.0 2.0 2.0\n2.0 2.0 2.0\n");
    EXPECT_EQ(wave.dep(1, 3), iwet == 1 ? -10.0f : 0.005f);
    EXPECT_EQ(wave.dep(2, 3), iwet == 1 ? -10.0f : -20.0f);
    // The calm threshold depends on the depths: this grid, at most 2.5 deep, gets 0.001, and the
    // one below with a cell of 3.5 gets 0.05.
    EXPECT_EQ(wave.hsmin, 0.001f);
  }
  WAVE_DRIVER_DEFAULTS();
  // One cell of 3.5 is enough to raise the threshold. It also sets hbmax1, which is 0.78 times the
  // greatest depth, 2.73 here.
  read_depth("3 3 5.0\n3.5 1 1\n1 1 1\n1 1 1\n");
  EXPECT_EQ(wave.hsmin, 0.05f);
  EXPECT_NEAR(wave.hbmax1, 0.78f * 3.5f, 1e-6);
}

TEST_F(WaveFiles, ShortDepthRowStopsNamingTheFile) {
  write_file("./dep.in", "3 3 5.0\n1 1 1\n1 1 1\n1 1\n");
  wave_units.dep.open("dep.in");
  testing::internal::CaptureStdout();
  WAVE_DEPTH_HEADER();
  testing::internal::GetCapturedStdout();
  EXPECT_FATAL(WAVE_DEPTH_READ(), "dep.in: line 4");
}

TEST_F(WaveFiles, WaterLevelGapsAreFilled) {
  // Rows and columns count from 1, so element 0 of the two lists below is a filler. The value 999
  // marks a gap in the water level.
  Array2<float> wl(2, 5, 0.0f), d(2, 5, 3.0f);
  d(1, 1) = 4.0f;  // column 1: rows 1 and 2 differ
  const float col1[6] = {0, 0.5f, 0.2f, 999, 0.4f, 999};
  const float col2[6] = {0, 0.1f, 0.3f, 999, 999, 0.6f};
  for (int j = 1; j <= 5; ++j) {
    wl(1, j) = col1[j];
    wl(2, j) = col2[j];
  }
  // The gaps are filled in place. In column 1, row 3 becomes (0.2 + 0.4) / 2 = 0.3. Two gaps in a
  // row cannot be averaged, since a neighbour would itself be 999, so both become 0. Row 1 may
  // change even when it holds a value: in column 2 its 0.1 gives way to the 0.3 of row 2, as the
  // depths there are equal.
  wave_fill_levels(wl, d);
  EXPECT_NEAR(wl(1, 3), 0.3f, 1e-6);  // mean of its neighbours
  EXPECT_EQ(wl(1, 1), 0.5f);           // depths of rows 1 and 2 differ
  EXPECT_EQ(wl(1, 5), 0.4f);           // top row takes row 4
  EXPECT_EQ(wl(2, 3), 0.0f);           // two gaps one above the other
  EXPECT_EQ(wl(2, 4), 0.0f);
  EXPECT_EQ(wl(2, 1), 0.3f);           // equal depths: row 1 takes row 2
}

TEST_F(WaveFiles, WaterLevelFileRaisesTheDepths) {
  wave.files[11] = "eta.in";
  // The level rows follow the first two lines and run from the top row down, like the depths. The
  // 999 of cell (2, 2) lies between 0.5 above and 0.1 below, so it becomes 0.3 before it is added
  // to the depth 2.5.
  write_file("./eta.in", "title\n1.0\n0.5 0.5 0.5\n0.2 999 0.2\n0.1 0.1 0.1\n");
  read_depth("3 3 5.0\n1 2 3\n1.5 2.5 3.5\n2 3 4\n");
  EXPECT_TRUE(wave.etafile);
  EXPECT_NEAR(wave.dep(1, 3), 1.5f, 1e-6);
  EXPECT_NEAR(wave.dep(2, 2), 2.5f + 0.3f, 1e-6);
  EXPECT_NEAR(wave.eta(2, 2), 0.3f, 1e-6);
}

// ---- Structures ----

class Structures : public WaveDriverTest {
 protected:
  // The base set-up comes first, then a 10 by 10 grid of cell size 10 with depth 2 throughout. The
  // tests change single cells of it before they read a structure file.
  void SetUp() override {
    WaveDriverTest::SetUp();
    grid(10, 10, 10, [](int, int) { return 2.0f; });
  }
  // Reads the text as the structure file and returns what was printed. The number on its first
  // line is the count of the records after it and has to agree with the text.
  std::string run(const std::string& text) {
    write_file("./struct.dat", text);
    wave_units.strc.open("struct.dat");
    return quiet([] { WAVE_STRUCTURES(); });
  }
};

TEST_F(Structures, EveryKindChangesItsCells) {
  WAVE_GRID_DATA& w = wave;
  w.etaf(7, 7) = 0.5f;
  w.dep(7, 7) = 1.5f;
  // Nine records follow the count, each with i, j, kind and a value; "5 7" gives only the cell and
  // is counted as kind 1. Of the three kind 3 records, 5.0 exceeds the depth of 2 and 0.01 is too
  // thin, so only the 1.0 of cell (3, 5) remains.
  const std::string out = run(
      "9\n5 7\n3 3 3 5.0\n3 4 3 0.01\n3 5 3 1.0\n6 6 6 3.0\n7 7 6 3.0\n8 8 4 -1000\n"
      "9 8 2 -1\n9 9 2 1.5\n");
  EXPECT_EQ(w.nfeat, 1);
  EXPECT_EQ(w.dep(5, 7), -10.0f);
  // Floating breakwaters: too deep and too thin are ignored.
  EXPECT_EQ(w.nbw, 3);
  EXPECT_EQ(w.kbw[1], 3);
  EXPECT_EQ(w.dep(6, 6), 3.0f);
  // A kind 6 record puts its value into dep and keeps the former depth in dbw: cell (6, 6) goes
  // from 2 to 3 and dbw holds 2.
  EXPECT_EQ(w.dbw[2], 2.0f);
  // The water level counts once: max(1.5, 3.0 + 0.5).
  EXPECT_EQ(w.dep(7, 7), 3.5f);
  EXPECT_EQ(w.dbw[3], 1.5f);
  EXPECT_EQ(w.nmnd, 1);
  // For the value -1000 the crest is taken from the cell itself, minus its depth of 2, and the
  // depth is left alone.
  EXPECT_EQ(w.zmnd[1], -2.0f);
  EXPECT_EQ(w.dep(8, 8), 2.0f);
  ASSERT_EQ(w.nrun, 2);
  // A negative run-up value likewise takes the crest from the depth, -2, and leaves the cell wet.
  // The positive 1.5 of the second record turns cell (9, 9) into land of that height, with depth
  // -1.5.
  EXPECT_EQ(w.zrun[1], -2.0f);
  EXPECT_EQ(w.dep(9, 8), 2.0f);
  EXPECT_EQ(w.zrun[2], 1.5f);
  EXPECT_EQ(w.dep(9, 9), -1.5f);
  // No test line sets irs. Reading the structures raised it to 2.
  EXPECT_EQ(w.irs, 2);
  EXPECT_NE(out.find("Total Struc 1 Cell(s)= 1"), std::string::npos);
  EXPECT_NE(out.find("Total Struc 3 Cell(s)= 1"), std::string::npos);
  EXPECT_NE(out.find("Total Struc 6 Cell(s)= 2"), std::string::npos);
  EXPECT_NE(out.find("Total Struc 4/5 Cell(s)= 1"), std::string::npos);
}

TEST_F(Structures, CellOutsideTheGridStopsNamingItsLine) {
  write_file("./struct.dat", "2\n1 1 1 -1\n11 3 1 -1\n");
  wave_units.strc.open("struct.dat");
  EXPECT_FATAL(WAVE_STRUCTURES(), "struct.dat: line 3");
}

TEST_F(Structures, AutomaticRunUpNeedsLand) {
  WAVE_GRID_DATA& w = wave;
  w.irunup = 1;
  // Depths below zero are land. Cell (3, 4), 0.5 high, becomes a run-up cell with crest 0.5, while
  // cell (4, 4) at 4.0 is not taken, so nrun is 1.
  w.dep(3, 4) = -0.5f;
  w.dep(4, 4) = -4.0f;
  // The cells are changed after grid() has run, so the least depth is set by hand to agree with
  // them.
  w.dmin = -4.0f;
  std::string out = run("1\n2 2 2 1.0\n");
  EXPECT_NE(out.find("*** Automatic Runup trigger ***"), std::string::npos);
  ASSERT_EQ(w.nrun, 1);  // the file's run-up line is not read
  EXPECT_EQ(w.irun[1], 3);
  EXPECT_EQ(w.zrun[1], 0.5f);
  // Without land the file's run-up cells are read.
  WAVE_DRIVER_DEFAULTS();
  grid(10, 10, 10, [](int, int) { return 2.0f; });
  wave.irunup = 1;
  // Only 0.005 above the water, too little to count as land, so the automatic choice does not
  // start and the record of cell (2, 2) is used.
  wave.dep(3, 4) = -0.005f;
  wave.dmin = -0.005f;
  out = run("1\n2 2 2 1.0\n");
  ASSERT_EQ(wave.nrun, 1);
  EXPECT_EQ(wave.irun[1], 2);
}

// ---- Field files ----

TEST_F(WaveFiles, ReflectionFieldOfAnotherCellSizeStops) {
  // 10.000001f is the next float above 10, so the cell size in the file differs from the grid's by
  // the smallest possible step. The test holds only while the two are compared exactly.
  grid(3, 2, 10.000001f, [](int, int) { return 2.0f; });
  wave.iark = 2;
  wave.files[14] = "forward.dat";
  write_file("./forward.dat", "3 2 10.0\n0.5 0.5 0.5\n0.5 0.5 0.5\n");
  EXPECT_FATAL(WAVE_FIELD_FILES(), "Wrong forward reflection field file");
}

TEST_F(WaveFiles, MudFieldHeaderAndPlacement) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  w.files[12] = "mud.dat";
  w.imud = 0;
  // a header that is not the grid's size stops, naming the file; the cell
  // size may be left off, as in the friction file
  write_file("./mud.dat", "bad header\n");
  EXPECT_FATAL(WAVE_FIELD_FILES(), "mud.dat: line 1");
  w.imud = 0;
  write_file("./mud.dat", "3 2\n1 2 3\n4 5 6\n");
  quiet([] { WAVE_FIELD_FILES(); });
  EXPECT_EQ(w.imud, 0);
  write_file("./mud.dat", "3 2 10.0\n1 2 3\n4 5 6\n");
  quiet([] { WAVE_FIELD_FILES(); });
  EXPECT_EQ(w.imud, 0);
  // The header is examined by WAVE_FIELD_FILES, but the values are placed by WAVE_PASS_FIELDS on
  // the local grid, which must be built before it.
  wave_build_local(1);
  quiet([] { WAVE_PASS_FIELDS(); });
  // The first record fills the last local column, its first value the top row.
  EXPECT_EQ(w.mud(2, 3), 1.0f);
  // On the turned grid own cell (i, j) goes to local (j, 4 - i). The 3 of own cell (3, 2)
  // therefore lands at (2, 1), and the 4 of own cell (1, 1) at (1, 3).
  EXPECT_EQ(w.mud(2, 1), 3.0f);
  EXPECT_EQ(w.mud(1, 3), 4.0f);
}

TEST_F(WaveFiles, CurrentFileOfAnotherSizeStops) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  wave.icur = 1;
  wave.itms = 1;
  wave.files[2] = "current.in";
  // The file is 2 by 3 and the grid 3 by 2. Both have six cells, so comparing the number of cells
  // would not notice the difference; each side has to be compared.
  write_file("./current.in", "2 3\n1\n0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  wave_build_local(0);
  EXPECT_FATAL(WAVE_PASS_FIELDS(), "current.in: line 1");
}

// ---- Steering cycles and counter files ----

TEST_F(WaveFiles, SteeringCyclesStartThenContinueTheSwellFiles) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  for (int cycle : {1, 2}) {
    WAVE_SIM_READ("none");  // default file names
    // The cycle number is the part of the file name in front of "swsteer.sim", and it must end up
    // in iidate.
    w.sim_name = dir_ + "/" + std::to_string(cycle) + "swsteer.sim";
    w.iwet = -3;
    w.ixmdf = 0;
    quiet([] { WAVE_OPEN_OUTPUTS(); });
    EXPECT_EQ(w.isteer, 1);
    EXPECT_EQ(w.iidate, cycle);
    wave_units.swell.line("cycle " + std::to_string(cycle));
    // Replacing the whole set of units drops the open files, as the end of a run would, so the
    // second cycle has to find the files on disk and continue them.
    wave_units = WAVE_UNITS();
  }
  // The heading appears once: cycle 1 writes it and cycle 2 adds its line behind the first one.
  EXPECT_EQ(read_file("swell.wav"), " 3 2 10.0\ncycle 1\ncycle 2\n");
  EXPECT_EQ(read_file("sea.wav"), " 3 2 10.0\n");
  // A cycle field that is not a number: cycle 0 and a warning.
  int c = 7;
  std::string out = quiet([&] { EXPECT_TRUE(wave_steer_name("/runs/xswsteer.sim", c)); });
  EXPECT_EQ(c, 0);
  EXPECT_NE(out.find("WARNING"), std::string::npos);
  EXPECT_TRUE(wave_cycle1_name("C:\\runs\\1swsteer.sim"));
  EXPECT_TRUE(wave_cycle1_name("1swsteer.sim"));
  // The number in front of "swsteer.sim" is taken whole. Looking only at its last digit would
  // mistake cycle 11 for cycle 1 and start the files again.
  EXPECT_FALSE(wave_cycle1_name("/runs/11swsteer.sim"));
}

TEST_F(WaveFiles, WindCycleCounter) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  write_file("./wind.dat", "1 1\n");
  WAVE_GRID_DATA& w = wave;
  w.sim_name = "case.sim";
  // WAVE_WIND_DETECT reads the counter and WAVE_CYCLES_ADVANCE writes it back one higher. With no
  // wind1.dat present the first run is cycle 1 and leaves a 1.
  std::string out = quiet([] {
    WAVE_WIND_DETECT();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_EQ(w.windflag, 1);
  EXPECT_EQ(read_file("wind1.dat"), " 1\n");
  EXPECT_NE(out.find("     You are in Cycle 1"), std::string::npos);
  quiet([] {
    WAVE_WIND_DETECT();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_EQ(read_file("wind1.dat"), " 2\n");
  // icycw is the number read from the file, that is the cycles already done, while the file has
  // moved on to 2.
  EXPECT_EQ(w.icycw, 1);
  // A leftover 5 must not carry over into a new series: the name of steering cycle 1 restarts the
  // count, and the file holds 1 afterwards instead of 6.
  write_file("./wind1.dat", "5\n");
  w.sim_name = dir_ + "/1swsteer.sim";
  out = quiet([] {
    WAVE_WIND_DETECT();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_NE(out.find("*** Wind Steering No.1 Cycle ***"), std::string::npos);
  EXPECT_EQ(read_file("wind1.dat"), " 1\n");
}

TEST_F(WaveFiles, SecondWaveFileCycleSkipsTheSpectraOfEarlierCycles) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  std::string t = "2 2 1\n0.1 0.2\n";
  // Four spectra, each with an identifier line that begins with its number and one line of 2 x 2
  // values. The number makes it visible where reading will go on.
  for (int k = 1; k <= 4; ++k) t += std::to_string(k) + " 0 0 0.1 0 0 0 0.5\n1 2 3 4\n";
  write_file("./wave.spc", t);
  // Two cycles are done, so two spectra are skipped and the next line of the unit is the
  // identifier line of spectrum 3. The counter then moves on to 3.
  write_file("./wave1.dat", "2\n");
  w.files[16] = "wave.spc";
  w.iview = 2;
  w.sim_name = dir_ + "/3swsteer.sim";
  const std::string out = quiet([] {
    WAVE_SECOND_WAVE_FILE();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_EQ(w.wave2, 1);
  EXPECT_EQ(w.npts2, 1);
  EXPECT_NE(out.find("2nd Wave File header = 2 2 1"), std::string::npos);
  EXPECT_EQ(read_file("wave1.dat"), " 3\n");
  std::string line;
  ASSERT_TRUE(wave_units.spc2.read_line(line));
  EXPECT_EQ(line.substr(0, 2), "3 ");
}

TEST_F(WaveFiles, NestCycleCounterAdvancesWithNestDat) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  // nest.dat lies in the working directory and is found there by its fixed name. With ibnd at 1
  // its presence sets nestfile and makes the counter nest1.dat advance.
  write_file("./nest.dat", "2 3 1 0.0\n0.1 0.2\n");
  write_file("./spectrum.in", "2 3\n0.1 0.2\n");
  w.ibnd = 1;
  w.sim_name = "case.sim";
  wave_units.spc.open("spectrum.in");
  std::string out = quiet([] {
    WAVE_SPECTRUM_START();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_TRUE(w.nestfile);
  EXPECT_EQ(read_file("nest1.dat"), " 1\n");
  EXPECT_NE(out.find(" *** nest.dat FILE FOUND ***"), std::string::npos);
  // A first steering cycle starts the counter again.
  write_file("./nest1.dat", "4\n");
  WAVE_DRIVER_DEFAULTS();
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  wave.ibnd = 1;
  wave.sim_name = dir_ + "/1swsteer.sim";
  // The unit was read from by the first start, so the spectrum file is opened again to begin at
  // its header.
  wave_units.spc.open("spectrum.in");
  out = quiet([] {
    WAVE_SPECTRUM_START();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_NE(out.find("*** Start Steering No.1 Cycle ***"), std::string::npos);
  // The 4 in nest1.dat is not taken over: the count is 0 during the first steering cycle and 1 is
  // written after it.
  EXPECT_EQ(wave.ncycle, 0);
  EXPECT_EQ(read_file("nest1.dat"), " 1\n");
}

// A file at a counter's name that is not a counter (more than one line,
// not one whole number, below 0, empty, a folder) stops the step that
// reads or writes that counter, naming it, and keeps its bytes; so does a
// file of the wave model named like a counter, at the set-up.
TEST_F(WaveFiles, ACounterIsNeverWrittenOverAFileThatIsNotOne) {
  // Pairs a counter file with the shortest set-up that makes the wave model read it. The steps
  // write their other input files themselves, so they run in any order.
  struct Counter {
    const char* name;
    std::function<void()> step;
  };
  const std::vector<Counter> counters = {
      {"wind1.dat",
       [] {
         write_file("./wind.dat", "1 1\n");
         WAVE_WIND_DETECT();
       }},
      {"wave1.dat",
       [] {
         std::string t = "2 2 1\n0.1 0.2\n";
         for (int k = 1; k <= 3; ++k) t += std::to_string(k) + " 0 0 0.1 0 0 0 0.5\n1 2 3 4\n";
         write_file("./second.spc", t);
         wave.files[16] = "second.spc";
         wave.iview = 2;
         // The second-wave counter is tried under a steering name of cycle 2, because cycle 1
         // would start the count again.
         wave.sim_name = "/runs/2swsteer.sim";
         WAVE_SECOND_WAVE_FILE();
       }},
      {"nest1.dat",
       [] {
         write_file("./nest.dat", "2 3 1 0.0\n0.1 0.2\n");
         write_file("./spectrum.in", "2 3\n0.1 0.2\n");
         wave.ibnd = 1;
         wave.sim_name = "case.sim";
         wave_units.spc.open("spectrum.in");
         WAVE_SPECTRUM_START();
       }},
  };
  // Holds what is put at the counter's name and the reason the message must give for refusing it.
  struct Content {
    const char* text;  // nullptr: a folder
    const char* why;
  };
  const std::vector<Content> contents = {
      {"10 6\n1\n 5.0 0.0 5.0 0.0\n", "holds 3 lines that are not blank, the first \"10 6\""},
      {"3 4\n", "its line \"3 4\" is not one whole number"},
      {"two\n", "its line \"two\" is not one whole number"},
      {"-2\n", "it holds -2; a cycle is 0 or more"},
      {"\n \n", "it holds no number"},
      {nullptr, "it is a folder"},
  };
  for (const Counter& c : counters)
    for (const Content& k : contents) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.why);
      grid(3, 2, 10, [](int, int) { return 2.0f; });
      // The round before may have left a file or a folder of this name, and neither could take the
      // place of the other without being removed first.
      std::filesystem::remove_all(c.name);
      if (k.text) write_file(std::string("./") + c.name, k.text);
      else std::filesystem::create_directory(c.name);
      // The "(.|\n)*" lets the reason stand on a later line of the message than the file name.
      EXPECT_FATAL(c.step(), std::string("A file that is not a cycle counter lies where the wave model keeps "
                                         "its .*: ") + c.name + "(.|\n)*" + k.why);
      if (k.text) {
        EXPECT_EQ(read_file(c.name), k.text);
      }
      // The step has set fields such as ibnd, iview and the file names. They are cleared so that
      // the next counter starts from the defaults.
      WAVE_DRIVER_DEFAULTS();
    }
  // A counter as a user writes it, with blank lines and blanks around it, is one.
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  write_file("./wind.dat", "1 1\n");
  std::filesystem::remove_all("wind1.dat");
  // Blank lines, blanks around the number and a carriage return are accepted. The file is then
  // written in the model's own form, so 4 comes back as " 5" on a single line.
  write_file("./wind1.dat", "\n  4 \r\n\n");
  quiet([] {
    WAVE_WIND_DETECT();
    WAVE_CYCLES_ADVANCE();
  });
  EXPECT_EQ(wave.icycw, 4);
  EXPECT_EQ(read_file("wind1.dat"), " 5\n");
}

TEST_F(WaveFiles, AFileOfTheModelNamedLikeACounterStopsTheSetUp) {
  // The keys fill six columns and the name follows after another blank. The message shows the key
  // without its padding, hence the rtrim in the expected text.
  for (const auto& [key, name] : {std::pair{"SPECTR", "nest1.dat"}, std::pair{"SPEC2", "wave1.dat"},
                                  std::pair{"WIND  ", "wind1.dat"}}) {
    SCOPED_TRACE(key);
    write_file("./case.sim", std::string("VRX       0 0 0\n") + key + " " + name + "\n");
    EXPECT_FATAL(WAVE_COUNTERS_CHECK("case.sim"), std::string("named like one of its cycle counters: ") + name +
                                                      "(.|\n)*line 2 \\(" + std::string(rtrim(key)) +
                                                      "\\) of the wave simulation file case.sim");
  }
  // The output of a line too, and a counter reached by a link.
  write_file("./case.sim", "VRX       0 0 0\nSELHT wave1.dat\n");
  EXPECT_FATAL(WAVE_COUNTERS_CHECK("case.sim"), "named like one of its cycle counters: wave1.dat");
  write_file("./case.sim", "VRX       0 0 0\nWIND  mywind.dat\n");
  write_file("./mywind.dat", "1 1\n");
  // wind1.dat now leads to the wind file itself, so writing the counter would overwrite the wind
  // data although the two names differ. Comparing names alone would not find this.
  ASSERT_EQ(symlink("mywind.dat", "wind1.dat"), 0);
  EXPECT_FATAL(WAVE_COUNTERS_CHECK("case.sim"), "named like one of its cycle counters: mywind.dat");
  EXPECT_EQ(read_file("mywind.dat"), "1 1\n");
  // Other names pass; the wave state is left as it was.
  std::filesystem::remove("wind1.dat");
  // The check has to read the simulation file to learn its names, but it must not store them. This
  // mark in the spectrum's place would be replaced by a default if it did.
  wave.files[3] = "kept.eng";
  WAVE_COUNTERS_CHECK("case.sim");
  EXPECT_EQ(wave.files[3], "kept.eng");
}

// ---- Records of the result files ----

TEST_F(WaveFiles, IdentifierRecordsReadBackTheirLabels) {
  WAVE_GRID_DATA& w = wave;
  struct Case {
    double x;
    const char *field, *companion, *setup;
  };
  // Each case gives an index and the three records made from it. An index such as 202301151230
  // needs a double: it is too large for a 32-bit integer and has more digits than a float can
  // hold.
  const Case cases[] = {
      {12, "      12\n", "       12\n", "      0000012\n"},
      {202301151230.0, " 202301151230\n", " 202301151230\n", " 2023011     51230\n"},
      {202301100930.0, " 202301100930\n", " 202301100930\n", " 202301100930\n"},
      {202301000005.0, " 202301000005\n", " 202301000005\n", " 202301000005\n"},
  };
  for (const Case& c : cases) {
    // The last five digits go to itime and the rest to idate: 202301151230 becomes 2023011 and
    // 51230. Leading zeros of itime are lost, as 00930 becomes 930, so the records must put them
    // back.
    wave_index_split(c.x, w.idate, w.itime);
    EXPECT_EQ(wave_id_record(0), c.field);
    EXPECT_EQ(wave_id_record(1), c.companion);
    EXPECT_EQ(wave_id_record(2), c.setup);
  }
  // In a steering run the companion record carries the cycle number from iidate, while the field
  // record still shows the index 12.
  w.isteer = 1;
  w.iidate = 3;
  wave_index_split(12, w.idate, w.itime);
  EXPECT_EQ(wave_id_record(1), " 3\n");
  EXPECT_EQ(wave_id_record(0), "      12\n");
}

class Records : public WaveDriverTest {
 protected:
  // Gives the output tests a 3 by 2 grid of depth 2 with the fields that the earlier run steps
  // would have filled: the greatest depth, a time index and the value 1 throughout ivar2, which is
  // walked by its single index from 1.
  void SetUp() override {
    WaveDriverTest::SetUp();
    grid(3, 2, 10, [](int, int) { return 2.0f; });
    WAVE_GRID_DATA& w = wave;
    w.dmax = 2.0f;
    w.itime = 5;
    for (std::size_t i = 1; i <= w.ivar2.size(); ++i) w.ivar2(i) = 1;
  }
};

TEST_F(Records, WaveFieldBlocksOfATurnedGrid) {
  WAVE_GRID_DATA& w = wave;
  wave_build_local(1);  // local 2 x 3
  w.nis = w.NI;
  w.njs = w.NJ;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 2; ++i) {
      // The height spells out its own local cell, so 0.230 in the result is column 2, row 3.
      // Direction 0 comes out as 90 because of the quarter turn of the grid.
      w.hs_fld(i, j) = 0.1f * i + 0.01f * j;
      w.tp_fld(i, j) = 1.0f;
      w.dir_fld(i, j) = 0.0f;
    }
  wave_units.wavfld.open("wavfld", false);
  quiet([] { WAVE_OUT_ASCII(); });
  wave_units.wavfld.close();
  // Own row 2 is local column 2 from the top local row down.
  EXPECT_EQ(read_file("wavfld"),
            "       5\n"
            "  0.230  0.220  0.210\n"
            "  0.130  0.120  0.110\n"
            "  1.0  1.0  1.0\n"
            "  1.0  1.0  1.0\n"
            "  90.0  90.0  90.0\n"
            "  90.0  90.0  90.0\n");
}

TEST_F(Records, OutputDirectionsAreWrappedNotClamped) {
  // the mean directions the coupling reads after the outputs: turned by the
  // grid's quarter turns and wrapped to (-180, 180], never cut at -99.9
  WAVE_GRID_DATA& w = wave;
  struct Case {
    int irot;
    float in[3], out[3];
  };
  // Turn 0 leaves the angles alone. Turn 1 adds 90: 100 becomes 190 and wraps to -170, -120
  // becomes -30 and -180 becomes -90.
  for (const Case& c : {Case{0, {-120.0f, -179.0f, 45.0f}, {-120.0f, -179.0f, 45.0f}},
                        Case{1, {100.0f, -120.0f, -180.0f}, {-170.0f, -30.0f, -90.0f}}}) {
    wave_build_local(c.irot);
    w.nis = w.NI;
    w.njs = w.NJ;
    w.iview = 0;
    for (int j = 1; j <= w.NJ; ++j)
      for (int i = 1; i <= w.NI; ++i) {
        w.hs_fld(i, j) = 0.5f;
        w.tp_fld(i, j) = 8.0f;
        // The three angles are spread over the cells by (i + j) % 3, and the same expression picks
        // the expected value below, so each cell is compared with its own input.
        w.dir_fld(i, j) = c.in[(i + j) % 3];
      }
    quiet([] { WAVE_OUT_ASCII(); });
    for (int j = 1; j <= w.NJ; ++j)
      for (int i = 1; i <= w.NI; ++i)
        EXPECT_NEAR(w.dir_fld(i, j), c.out[(i + j) % 3], 1e-3f) << "irot " << c.irot << " cell " << i << "," << j;
  }
}

TEST_F(Records, SelectedPointRecord) {
  WAVE_GRID_DATA& w = wave;
  wave_build_local(0);
  w.nis = 3;
  w.njs = 2;
  w.kout = -1;
  // One selected point, cell (1, 1), with a filler at element 0 because the lists count from 1.
  w.kout_i = {0, 1};
  w.kout_j = {0, 1};
  w.ixmdf = 1;
  w.itime = 7;
  w.hs_fld(1, 1) = 0.5f;
  w.tp_fld(1, 1) = 8.0f;
  w.dir_fld(1, 1) = 15.0f;
  w.ibrk(1, 1) = 1;
  wave_units.selhts.open("selhts.out", false);
  quiet([] { WAVE_OUT_ASCII(); });
  wave_units.selhts.close();
  EXPECT_EQ(read_file("selhts.out"),
            "            7    1    1  0.500  8.00   15.0    0.00  0.00    0.0    0.00  0.00    0.0"
            "     1  0.250   0.00\n");
}

TEST_F(Records, NestSpectraBelowAtAndAboveTheWorkingFrequencies) {
  WAVE_GRID_DATA& w = wave;
  wave_build_local(0);
  w.nis = 3;
  w.njs = 2;
  w.ixmdf = 1;
  w.itime = 3;
  w.nnest = 1;
  w.nest_i = {0, 2};
  w.nest_j = {0, 1};
  w.nf = 6;
  // The six output frequencies lie below, on, between and above the two working ones, 0.1 and
  // 0.15. Element 0 is unused.
  const float fin[7] = {0, 0.05f, 0.1f, 0.125f, 0.15f, 0.175f, 0.2f};
  for (int n = 1; n <= 6; ++n) w.freq[n] = fin[n];
  w.nd = w.ndw = 3;
  w.nfw = 2;
  w.freqw[1] = 0.1f;
  w.freqw[2] = 0.15f;
  w.hs_fld(2, 1) = 0.5f;
  w.tp_fld(2, 1) = 10.0f;
  // The solver's point spectra: one point, 1.0 at the first working
  // frequency and 2.0 at the second.
  w.spt_np = 1;
  w.col_nf = 2;
  w.col_nd = 3;
  w.spec_pt.assign(1 * 2 * 3, 0.0f);
  for (int m = 1; m <= 3; ++m) {
    // The array is flat with the point running fastest, then the frequency, then the direction:
    // point + points x ((n - 1) + 2 x (m - 1)). The second frequency in direction 3 is element 5,
    // the last of the six.
    w.spec_pt[0 + 1 * ((1 - 1) + 2 * (m - 1))] = 1.0f;
    w.spec_pt[0 + 1 * ((2 - 1) + 2 * (m - 1))] = 2.0f;
  }
  wave_units.nest.open("nest.out", false);
  quiet([] { WAVE_OUT_ASCII(); });
  wave_units.nest.close();
  const std::string row = "    %s    %s    %s\n";
  auto rec = [](const char* v) { return std::string("    ") + v + "    " + v + "    " + v + "\n"; };
  // At 0.05, below the working range, the record is 0. At 0.125 it is the mean of 1 and 2. Above
  // 0.15 it falls evenly to 0 at 0.2, so 0.175 gives 1. In the heading 0.1000 is 1 / 10 s, and
  // 15.00 and 5.00 are the centre of cell (2, 1).
  EXPECT_EQ(read_file("nest.out"),
            "            3    0.00    0.00  0.1000    0.00          15.00           5.00   0.500\n" +
                rec("0.000") + rec("1.000") + rec("1.500") + rec("2.000") + rec("1.000") + rec("0.000"));
}

TEST_F(Records, WavePtsOfARegularGrid) {
  // Drops the 3 by 2 grid of the set-up in favour of a 3 by 3 one. ivar2 has to be filled again
  // afterwards for the new size.
  WAVE_DRIVER_DEFAULTS();
  grid(3, 3, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  for (std::size_t i = 1; i <= w.ivar2.size(); ++i) w.ivar2(i) = 1;
  wave_build_local(0);
  w.nis = w.njs = 3;
  w.ixmdf = 1;
  w.itime = 4;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      w.hs_fld(i, j) = 0.4f;
      w.tp_fld(i, j) = 6.0f;
    }
  // The first line gives origin and angle, the second the 2 by 2 points and their spacing. Points
  // lie at the centres, 5 and 15, and the second coordinate runs fastest in the result.
  write_file("./simgrid.dat", "0.0 0.0 0.0\n2 2 10.0\n");
  quiet([] { WAVE_OUT_ASCII(); });
  wave_run.wavepts.close();
  EXPECT_EQ(read_file("wave.pts"),
            "       4\n"
            "       5.000       5.000   0.40    6.0    0.0\n"
            "       5.000      15.000   0.40    6.0    0.0\n"
            "      15.000       5.000   0.40    6.0    0.0\n"
            "      15.000      15.000   0.40    6.0    0.0\n");
  // Points outside the grid: calm values.
  write_file("./simgrid.dat", "-100.0 -100.0 0.0\n1 1 10.0\n");
  // The output object lives on between calls. Replacing it and removing the file makes the next
  // call begin a new wave.pts, which then holds just the one record at -100 + 5 = -95.
  wave_run.wavepts = WaveTextOut();
  std::remove("wave.pts");
  quiet([] { WAVE_OUT_ASCII(); });
  wave_run.wavepts.close();
  EXPECT_EQ(read_file("wave.pts"), "       4\n     -95.000     -95.000   0.00    1.0    0.0\n");
}

TEST_F(Records, TwoPassRecordKeepsItsIdentifierThroughSetupDat) {
  WAVE_GRID_DATA& w = wave;
  wave_build_local(0);
  w.nis = 3;
  w.njs = 2;
  w.irs = 2;
  w.ixmdf = 1;
  w.iview = 1;
  wave_index_split(202301151230.0, w.idate, w.itime);
  w.ipass = 1;
  w.setup_fld(2, 1) = 0.2f;
  quiet([] { WAVE_OUT_ASCII(); });
  // The identifier is wiped between the passes, so the values found after the second pass can only
  // have come from what the first pass stored.
  w.idate = 0;
  w.itime = 0;
  w.ipass = 2;
  // With no set-up of its own the second pass must take over the 0.2. The half turn sends cell (2,
  // 1) of the 3 by 2 grid to (4 - 2, 3 - 1) = (2, 2).
  w.setup_fld(2, 1) = 0.0f;
  quiet([] { WAVE_OUT_ASCII(); });
  EXPECT_EQ(w.idate, 2023011);
  EXPECT_EQ(w.itime, 51230);
  // The second pass keeps the larger set-up of the cell turned by 180 degrees.
  EXPECT_NEAR(w.setup_fld(2, 2), 0.2f, 1e-6);
}

// ---- XMDF ----

std::vector<float> read_values(hid_t f, const std::string& path, int& rows) {
  // Reads a whole data set as one flat list of floats and sets rows to its first dimension, the
  // number of time steps. The list keeps the file's order with the step running slowest, so
  // front() belongs to the first step and back() to the last. dims has room for three dimensions.
  // The file handle stays with the caller.
  hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
  hid_t s = H5Dget_space(d);
  hsize_t dims[3] = {0, 0, 0};
  const int rank = H5Sget_simple_extent_dims(s, dims, nullptr);
  hsize_t n = 1;
  for (int k = 0; k < rank; ++k) n *= dims[k];
  std::vector<float> v(n);
  H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
  rows = static_cast<int>(dims[0]);
  H5Sclose(s);
  H5Dclose(d);
  return v;
}

TEST_F(WaveFiles, XmdfStepsAtTheRecordLabels) {
  grid(3, 2, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  w.files[18] = "case_out.h5";
  // A file that is not HDF5 already has the output's name. The first step must replace it, and the
  // later steps must add to what the first one wrote.
  write_file("./case_out.h5", "an old file\n");
  w.azimuth = 30;
  w.ibk = 2;
  w.irs = 1;
  wave_build_local(0);
  w.nis = 3;
  w.njs = 2;
  for (int step = 1; step <= 3; ++step) {
    w.itms = step;
    w.itime = 10 * step;
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i) {
        w.hout_fld(i, j) = 0.1f * step;
        w.dir_fld(i, j) = -200.0f;
        w.dbrk_fld(i, j) = -0.5f * step;
      }
    quiet([] { WAVE_OUT_XMDF(); });
  }
  hid_t f = H5Fopen("case_out.h5", H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  int rows = 0;
  auto times = read_values(f, "Dataset/Height/Times", rows);
  ASSERT_EQ(rows, 3);
  EXPECT_EQ(times, (std::vector<float>{10, 20, 30}));
  auto dir = read_values(f, "Dataset/Direction/Values", rows);
  // -200 plus the azimuth of 30 is -170, which is written as 190.
  EXPECT_EQ(dir[0], 190.0f);
  auto brk = read_values(f, "Dataset/Breaking_Dissipation/Values", rows);
  EXPECT_EQ(brk.back(), -1.5f);
  for (const char* g : {"Dataset/Wave", "Dataset/RadStress", "Dataset/Period"})
    EXPECT_GT(H5Lexists(f, g, H5P_DEFAULT), 0) << g;
  EXPECT_EQ(H5Lexists(f, "Dataset/Depth", H5P_DEFAULT), 0);
  EXPECT_EQ(H5Aexists_by_name(f, "Dataset/Height", "Reftime", H5P_DEFAULT), 0);
  H5Fclose(f);
  // The layout as h5dump shows it.
  auto r = run_command("h5dump -H case_out.h5", dir_);
  // h5dump may not be installed. The layout is looked at only if the command ran, and the checks
  // above do not depend on it.
  if (r.exit_code == 0) {
    EXPECT_NE(r.out.find("GROUP \"Breaking_Dissipation\""), std::string::npos);
    EXPECT_NE(r.out.find("GROUP \"Wave\""), std::string::npos);
  }
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {

// A solved field holding a value that is not finite stops the run before
// it is written, naming the field, the cell of the grid's own orientation
// (here on a turned local grid) and the spectrum.
TEST_F(WaveDriverTest, AFieldThatIsNotFiniteStopsNamingFieldCellAndSpectrum) {
  grid(5, 4, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  w.itms = 4;
  wave_build_local(1);
  int c = 0, r = 0;
  // Finds the local cell that belongs to cell (2, 3) of the grid's own orientation. The bad value
  // is planted at the local place, and the message must lead back to 2, 3.
  wave_local_of(w.irot, w.NI, w.NJ, 2, 3, c, r);
  WAVE_FIELDS_FINITE();  // every field finite: nothing to say
  w.wfy(c, r) = INFINITY;
  EXPECT_FATAL(WAVE_FIELDS_FINITE(), "wave force along y is .* in cell .2, 3. of spectrum 4");
  // The force is made finite again first, otherwise the next call would still have that field to
  // report besides the wave height.
  w.wfy(c, r) = 0.0f;
  w.hs_fld(c, r) = NAN;
  EXPECT_FATAL(WAVE_FIELDS_FINITE(), "wave height is .* in cell .2, 3. of spectrum 4");
}

}  // namespace vrx::test
