// Barycentric weights of a point in a triangle.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "interp/boundary_interp.h"

namespace vrx {

namespace {

// Impossible weights (a triangle of repeated or collinear nodes, or
// coordinates that are not numbers): the triangle and the point go to the
// diagnostics and the run stops.
[[noreturn]] void coef_tri_fatal(const float w[3], float s, const float xt[3], const float yt[3],
                                 float xi, float yi, float d) {
  auto three = [](const float v[3]) {
    return free_real(v[0]) + " " + free_real(v[1]) + " " + free_real(v[2]);
  };
  DIAG_ERROR("Problem calculating interpolation coefficients",
             "  The triangle has no area or its nodes are not numbers", free_line("w = " + three(w)),
             free_line("sum = w(1:3) = " + free_real(s)), free_line("xt(1:3) = " + three(xt)),
             free_line("yt(1:3) = " + three(yt)), free_line("xi = " + free_real(xi) + " yi = " + free_real(yi)),
             free_line("d = " + free_real(d)));
}

}  // namespace

void INTERP_COEF_TRI(float xi, float yi, const float xt[3], const float yt[3], float w[3]) {
  // Scaling to the bounding box keeps the products of order 1 for any
  // coordinate magnitude.
  const float xmin = std::min({xt[0], xt[1], xt[2]}), xmax = std::max({xt[0], xt[1], xt[2]});
  const float ymin = std::min({yt[0], yt[1], yt[2]}), ymax = std::max({yt[0], yt[1], yt[2]});
  const float sx = xmax - xmin, sy = ymax - ymin;
  const float X1 = (xt[0] - xmin) / sx, X2 = (xt[1] - xmin) / sx, X3 = (xt[2] - xmin) / sx;
  const float Y1 = (yt[0] - ymin) / sy, Y2 = (yt[1] - ymin) / sy, Y3 = (yt[2] - ymin) / sy;
  const float XI = (xi - xmin) / sx, YI = (yi - ymin) / sy;
  const float d = (Y2 - Y3) * X1 + (Y3 - Y1) * X2 + (Y1 - Y2) * X3;
  w[0] = ((Y2 - Y3) * XI + (X3 - X2) * YI + X2 * Y3 - X3 * Y2) / d;
  w[1] = ((Y3 - Y1) * XI + (X1 - X3) * YI + X3 * Y1 - X1 * Y3) / d;
  w[2] = ((Y1 - Y2) * XI + (X2 - X1) * YI + X1 * Y2 - X2 * Y1) / d;
  const float s = w[0] + w[1] + w[2];
  w[0] /= s;
  w[1] /= s;
  w[2] /= s;
  if (!(std::fabs(s - 1.0f) <= 1.0e-5f)) coef_tri_fatal(w, s, xt, yt, xi, yi, d);
}

}  // namespace vrx
