// Lines of the wave model's simulation and options files written other than
// in their columns: read as the user wrote them, or stopped or warned with
// what is wrong, never taken at defaults without a word.
#include <gtest/gtest.h>

#include <string>

#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using WaveInputLines = WaveDriverTest;

// A key written shorter than its six columns, with the name after one
// blank, names the whole file; a header line shorter than its columns
// reads its three numbers after the word.
TEST_F(WaveInputLines, ShortKeysAndHeadersReadAsWritten) {
  write_file("./beach.sim", "VRX 100.0 200.0 30.0\nDEP beach.dep\nOPTS beach.opt\nSPECTRUM beach.eng\n");
  WAVE_SIM_READ("beach.sim");
  const WAVE_GRID_DATA& w = wave;
  EXPECT_EQ(w.files[1], "beach.dep");
  EXPECT_EQ(w.files[0], "beach.opt");
  EXPECT_EQ(w.files[3], "beach.eng");
  EXPECT_EQ(w.x0, 100.0);
  EXPECT_EQ(w.y0, 200.0);
  EXPECT_EQ(w.azimuth, 30.0f);
  EXPECT_EQ(w.files[18], "beach_out.h5");
}

TEST_F(WaveInputLines, HeadersThatCannotBeReadStop) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"VRX\nDEP beach.dep\n", "bad.sim: line 1: the model word \\(VRX, GORMIK or MOREL\\)"},
                        Case{"VRX 100 200\n", "bad.sim: line 1: the model word"},
                        Case{"", "Wave simulation file bad.sim is empty"},
                        Case{"SWAN      0 0 0\n", "bad.sim: line 1: the first word must be VRX, GORMIK or MOREL"}}) {
    write_file("./bad.sim", c.text);
    EXPECT_FATAL(WAVE_SIM_READ("bad.sim"), c.message) << c.text;
  }
}

// An empty options file stops; a fixed line of fewer than 25 options warns
// with the options that keep their defaults.
TEST_F(WaveInputLines, OptionsFileEmptyOrShort) {
  write_file("./opts.std", "");
  wave_units.opt.open("opts.std");
  EXPECT_FATAL(WAVE_OPTIONS_READ(), "Wave options file opts.std is empty");
  write_file("./opts.std", "\n");
  wave_units.opt.open("opts.std");
  EXPECT_FATAL(WAVE_OPTIONS_READ(), "opts.std: line 1: the first line holds no option");

  write_file("./opts.std", "1 0 1 0 0\n");
  wave_units.opt.open("opts.std");
  testing::internal::CaptureStdout();
  WAVE_OPTIONS_READ();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Wave options file opts.std: line 1 gives 5 of the 25 options; the others keep "
                     "their defaults: ibnd 0, iwet 0"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ixmdf 0"), std::string::npos) << out;
  EXPECT_EQ(wave.ibk, 1);
}

}  // namespace
}  // namespace vrx::test
