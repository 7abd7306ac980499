// One representative water level of the flow model's water-level boundaries
// at a given time, for the wave grid's water level.
#include <algorithm>

#include "boundary/bound_eval.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "flow/flow.h"

namespace vrx {

namespace {

// The middle cell of a record of n cells (its only cell when n is 1).
int middle(int n) { return std::max(n / 2, 1); }

}  // namespace

float WAVE_TIDE_LEVEL(float time) {
  const float th = time / 3600.0f;
  const float r = flow_clock.RAMP_FACTOR;
  const float t0 = static_cast<float>(flow_clock.START_HOUR_OF_YEAR);
  double sum = 0.0;
  int n = 0;
  // Each record's middle cell: the forcing blended by the ramp from the
  // level the boundary started from, as the boundary evaluation does.
  auto add = [&](const auto& rec, auto&& level) {
    if (rec.ncells < 1 || rec.wsebnd0.size() < static_cast<std::size_t>(rec.ncells)) return;
    const int c = middle(rec.ncells);
    sum += r * level(rec, c) + (1.0f - r) * rec.wsebnd0(c);
    ++n;
  };
  for (const auto& rec : bnd.bctidal)
    add(rec, [&](const BC_TIDAL_TYPE& x, int c) { return BOUND_TIDAL_LEVEL(x, c, th, t0); });
  for (const auto& rec : bnd.bcwse)
    add(rec, [&](const BC_WSE_TYPE& x, int c) { return BOUND_WSE_LEVEL(x, c, th); });
  for (const auto& rec : bnd.bcmultiwse)
    add(rec, [&](const BC_MULTIWSE_TYPE& x, int c) { return BOUND_MULTIWSE_LEVEL(x, c, th); });
  for (const auto& rec : bnd.bcmultiwsevel)
    add(rec, [&](const BC_MULTIWSEVEL_TYPE& x, int c) { return BOUND_MULTIWSEVEL_LEVEL(x, c, th); });
  // Nested levels are those the boundary evaluation last set, already ramped.
  for (const auto& rec : bnd.bcnestwse)
    if (rec.ncells >= 1 && rec.wsebnd.size() >= static_cast<std::size_t>(rec.ncells)) {
      sum += rec.wsebnd(middle(rec.ncells));
      ++n;
    }
  for (const auto& rec : bnd.bcnestwsevel)
    if (rec.ncells >= 1 && rec.wsebnd.size() >= static_cast<std::size_t>(rec.ncells)) {
      sum += rec.wsebnd(middle(rec.ncells));
      ++n;
    }
  for (const auto& rec : bnd.bctdbwse)
    add(rec, [&](const BC_TDBWSE_TYPE& x, int c) { return BOUND_TDBWSE_LEVEL(x, c, th, t0); });
  for (const auto& rec : bnd.bctdbwsevel)
    add(rec, [&](const BC_TDBWSEVEL_TYPE& x, int c) { return BOUND_TDBWSEVEL_LEVEL(x, c, th, t0); });
  return static_cast<float>(sum / std::max(n, 1));
}

}  // namespace vrx
