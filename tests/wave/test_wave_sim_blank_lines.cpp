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

}  // namespace
}  // namespace vrx::test
