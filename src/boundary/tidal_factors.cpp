// Nodal factors and equilibrium arguments of the 37 named constituents from
// the mean astronomical longitudes (the rule that generated the yearly tables).
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/tidal_constituents.h"

namespace vrx {

namespace {

constexpr double kRad = 0.017453292;  // degrees to radians, as the tables were made

// An angle in degrees brought into [0, 360).
double reduce(double x) {
  double r = x - 360.0 * std::trunc(x / 360.0);
  if (r < 0.0) r += 360.0;
  return r;
}

bool gregorian_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1 January 1900 to 1 January of the year (Gregorian calendar).
long days_since_1900(int year) {
  auto leaps_through = [](long y) { return y / 4 - y / 100 + y / 400; };  // y >= 1
  const long y = year;
  return 365L * (y - 1900) + (leaps_through(y - 1) - leaps_through(1899));
}

struct Astro {
  double s, h, P, p1, N, I, nu, xi, p, nup, nupp;
};

// Mean longitudes and nodal terms t hours after 0 h of day-of-year D.
Astro astro_at(int year, int D, double t) {
  Astro a{};
  const double yr = year - 1900;
  // Days beyond whole 365-day years since 1900, plus the days of this year.
  const double n = static_cast<double>(D - 1) +
                   static_cast<double>(days_since_1900(year) - 365L * (year - 1900));
  a.s = reduce(277.02563 + 129.38483 * yr + 13.176396 * n + 0.54901654 * t);
  a.h = reduce(280.1895 - 0.23872499 * yr + 0.9856473 * n + 0.04106864 * t);
  a.P = reduce(334.38373 + 40.662464 * yr + 0.11140402 * n + 0.004641834 * t);
  a.p1 = reduce(281.22086 + 0.01717836 * yr + 4.7064e-5 * n + 1.961e-6 * t);
  a.N = reduce(259.15607 - 19.328186 * yr - 0.052953932 * n - 0.002206414 * t);
  const double Nr = a.N * kRad;
  a.I = reduce(std::acos(0.9136949 - 0.0356926 * std::cos(Nr)) / kRad);
  const double Ir = a.I * kRad;
  a.nu = std::asin(0.0897056 * std::sin(Nr) / std::sin(Ir)) / kRad;
  a.xi = a.N - 2.0 * std::atan(0.64412 * std::tan(Nr / 2.0)) / kRad - a.nu;
  a.p = reduce(a.P - a.xi);
  const double nur = a.nu * kRad;
  a.nup = std::atan(std::sin(nur) / (std::cos(nur) + 0.334766 / std::sin(2.0 * Ir))) / kRad;
  const double s2 = std::sin(Ir) * std::sin(Ir);
  a.nupp = 0.5 * std::atan(std::sin(2.0 * nur) / (std::cos(2.0 * nur) + 0.0726184 / s2)) / kRad;
  return a;
}

}  // namespace

// The constituent names of the astronomical routine: the table's, with
// lambda-2 spelt out.
const std::array<std::string_view, NTIDAL_CONSTITUENTS> TIDAL_FACTORS_NAMES = {
    "M2", "S2",  "N2",  "K1",   "M4",      "O1",  "M6",  "MK3",  "S4",   "MN4", "NU2",  "S6",  "MU2",
    "2N2", "OO1", "LAMBDA2", "S1", "M1",    "J1",  "MM",  "SSA",  "SA",   "MSF", "MF",   "RHO1", "Q1",
    "T2", "R2",  "2Q1", "P1",   "2SM2",    "M3",  "L2",  "2MK3", "K2",   "M8",  "MS4"};

void TIDAL_FACTORS(int year, int month, int day, float hour, float run_days,
                   TIDAL_FACTORS_RESULT& out) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int mon = month < 1 ? 1 : (month > 12 ? 12 : month);
  const int D = day + kBefore[mon - 1] + ((mon > 2 && gregorian_leap(year)) ? 1 : 0);
  const double hm = static_cast<double>(hour) + 12.0 * static_cast<double>(run_days);

  const Astro st = astro_at(year, D, hour);  // start: mean longitudes
  const Astro md = astro_at(year, D, hm);    // middle: nodal terms
  const double s = st.s, h = st.h, P = st.P, p1 = st.p1;
  const double I = md.I * kRad, nu = md.nu, xi = md.xi, nup = md.nup, nupp = md.nupp;
  const double pr = md.p * kRad;

  // Basic nodal factors at the middle of the run.
  const double c2 = std::cos(I / 2.0), s2h = std::sin(I / 2.0);
  const double sI = std::sin(I), s2I = std::sin(2.0 * I), nur = nu * kRad;
  const double fM2 = std::pow(c2, 4) / 0.91544;
  const double fO1 = sI * c2 * c2 / 0.37988;
  const double fK1 = std::sqrt(0.8965 * s2I * s2I + 0.6001 * s2I * std::cos(nur) + 0.1006);
  const double fK2 =
      std::sqrt(19.0444 * std::pow(sI, 4) + 2.7702 * sI * sI * std::cos(2.0 * nur) + 0.0981) + 0.001;
  const double fJ1 = s2I / 0.7214;
  const double fOO1 = sI * s2h * s2h / 0.0164;
  const double fMm = (0.6666667 - sI * sI) / 0.5021;
  const double fMf = sI * sI / 0.1578;
  const double fM3 = std::pow(c2, 6) / 0.8758;

  // Q (M1) with its quadrant rule and R (L2), both at the middle of the run.
  double Q;
  {
    const double num = std::sin(pr) * (5.0 * std::cos(I) - 1.0);
    const double den = std::cos(pr) * (7.0 * std::cos(I) + 1.0);
    if (den == 0.0) {
      Q = num < 0.0 ? 270.0 : (num == 0.0 ? 0.0 : 90.0);
    } else {
      Q = std::atan(num / den) * 57.29578;
      if (den < 0.0) Q += 180.0;
      else if (num <= 0.0) Q += 360.0;
    }
  }
  const double cot = std::cos(I / 2.0) / std::sin(I / 2.0);
  const double R =
      std::atan(std::sin(2.0 * pr) / (cot * cot / 6.0 - std::cos(2.0 * pr))) / kRad;

  const double T = reduce(15.0 * static_cast<double>(hour) + 180.0);
  const double f[NTIDAL_CONSTITUENTS] = {
      fM2, 1.0, fM2, fK1, fM2 * fM2, fO1, fM2 * fM2 * fM2, fM2 * fK1, 1.0, fM2 * fM2,
      fM2, 1.0, fM2, fM2, fOO1, fM2, 1.0, 1.0, fJ1, fMm,
      1.0, 1.0, fM2, fMf, fO1, fO1, 1.0, 1.0, fO1, 1.0,
      fM2, fM3, 1.0, fM2 * fM2 * fK1, fK2, fM2 * fM2 * fM2 * fM2, fM2};
  // Each argument summed term by term from the left, as written.
  const double v[NTIDAL_CONSTITUENTS] = {
      2 * T - 2 * s + 2 * h + 2 * xi - 2 * nu,                  // M2
      2 * T,                                                    // S2
      2 * T - 3 * s + 2 * h + P + 2 * xi - 2 * nu,              // N2
      T + h - 90 - nup,                                         // K1
      4 * T - 4 * s + 4 * h + 4 * xi - 4 * nu,                  // M4
      T - 2 * s + h + 90 + 2 * xi - nu,                         // O1
      6 * T - 6 * s + 6 * h + 6 * xi - 6 * nu,                  // M6
      3 * T - 2 * s + 3 * h - 90 + 2 * xi - 2 * nu - nup,       // MK3
      4 * T,                                                    // S4
      4 * T - 5 * s + 4 * h + P + 4 * xi - 4 * nu,              // MN4
      2 * T - 3 * s + 4 * h - P + 2 * xi - 2 * nu,              // NU2
      6 * T,                                                    // S6
      2 * T - 4 * s + 4 * h + 2 * xi - 2 * nu,                  // MU2
      2 * T - 4 * s + 2 * h + 2 * P + 2 * xi - 2 * nu,          // 2N2
      T + 2 * s + h - 90 - 2 * xi - nu,                         // OO1
      2 * T - s + P + 180 + 2 * xi - 2 * nu,                    // LDA2
      T,                                                        // S1
      T - s + h - 90 + xi - nu + Q,                             // M1
      T + s + h - P - 90 - nu,                                  // J1
      s - P,                                                    // MM
      2 * h,                                                    // SSA
      h,                                                        // SA
      2 * s - 2 * h,                                            // MSF
      2 * s - 2 * xi,                                           // MF
      T - 3 * s + 3 * h - P + 90 + 2 * xi - nu,                 // RHO1
      T - 3 * s + h + P + 90 + 2 * xi - nu,                     // Q1
      2 * T - h + p1,                                           // T2
      2 * T + h - p1 + 180,                                     // R2
      T - 4 * s + h + 2 * P + 90 + 2 * xi - nu,                 // 2Q1
      T - h + 90,                                               // P1
      2 * T + 2 * s - 2 * h - 2 * xi + 2 * nu,                  // 2SM2
      3 * T - 3 * s + 3 * h + 3 * xi - 3 * nu,                  // M3
      2 * T - s + 2 * h - P + 180 + 2 * xi - 2 * nu - R,        // L2
      3 * T - 4 * s + 3 * h + 90 + 4 * xi - 4 * nu + nup,       // 2MK3
      2 * T + 2 * h - 2 * nupp,                                 // K2
      8 * T - 8 * s + 8 * h + 8 * xi - 8 * nu,                  // M8
      4 * T - 2 * s + 2 * h + 2 * xi - 2 * nu};                 // MS4
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
    out.speed[k] = TIDAL_CONSTITUENT_TABLE[k].speed;
    out.fnodal[k] = static_cast<float>(f[k]);
    out.eqarg[k] = static_cast<float>(reduce(v[k]));
  }
}

void TIDAL_FACTORS(int year, int month, int day, float hour, float run_days,
                   std::vector<std::string>& names, std::vector<float>& speed,
                   std::vector<float>& fnodal, std::vector<float>& eqarg) {
  screen_line(" TIDAL FACTORS STARTING:  HR-" + fmt_F(hour, 5, 2) + ",  DAY-" + fmt_I(day, 3) +
              ",  MONTH-" + fmt_I(month, 3) + "  YEAR-" + fmt_I(year, 5));
  screen_line(" FOR A RUN LASTING " + fmt_F(run_days, 8, 2) + " DAYS");
  TIDAL_FACTORS_RESULT r;
  TIDAL_FACTORS(year, month, day, hour, run_days, r);
  speed.assign(names.size(), 0.0f);
  fnodal.assign(names.size(), 0.0f);
  eqarg.assign(names.size(), 0.0f);
  for (std::size_t i = 0; i < names.size(); ++i) {
    int j = -1;
    for (int k = 0; k < NTIDAL_CONSTITUENTS && j < 0; ++k)
      if (names[i] == TIDAL_FACTORS_NAMES[k]) j = k;
    if (j < 0) DIAG_ERROR("Constituent not found", "  Constituent: " + names[i]);
    names[i] = std::string(TIDAL_FACTORS_NAMES[j]);
    speed[i] = r.speed[j];
    fnodal[i] = r.fnodal[j];
    eqarg[i] = r.eqarg[j];
  }
}

}  // namespace vrx
