// Blank lines of the simulation file name nothing: the XMDF output takes its
// name from the last line that names a file, whatever blank lines follow it.
#include <gtest/gtest.h>

#include <string>

#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using WaveSimBlankLines = WaveDriverTest;

TEST_F(WaveSimBlankLines, BlankLastLinesLeaveTheOutputName) {
  struct Case {
    const char* what;
    std::string body;  // after the header line
    const char* xmdf;
  };
  const std::string named = "DEP beach.dep\nOPTS beach.opt\nSPECTRUM beach.eng\nWAVE wavfld.dat";
  for (const Case& c : {
           Case{"no blank line", named + "\n", "wavfld_out.h5"},
           Case{"no end of line", named, "wavfld_out.h5"},
           Case{"an empty line", named + "\n\n", "wavfld_out.h5"},
           Case{"empty lines of CR LF", "DEP beach.dep\r\nWAVE wavfld.dat\r\n\r\n\r\n", "wavfld_out.h5"},
           Case{"blanks and tabs", named + "\n   \n\t \n", "wavfld_out.h5"},
           Case{"a blank line without its end", named + "\n  ", "wavfld_out.h5"},
           Case{"a UTF-8 no-break space", named + "\n\xc2\xa0\n", "wavfld_out.h5"},
           Case{"a Latin-1 no-break space", named + "\n\xa0\n", "wavfld_out.h5"},
           Case{"a narrow no-break space and an ideographic one", named + "\n\xe2\x80\xaf\xe3\x80\x80\n",
                "wavfld_out.h5"},
           Case{"a blank line between", "DEP beach.dep\n\nWAVE wavfld.dat\n", "wavfld_out.h5"},
           Case{"only blank lines after the header", "\n \n", "beach_out.h5"},
       }) {
    write_file("./beach.sim", "VRX 0 0 0\n" + c.body);
    WAVE_SIM_READ("beach.sim");
    EXPECT_EQ(wave.files[18], c.xmdf) << c.what;
    bool listed = false;
    for (const WAVE_SIM_FILE& f : WAVE_SIM_FILES("beach.sim"))
      if (f.path == c.xmdf) listed = true;
    EXPECT_TRUE(listed) << c.what;
  }
}

// A key given twice: the later line holds, and the file and both lines are
// named in a warning.
TEST_F(WaveSimBlankLines, AKeyGivenTwiceIsWarnedWithBothLines) {
  struct Case {
    const char* what;
    std::string body;  // after the header line
    int entry;
    const char* taken;
    std::string warned;  // "" for no warning
  };
  for (const Case& c : {
           Case{"DEP twice", "DEP a.dep\nOPTS beach.opt\nDEP b.dep\n", 1, "b.dep",
                "Wave simulation file twice.sim: DEP given twice: lines 2 and 4; the file of line 4 (b.dep) is "
                "taken, the file of line 2 (a.dep) is ignored"},
           Case{"SPEC and SPECTR", "SPECTR a.eng\nSPEC b.eng\n", 3, "b.eng",
                "SPEC given twice: lines 2 and 3"},
           Case{"every key once", "DEP a.dep\nOPTS beach.opt\nSPECTR a.eng\n", 1, "a.dep", ""},
       }) {
    write_file("./twice.sim", "VRX 0 0 0\n" + c.body);
    testing::internal::CaptureStdout();
    WAVE_SIM_READ("twice.sim");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(wave.files[static_cast<std::size_t>(c.entry)], c.taken) << c.what;
    if (c.warned.empty())
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << c.what << "\n" << out;
    else
      EXPECT_NE(out.find(c.warned), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace
}  // namespace vrx::test
