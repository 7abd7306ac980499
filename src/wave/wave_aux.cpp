// Stand-alone helpers of the wave model: an error function, file-name
// helpers, a pause prompt, an elapsed-time line, and the breaking
// dissipation implied by the divergence of the energy-flux fields.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_solver.h"

namespace vrx {

// Independent helpers that evaluate a series, split and join paths, format times and derive a
// dissipation field. Only the flux divergence works on the shared wave record: it reads the energy
// fluxes and cell sizes, which must be filled beforehand, and overwrites dbrk_fld.
float WAVE_ERF(float x) {
  const float c = 1.1284f * x;
  if (x > 3.0f) return 1.0f;
  float t = 1.0f, s = 1.0f;
  for (int i = 1; i <= 40; ++i) {
    t = t * x * x * static_cast<float>(2 * i - 1) / static_cast<float>(i * (2 * i + 1));
    // Each term comes from the one before, so x = 1 sums 1 - 1/3 + 1/10 and so on. The test stops
    // once a term times c is at most 1e-4; at x = 0 the bound is infinite and the result is 0.
    if (std::fabs(t) <= 1e-4f / std::fabs(c)) break;
    t = -t;
    s += t;
  }
  return std::min(1.0f, s * c);
}

bool WAVE_FILE_EXISTS(const std::string& name) { return file_exists(name); }

namespace {

constexpr std::size_t kPathWidth = 180;

// Position of the last directory separator, or npos.
std::size_t last_separator(const std::string& s) { return s.find_last_of("\\/"); }

std::string rtrim_blanks(const std::string& s) {
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

// The separator stays on the result ("run/wave.dat" gives "run/"), as WAVE_PATH_JOIN adds none of
// its own.
std::string WAVE_PATH_DIR(const std::string& path) {
  const std::string p = path.substr(0, std::min(path.size(), kPathWidth));
  const std::size_t k = last_separator(p);
  return k == std::string::npos ? std::string() : p.substr(0, k + 1);
}

std::string WAVE_PATH_NAME(const std::string& s) {
  const std::string p = rtrim_blanks(s.substr(0, std::min(s.size(), kPathWidth)));
  const std::size_t k = last_separator(p);
  if (k != std::string::npos) return p.substr(k + 1);
  const std::size_t b = p.find_first_not_of(" \t");
  return b == std::string::npos ? std::string() : p.substr(b);
}

std::string WAVE_PATH_JOIN(const std::string& a, const std::string& s) {
  // A nonblank character in the last place leaves no room for s, so the result is a alone, cut to
  // the width.
  if (a.size() >= kPathWidth && a[kPathWidth - 1] != ' ') return a.substr(0, kPathWidth);
  const std::size_t b = s.find_first_not_of(" \t");
  std::string r = rtrim_blanks(a) + (b == std::string::npos ? std::string() : rtrim_blanks(s.substr(b)));
  if (r.size() > kPathWidth) r.resize(kPathWidth);
  return r;
}

void WAVE_PAUSE_PROMPT() { screen_line(" Press <RETURN> to continue..."); }

std::string wave_elapsed_line(float t1, float t2) {
  const float d = t2 - t1;
  // Truncation leaves the remainder for the next unit: 3725.5 s gives 1 h, 2 min and 5.5 s.
  const int h = static_cast<int>(d / 3600.0f);
  const int m = static_cast<int>((d - 3600.0f * h) / 60.0f);
  const float s = d - 3600.0f * h - 60.0f * m;
  char buf[64];
  std::snprintf(buf, sizeof buf, " CPU-TIME= %4dh%2dm%10.7fs", h, m, s);
  return buf;
}

void WAVE_ELAPSED_PRINT(float t1, float t2) { screen_line(wave_elapsed_line(t1, t2)); }

void WAVE_FLUX_DIVERGENCE() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  // The one-sided edge differences reach three cells inward; on a smaller grid dbrk_fld keeps its
  // values.
  if (ni < 3 || nj < 3) return;
  auto dxc = [&](int i) { return w.dxl(std::clamp(i, 1, ni)); };
  auto dyc = [&](int j) { return w.dyl(std::clamp(j, 1, nj)); };
  std::vector<float> div(static_cast<std::size_t>(ni + 1) * (nj + 1), 0.0f);
  auto at = [&](int i, int j) -> float& { return div[static_cast<std::size_t>(j) * (ni + 1) + i]; };
  const Array2<float>& fx = w.eflux_x;
  const Array2<float>& fy = w.eflux_y;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      // Edge columns use a three-point one-sided difference: fluxes 5, 7, 9 on unit cells give
      // (-15 + 28 - 9) / 2 = 2. Inside, the divisor is the distance between the neighbours'
      // centres: widths 2, 2, 4 give 2 + (2 + 4) / 2 = 5.
      float gx;
      if (i == 1)
        gx = (-3.0f * fx(1, j) + 4.0f * fx(2, j) - fx(3, j)) / (dxc(1) + dxc(2));
      else if (i == ni)
        gx = (3.0f * fx(ni, j) - 4.0f * fx(ni - 1, j) + fx(ni - 2, j)) / (dxc(ni) + dxc(ni - 1));
      else
        gx = (fx(i + 1, j) - fx(i - 1, j)) / (dxc(i) + (dxc(i - 1) + dxc(i + 1)) / 2.0f);
      float gy;
      if (j == 1)
        gy = (-3.0f * fy(i, 1) + 4.0f * fy(i, 2) - fy(i, 3)) / (dyc(1) + dyc(2));
      else if (j == nj)
        gy = (3.0f * fy(i, nj) - 4.0f * fy(i, nj - 1) + fy(i, nj - 2)) / (dyc(nj) + dyc(nj - 1));
      else
        gy = (fy(i, j + 1) - fy(i, j - 1)) / (dyc(j) + (dyc(j - 1) + dyc(j + 1)) / 2.0f);
      // Stored for the whole grid first, since the averaging needs row j + 1. Row values -3, 1, -1
      // average to -1 and count as loss; a positive mean is clipped to zero.
      at(i, j) = gx + gy;
    }
  // the converging part of the flux, averaged over three rows, is the
  // energy the waves lose
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 1; i <= ni; ++i)
      w.dbrk_fld(i, j) = w.grav * std::min(0.0f, (at(i, j - 1) + at(i, j) + at(i, j + 1)) / 3.0f);
  // The edge rows lack a neighbour for the three-row mean, so they copy the finished row beside
  // them.
  for (int i = 1; i <= ni; ++i) {
    w.dbrk_fld(i, 1) = w.dbrk_fld(i, 2);
    w.dbrk_fld(i, nj) = w.dbrk_fld(i, nj - 1);
  }
}

}  // namespace vrx
