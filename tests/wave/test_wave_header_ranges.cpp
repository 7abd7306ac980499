// Wave file headers found by fuzzing the readers: counts too large for an
// integer are refused with the file's message, never converted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_support.h"
#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using WaveHeaderRanges = WaveDriverTest;

TEST_F(WaveHeaderRanges, DepthGridCountsBeyondTheIntegersAreRefused) {
  for (const char* head : {"3e10 3 10.0\n", "3 -1e30 10.0\n", "nan 3 10.0\n", "-3e9 3 10.0\n"}) {
    write_file("./big.dep", head);
    wave_units.dep.open("big.dep");
    EXPECT_FATAL(WAVE_DEPTH_HEADER(), "NI and NJ must be whole numbers|larger than the limit") << head;
  }
}

TEST_F(WaveHeaderRanges, SpectrumCountsAndIndicesBeyondTheIntegersAreRefused) {
  for (const char* head : {"2.3e11 3\n0.1 0.2\n", "2 -7e20\n0.1 0.2\n"}) {
    write_file("./big.eng", head);
    wave_units.spc.open("big.eng");
    EXPECT_FATAL(WAVE_SPECTRUM_START(), "must be whole numbers") << head;
  }
  int idate = -1, itime = -1;
  for (double x : {1.0e30, -1.0e30, std::nan("")}) {
    wave_index_split(x, idate, itime);
    EXPECT_EQ(idate, 0);
    EXPECT_EQ(itime, 0);
  }
  wave_index_split(2015060112.0 * 100000.0 + 30.0, idate, itime);
  EXPECT_EQ(idate, 2015060112);
  EXPECT_EQ(itime, 30);
}

TEST_F(WaveHeaderRanges, NegativeSpectrumHeaderValuesStopNamingFileAndLine) {
  // two frequencies, three directions; the second record's header is bad:
  // the set-up reads every record through, so it stops before the first
  // spectrum is run
  struct Case {
    const char* header;
    const char* message;
  };
  const std::string table = "0 0 0\n0 0.01 0\n";
  for (const Case& c : {Case{"2 5 0 -0.1 0", "spc.eng: line 6: the peak frequency is negative"},
                        Case{"2 -5 0 0.1 0", "spc.eng: line 6: the wind speed is negative"}}) {
    write_file("./spc.eng", "2 3\n0.1 0.2\n1 5 0 0.1 0\n" + table + c.header + "\n" + table);
    wave_units.spc.open("spc.eng");
    wave.spectrum.assign(WAVE_MAX_FREQ, WAVE_MAX_DIR, 0.0f);
    EXPECT_FATAL(WAVE_SPECTRUM_START(), c.message) << c.header;
  }
}

}  // namespace
}  // namespace vrx::test
