// A WIND field drives the waves with its own wind: a field that blows
// uniformly over the grid grows the sea that the same wind grows when the
// spectrum's record gives it, over a calm boundary and over a swell, run as
// a user runs them ("vrx2d case.sim" on files written here).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {
namespace wave_wind_field_test {

constexpr int kNi = 51, kNj = 5;

// A 10 m deep grid of 51 x 5 cells of 100 m, 49 frequencies 0.04 to 1.00 Hz
// and 35 direction bins; the record's wind `record` m/s along the grid and,
// when `field` > 0, a WIND file of one record blowing `field` m/s along the
// grid in every cell. A boundary swell of `hs0` m at 0.1 Hz (none for 0).
// Returns the heights of the middle row by column.
std::vector<double> run_case(double record, double field, double hs0, std::string* log = nullptr) {
  const std::string dir = make_temp_dir("wave_wind_field");
  std::string sim = "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n";
  if (field > 0.0) sim += "WIND  case.wnd\n";
  write_file(dir + "/case.sim", sim);
  write_file(dir + "/case.opt", "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n");
  std::string d = std::to_string(kNi) + " " + std::to_string(kNj) + " 100.0\n";
  for (int j = 0; j < kNj; ++j) {
    for (int i = 0; i < kNi; ++i) d += " 10.0";
    d += "\n";
  }
  write_file(dir + "/case.dep", d);
  const int nf = 49, nd = 35;
  const double dth = M_PI / (nd + 1), fp0 = 0.1;
  std::vector<double> table(nf * nd, 0.0);
  if (hs0 > 0.0) {
    double m0 = 0.0;
    for (int i = 0; i < nf; ++i)
      for (int k = 1; k <= nd; ++k) {
        const double f = 0.04 + 0.02 * i;
        const double c = std::max(0.0, std::cos(k * dth - M_PI / 2));
        const double v = std::exp(-std::pow((f - fp0) / (0.15 * fp0), 2)) * c * c;
        table[i * nd + k - 1] = v;
        m0 += v * 0.02 * dth;
      }
    for (double& v : table) v *= (hs0 / 4.0) * (hs0 / 4.0) / m0;
  }
  std::string e = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < nf; ++i) e += " " + std::to_string(0.04 + 0.02 * i);
  e += "\n1 " + std::to_string(record) + " 0.0 0.1 0.0\n";
  for (int i = 0; i < nf; ++i) {
    for (int k = 0; k < nd; ++k) e += " " + std::to_string(table[i * nd + k]);
    e += "\n";
  }
  write_file(dir + "/case.eng", e);
  if (field > 0.0) {
    std::string w = std::to_string(kNi) + " " + std::to_string(kNj) + "\n1\n";
    for (int j = 0; j < kNj; ++j) {
      for (int i = 0; i < kNi; ++i) w += " " + std::to_string(field) + " 0.0";
      w += "\n";
    }
    write_file(dir + "/case.wnd", w);
  }
  const RunResult rr = run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir);
  if (log) *log = rr.out;
  EXPECT_EQ(rr.exit_code, 0) << rr.out.substr(0, 2000);
  std::vector<double> mid(kNi, 0.0);
  if (rr.exit_code != 0) return mid;
  // the field file: header, identifier, then the height block (fields of 7),
  // last row first
  const auto lines = lines_of(read_file(dir + "/wavfld"));
  std::size_t ln = 2;
  for (int j = kNj; j >= 1; --j) {
    int i = 0;
    while (i < kNi) {
      const std::string& l = lines.at(ln++);
      for (std::size_t p = 0; p + 7 <= l.size() && i < kNi; p += 7, ++i)
        if (j == 3) mid[i] = std::stod(l.substr(p, 7));
    }
  }
  return mid;
}

#ifdef VRX2D_EXE

TEST(WaveWindField, UniformFieldGrowsTheSeaOfTheSameRecordWind) {
  // 10, 20 and 30 m/s over a calm boundary and over a 0.3 m swell: the
  // heights at 1, 2.5 and 4.9 km agree within 5 %. (A field taken at half
  // its speed grows 0.26 m in place of 0.65 m at 10 m/s.)
  for (double wind : {10.0, 20.0, 30.0})
    for (double hs0 : {0.0, 0.3}) {
      const auto rec = run_case(wind, 0.0, hs0);
      std::string log;
      const auto fld = run_case(0.0, wind, hs0, &log);
      for (int col : {10, 25, 49}) {
        EXPECT_GT(rec[col], hs0 > 0.0 ? hs0 : 0.1) << wind << " m/s, swell " << hs0 << ", column " << col + 1;
        EXPECT_NEAR(fld[col] / rec[col], 1.0, 0.05)
            << wind << " m/s, swell " << hs0 << ", column " << col + 1 << ": field " << fld[col] << " m, record "
            << rec[col] << " m";
      }
      // the log gives the field's wind as the solver's
      EXPECT_NE(log.find("wind speed,dirs = " + std::to_string(static_cast<int>(wind)) + ".0"),
                std::string::npos)
          << log.substr(0, 3000);
    }
}

#endif

}  // namespace wave_wind_field_test
}  // namespace vrx::test
