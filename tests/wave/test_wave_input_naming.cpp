// What named a wave input file, as its messages say it: the simulation
// file's line and key, the default name of a line the simulation file lacks,
// or a fixed name; and the simulation file itself: the card and its
// control-file line, or the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using WaveInputNaming = WaveDriverTest;

TEST_F(WaveInputNaming, EachFileIsNamedByWhatGaveIt) {
  write_file("./beach.sim", "VRX 0 0 0\nDEP beach.dep\n\nOPTS  beach.opt\n");
  struct Case {
    const char* by;  // wave_settings.sim_named_by
    const char* path;
    std::string named;
  };
  const std::string card = "WAVE_SIM_FILE, line 7 of the control file run.vxcards";
  for (const Case& c : {
           Case{"", "beach.sim", "the command line"},
           Case{"", "beach.dep", "line 2 (DEP) of the wave simulation file beach.sim, itself named by the command line"},
           Case{"", "beach.opt", "line 4 (OPTS) of the wave simulation file beach.sim, itself named by the command line"},
           Case{"", "spec.in",
                "the simulation file beach.sim has no SPECTR line, and this is the default name; the simulation file "
                "is named by the command line"},
           Case{"", "nest.dat", "its fixed name, read from the run's folder"},
           Case{"WAVE_SIM_FILE, line 7 of the control file run.vxcards", "beach.sim", card},
           Case{"WAVE_SIM_FILE, line 7 of the control file run.vxcards", "beach.dep",
                "line 2 (DEP) of the wave simulation file beach.sim, itself named by " + card},
       }) {
    wave_settings.sim_named_by = c.by;
    WAVE_SIM_READ("beach.sim");
    EXPECT_EQ(wave_named_by(c.path), c.named) << c.path;
  }
  WAVE_SIM_READ("none");
  EXPECT_EQ(wave_named_by("dep.in"), "its default name (no wave simulation file)");
}

// A value outside its range stops naming the file, the value's place and
// line, and what named the file; a value inside, or at a bound, passes.
TEST_F(WaveInputNaming, ValuesOutsideTheirRangeStopNamingTheFile) {
  write_file("./beach.sim", "VRX 0 0 0\nDEP beach.dep\n");
  WAVE_SIM_READ("beach.sim");
  constexpr VALUE_RANGE r{0.0, 10.0, "wave frequency (Hz)"};
  wave_value_check(0.0, r, "beach.dep", "frequency 1", 2);
  wave_value_check(10.0, r, "beach.dep", "frequency 1", 2);
  EXPECT_FATAL(wave_value_check(10.5, r, "beach.dep", "frequency 3", 2),
               "Value out of range in file: beach.dep.*10.5 is not a wave frequency \\(Hz\\): it must lie between "
               "0.0 and 10.0.*File: beach.dep, frequency 3, line 2.*Named by: line 2 \\(DEP\\) of the wave "
               "simulation file beach.sim");
  EXPECT_FATAL(wave_value_check(std::nan(""), r, "beach.dep", "frequency 3", 2), "NaN is not a wave frequency");
}

}  // namespace
}  // namespace vrx::test
