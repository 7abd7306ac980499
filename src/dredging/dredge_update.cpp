// The dredging update: once per update interval every operation measures
// its source, decides whether it dredges (it goes on while material lies
// above the dredge depths, else its trigger decides), dredges, hands the
// material to its placement areas, logs a CSV row and carries the sediment's
// hard bottom down where the bed went below it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/run_files.h"
#include "base/series_cut.h"
#include "base/text_format.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {

std::size_t update_index(int i) { return static_cast<std::size_t>(i); }

// True when some source cell's bed lies above the depth `depth(i)` below datum.
template <class Depth>
bool any_cell_above(const DREDGE_OP_TYPE& op, Depth depth) {
  for (int i = 1; i <= op.NCELLS_SOURCE; ++i)
    if (grid.zb(update_index(op.SOURCE_CELLS(update_index(i)))) > -depth(i)) return true;
  return false;
}

// The placement of one volume over areas first..n in order, each taking what
// it can and passing the rest on; the areas' volumes are booked.
void book_area(DREDGE_OP_TYPE& op, int j, float p, float& placed) {
  placed += p;
  op.VOL_PA(update_index(j)) = p;
  op.TOTAL_PLACED_VOL += p;
  op.TOT_VOL_PA(update_index(j)) += p;
}

}  // namespace

float dredge_source_volume(int k) {
  const DREDGE_OP_TYPE& op = dredge_op(k);
  float v = 0.0f;
  for (int i = 1; i <= op.NCELLS_SOURCE; ++i) {
    const int c = op.SOURCE_CELLS(update_index(i));
    v += grid.areap(update_index(c)) * std::max(op.SOURCE_DEPTH(update_index(i)) + grid.zb(update_index(c)), 0.0f);
  }
  return v;
}

bool DREDGE_STEP() {
  DREDGE_DATA& d = dredge_data;
  d.DREDGE_ELAPSED_TIME += static_cast<float>(flow_clock.DT_CUR);
  if (d.DREDGE_ELAPSED_TIME < d.DREDGE_UPDATE_INTERVAL) return false;
  if (d.ndredge_operations <= 0) {
    d.DREDGE_ELAPSED_TIME = 0.0f;
    return false;
  }
  DREDGE_UPDATE();
  d.DREDGE_ELAPSED_TIME = 0.0f;
  return true;
}

void DREDGE_TRIGGER(int k) {
  DREDGE_OP_TYPE& op = dredge_op(k);
  const float t = flow_clock.TIME_HOURS;
  switch (op.TRIGGER_METHOD) {
    case 1:
      if (any_cell_above(op, [trigger = DEPTH_IN(op.TRIGGER_DEPTH)](int) { return trigger; })) op.ACTIVE = true;
      break;
    case 2:
      if (dredge_source_volume(k) >= op.TRIGGER_VOLUME) op.ACTIVE = true;
      break;
    case 3: {
      const float trigger = DEPTH_IN(op.TRIGGER_DEPTH);  // below the reference height, as the bed
      float all = 0.0f, shallow = 0.0f;
      for (int i = 1; i <= op.NCELLS_SOURCE; ++i) {
        const int c = op.SOURCE_CELLS(update_index(i));
        all += grid.areap(update_index(c));
        if (grid.zb(update_index(c)) > -trigger) shallow += grid.areap(update_index(c));
      }
      if (shallow * 100.0f / (all + 1.0e-20f) >= op.TRIGGER_PERCENT) op.ACTIVE = true;
      break;
    }
    case 4:
      op.ACTIVE = false;
      for (int i = 1; i <= op.NUM_PERIODS; ++i)
        if (op.PERIOD_START(update_index(i)) <= t && t < op.PERIOD_END(update_index(i))) op.ACTIVE = true;
      break;
    default:
      screen_line(free_line("Approach specified for triggering dredging is not recognized"));
      screen_line(free_line("Approach specified is:  " + free_int(op.TRIGGER_METHOD)));
      break;
  }
}

void DREDGE_PERIOD_CHECK(int k) {
  DREDGE_OP_TYPE& op = dredge_op(k);
  const float t = flow_clock.TIME_HOURS;
  const int np = op.NUM_PERIODS;
  if (np < 1) {
    op.ACTIVE = false;
    return;
  }
  for (int i = 1; i < np; ++i)
    if (op.PERIOD_END(update_index(i)) <= t && t < op.PERIOD_START(update_index(i + 1))) op.ACTIVE = false;
  if (t >= op.PERIOD_END(update_index(np))) op.ACTIVE = false;
}

void DREDGE_PLACEMENT_STEP(int k) {
  DREDGE_OP_TYPE& op = dredge_op(k);
  const float q = op.DREDGED_VOL;
  const int n = op.NUM_AREAS;
  float placed = 0.0f, excess = 0.0f;
  if (n == 1) {
    DREDGE_PLACE(k, 1, q, placed, excess);
    op.TOTAL_PLACED_VOL += placed;
  } else if (n >= 2 && op.DISTRIBUTION == 1) {
    // SEQUENTIAL: what an area does not take is offered to the next.
    float offered = q;
    for (int j = 1; j <= n; ++j) {
      float p = 0.0f, e = 0.0f;
      DREDGE_PLACE(k, j, offered, p, e);
      book_area(op, j, p, placed);
      offered = e;
    }
    excess = offered;
  } else if (n >= 2 && op.DISTRIBUTION == 2) {
    // PERCENT: every area is offered its share of the dredged volume and
    // its share of what the areas before it did not take (the pool), the
    // shares of the pool renormalised over the areas still to come. What
    // an area does not take goes back to the pool; what is left at the end
    // (and any share not given out) is the excess.
    std::vector<float> pct(update_index(n) + 1), share(update_index(n) + 1);
    for (int j = 1; j <= n; ++j) {
      pct[update_index(j)] = op.DISTRIBUTION_PERCENTAGE(update_index(j));
      share[update_index(j)] = op.DISTRIBUTION_PERCENTAGE(update_index(j)) * q / 100.0f;
    }
    float pool = 0.0f;
    for (int j = 1; j <= n; ++j) {
      const float from_pool = pool * pct[update_index(j)] / 100.0f;
      float p = 0.0f, e = 0.0f;
      DREDGE_PLACE(k, j, share[update_index(j)] + from_pool, p, e);
      book_area(op, j, p, placed);
      pool = pool - from_pool + e;
      if (pool > 0.0f && j < n) {
        float s = 0.0f;
        for (int i = j + 1; i <= n; ++i) s += pct[update_index(i)];
        for (int i = j + 1; i <= n; ++i)
          pct[update_index(i)] = s > 0.0f ? pct[update_index(i)] * 100.0f / s : 100.0f / static_cast<float>(n - j);
      }
    }
    excess = q - placed;
  } else if (n >= 2) {
    // A distribution the module does not know places nothing.
    excess = q;
  } else {
    excess = q;
  }
  dredge_volume(k, DV_PLACED) = placed;
  dredge_volume(k, DV_EXCESS) = excess;
  op.TOTAL_EXCESS_VOL += excess;
}

void DREDGE_CSV_WRITE(int k) {
  const DREDGE_OP_TYPE& op = dredge_op(k);
  std::string line = fmt_E0(flow_clock.TIME_HOURS, 15, 7);
  for (int c = 1; c <= 8; ++c) line += "," + fmt_E0(dredge_volume(k, c), 15, 7);
  if (op.NUM_AREAS >= 2)
    for (int j = 1; j <= op.NUM_AREAS; ++j)
      line += "," + fmt_E0(op.VOL_PA(update_index(j)), 15, 7) + "," + fmt_E0(op.TOT_VOL_PA(update_index(j)), 15, 7);
  std::ofstream& log = dredge_data.DREDGE_LOG_FILES[update_index(k - 1)];
  if (!log.is_open()) {
    // A continued run: the file cut back to its last whole line at or before
    // the time the run goes on from (a line written in part dropped).
    const std::string name = run_files.flow_path + "DredgeDetailsOpNum_" + std::to_string(k) + ".csv";
    const std::size_t from = series_after_line(name, "");
    const std::size_t fields = 9 + (op.NUM_AREAS >= 2 ? 2 * static_cast<std::size_t>(op.NUM_AREAS) : 0);
    const double at = std::strtod(fmt_E0(static_cast<float>(series_resume.hours), 15, 7).c_str(), nullptr);
    if (from == std::string::npos) {
      log.open(name, std::ios::trunc);
      log << dredge_csv_header(op.NUM_AREAS) << '\n';
    } else {
      if (!series_cut(name, from, fields, at)) DIAG_ERROR("Could not continue the dredging log file: " + name);
      log.open(name, std::ios::app);
    }
    if (!log) DIAG_ERROR("Could not open the dredging log file: " + name);
  }
  log << line << '\n';
  log.flush();
  dredge_data.DREDGE_VOLUMES[update_index(k - 1)].fill(0.0f);
}

void DREDGE_HARDBOTTOM_UPDATE() {
  SED_CELL_DATA& s = sed_cell;
  const std::size_t n = std::min(s.hardbot_id.size(), s.hardbot_elev.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = s.hardbot_id[i];
    const float zb = grid.zb(update_index(c));
    s.hardbot_elev[i] = std::min(s.hardbot_elev[i], zb);
    // The per-cell hard bottom that limits the transport capacity goes
    // down with it.
    if (s.hardbot.size() >= update_index(c)) s.hardbot(update_index(c)) = std::min(s.hardbot(update_index(c)), zb);
  }
}

void DREDGE_UPDATE() {
  DREDGE_DATA& d = dredge_data;
  for (int k = 1; k <= d.ndredge_operations; ++k) {
    DREDGE_OP_TYPE& op = dredge_op(k);
    const float v = dredge_source_volume(k);
    dredge_volume(k, DV_REMAINING) = v;
    dredge_volume(k, DV_IN_SOURCE) = v;
    bool go = false;
    if (op.ACTIVE) {
      op.ACTIVE = any_cell_above(op, [&op](int i) { return op.SOURCE_DEPTH(update_index(i)); });
      go = op.ACTIVE;
    }
    if (!go) {
      DREDGE_TRIGGER(k);
      go = op.ACTIVE;
    }
    if (go && op.TRIGGER_METHOD == 4) {
      DREDGE_PERIOD_CHECK(k);
      go = op.ACTIVE;
    }
    if (go) {
      DREDGE_SOURCE(k);
      DREDGE_PLACEMENT_STEP(k);
    }
    dredge_volume(k, DV_TOT_DREDGED) = op.TOTAL_DREDGED_VOL;
    dredge_volume(k, DV_TOT_PLACED) = op.TOTAL_PLACED_VOL;
    dredge_volume(k, DV_TOT_EXCESS) = op.TOTAL_EXCESS_VOL;
    DREDGE_CSV_WRITE(k);
    if (sed_params.USE_HARDBOTTOM) DREDGE_HARDBOTTOM_UPDATE();
  }
}

}  // namespace vrx
