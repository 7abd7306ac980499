// Whole runs with met stations: records that begin after the run starts are
// warned as those that end before it; a station beside wind curves reads its
// own files, and a speed curve without its directions (or the reverse) stops
// naming what is missing. Each on a basin of 6 x 4 cells.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::met_station_runs {
namespace {

std::string base_cards(const std::string& start, int hours) {
  return "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " + std::to_string(hours) +
         " hrs\nNUM_THREADS 1\nSTARTING_DATE_TIME " + start + "\n";
}
const std::string kStation = "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 75 75\nMET_STATION_END\n";
const std::string kHeader = "YYYY MM DD hh mm WD WSPD\n";

test::RunResult run(const std::string& tag, const std::map<std::string, std::string>& files, const std::string& cards) {
  const std::string dir = test::make_temp_dir("met_station_runs_" + tag);
  test::write_file(dir + "/basin.cart", test::cart_text(6, 4, 50.0, 5.0));
  for (const auto& [name, text] : files) {
    if (name.find('/') != std::string::npos) test::run_command("mkdir -p " + name.substr(0, name.rfind('/')), dir);
    test::write_file(dir + "/" + name, text);
  }
  test::write_file(dir + "/run.vxcards", cards);
  return test::run_bounded("run.vxcards", dir);
}

// A station whose first record comes after the start of the run holds that
// record's wind from the start, and says so: the station, the file of its
// first record, and when its records and the run begin. Records from the
// start on, or from the hour before it, are not warned.
TEST(MetStationRuns, AStationWhoseRecordsBeginAfterTheStartIsWarned) {
  const struct {
    const char* tag;
    std::string start;
    std::map<std::string, std::string> files;
    std::string warning;  // empty: none
  } cases[] = {
      {"two_hours_late", "2015-06-01 00:00:00",
       {{"Sh2015.txt", kHeader + "2015 06 01 02 00 240 8.0\n2015 06 01 03 00 240 8.0\n"}},
       "WARNING: Met station records begin after the start of the run: S\n  File: Sh2015.txt\n"
       "  Records begin at 2.0 h; run starts at 0.0 h\n"
       "  The first record's wind is held from the start of the run\n"},
      {"late_in_the_next_year", "2015-12-31 23:00:00",
       {{"Sh2015.txt", kHeader}, {"Sh2016.txt", kHeader + "2016 01 01 01 30 240 8.0\n2016 01 01 02 00 240 8.0\n"}},
       "WARNING: Met station records begin after the start of the run: S\n  File: Sh2016.txt\n"
       "  Records begin at 2.5 h; run starts at 0.0 h\n"},
      {"with_the_run", "2015-06-01 00:00:00",
       {{"Sh2015.txt", kHeader + "2015 06 01 00 00 240 8.0\n2015 06 01 03 00 240 8.0\n"}}, ""},
      {"an_hour_before_it", "2015-06-01 00:00:00",
       {{"Sh2015.txt", kHeader + "2015 05 31 23 00 240 8.0\n2015 06 01 03 00 240 8.0\n"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, c.files, base_cards(c.start, 3) + kStation + "END_PARAMETERS\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
    if (c.warning.empty())
      EXPECT_EQ(r.out.find("records begin after"), std::string::npos) << r.out;
    else
      EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    // The records reach the end of the run: nothing is said of it.
    EXPECT_EQ(r.out.find("records end before"), std::string::npos) << r.out;
  }
}

// A station block beside the top-level wind curves reads its own yearly
// files beside the control file (the curve of the whole grid drives the
// flow, as the run warns); beside a curve of a station's files it reads them
// from that curve's folder. A speed curve without its direction curve, or a
// direction curve without its speeds, stops naming the curve it has.
TEST(MetStationRuns, AStationBesideWindCurvesReadsItsOwnFiles) {
  const std::string records = kHeader + "2015 06 01 00 00 240 8.0\n2015 06 01 03 00 240 8.0\n";
  const std::map<std::string, std::string> files = {
      {"Sh2015.txt", records},
      {"speed.xys", "XYS 1 2 speed\n0 10.0\n100 10.0\n"},
      {"dir.xys", "XYS 1 2 dir\n0 270.0\n100 270.0\n"},
      {"met/Sh2015.txt", records},
      {"met/Th2015.txt", records},
  };
  const std::string speed = "WIND_SPEED_CURVE speed.xys\n", direction = "WIND_DIRECTION_CURVE dir.xys\n";
  const std::string speed_block = "MET_STATION_BEGIN\n  NAME S\n  WIND_SPEED_CURVE speed.xys\n"
                                  "  COORDINATES 75 75\nMET_STATION_END\n";
  const struct {
    const char* tag;
    std::string cards;
    int exit_code;
    std::string says;
  } cases[] = {
      {"both_curves", kStation + speed + direction, 0,
       "WARNING: A wind curve is given together with wind fields or met stations"},
      {"curves_before_the_station", speed + direction + kStation, 0,
       "WARNING: A wind curve is given together with wind fields or met stations"},
      {"a_station_curve_with_its_folder",
       "WIND_CURVE_BEGIN\n  STATION_NAME T\n  STATION_PATH met/\nWIND_CURVE_END\n" + kStation, 0,
       "  Met Station Path:             met/"},
      {"the_speed_curve_alone", kStation + speed, 1,
       "ERROR: The wind curve has speeds but no directions\n  Speed curve: speed.xys\n"
       "  Give the directions with WIND_DIRECTION_CURVE"},
      {"the_direction_curve_alone", direction + kStation, 1,
       "ERROR: The wind curve has directions but no speeds\n  Direction curve: dir.xys\n"
       "  Give the speeds with WIND_SPEED_CURVE"},
      {"a_station_speed_curve_alone", speed_block, 1,
       "ERROR: The met station S has speeds but no directions\n  Speed curve: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, files, base_cards("2015-06-01 00:00:00", 3) + c.cards + "END_PARAMETERS\n");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Could not find"), std::string::npos) << r.out;
    if (c.exit_code == 0) {
      EXPECT_NE(r.out.find("    Time Series Length:             2"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace vrx::met_station_runs
