// Parent simulations of nested boundaries: the parent's control file, its
// grid (Cartesian XMDF, telescoping ".tel" or fort.14 mesh), the names of its
// solution files, its points in the child's projection and the mapping of
// its solution times onto the child's clock.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "boundary/nest.h"
#include "boundary/nest_tables.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/grid_text.h"
#include "readers/readers.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

bool unset(double v) { return std::fabs(v + 999.0) < 1.0e-4; }

bool is_local(const PROJECTION_TYPE& p) {
  return p.datum == PROJ_LOCAL_DATUM || p.system == PROJ_LOCAL_SYSTEM;
}

// The control file's cards are read with the card helpers, which read the
// current line of the control file in memory: the parent's file takes the
// child's place while it is read, and the child's comes back afterwards
// (also when a card stops the run inside a test's death check).
class ParentControl {
 public:
  explicit ParentControl(const std::string& file) : saved_(std::move(control)) {
    control = CONTROL_FILE{};
    ok_ = control_load(file);
  }
  ~ParentControl() { control = std::move(saved_); }
  ParentControl(const ParentControl&) = delete;
  ParentControl& operator=(const ParentControl&) = delete;
  bool ok() const { return ok_; }

 private:
  CONTROL_FILE saved_;
  bool ok_ = false;
};

// The one word after the card name; a card without it is fatal.
std::string card_word() {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name, word;
  r.next(name);
  if (r.next(word) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  return word;
}

int card_integer() {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  int v = 0;
  r.next(name);
  const int st = r.next(v);
  if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  if (st != 0) CARD_VALUE_FATAL(line, "  Card value is not a whole number", card_where());
  return v;
}

// A file card's name; a relative one lies beside the control file that names
// it. A name cut at a space stops as the card would in the parent's own run.
std::string card_file(const std::string& control_dir) {
  CARD_FILE_NAME_HEARD("", card_name_of(card_line()));
  return file_in_folder(control_dir, card_word());
}

// The first of the candidate solution files that exists; none is fatal.
std::string solution_file(const std::string& first, const std::string& second, const char* what) {
  if (file_exists(first)) return first;
  if (file_exists(second)) return second;
  DIAG_ERROR(std::string("Could not find parent ") + what + " solution file: ", second);
}

std::string parent_name(const BC_PARENT_TYPE& p) {
  return "  Parent simulation: " + (p.ctlfile.empty() ? p.gridfile : p.ctlfile);
}

// Completes the parent's start and its offset on the child's clock from the
// child's final start day: a start date given for the parent wins, then a
// given offset, then the start of the parent's control file.
void parent_clock(BC_PARENT_TYPE& p, double control_start) {
  const double child = flow_clock.START_SERIAL_DAY;
  if (!unset(p.startday)) {
    p.starthrs = static_cast<float>((p.startday - child) * 24.0);
  } else if (!unset(p.starthrs)) {
    p.startday = static_cast<double>(p.starthrs) / 24.0 + child;
  } else if (!unset(control_start)) {
    p.startday = control_start;
    p.starthrs = static_cast<float>((p.startday - child) * 24.0);
  } else {
    DIAG_ERROR("No start date or reference time for the parent simulation", parent_name(p),
               "  Give STARTING_DATE_TIME or REFERENCE_TIME in its PARENT block");
  }
}

void zero_windows(BC_PARENT_TYPE& p) {
  const auto np = static_cast<std::size_t>(std::max(p.npcells, 0));
  p.nti = std::clamp(p.nti, 1, 3);
  p.times.assign(static_cast<std::size_t>(p.nti + 1), 0.0f);
  p.wsevals.assign(np, static_cast<std::size_t>(p.nti + 1), 0.0f);
  p.irecwse = 0;
  if (p.usevel) {
    p.ntivel = std::clamp(p.ntivel, 1, 3);
    p.veltimes.assign(static_cast<std::size_t>(p.ntivel + 1), 0.0f);
    p.uvals.assign(np, static_cast<std::size_t>(p.ntivel + 1), 0.0f);
    p.vvals.assign(np, static_cast<std::size_t>(p.ntivel + 1), 0.0f);
    p.irecvel = 0;
  }
}

void native_parent(BC_PARENT_TYPE& p) {
  p.ptype = 1;
  double control_start = -999.0;
  NEST_PARENT_CARDS_READ(p.ctlfile, p.gridfile, p.proj, p.wsefile, p.wsepath, p.usevel ? &p.velfile : nullptr,
                         p.usevel ? &p.velpath : nullptr, control_start, p.celltypepath, p.xorigin, p.yorigin,
                         p.gridangle, p.telescoping);
  if (p.telescoping) {
    p.maxfaces = 6;
    NEST_PARENT_GRID_READ(p.gridfile, p);
  } else {
    p.maxfaces = 4;
    NEST_PARENT_GRID_XMDF_READ(p.gridfile, p.celltypepath, p);
  }
  // The cell centres stay in the parent grid's own frame (offsets from its
  // origin along its axes); the nested set-up carries the boundary points
  // into the parent's projection and frame instead, since frame offsets are
  // not coordinates a map projection can convert.
  p.timefac = 1.0f;
  parent_clock(p, control_start);
}

void mesh_parent(BC_PARENT_TYPE& p) {
  p.ptype = 2;
  p.maxfaces = 3;
  p.nactive = 0;
  Array1<float> depth;
  ADCIRC_GRID_READ(p.gridfile, p.nelem, p.npcells, p.x, p.y, depth, p.elem2node);
  NEST_MESH_PROJECTION_DEFAULT(p.proj);
  if (p.npcells > 0) PROJ_CONVERT(p.proj, grid_settings.GRID_PROJ, p.npcells, p.x.data(), p.y.data());
  p.timefac = 1.0f / 3600.0f;
  parent_clock(p, -999.0);
}

// Parses the STARTING_JDATE word YYDDD (two-digit year, day of the year).
void julian_date(const std::string& word, int& year, int& month, int& day) {
  int yy = 0, doy = 0;
  const bool digits = word.size() == 5 && std::all_of(word.begin(), word.end(), [](char c) {
                        return c >= '0' && c <= '9';
                      });
  if (!digits || !parse_int(word.substr(0, 2), yy) || !parse_int(word.substr(2, 3), doy))
    CARD_VALUE_FATAL(card_line(), "  Date is not YYDDD (year, day of the year)", card_where());
  year = yy <= 20 ? 2000 + yy : 1900 + yy;
  const int last = (year % 4 == 0) ? 366 : 365;
  if (doy > last) CARD_VALUE_FATAL(card_line(), "  Day of the year out of range", card_where());
  time_doy2md(year, doy, month, day);
}

}  // namespace

void NEST_MESH_PROJECTION_DEFAULT(PROJECTION_TYPE& proj) {
  if (!is_local(proj)) return;
  DIAG_WARNING("No horizontal projection defined for ADCIRC grid", "   Assuming Geographic, NAD83, Degrees");
  const PROJECTION_TYPE def;
  proj.datum = PROJ_NAD83;
  proj.system = PROJ_GEOGRAPHIC;
  proj.units = PROJ_DEGREES;
  proj.vdatum = def.vdatum;
  proj.vunits = def.vunits;
  proj.voffset = 0.0f;
}

void NEST_PARENT_CARDS_READ(const std::string& control_file, std::string& grid_file, PROJECTION_TYPE& proj,
                            std::string& wse_file, std::string& wse_path, std::string* vel_file,
                            std::string* vel_path, double& start_day, std::string& cell_types_path,
                            double& origin_x, double& origin_y, float& angle, bool& telescoping) {
  screen_line(free_line("Reading parent VRX grid control file:"));
  screen_line(free_line(rtrim(control_file)));
  std::string dir, base, ext;
  FILE_SPLIT_PATH(control_file, dir, base, ext);
  std::string label = "Simulation";
  if (!file_exists(control_file)) DIAG_ERROR("Could not find parent control file: ", control_file);
  telescoping = false;
  origin_x = origin_y = 0.0;
  angle = 0.0f;
  {
    ParentControl ctl(control_file);
    if (!ctl.ok()) DIAG_ERROR("Could not find parent control file: ", control_file);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool have_date = false;
    for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
      const std::string card = card_name_of(card_line());
      if (card == "SIMULATION_LABEL") {
        label = card_word();
      } else if (card == "GRID_CELL_TYPES") {
        cell_types_path = card_word();
      } else if (card == "GRID_FILE") {
        grid_file = card_file(dir);
      } else if (card == "TELESCOPING" || card == "TELESCOPING_FILE") {
        grid_file = card_file(dir);
        telescoping = true;
      } else if (card == "GRID_ANGLE" || card == "GRID_ORIENTATION") {
        float v = 0.0f;
        int status = 0;
        CARD_VALUE_UNITS("deg", "deg", v, status);
        angle = 360.0f - v;
      } else if (card == "GRID_ORIGIN_X") {
        origin_x = gridtext::card_origin();
      } else if (card == "GRID_ORIGIN_Y") {
        origin_y = gridtext::card_origin();
      } else if (card == "STARTING_DATE_TIME" || card == "START_DATE_TIME") {
        CARD_DATETIME(year, month, day, hour, minute, second);
        have_date = true;
        time_cal2dayfrac(year, month, day, hour, minute, second, start_day);
      } else if (card == "STARTING_JDATE") {
        julian_date(card_word(), year, month, day);
        have_date = true;
      } else if (card == "STARTING_JDATE_HOUR") {
        const int h = card_integer();
        if (!have_date)
          CARD_VALUE_FATAL(card_line(), "  No STARTING_JDATE before the hour", card_where());
        if (h < 0 || h > 23) CARD_VALUE_FATAL(card_line(), "  Hour out of range", card_where());
        hour = h;
        minute = second = 0;
        time_cal2dayfrac(year, month, day, hour, minute, second, start_day);
      } else if (card == "HORIZONTAL_PROJECTION_BEGIN" || card == "HORIZ_PROJ_BEGIN") {
        PROJ_HORIZ_BLOCK(proj);
      } else if (card == "VERTICAL_PROJECTION_BEGIN" || card == "VERT_PROJ_BEGIN") {
        PROJ_VERT_BLOCK(proj);
      } else if (card == "GLOBAL_WATER_LEVEL_OUTPUT" || card == "WSE_OUT_FILE") {
        wse_file = card_file(dir);
      } else if ((card == "GLOBAL_VELOCITY_OUTPUT" || card == "VEL_OUT_FILE") && vel_file) {
        *vel_file = card_file(dir);
      }
    }
  }

  // Projections: both local, or both with a datum and a coordinate system.
  const PROJECTION_TYPE& child = grid_settings.GRID_PROJ;
  if (is_local(child)) {
    if (proj.datum != PROJ_LOCAL_DATUM || proj.system != PROJ_LOCAL_SYSTEM)
      DIAG_ERROR("If the child VRX-Flow simulation has a local projection",
                 "  then the Parent VRX-Flow Simulatation must also have a local projection",
                 "  either in the parent or child VRX-Flow card files.", "  Parent control file: " + control_file);
  } else if (proj.datum == PROJ_LOCAL_DATUM || proj.system == PROJ_LOCAL_SYSTEM) {
    DIAG_ERROR("If the child VRX-Flow simulation does not have a local projection",
               "  then the parent VRX-Flow simulation must also have a non-local projection.",
               "  Parent control file: " + control_file);
  }

  // Solution files and dataset paths under the names this model writes.
  if (wse_file.empty()) wse_file = solution_file(dir + base + "_wse.h5", dir + base + "_sol.h5", "wse");
  if (wse_path.empty()) wse_path = std::string(rtrim(label)) + "/Water_Elevation";
  if (vel_file && vel_path) {
    if (vel_file->empty()) *vel_file = solution_file(dir + base + "_vel.h5", dir + base + "_sol.h5", "velocity");
    if (vel_path->empty()) *vel_path = std::string(rtrim(label)) + "/Current_Velocity";
  }
}

namespace {

// Sizes the parent's cell arrays for np cells of up to `faces` faces each,
// with `ncface` faces per cell until the cells are read; no cell active yet.
void parent_cells_reset(BC_PARENT_TYPE& p, int np, int faces, int ncface) {
  const auto n = static_cast<std::size_t>(np);
  p.npcells = np;
  p.x.assign(n, 0.0);
  p.y.assign(n, 0.0);
  p.dx.assign(n, 0.0f);
  p.dy.assign(n, 0.0f);
  p.celltype.assign(n, 0);
  p.cell2cell.assign(static_cast<std::size_t>(faces), n, 0);
  p.facedir.assign(static_cast<std::size_t>(faces), n, 0);
  p.ncface.assign(n, ncface);
  p.nactive = 0;
}

}  // namespace

void NEST_PARENT_GRID_XMDF_READ(const std::string& grid_file, const std::string& cell_types_path,
                                BC_PARENT_TYPE& p) {
  const std::string in_file = "  Parent grid file: " + grid_file;
  if (cell_types_path.empty())
    DIAG_ERROR("No cell types for the parent grid: its control file has no GRID_CELL_TYPES card", in_file);
  int ierr = 0;
  hid_t fid = -1, types = -1, coords = -1;
  XMDF_LIB_INIT(ierr);
  if (XMDF_FILE_OPEN(grid_file, fid, true, ierr) < 0) DIAG_ERROR("Could not open parent grid file: ", grid_file);
  auto close_all = [&] {
    if (coords >= 0) XMDF_GROUP_CLOSE(coords, ierr);
    if (types >= 0) XMDF_GROUP_CLOSE(types, ierr);
    XMDF_FILE_CLOSE(fid, ierr);
  };
  auto fail = [&](const std::string& what, const std::string& path) {
    close_all();
    DIAG_ERROR("Problem reading parent grid file: " + what, "  Path: " + path, in_file);
  };
  // The cell types are the property "CellTypes" of the group of the path;
  // the column and row coordinates are properties of the grid group, the
  // path's first component.
  const auto last = cell_types_path.rfind('/');
  const std::string types_group = last == std::string::npos ? "/" : cell_types_path.substr(0, last + 1);
  const auto first = cell_types_path.find('/');
  const std::string coords_group = first == std::string::npos ? "/" : cell_types_path.substr(0, first + 1);
  if (XMDF_GROUP_OPEN(fid, types_group, types, ierr) < 0) fail("missing cell-type group", types_group);
  int ntypes = 0, ni = 0, nj = 0;
  if (XMDF_PROP_COUNT(types, "CellTypes", ntypes, ierr) < 0 || ntypes <= 0)
    fail("missing property CellTypes", types_group + "CellTypes");
  if (XMDF_GROUP_OPEN(fid, coords_group, coords, ierr) < 0) fail("missing grid group", coords_group);
  if (XMDF_PROP_COUNT(coords, "CoordsI", ni, ierr) < 0 || ni <= 0)
    fail("missing property CoordsI", coords_group + "CoordsI");
  if (XMDF_PROP_COUNT(coords, "CoordsJ", nj, ierr) < 0 || nj <= 0)
    fail("missing property CoordsJ", coords_group + "CoordsJ");
  if (static_cast<long long>(ni) * nj != ntypes) {
    close_all();
    DIAG_ERROR("Parent grid structure is not understood: CellTypes must hold a value per cell",
               "  Columns: " + free_int(ni) + ", rows: " + free_int(nj) + ", cell types: " + free_int(ntypes),
               in_file);
  }
  Array1<int> types_read(static_cast<std::size_t>(ntypes));
  Array1<float> ci(static_cast<std::size_t>(ni)), cj(static_cast<std::size_t>(nj));
  if (XMDF_PROP_READ_INT(types, "CellTypes", ntypes, types_read.vec(), ierr) < 0)
    fail("unreadable property CellTypes", types_group + "CellTypes");
  if (XMDF_PROP_READ_FLOAT(coords, "CoordsI", ni, ci.vec(), ierr) < 0)
    fail("unreadable property CoordsI", coords_group + "CoordsI");
  if (XMDF_PROP_READ_FLOAT(coords, "CoordsJ", nj, cj.vec(), ierr) < 0)
    fail("unreadable property CoordsJ", coords_group + "CoordsJ");
  close_all();

  const int np = ntypes;
  parent_cells_reset(p, np, 4, 4);
  for (int j = 1; j <= nj; ++j) {
    for (int i = 1; i <= ni; ++i) {
      const int k = (j - 1) * ni + i;
      p.dx(k) = i == 1 ? ci(1) : ci(i) - ci(i - 1);
      p.dy(k) = j == 1 ? cj(1) : cj(j) - cj(j - 1);
      p.x(k) = static_cast<double>(ci(i) - p.dx(k) * 0.5f);
      p.y(k) = static_cast<double>(cj(j) - p.dy(k) * 0.5f);
      p.cell2cell(1, k) = j < nj ? k + ni : 0;
      p.cell2cell(2, k) = i < ni ? k + 1 : 0;
      p.cell2cell(3, k) = j > 1 ? k - ni : 0;
      p.cell2cell(4, k) = i > 1 ? k - 1 : 0;
      for (int s = 1; s <= 4; ++s) p.facedir(s, k) = s;
      p.celltype(k) = types_read(k) > 0 ? 1 : types_read(k);
      if (p.celltype(k) == 1) ++p.nactive;
    }
  }
}

void NEST_PARENT_GRID_READ(const std::string& grid_file, BC_PARENT_TYPE& p) {
  if (!file_exists(grid_file))
    DIAG_ERROR("Could not find parent grid: ", grid_file, "   Make sure path is assigned to parent grid.");
  gridtext::LineFile in(grid_file, "PARENT block's grid");
  if (!in.ok())
    DIAG_ERROR("Could not find parent grid: ", grid_file, "   Make sure path is assigned to parent grid.");
  auto fault = [&](const std::string& what) {
    DIAG_ERROR("Problem reading parent telescoping grid: " + what, "  File: " + grid_file,
               "  Line: " + free_int(in.line_number()));
  };
  std::string line;
  if (!in.next(line)) fault("the file is empty");
  std::vector<std::string> v;
  int np = 0;
  float r = 0.0f;
  if (!in.record(4, v)) fault("missing the record with the number of cells");
  for (int m = 0; m < 3; ++m)
    if (!parse_float(v[m], r)) fault("unreadable value \"" + v[m] + "\"");
  if (!parse_int(v[3], np) || np < 0) fault("invalid number of cells \"" + v[3] + "\"");

  // The cells are gathered as they are read and the arrays sized from what
  // was read: a declared count the file does not hold stops at the file's
  // end, never sizes the arrays first.
  struct ParentCell {
    float x, y, dx, dy, depth;
    int ids[8];
  };
  std::vector<ParentCell> cells;
  for (int i = 1; i <= np; ++i) {
    if (!in.record(14, v)) fault("the file ends before cell " + free_int(i) + " of " + free_int(np));
    int id = 0;
    ParentCell c{};
    bool ok = parse_int(v[0], id) && parse_float(v[1], c.x) && parse_float(v[2], c.y) && parse_float(v[3], c.dx) &&
              parse_float(v[4], c.dy) && parse_float(v[13], c.depth);
    for (int s = 0; s < 8 && ok; ++s) ok = parse_int(v[5 + s], c.ids[s]);
    if (!ok) fault("unreadable value in the record of cell " + free_int(i));
    for (int s = 0; s < 8; ++s)
      if (c.ids[s] < 0 || c.ids[s] > np)
        fault("cell " + free_int(i) + " names neighbour " + free_int(c.ids[s]) + ", not a cell of the grid");
    if (std::count_if(std::begin(c.ids), std::end(c.ids), [](int n) { return n != 0; }) > 6)
      fault("cell " + free_int(i) + " has more than 6 neighbours");
    cells.push_back(c);
  }

  parent_cells_reset(p, np, 6, 0);
  for (int i = 1; i <= np; ++i) {
    const ParentCell& c = cells[static_cast<std::size_t>(i - 1)];
    p.x(i) = c.x;
    p.y(i) = c.y;
    p.dx(i) = c.dx;
    p.dy(i) = c.dy;
    // The eight ids are two per side: north, east, south, west.
    int used = 0;
    for (int s = 0; s < 8; ++s) {
      if (c.ids[s] == 0) continue;
      ++used;
      p.cell2cell(used, i) = c.ids[s];
      p.facedir(used, i) = s / 2 + 1;
    }
    p.ncface(i) = used;
    p.celltype(i) = std::fabs(c.depth + 999.0f) <= 1.0e-4f ? 0 : 1;
    p.nactive += p.celltype(i);
  }
}

void NEST_PARENT_INIT() {
  for (auto& p : bnd.bcparent) {
    if (str_lower(FILE_EXT(p.ctlfile)).rfind("vxcards", 0) == 0) native_parent(p);
    else mesh_parent(p);
    zero_windows(p);
  }
}

void NEST_PARENT_RELEASE() {
  for (auto& p : bnd.bcparent) {
    p.cell2cell = Array2<int>{};
    p.facedir = Array2<int>{};
    p.ncface = Array1<int>{};
    p.dx = Array1<float>{};
    p.dy = Array1<float>{};
    p.celltype = Array1<int>{};
    p.elem2node = Array2<int>{};
    p.depth = Array1<float>{};
  }
}

}  // namespace vrx
