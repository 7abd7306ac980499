// Save points: the five groups, their cards and block, the series files with
// their headers, rows and end markers, and the list file.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/run_files.h"
#include "base/series_cut.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {

// Gathers points under five groups, places each at its nearest active cell and appends its values
// to one text file per series as the run goes. The shared state is `savepts`, indexed 1 to 5 as
// group_of_word numbers the groups. SAVEPT_DEFAULTS comes first, since it replaces the whole set;
// points are then filed through SAVEPT_ADD. SAVEPT_INIT names the files, settles the intervals and
// turns cell ids into the active indexes SAVEPT_WRITE reads with. SAVEPT_CLOSE adds end markers,
// which SAVEPT_RESUME cuts off before a continued run goes on.
constexpr int kSaveptPerLine = 255;

// The result is the index into savepts.group. Unknown and empty words both give 0, and the match
// is exact, with no change of case here.
int group_of_word(std::string_view w) {
  if (w == "HYDRO" || w == "FLOW") return 1;
  if (w == "SEDIMENT" || w == "SED") return 2;
  if (w == "SALINITY" || w == "SAL" || w == "SALT") return 3;
  if (w == "WAVE" || w == "WAVES") return 4;
  if (w == "MORPH" || w == "MORPHOLOGY") return 5;
  return 0;
}

std::string key(std::string_view k) { return fmt_A(k, 20); }

std::string two(int v) { return fmt_I(v, 2, 2); }

std::string date_text(int y, int mo, int d, int h, int mi) {
  return fmt_I(y, 4, 4) + "-" + two(mo) + "-" + two(d) + " " + two(h) + ":" + two(mi);
}

// Callers use the returned stream as a temporary, so the file is closed again at the end of the
// statement and no handle stays open between rows.
std::ofstream savept_open_or_fail(const std::string& f, std::ios::openmode mode) {
  std::ofstream s(f, mode);
  if (!s) DIAG_ERROR("Could not open save-point file: ", f);
  return s;
}

// The header is built in memory and written in one go over whatever the file held. Its BEGIN line
// comes last, so SAVEPT_RESUME can take that line as the sign of a whole header.
void write_header(const SAVEPT_GROUP& g, const SAVEPT_SERIES& s) {
  const FLOW_CLOCK& c = flow_clock;
  const ClockReading now = clock_now();
  std::ostringstream o;
  o << key("SAVE_POINT_OUTPUT") << s.suffix << "\n"
    << key("REFERENCE_TIME")
    << date_text(c.START_YEAR, c.START_MONTH, c.START_DAY, c.START_HOUR, c.START_MINUTE) << ":00 UTC\n"
    << key("SAVE_POINT_LABEL") << "\"" << rtrim(savepts.label) << "\"\n"
    << key("CREATION_DATE") << date_text(now.year, now.month, now.day, now.hour, now.minute) << "\n"
    << fmt_A("VRX_VERSION", 19) << fmt_F(build_info.version, 5, 2) << "." << fmt_I(build_info.revision, 2, 2)
    << "\n"
    << key("HORIZ_PROJECTION") << rtrim(grid_settings.GRID_HPROJ_TEXT) << "\n"
    << key("VERT_DATUM") << rtrim(grid_settings.GRID_VPROJ_TEXT) << "\n"
    << key("TIME_UNITS") << "hrs\n"
    << key("OUTPUT_UNITS") << fmt_A(s.units, 10) << "\n"
    << key("NUMBER_POINTS") << g.cells.size() << "\n \nNAME_BEGIN\n";
  for (const auto& n : g.names) o << rtrim(n) << "\n";
  o << "NAME_END\n \nXY_BEGIN\n";
  // These are the coordinates the user gave, not the centre of the cell whose values are written.
  for (std::size_t p = 0; p < g.x.size(); ++p) o << "  " << fmt_F(g.x[p], 12, 4) << " " << fmt_F(g.y[p], 12, 4) << "\n";
  o << "XY_END\n \n" << (s.kind == 1 ? "SCALAR_TS_BEGIN" : "VECTOR_TS_BEGIN    !Global space") << "\n";
  savept_open_or_fail(s.file, std::ios::out | std::ios::trunc) << o.str();
}

// Whether the run computes the fields of save-point group g (2 sediment,
// 3 salinity, 4 waves).
bool savept_served(int g) {
  // The table is indexed by group and ends at 4, so the morphology group must not be asked for
  // here; SAVEPT_INIT asks for group 2 in its place. An unset hook counts as not served.
  static const OutGroup of[5] = {G_WSE, G_WSE, G_SED, G_SALT, G_WAVE};
  return out_hooks.group_served && out_hooks.group_served(of[g]);
}

// Gives null when the hook is unset or the field is shorter than the active cells. savept_at turns
// that null into 0, so a row keeps its number of columns.
const Array1<float>* savept_field(OutField f) {
  const Array1<float>* a = out_hooks.field ? out_hooks.field(f) : nullptr;
  return a && a->size() >= static_cast<std::size_t>(grid_sizes.NCELLS) ? a : nullptr;
}
float savept_at(const Array1<float>* a, int i) { return a ? (*a)(i) : 0.0f; }

// A per-class quantity of the suspended load at cell i, weighted by the
// classes' concentrations (their plain mean where the water holds none).
float savept_class_mean(const Array2<float>* a, const Array2<float>* conc, int i) {
  // The first dimension is the cell (from 1), the second the class. A missing or too short array
  // gives 0 instead of a read past its end.
  if (!a || a->n1() < static_cast<std::size_t>(i) || a->n2() == 0) return 0.0f;
  const std::size_t nk = a->n2();
  const bool weighted = conc && conc->n1() >= static_cast<std::size_t>(i) && conc->n2() >= nk;
  double sum = 0.0, wsum = 0.0, plain = 0.0;
  for (std::size_t k = 1; k <= nk; ++k) {
    // Negative concentrations weigh nothing, which keeps the weighted mean within the range of the
    // class values.
    const double w = weighted ? std::max(0.0f, (*conc)(i, k)) : 0.0;
    sum += w * (*a)(i, k);
    wsum += w;
    plain += (*a)(i, k);
  }
  // With values 2 and 6 at concentrations 0.3 and 0.1 the sums are 1.2 and 0.4, so the mean is 3;
  // with no concentration it is the plain (2 + 6) / 2 = 4.
  return static_cast<float>(wsum > 0.0 ? sum / wsum : plain / double(nk));
}

// The extent of the grid's active cells in its own frame (a Cartesian or
// telescoping grid's local axes, a mesh's nodes), with room for rounding.
struct SAVEPT_EXTENT {
  // True when the bounds are in the grid's own axes, so that frame() must shift and turn a global
  // position first; false for a mesh, whose nodes are compared as they stand.
  bool local = false;
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  bool any = false;
  void add(double x, double y) {
    // The first point sets both bounds. Without this the zeros they start from would stretch the
    // box to the origin: a first point at x = 500 would give 0 to 500.
    if (!any) x0 = x1 = x, y0 = y1 = y;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    any = true;
  }
  // A global position in the frame of the extent.
  std::pair<double, double> frame(double x, double y) const {
    if (!local) return {x, y};
    // The angle is negated because this undoes the grid's rotation, the reverse of the turn in
    // SAVEPT_WRITE. For a grid turned by 90 degrees about (0, 0), the global point (0, 10) becomes
    // local (10, 0).
    const double a = -double(grid_settings.GRID_ROTATION) * 0.017453292519943295;
    const double dx = x - grid_settings.GRID_ORIGIN_X, dy = y - grid_settings.GRID_ORIGIN_Y;
    return {dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a)};
  }
  bool holds(double x, double y) const {
    // An extent that could not be built refuses no point.
    if (!any) return true;
    const auto [u, v] = frame(x, y);
    // The slack grows with the size of the coordinates, as their rounding does: bounds reaching
    // 20,000 m give 0.001 + 0.02 = 0.021 m.
    const double slack = 1.0e-3 + 1.0e-6 * std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    return u >= x0 - slack && u <= x1 + slack && v >= y0 - slack && v <= y1 + slack;
  }
  std::string text() const {
    return std::string(local ? "  The grid's active cells cover local x " : "  The mesh's nodes cover x ") +
           free_double(x0) + " to " + free_double(x1) + ", y " + free_double(y0) + " to " + free_double(y1) +
           (local ? " m (from the grid's origin, along its axes)" : " m");
  }
};

// A mesh is measured by its nodes, other grids by their cells' edges. When the cell arrays are
// shorter than the active cells the extent stays empty, and holds() then accepts every position.
SAVEPT_EXTENT savept_grid_extent() {
  SAVEPT_EXTENT e;
  const int n = grid_sizes.NCELLS;
  const GRID_ARRAYS& g = grid;
  if (grid_sizes.NCELLS_POLY > 0) {
    for (std::size_t k = 1; k <= g.xnode.size() && k <= g.ynode.size(); ++k) e.add(g.xnode(k), g.ynode(k));
  } else if (g.CELL_DX.size() >= static_cast<std::size_t>(n) && g.CELL_DY.size() >= static_cast<std::size_t>(n) &&
             g.x.size() >= static_cast<std::size_t>(n) && g.y.size() >= static_cast<std::size_t>(n)) {
    e.local = true;
    for (int i = 1; i <= n; ++i) {
      // Half a cell is added on both sides because x and y are centres: a centre at 105 m with a
      // width of 10 m covers 100 to 110 m.
      e.add(double(g.x(i)) - 0.5 * g.CELL_DX(i), double(g.y(i)) - 0.5 * g.CELL_DY(i));
      e.add(double(g.x(i)) + 0.5 * g.CELL_DX(i), double(g.y(i)) + 0.5 * g.CELL_DY(i));
    }
  }
  return e;
}

}  // namespace

// Everything filed before is dropped, points and label included, so this must run before the input
// is read. The intervals start at 0 and are raised to the time step by SAVEPT_INIT.
void SAVEPT_DEFAULTS() {
  savepts = SAVEPT_SET{};
  struct Def {
    const char* title;
    std::vector<SAVEPT_SERIES> series;
  };
  // Entry 0 is a filler that keeps the indexes equal to the group numbers. The suffix names the
  // file and also picks the quantity in SAVEPT_WRITE, so both places must change together; a
  // suffix without a branch there would give rows with a time and no values. "depth" must stay
  // first in its group, as SAVEPT_INIT may keep just that one.
  const Def defs[6] = {
      {"", {}},
      {"HYDRO", {{"eta", "m", 1, ""}, {"uv", "m/sec", 2, ""}, {"flux", "m^2/sec", 2, ""}, {"totdep", "m", 1, ""}}},
      {"SEDIMENT",
       {{"susp_conc", "kg/m^3", 1, ""}, {"trans", "kg/m/sec", 2, ""}, {"susp_epsv", "m^2/sec", 1, ""},
        {"susp_beta", "-", 1, ""}}},
      {"SALINITY", {{"salt", "ppt", 1, ""}}},
      {"WAVES", {{"height", "m", 1, ""}, {"period", "sec", 1, ""}, {"hgt-vec", "m", 2, ""}, {"diss", "N/m/s", 1, ""}}},
      {"Morhology", {{"depth", "m", 1, ""}, {"morph", "m", 1, ""}}}};
  for (int g = 1; g <= 5; ++g) {
    savepts.group[g].title = defs[g].title;
    savepts.group[g].series = defs[g].series;
  }
}

// The group's vectors run in parallel, one entry per point, so they must grow together. Words are
// taken one by one: HYDRO and FLOW in one list file the point twice under group 1.
void SAVEPT_ADD(const std::string& name, int cell, double x, double y, std::vector<std::string> words,
                const std::string& where) {
  for (auto& w : words) {
    const int g = group_of_word(w);
    if (g == 0) continue;
    SAVEPT_GROUP& grp = savepts.group[g];
    std::string quoted = "\"" + std::string(rtrim(name)) + "\"";
    // The limit counts the quotes, so a name of up to 35 characters is kept whole.
    if (quoted.size() > 37) quoted.resize(37);
    grp.names.push_back(quoted);
    grp.cells.push_back(cell);
    grp.x.push_back(x);
    grp.y.push_back(y);
    grp.where.push_back(where);
    grp.on = true;
    w.clear();
    out_settings.savept_on = true;
  }
}

// Just the lower bound is tested here. The upper one waits for SAVEPT_INIT, which knows the size
// of the grid.
void SAVEPT_CELL_CHECK(int cell) {
  if (cell < 0)
    CARD_VALUE_FATAL(card_line(),
                     "  Cell " + free_int(cell) +
                         " is not a cell of the grid: ids count from 1 (0 gives none, the coordinates place the point)",
                     card_where());
}

// Empty words pass, as they name nothing; without that exception they would count as unknown,
// since group_of_word gives 0 for them too.
void SAVEPT_WORDS_CHECK(const std::vector<std::string>& words, std::string_view line) {
  for (const auto& w : words)
    if (!w.empty() && group_of_word(w) == 0)
      CARD_VALUE_FATAL(line,
                       "  Unknown save-point group: " + w +
                           " (HYDRO, FLOW, SEDIMENT, SED, SALINITY, SAL, SALT, WAVE, WAVES, MORPH, MORPHOLOGY)",
                       card_where());
}

// One known word is enough to keep this quiet.
void SAVEPT_NO_GROUP_WARN(const std::string& name, const std::vector<std::string>& words, const std::string& where) {
  for (const auto& w : words)
    if (group_of_word(w) != 0) return;
  DIAG_WARNING("Save point " + std::string(rtrim(name)) + " names no group: it writes nothing", where);
}

// Cards may come in any order, because the point is filed after the block has ended. A repeated
// NAME, CELL or COORDINATES replaces the earlier value, while repeated GROUPS cards add up to five
// words in total.
void SAVEPT_BLOCK() {
  const CARD_BLOCK b = card_block_start("Save point", "SAVE_POINT_BEGIN", {"SAVE_POINT_END", "SAVEPOINT_END", "END"},
                                        {"SAVE_POINT_BEGIN", "BOUNDARY_BEGIN"});
  // Kept now for the messages after the loop, when the reader has moved on to the block's end.
  const std::size_t begin_line = b.begin_line;
  std::string name;
  int cell = 0;
  double x = 0.0, y = 0.0;
  bool have_xy = false;
  std::vector<std::string> words;
  std::string c;
  while (card_block_next(b, c)) {
    const std::string& line = card_line();
    TokenReader r(line);
    r.next(c);
    if (c == "NAME" || c == "LABEL") {
      if (r.next(name) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
    } else if (c == "CELL") {
      if (r.next(cell) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
      SAVEPT_CELL_CHECK(cell);
    } else if (c == "COORDINATES") {
      if (r.next(x) != 0 || r.next(y) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
      for (const double v : {x, y}) CARD_RANGE_CHECK(v, *out_card_range("SAVE_POINT"));
      have_xy = true;
    } else if (c == "GROUPS") {
      std::string v;
      if (r.next(v) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
      // The list was read as one token and is split by a second reader, so group words outside
      // that token are not seen.
      TokenReader w(v);
      std::string word;
      std::vector<std::string> read;
      while (read.size() < 5 && w.next(word) == 0) read.push_back(word);
      SAVEPT_WORDS_CHECK(read, line);
      for (auto& wd : read)
        if (words.size() < 5) words.push_back(wd);
    } else {
      CARD_BLOCK_UNKNOWN(b, c);
    }
  }
  const std::string where = "  Control file: " + control.path + ", block beginning at line " + std::to_string(begin_line);
  // Coordinates are required even with a CELL, because SAVEPT_INIT finds the cell from them and
  // uses the id just as a cross-check.
  if (!have_xy) DIAG_ERROR("Save point without COORDINATES", where);
  SAVEPT_NO_GROUP_WARN(name, words, where);
  SAVEPT_ADD(name, cell, x, y, words, where);
}

// Runs once, after the points are filed and the grid and output hooks are set. File names and
// on/off states are settled first, since the headers below depend on them.
void SAVEPT_INIT() {
  const std::string stem = run_files.flow_path + run_files.flow_base;
  savepts.list_file = stem + ".spx";
  const float dt = flow_clock.HYDRO_TIMESTEP;
  for (int g = 1; g <= 5; ++g) {
    SAVEPT_GROUP& grp = savepts.group[g];
    // An interval shorter than a step cannot be met, and the default 0 thus becomes a row per
    // step.
    if (grp.interval < dt) grp.interval = dt;
    for (auto& s : grp.series) s.file = stem + "_" + s.suffix + ".sp";
    // A group whose process the run does not compute writes nothing (said
    // once); the depth of the morphology group needs no model, its change
    // comes with sediment transport.
    if (grp.on && g >= 2 && g <= 4 && !savept_served(g)) {
      static const char* what[5] = {"", "", "sediment transport", "salinity", "waves"};
      DIAG_WARNING("Save-point group " + grp.title + " writes nothing:",
                   std::string("  The run computes no ") + what[g] + ".");
      grp.on = false;
    }
    // Without sediment transport just the first series, "depth", remains; SAVEPT_WRITE sees the
    // shorter list and does not ask for the bed change.
    if (g == 5 && !savept_served(2)) grp.series.resize(1);
    if (!grp.on) grp.interval = -1.0f;
  }
  if (hotstart.coldstart) {
    // The earlier run's files go, and the list and headers are written, once
    // the set-up has read every input (the groups and points as they stand
    // now).
    // The list names each file as seen from its own folder, which holds
    // them all, whatever folder the run starts from.
    OUTPUT_BEGIN([groups = savepts.group, list_file = savepts.list_file, label = savepts.label,
                  base = run_files.flow_base] {
      // Files of groups that are switched off go too, so an earlier run's series is not left
      // beside this run's list.
      for (int g = 1; g <= 5; ++g)
        for (const auto& s : groups[g].series) FILE_DELETE(s.file);
      std::ofstream list = savept_open_or_fail(list_file, std::ios::out | std::ios::trunc);
      list << "VRX_FLOW_SAVE_PTS_FILENAMES\n" << key("SAVE_POINT_LABEL") << "\"" << rtrim(label) << "\"\n";
      for (int g = 1; g <= 5; ++g) {
        if (!groups[g].on) continue;
        for (const auto& s : groups[g].series) {
          list << base << "_" << s.suffix << ".sp\n";
          write_header(groups[g], s);
        }
      }
    });
  } else {
    // A continued run keeps the files it finds and writes headers just for those that are missing.
    // Rows past its start are cut by SAVEPT_RESUME.
    for (int g = 1; g <= 5; ++g) {
      if (!savepts.group[g].on) continue;
      for (const auto& s : savepts.group[g].series)
        if (!file_exists(s.file)) write_header(savepts.group[g], s);
    }
  }
  // Each point goes to the nearest active cell, both in global coordinates
  // (a mesh's local centres are measured from its lower-left node). A point
  // beyond the grid's extent, or a cell id the grid does not have, would
  // write the values of some edge cell under a place the grid does not hold.
  const int n = grid_sizes.NCELLS;
  const bool mesh = grid_sizes.NCELLS_POLY > 0;
  // The highest id a user may give: the full grid's count where active cells are numbered apart
  // from it, else the active count.
  const int nids = mesh || grid.CELL_ACT2FULL.size() == 0 ? n : grid_sizes.NCELLS_FULL;
  const SAVEPT_EXTENT box = savept_grid_extent();
  for (int g = 1; g <= 5; ++g) {
    SAVEPT_GROUP& grp = savepts.group[g];
    if (!grp.on) continue;
    for (std::size_t p = 0; p < grp.cells.size(); ++p) {
      const std::string& where = p < grp.where.size() ? grp.where[p] : std::string();
      if (grp.cells[p] < 0 || grp.cells[p] > nids)
        DIAG_ERROR("Save point " + grp.names[p] + ": cell " + free_int(grp.cells[p]) + " is not a cell of the grid",
                   "  Its cells are 1 to " + free_int(nids) + " (0 gives none: the coordinates place the point)",
                   where);
      if (!box.holds(grp.x[p], grp.y[p]))
        DIAG_ERROR("Save point " + grp.names[p] + " lies off the grid: " + free_double(grp.x[p]) + " " +
                       free_double(grp.y[p]),
                   box.text(), where);
      double best = 1.0e10;
      int ib = 1;
      for (int i = 1; i <= n; ++i) {
        const double cx = grid.xglob(i), cy = grid.yglob(i);
        // The difference is taken in 8 bytes and then narrowed. Near 1e7 m a 4-byte number moves
        // in steps of 1 m, which could pick the wrong cell.
        const float dx = static_cast<float>(cx - grp.x[p]), dy = static_cast<float>(cy - grp.y[p]);
        const float d = std::sqrt(dx * dx + dy * dy);
        // The comparison is strict, so of two cells equally near the one with the lower index is
        // taken.
        if (d < best) {
          best = d;
          ib = i;
        }
      }
      // The user's id counts in the full grid, the search result among active cells, so it is
      // mapped before the two are compared.
      const int calc = mesh || grid.CELL_ACT2FULL.size() == 0 ? ib : grid.CELL_ACT2FULL(ib);
      const int given = grp.cells[p];
      // A differing id just brings a warning; the cell found from the coordinates is used.
      if (given >= 1 && given != calc) {
        const double cx = grid.xglob(ib), cy = grid.yglob(ib);
        DIAG_WARNING("Specific cell ID for Save Point may be incorrect", " Specified Cell ID: " + free_int(given),
                     " Calculated Cell ID: " + free_int(calc),
                     " Calculated Coordinates: " + free_double(cx) + " " + free_double(cy));
      }
      // From here the entry is an active index, no longer a full id. A second pass over the same
      // set would misread it.
      grp.cells[p] = ib;
    }
  }
}

void SAVEPT_WRITE() {
  const FLOW_CLOCK& c = flow_clock;
  const HOTSTART_SETTINGS& h = hotstart;
  // The time of the state the rows hold: the step's own.
  const float hours = static_cast<float>(c.TIME_SEC8 / 3600.0);
  // A continued run's files already hold the row of its start time, so writing it again would
  // double it.
  if (!h.coldstart && hours == h.start_time) return;
  // Turns grid components to global ones: with a rotation of 90 degrees the grid vector (1, 0)
  // becomes (0, 1).
  const double a = double(grid_settings.GRID_ROTATION) * 0.017453292;
  const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
  const bool wflux = flow_settings.WAVE_FLUX && flow.us.size() > 0;
  // Vectors of the grid's axes are written on the world's axes.
  auto world = [ca, sa](float x, float y) { return std::pair<float, float>{x * ca - y * sa, x * sa + y * ca}; };
  for (int g = 1; g <= 5; ++g) {
    const SAVEPT_GROUP& grp = savepts.group[g];
    if (!grp.on || grp.interval <= 0.0f) continue;
    // A row at the first step at or past each multiple of the interval.
    if (!OUT_INTERVAL_DUE(0.0, double(grp.interval))) continue;
    // The fields of the group's series, over the active cells.
    const Array1<float> *ct = nullptr, *rs = nullptr, *qx = nullptr, *qy = nullptr, *sal = nullptr;
    const Array1<float> *hs = nullptr, *tp = nullptr, *wx = nullptr, *wy = nullptr, *diss = nullptr;
    const Array2<float> *conc = nullptr, *beta = nullptr, *epsv = nullptr;
    Array1<float> dzb;
    if (g == 2) {
      ct = savept_field(OutField::SedConc), rs = savept_field(OutField::SedFracSusp);
      qx = savept_field(OutField::SedTransX), qy = savept_field(OutField::SedTransY);
      conc = out_hooks.class_field ? out_hooks.class_field(OutClassField::Conc) : nullptr;
      beta = out_hooks.class_field ? out_hooks.class_field(OutClassField::SuspLoadCorr) : nullptr;
      epsv = sed_cell.epsvk.empty() ? nullptr : &sed_cell.epsvk;
    } else if (g == 3) {
      sal = savept_field(OutField::Salinity);
    } else if (g == 4) {
      hs = savept_field(OutField::WaveHeight), tp = savept_field(OutField::WavePeriod);
      wx = savept_field(OutField::WaveDirX), wy = savept_field(OutField::WaveDirY);
      diss = savept_field(OutField::WaveDiss);
    } else if (g == 5 && grp.series.size() > 1) {
      dzb.assign(static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)), 0.0f);
      // An empty array marks that no bed change is to be had, and the series then holds zeros.
      if (!OUT_MORPH_CHANGE(dzb)) dzb.clear();
    }
    for (const auto& s : grp.series) {
      std::string row = " " + fmt_E(hours, 11, 4);
      int count = 0;
      auto put = [&](float v) {
        // The break comes before a value, not after, so no row ends in an empty line. The time is
        // not counted. With vectors a pair can be split: the 128th point's first component is
        // value 255 and its second starts the next line.
        if (count > 0 && count % kSaveptPerLine == 0) row += "\n";
        row += " " + fmt_E(v, 11, 4);
        ++count;
      };
      auto put2 = [&](std::pair<float, float> v) { put(v.first), put(v.second); };
      const std::string& x = s.suffix;
      for (int i : grp.cells) {
        // A film below the drying depth is at rest, as in the datasets.
        const bool own = OUT_CELL_FLOWS(i);
        // With the wave flux switched on, its velocity is taken off, and "uv" and "flux" are both
        // built from what remains.
        const float u = own ? flow.u(i) - (wflux ? flow.us(i) : 0.0f) : 0.0f;
        const float v = own ? flow.v(i) - (wflux ? flow.vs(i) : 0.0f) : 0.0f;
        if (x == "eta") put(LEVEL_GIVEN(flow.eta(i)));
        else if (x == "uv") put2(world(u, v));
        else if (x == "flux") put2(world(u * flow.h(i), v * flow.h(i)));
        else if (x == "totdep") put(flow.h(i));
        // The suspended part of the total concentration; none in a dry cell.
        else if (x == "susp_conc") put(flow.iwet(i) == 1 ? savept_at(rs, i) * savept_at(ct, i) : 0.0f);
        else if (x == "trans") put2(world(savept_at(qx, i), savept_at(qy, i)));
        // The vertical mixing coefficient and the correction factor of the
        // suspended load, over the classes.
        else if (x == "susp_epsv") put(savept_class_mean(epsv, conc, i));
        else if (x == "susp_beta") put(savept_class_mean(beta, conc, i));
        else if (x == "salt") put(savept_at(sal, i));
        else if (x == "height") put(savept_at(hs, i));
        else if (x == "period") put(savept_at(tp, i));
        else if (x == "hgt-vec") put2(world(savept_at(hs, i) * savept_at(wx, i), savept_at(hs, i) * savept_at(wy, i)));
        else if (x == "diss") put(savept_at(diss, i));
        else if (x == "depth") put(DEPTH_GIVEN(grid.zb(i)));
        else if (x == "morph") put(dzb.empty() ? 0.0f : dzb(i));
      }
      savept_open_or_fail(s.file, std::ios::out | std::ios::app) << row << "\n";
    }
  }
}

void SAVEPT_CLOSE() {
  for (int g = 1; g <= 5; ++g) {
    const SAVEPT_GROUP& grp = savepts.group[g];
    if (!grp.on) continue;
    for (const auto& s : grp.series)
      savept_open_or_fail(s.file, std::ios::out | std::ios::app) << (s.kind == 1 ? "SCALAR_TS_END" : "VECTOR_TS_END")
                                                          << "\n";
  }
}

void SAVEPT_RESUME(double hours) {
  // The rows the file keeps: those at or before the continued run's start,
  // as their times are printed; the end marker and what follows go.
  const std::string at_text = fmt_E(static_cast<float>(hours), 11, 4);
  const double at = std::strtod(at_text.c_str(), nullptr);
  for (int g = 1; g <= 5; ++g) {
    const SAVEPT_GROUP& grp = savepts.group[g];
    if (!grp.on) continue;
    for (const auto& s : grp.series) {
      const std::string begin = s.kind == 1 ? "SCALAR_TS_BEGIN" : "VECTOR_TS_BEGIN";
      const std::size_t from = series_after_line(s.file, begin);
      // A header written in part (a run stopped as it began the file) is
      // written anew.
      if (from == std::string::npos) {
        write_header(grp, s);
        continue;
      }
      // The number of values in a whole row, by which a row cut short can be told: three points of
      // a vector series give 1 + 3 * 2 = 7.
      const std::size_t tokens = 1 + grp.cells.size() * (s.kind == 1 ? 1 : 2);
      if (!series_cut(s.file, from, tokens, at)) DIAG_ERROR("Could not continue save-point file: ", s.file);
    }
  }
}

}  // namespace vrx
