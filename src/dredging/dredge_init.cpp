// Dredging set-up: the cell lists of the source and placement areas from
// their XMDF datasets, their order from the start cells, the limit depths of
// the placement cells, the unit conversions, the CSV logs, and the set-up
// report "dredge_module_setup.txt".
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/series_cut.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "dredging/dredging.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

// A dataset value marks a cell of an area when it is above this.
constexpr float kAreaMark = 1.0e-20f;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The cells an area dataset and a start cell number: the full grid's cells,
// or a mesh's elements (every one active, numbered as in the mesh file).
bool on_mesh() { return grid_settings.MESH_TYPE == MESH_2DM; }
int area_cells() { return on_mesh() ? grid_sizes.NCELLS : grid_sizes.NCELLS_FULL; }

// Active id of a full-grid id (a mesh's element id); 0 for an inactive cell or
// an id outside the grid.
int active_of(int full) {
  if (on_mesh()) return full >= 1 && full <= grid_sizes.NCELLS ? full : 0;
  return full >= 1 && full <= grid_sizes.NCELLS_FULL && U(full) <= grid.CELL_FULL2ACT.size()
             ? grid.CELL_FULL2ACT(U(full))
             : 0;
}

std::string op_label(int k) {
  return "dredge operation " + std::to_string(k) + " (" + std::string(rtrim(dredge_op(k).NAME)) + ")";
}

// A relative name lies in the control file's folder.
std::string dataset_file(const std::string& file) { return file_in_folder(run_files.flow_path, file); }

// The first time step of a scalar dataset, one value per cell of area_cells. A
// file, group or values that cannot be read stop the run, naming the
// operation, the file and the path.
std::vector<float> read_area_dataset(int k, const std::string& what, const std::string& file,
                                     const std::string& path) {
  const int nf = area_cells();
  std::vector<float> w(U(std::max(nf, 0)), 0.0f);
  auto fail = [&](std::string_view problem) {
    DIAG_ERROR("Could not read the " + what + " of " + op_label(k), problem, "  File: " + file,
               "  Path: " + path);
  };
  if (rtrim(file).empty()) fail("  No dataset file was given");
  int ierr = 0;
  hid_t fid = -1, gid = -1;
  if (XMDF_FILE_OPEN(dataset_file(std::string(rtrim(file))), fid, true, ierr) < 0) fail("  Could not open the file");
  if (XMDF_GROUP_OPEN(fid, rtrim(path), gid, ierr) < 0) {
    XMDF_FILE_CLOSE(fid, ierr);
    fail("  Could not open the dataset");
  }
  // One value per cell of the grid (the elements of a mesh, not its nodes).
  int count = 0;
  if (XMDF_VALUE_COUNT(gid, count, ierr) < 0) count = -1;
  if (count != nf) {
    XMDF_GROUP_CLOSE(gid, ierr);
    XMDF_FILE_CLOSE(fid, ierr);
    fail("  The dataset holds " + std::to_string(count) + " values per time step; the grid has " +
         std::to_string(nf) + " cells");
  }
  const int st = XMDF_SCALAR_STEP_READ(gid, 1, nf, std::span<float>(w), ierr);
  XMDF_GROUP_CLOSE(gid, ierr);
  XMDF_FILE_CLOSE(fid, ierr);
  if (st < 0) fail("  Could not read " + std::to_string(nf) + " values of its first time step");
  // A value that is not a number marks no cell and says nothing of the area.
  for (std::size_t l = 0; l < w.size(); ++l)
    if (!std::isfinite(w[l]))
      fail("  Cell " + std::to_string(l + 1) + " holds a value that is not a number: " + free_real(w[l]));
  return w;
}

// Whether a source dataset's value marks a cell of the source. Its values
// are dredge depths below the datum; where the whole bed stands above the
// datum (the run held above a reference height) they are negative, and
// every value but the null -999 and 0 marks a cell.
bool source_mark(float v) {
  if (v > kAreaMark) return true;
  return level_datum.z != 0.0 && v < -kAreaMark && std::fabs(v + 999.0f) > 1.0e-4f;
}

// The active ids and values of the marked cells, in full-grid order. Marked
// cells that are not active are left out with one warning.
void marked_cells(int k, const std::string& what, const std::string& file, const std::string& path,
                  const std::vector<float>& w, std::vector<int>& cells, std::vector<float>& values,
                  bool source = false) {
  cells.clear();
  values.clear();
  int inactive = 0;
  for (int l = 1; l <= area_cells(); ++l) {
    const float v = w[U(l - 1)];
    if (source ? !source_mark(v) : !(v > kAreaMark)) continue;
    const int c = active_of(l);
    if (c < 1) {
      ++inactive;
      continue;
    }
    cells.push_back(c);
    values.push_back(v);
  }
  if (inactive > 0)
    DIAG_WARNING("The " + what + " of " + op_label(k) + " marks " + std::to_string(inactive) +
                     " inactive cells",
                 "  They are left out of the area.");
  // An area of no cell would dredge nothing, or take the dredged sediment
  // nowhere, without a word.
  if (cells.empty())
    DIAG_ERROR("The " + what + " of " + op_label(k) + " marks no active cell",
               source && level_datum.z != 0.0 ? "  A cell belongs to the area when its value is neither -999 nor 0."
                                              : "  A cell belongs to the area when its value is above 0.",
               "  File: " + file, "  Path: " + path);
}

// The active id of a start cell given as a full-grid id; an id outside the
// grid or of an inactive cell stops the run.
int start_cell_active(int k, const std::string& what, int full) {
  const int c = active_of(full);
  if (c < 1)
    DIAG_ERROR("Invalid " + what + " of " + op_label(k) + ": cell " + std::to_string(full),
               full >= 1 && full <= area_cells()
                   ? "  The cell is not an active cell of the grid."
                   : "  Cell ids run from 1 to " + std::to_string(area_cells()) + ".");
  return c;
}

// The positions 0..n-1 of cells ordered by their distance from cell s.
std::vector<int> order_from(int s, const std::vector<int>& cells) {
  const int n = static_cast<int>(cells.size());
  std::vector<float> keys(U(n));
  std::vector<int> pos(U(n));
  const float xs = grid.x(U(s)), ys = grid.y(U(s));
  for (int i = 0; i < n; ++i) {
    const float dx = xs - grid.x(U(cells[U(i)])), dy = ys - grid.y(U(cells[U(i)]));
    keys[U(i)] = std::sqrt(dx * dx + dy * dy);
    pos[U(i)] = i;
  }
  DREDGE_SORT_CELLS(keys.data(), pos.data(), n);
  return pos;
}

// A depth limit is given unless it is the mark -999 itself: a limit on a bed
// that stands above the datum is a negative depth, below -999 where the bed
// lies higher than 999 m.
bool depth_limit_given(float v) { return std::fabs(v + 999.0f) > 1.0e-4f; }

// A limit depth below which a filled cell of depth d0 may not rise: the
// stricter (deeper) of the depth limit and d0 less the thickness limit, of
// those given; -999 (no limit) when neither is given. The depth limit is
// below the user's datum, d0 and the result below the run's reference
// height.
float limit_depth(float depth_limit, float thickness_limit, float d0) {
  const bool has_d = depth_limit_given(depth_limit), has_t = thickness_limit > -999.0f;
  if (has_d) depth_limit = DEPTH_IN(depth_limit);
  if (has_d && has_t) return std::max(depth_limit, d0 - thickness_limit);
  if (has_d) return depth_limit;
  if (has_t) return d0 - thickness_limit;
  return -999.0f;
}

// Input validation: a placement area that shares cells with the source of
// its operation puts material back where it was dredged. That may be meant
// (an area reworked in place), so the run goes on and says so, with the
// share of the area the source holds.
void placement_overlap_check(int k, const std::vector<int>& source, const std::vector<std::vector<int>>& areas) {
  const DREDGE_OP_TYPE& op = dredge_op(k);
  std::vector<int> src = source;
  std::sort(src.begin(), src.end());
  for (std::size_t j = 0; j < areas.size(); ++j) {
    std::size_t shared = 0;
    for (int c : areas[j]) shared += std::binary_search(src.begin(), src.end(), c) ? 1 : 0;
    if (shared == 0) continue;
    const bool same = shared == areas[j].size() && shared == src.size();
    DIAG_WARNING("Placement area " + std::to_string(j + 1) + " of " + op_label(k) +
                     (same ? " is its source area" : " overlaps its source area"),
                 "  " + std::to_string(shared) + " of its " + std::to_string(areas[j].size()) +
                     " cells are source cells: material dredged there is put back into the source.",
                 "  Source: " + op.SOURCE_FILE + " " + op.SOURCE_PATH + "; placement: " + op.AREA_FILE[j] + " " +
                     op.AREA_PATH[j]);
  }
}

void init_operation(int k) {
  DREDGE_OP_TYPE& op = dredge_op(k);
  screen_line(free_line("k = " + free_int(k) + "  in dredge init"));
  screen_line(free_line("name= " + op.SOURCE_FILE));

  // Source cells with their dredge depths.
  std::vector<int> cells;
  std::vector<float> depths, values;
  marked_cells(k, "source area dataset", op.SOURCE_FILE, op.SOURCE_PATH,
               read_area_dataset(k, "source area dataset", op.SOURCE_FILE, op.SOURCE_PATH), cells, depths, true);
  // Dredge depths held as the bed is (below the run's reference height).
  if (level_datum.z != 0.0)
    for (float& dd : depths) dd = DEPTH_IN(dd);
  op.NCELLS_SOURCE = static_cast<int>(cells.size());
  op.SOURCE_CELLS.vec() = cells;
  op.SOURCE_DEPTH.vec() = depths;

  // Placement cells.
  const int na = op.NUM_AREAS;
  if (na >= 2 && op.DISTRIBUTION == 2)
    for (int j = 1; j <= na; ++j)
      if (!(op.DISTRIBUTION_PERCENTAGE(j) >= 0.0f))
        DIAG_ERROR("Placement area " + std::to_string(j) + " of " + op_label(k) +
                       " has no DISTRIBUTION_PERCENTAGE",
                   "  The PERCENT distribution needs the share of every placement area.");
  std::vector<std::vector<int>> area_cells(U(na));
  int largest = 0;
  for (int j = 1; j <= na; ++j) {
    const std::string what = "dataset of placement area " + std::to_string(j);
    marked_cells(k, what, op.AREA_FILE[U(j - 1)], op.AREA_PATH[U(j - 1)],
                 read_area_dataset(k, what, op.AREA_FILE[U(j - 1)], op.AREA_PATH[U(j - 1)]), area_cells[U(j - 1)],
                 values);
    largest = std::max(largest, static_cast<int>(area_cells[U(j - 1)].size()));
  }
  placement_overlap_check(k, cells, area_cells);
  op.NCELLS_AREA.assign(U(na), 0);
  op.AREA_CELLS.assign(U(na), U(largest), 0);
  op.AREA_LIMIT_DEPTH.assign(U(na), U(largest), -999.0f);
  op.AREA_SIZE.assign(U(na), 0.0f);
  for (int j = 1; j <= na; ++j) {
    const std::vector<int>& ac = area_cells[U(j - 1)];
    op.NCELLS_AREA(j) = static_cast<int>(ac.size());
    float size = 0.0f;
    for (int i = 1; i <= op.NCELLS_AREA(j); ++i) {
      const int c = ac[U(i - 1)];
      op.AREA_CELLS(j, i) = c;
      size += grid.areap(U(c));
      op.AREA_LIMIT_DEPTH(j, i) = limit_depth(op.DEPTH_LIMIT(j), op.THICKNESS_LIMIT(j), -grid.zb(U(c)));
    }
    op.AREA_SIZE(j) = size;
  }

  op.TOTAL_DREDGED_VOL = 0.0f;
  op.TOTAL_PLACED_VOL = 0.0f;
  op.TOT_VOL_PA.assign(U(na), 0.0f);
  op.VOL_PA.assign(U(na), 0.0f);

  // Dredging from a start cell works outward from it.
  if (op.START_METHOD == 2) {
    screen_line(free_line("srt cell  " + free_int(k) + " " + free_int(op.START_CELL)));
    op.START_CELL = start_cell_active(k, "START_CELL", op.START_CELL);
    screen_line(free_line("srt cell  " + free_int(k) + " " + free_int(op.START_CELL)));
    const std::vector<int> pos = order_from(op.START_CELL, cells);
    for (int i = 1; i <= op.NCELLS_SOURCE; ++i) {
      op.SOURCE_CELLS(U(i)) = cells[U(pos[U(i - 1)])];
      op.SOURCE_DEPTH(U(i)) = depths[U(pos[U(i - 1)])];
    }
  }

  // Placement from a start cell fills outward from it.
  op.AREA_INDEX.assign(U(na), 1);
  for (int j = 1; j <= na; ++j) {
    if (op.PLACEMENT_METHOD(j) != 2) continue;
    op.AREA_START_CELL(j) =
        start_cell_active(k, "START_CELL of placement area " + std::to_string(j), op.AREA_START_CELL(j));
    const int n = op.NCELLS_AREA(j);
    std::vector<int> ac(U(n));
    std::vector<float> lim(U(n));
    for (int i = 1; i <= n; ++i) {
      ac[U(i - 1)] = op.AREA_CELLS(j, i);
      lim[U(i - 1)] = op.AREA_LIMIT_DEPTH(j, i);
    }
    const std::vector<int> pos = order_from(op.AREA_START_CELL(j), ac);
    for (int i = 1; i <= n; ++i) {
      op.AREA_CELLS(j, i) = ac[U(pos[U(i - 1)])];
      op.AREA_LIMIT_DEPTH(j, i) = lim[U(pos[U(i - 1)])];
    }
  }

  op.DREDGE_RATE /= 86400.0f;

  const std::string name = run_files.flow_path + "DredgeDetailsOpNum_" + std::to_string(k) + ".csv";
  screen_line(free_line("writing data into file: " + name.substr(run_files.flow_path.size())));
  // A continued run goes on in the file of the run it continues (opened at
  // its first record, once the time it goes on from is known).
  if (series_resume.continued && file_exists(name)) return;
  // Begun anew once the set-up has read every input: an earlier run's
  // records stay until then.
  OUTPUT_BEGIN([k, name, na] {
    std::ofstream& log = dredge_data.DREDGE_LOG_FILES[U(k - 1)];
    log.open(name, std::ios::trunc);
    if (!log) DIAG_ERROR("Could not create the dredging log file: " + name);
    log << dredge_csv_header(na) << '\n';
    log.flush();
  });
}

// Aw of a report: the text trimmed, right-justified in 30 columns (its first
// 30 characters when longer).
std::string a30(std::string_view s) {
  s = rtrim(s);
  if (s.size() >= 30) return std::string(s.substr(0, 30));
  return std::string(30 - s.size(), ' ') + std::string(s);
}

}  // namespace

std::string dredge_csv_header(int num_areas) {
  std::string h =
      "time, Dredged Vol., Placed Vol., Excess Vol., Tot. Dredge Vol., Total Placed Vol., Total Excess Vol., "
      "Dredge Vol. Remaining, Vol. in Source Area";
  if (num_areas >= 2) {
    h += " ";
    for (int j = 1; j <= num_areas; ++j) h += ",VolPA_" + std::to_string(j) + ",TotVolPA_" + std::to_string(j);
  }
  return h;
}

void DREDGE_SORT_CELLS(float* keys, int* ids, int n) {
  if (n < 2) return;
  int h = 1;
  while (h <= n) h = 3 * h + 1;
  do {
    h /= 3;
    for (int i = h; i < n; ++i) {
      const float v = keys[i];
      const int w = ids[i];
      int p = i;
      while (p >= h && keys[p - h] > v) {
        keys[p] = keys[p - h];
        ids[p] = ids[p - h];
        p -= h;
      }
      keys[p] = v;
      ids[p] = w;
    }
  } while (h > 1);
}

void DREDGE_INIT() {
  DREDGE_DATA& d = dredge_data;
  if (d.initialised)
    DIAG_ERROR("The dredging module is already initialised",
               "  A second initialisation would convert the dredge rates and the update interval again.");
  const int nops = d.ndredge_operations;
  d.DREDGE_LOG_FILES.clear();
  d.DREDGE_LOG_FILES.resize(U(std::max(nops, 0)));
  d.DREDGE_VOLUMES.assign(U(std::max(nops, 0)), {});
  for (int k = 1; k <= nops; ++k) init_operation(k);
  d.DREDGE_UPDATE_INTERVAL *= 60.0f;
  if (bathy_update.zb0.empty()) bathy_update.zb0 = grid.zb;
  d.initialised = true;
}

void DREDGE_SETUP_WRITE() {
  const DREDGE_DATA& d = dredge_data;
  const std::string report = run_files.flow_path + "dredge_module_setup.txt";
  // Written as it stands now, into the file once the set-up has read every
  // input (an earlier run's report stays until then).
  std::ostringstream f;
  auto line = [&f](std::string_view s) { f << rtrim(s) << '\n'; };
  auto free = [&line](std::string_view s) { line(free_line(s)); };
  line("");
  free(std::string("dredging =  ") + (d.dredging ? "T" : "F"));
  free("Number of dredge operations =  " + free_int(d.ndredge_operations));
  line("");
  for (int k = 1; k <= d.ndredge_operations; ++k) {
    const DREDGE_OP_TYPE& op = dredge_data.DREDGE_OPS[U(k - 1)];
    line("operation name = " + a30(op.NAME));
    free(op.ACTIVE ? "Initial status: active" : "Initial status: non-active");
    free("--------------");
    line("Source Area File: " + a30(op.SOURCE_FILE));
    line("Source Area Path: " + a30(op.SOURCE_PATH));
    line("Number of Source Area Cells = " + fmt_I(op.NCELLS_SOURCE, 6));
    float sum = 0.0f;
    for (int i = 1; i <= op.NCELLS_SOURCE; ++i) sum += op.SOURCE_DEPTH(U(i));
    // Below the user's datum.
    const float mean =
        op.NCELLS_SOURCE > 0 ? static_cast<float>(DEPTH_OUT(sum / static_cast<float>(op.NCELLS_SOURCE))) : 0.0f;
    free("Average dredge depth =  " + free_real(mean));
    line("Dredge Rate (m3/sec) = " + fmt_F(op.DREDGE_RATE, 12, 4));
    if (op.START_METHOD == 2) {
      free("Dredge Start method = 'CELL'");
      free("Cell number =  " + free_int(op.START_CELL));
    } else if (op.START_METHOD == 1) {
      free("Dredge Start method = 'UNIFORM'");
    }
    switch (op.TRIGGER_METHOD) {
      case 1:
        free("Trigger Method = 'DEPTH'");
        line("Trigger Depth (m) = " + fmt_F(op.TRIGGER_DEPTH, 10, 2));
        break;
      case 2:
        free("Trigger Method = 'VOLUME'");
        line("Trigger Vol (m3) = " + fmt_F(op.TRIGGER_VOLUME, 15, 2));
        break;
      case 3:
        line("Trigger % (%) = " + fmt_F(op.TRIGGER_PERCENT, 15, 2));
        break;
      case 4:
        free("Trigger Method = 'TIME PERIODS'");
        line("Number of Trigger Time Periods = " + fmt_I(op.NUM_PERIODS, 4));
        for (int i = 1; i <= op.NUM_PERIODS; ++i)
          line("Trigger S/F times (hrs) = " + fmt_I(i, 4) + fmt_F(op.PERIOD_START(U(i)), 10, 2) +
               fmt_F(op.PERIOD_END(U(i)), 10, 2));
        break;
      default: break;
    }
    if (op.DISTRIBUTION == 1) free("Dredge Material Placement Method = 'SEQUENTIAL'");
    else if (op.DISTRIBUTION == 2) free("Dredge Material Placement Method = 'PERCENT'");
    line("Number of placement areas = " + fmt_I(op.NUM_AREAS, 3));
    for (int j = 1; j <= op.NUM_AREAS; ++j) {
      free("--------------");
      free("For placement area # " + free_int(j));
      line("Placement Area File: " + a30(op.AREA_FILE[U(j - 1)]));
      line("Placement Area Path: " + a30(op.AREA_PATH[U(j - 1)]));
      line("Number of Placement Area Cells = " + fmt_I(op.NCELLS_AREA.size() >= U(j) ? op.NCELLS_AREA(U(j)) : 0, 6));
      if (op.PLACEMENT_METHOD(U(j)) == 1) {
        free("Placement Method = 'UNIFORM'");
      } else if (op.PLACEMENT_METHOD(U(j)) == 2) {
        const std::string pre = free_int(k) + " " + free_int(j) + " ";
        screen_line(free_line(pre + "Placement Method = 'CELL'"));
        screen_line(free_line(pre + "Starting cell =  " + free_int(op.AREA_START_CELL(U(j)))));
        free("Placement Method = 'CELL'");
        free("Starting cell =  " + free_int(op.AREA_START_CELL(U(j))));
      }
      if (depth_limit_given(op.DEPTH_LIMIT(U(j)))) free("Depth Limit = " + free_real(op.DEPTH_LIMIT(U(j))));
      if (op.THICKNESS_LIMIT(U(j)) > -999.0f) free("Thickness Limit = " + free_real(op.THICKNESS_LIMIT(U(j))));
      if (op.DISTRIBUTION == 2)
        free("Distribution Percentage =  " + free_real(op.DISTRIBUTION_PERCENTAGE(U(j))));
    }
    line("");
  }
  OUTPUT_BEGIN([report, text = f.str()] {
    std::ofstream out(report, std::ios::trunc);
    if (!out) DIAG_ERROR("Could not create the dredging set-up report: " + report);
    out << text;
  });
}

}  // namespace vrx
