// A WIND field drives the waves with its own wind: a field that blows
// uniformly over the grid grows the sea that the same wind grows when the
// spectrum's record gives it, over a calm boundary and over a swell, run as
// a user runs them ("vrx2d case.sim" on files written here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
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

// A calm-bounded basin of ni x nj cells of 100 m, 10 m deep, 25 frequencies
// 0.04 to 0.52 Hz and 35 direction bins, under the record's wind `speed`
// m/s toward `dir` degrees, or (given) under a WIND file of one record whose
// wind at cell (i, j) is wind(i, j). Returns the written heights and
// periods and directions, [j][i] from 0, by the grid's own rows and columns.
struct Fields {
  std::vector<std::vector<double>> hs, tp, dir;
};
using WindOf = std::function<std::pair<double, double>(int i, int j)>;
Fields basin(int ni, int nj, double speed, double dir, const WindOf& wind = nullptr) {
  const std::string dir_name = make_temp_dir("wave_wind_basin");
  std::string sim = "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n";
  if (wind) sim += "WIND  case.wnd\n";
  write_file(dir_name + "/case.sim", sim);
  write_file(dir_name + "/case.opt", "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n");
  std::string d = std::to_string(ni) + " " + std::to_string(nj) + " 100.0\n";
  for (int j = 0; j < nj; ++j) {
    for (int i = 0; i < ni; ++i) d += " 10.0";
    d += "\n";
  }
  write_file(dir_name + "/case.dep", d);
  const int nf = 25, nd = 35;
  std::string e = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < nf; ++i) e += " " + std::to_string(0.04 + 0.02 * i);
  e += "\n1 " + std::to_string(speed) + " " + std::to_string(dir) + " 0.1 0.0\n";
  for (int i = 0; i < nf; ++i) {
    for (int k = 0; k < nd; ++k) e += " 0";
    e += "\n";
  }
  write_file(dir_name + "/case.eng", e);
  if (wind) {
    std::string w = std::to_string(ni) + " " + std::to_string(nj) + "\n1\n";
    for (int j = nj; j >= 1; --j) {
      for (int i = 1; i <= ni; ++i) {
        const auto [u, v] = wind(i, j);
        w += " " + std::to_string(u) + " " + std::to_string(v);
      }
      w += "\n";
    }
    write_file(dir_name + "/case.wnd", w);
  }
  const RunResult rr = run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir_name);
  EXPECT_EQ(rr.exit_code, 0) << rr.out.substr(0, 2000);
  Fields out;
  out.hs.assign(nj, std::vector<double>(ni, 0.0));
  out.tp = out.dir = out.hs;
  if (rr.exit_code != 0) return out;
  // the field file: its size line, the record's identifier, then the
  // height, period and direction blocks (values of 7, 5 and 6 columns),
  // last row first
  const auto lines = lines_of(read_file(dir_name + "/wavfld"));
  std::size_t ln = 2;
  for (auto [block, width] : {std::pair{&out.hs, 7}, std::pair{&out.tp, 5}, std::pair{&out.dir, 6}})
    for (int j = nj; j >= 1; --j) {
      int i = 0;
      while (i < ni) {
        const std::string& l = lines.at(ln++);
        for (std::size_t p = 0; p + width <= l.size() && i < ni; p += width, ++i)
          (*block)[j - 1][i] = std::stod(l.substr(p, width));
      }
    }
  return out;
}

TEST(WaveWindField, AFieldThatVariesByRowIsWrittenAsSolved) {
  // A basin of 31 x 12 cells: rows 1-6 calm, rows 7-12 under 20 m/s along
  // the grid. The same field with 0.001 m/s across the grid added is solved
  // and written row by row whatever the written rows' rule: the two give the
  // same fields, and the windy rows a higher sea than the calm ones.
  constexpr int ni = 31, nj = 12;
  const auto field = [](double cross) {
    return [cross](int, int j) { return std::pair<double, double>{j > 6 ? 20.0 : 0.0, cross}; };
  };
  const Fields along = basin(ni, nj, 0.0, 0.0, field(0.0));
  const Fields across = basin(ni, nj, 0.0, 0.0, field(0.001));
  const int far = ni - 2;
  EXPECT_GT(along.hs[nj - 2][far], 1.2 * along.hs[1][far])
      << "windy row " << along.hs[nj - 2][far] << " m, calm row " << along.hs[1][far] << " m";
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      EXPECT_NEAR(along.hs[j][i], across.hs[j][i], 0.01 * across.hs[j][i] + 0.002) << "row " << j + 1 << ", column " << i + 1;
      EXPECT_NEAR(along.tp[j][i], across.tp[j][i], 0.11) << "row " << j + 1 << ", column " << i + 1;
      EXPECT_NEAR(along.dir[j][i], across.dir[j][i], 1.0) << "row " << j + 1 << ", column " << i + 1;
    }
}

TEST(WaveWindField, AUniformFieldGrowsTheSeaOfTheRecordsWindFromEveryDirection) {
  // A basin of 25 x 9 cells under 20 m/s: a uniform field toward 0, 60,
  // 135 and 180 deg grows the sea the record's wind toward the same
  // direction grows, every cell within 5 % of the highest sea.
  constexpr int ni = 25, nj = 9;
  for (double dir : {0.0, 60.0, 135.0, 180.0}) {
    const double u = 20.0 * std::cos(dir * M_PI / 180.0), v = 20.0 * std::sin(dir * M_PI / 180.0);
    const Fields rec = basin(ni, nj, 20.0, dir);
    const Fields fld = basin(ni, nj, 0.0, 0.0, [&](int, int) { return std::pair<double, double>{u, v}; });
    double top = 0.0;
    for (const auto& row : rec.hs) top = std::max(top, *std::max_element(row.begin(), row.end()));
    EXPECT_GT(top, 0.2) << dir << " deg";
    double worst = 0.0;
    for (int j = 0; j < nj; ++j)
      for (int i = 0; i < ni; ++i) worst = std::max(worst, std::fabs(fld.hs[j][i] - rec.hs[j][i]));
    EXPECT_LT(worst, 0.05 * top) << dir << " deg: the highest sea " << top << " m";
  }
}

#endif

}  // namespace wave_wind_field_test
}  // namespace vrx::test
