// Small interpolation kernels: linear between two points, the interval and
// linear weights in an ascending table, the parabola through three points,
// and inverse-distance weights of a quadrilateral's corners.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/text_format.h"
#include "interp/boundary_interp.h"

namespace vrx {

namespace {

// Impossible weights or a table that is not ascending: the inputs go to the
// screen, then the run stops.
[[noreturn]] void kernel_fatal(const std::string& text) {
  std::cout << text << "  Press any key to continue." << std::endl;
  if (isatty(STDIN_FILENO)) {
    std::string dummy;
    std::getline(std::cin, dummy);
  }
  std::exit(1);
}

std::string four(const float v[4]) {
  return free_real(v[0]) + " " + free_real(v[1]) + " " + free_real(v[2]) + " " + free_real(v[3]);
}

float clamp01(float t) { return std::min(std::max(t, 0.0f), 1.0f); }

}  // namespace

float INTERP_LINEAR2(const float xp[2], const float yp[2], float xi) {
  const float t = clamp01((xi - xp[0]) / (xp[1] - xp[0]));
  return (1.0f - t) * yp[0] + t * yp[1];
}

void INTERP_LINEAR_FIT(std::span<const float> xp, float xi, int& i, float& w1, float& w2) {
  const int n = static_cast<int>(xp.size());
  if (n < 2)
    kernel_fatal(free_line("ERROR: Problem calculating starting location in plagr_fit") + "\n" +
                 free_line("a table of " + free_int(n) + " points has no interval") + "\n");
  auto x = [&xp](int k) { return xp[static_cast<std::size_t>(k - 1)]; };
  if (xi < x(1)) {
    i = 1, w1 = 1.0f, w2 = 0.0f;
    return;
  }
  if (xi > x(n)) {
    i = n - 1, w1 = 0.0f, w2 = 1.0f;
    return;
  }
  // The search starts from the interval of the previous value (within the
  // table), forward, then backward from the same start.
  const int start = std::min(std::max(i, 1), n - 1);
  auto holds = [&](int k) { return k >= 1 && k <= n - 1 && x(k) <= xi && xi <= x(k + 1); };
  i = start;
  while (i <= n - 2 && x(i + 1) < xi) ++i;
  if (!holds(i)) {
    i = start;
    while (i > 1 && xi < x(i)) --i;
    if (!holds(i))
      kernel_fatal(free_line("ERROR: Problem calculating starting location in plagr_fit") + "\n" +
                   free_line("xi = " + free_real(xi)) + "\n");
  }
  const float t = clamp01((xi - x(i)) / (x(i + 1) - x(i)));
  w2 = t;
  w1 = 1.0f - t;
}

float INTERP_QUADRATIC3(const float xp[3], const float yp[3], float xi) {
  if (xi <= xp[0]) return yp[0];
  if (xi >= xp[2]) return yp[2];
  const float f = (yp[1] - yp[0]) / (xp[1] - xp[0]);
  const float g = (yp[2] - yp[1]) / (xp[2] - xp[1]);
  return yp[0] + (xi - xp[0]) * (f + (g - f) / (xp[2] - xp[0]) * (xi - xp[1]));
}

void INTERP_COEF_QUAD(float xi, float yi, const float xq[4], const float yq[4], float w[4]) {
  // Distances on the corners' bounding box scaled to the unit square.
  const float xmin = std::min({xq[0], xq[1], xq[2], xq[3]}), xmax = std::max({xq[0], xq[1], xq[2], xq[3]});
  const float ymin = std::min({yq[0], yq[1], yq[2], yq[3]}), ymax = std::max({yq[0], yq[1], yq[2], yq[3]});
  const float dx = xmax - xmin, dy = ymax - ymin;
  const float X = (xi - xmin) / dx, Y = (yi - ymin) / dy;
  float inv[4], s = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float ex = (xq[k] - xmin) / dx - X, ey = (yq[k] - ymin) / dy - Y;
    inv[k] = 1.0f / std::max(std::sqrt(ex * ex + ey * ey), 1.0e-6f);
    s += inv[k];
  }
  for (int k = 0; k < 4; ++k) w[k] = inv[k] / s;
  const float sum = w[0] + w[1] + w[2] + w[3];
  if (!(std::fabs(sum - 1.0f) <= 1.0e-4f))
    kernel_fatal(free_line("ERROR: Problem calculating quadrilateral interpolation coefficients") + "\n" +
                 free_line("w(1:4) = " + four(w)) + "\n" + free_line("wsum = " + free_real(sum)) + "\n" +
                 free_line("xq(1:4) = " + four(xq)) + "\n" + free_line("yq(1:4) = " + four(yq)) + "\n" +
                 free_line("xi = " + free_real(xi)) + "\n" + free_line("yi = " + free_real(yi)) + "\n");
}

}  // namespace vrx
