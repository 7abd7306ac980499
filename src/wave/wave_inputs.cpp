// Inputs read at the set-up besides the depth grid: structures and run-up
// cells, reflection, mud and friction field files, the wind file and the
// cycle counters, the second spectrum file; and the per-pass friction, mud,
// current and wind fields on the local grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "wave/wave_driver.h"

namespace vrx {

namespace {

// The physical ranges of the field files' values: current components below
// 100 m/s, wind speeds up to 200 m/s.
constexpr VALUE_RANGE kCurrent{-100.0, 100.0, "current component below 100 m/s (m/s)"};
constexpr VALUE_RANGE kWindSpeed{0.0, 200.0, "wind speed from 0 to 200 m/s (m/s)"};
// A mud value: a damping coefficient or a kinematic viscosity (m2/s), never
// negative (a negative one would feed the waves).
constexpr VALUE_RANGE kMud{0.0, 1.0e4, "mud value of 0 or more"};
// A friction coefficient: never negative (a negative one would feed the
// waves; the option's coefficient lies from 0 to 1).
constexpr VALUE_RANGE kFriction{0.0, 1.0e4, "friction coefficient of 0 or more"};
// A reflection coefficient from 0 to 1; a value above 1 stands for the
// option's coefficient, a negative one has no meaning.
constexpr VALUE_RANGE kReflection{0.0, 1.0e4, "reflection coefficient of 0 or more (above 1: the option's)"};
// A structure line's value: a depth, elevation or draft within 10 km of the
// datum (-1000 stands for a value not given).
constexpr VALUE_RANGE kStructValue{-1.0e4, 1.0e4, "depth or elevation within 10 km of the datum (m)"};

// The next line at or after the reader's place that holds a value (or a
// word where a value would stand); 0 when only blank and comment lines
// follow. The reader is a copy: the file's place is kept.
int next_value_line(WaveTextIn f) {
  std::string line;
  while (f.read_line(line)) {
    double v = 0.0;
    bool bad = false;
    if (free_values(line, &v, 1, &bad) > 0 || bad) return f.line_number();
  }
  return 0;
}

// Reads a field file of the grid's own orientation after its size line:
// rows NJ..1 of NI values, each row from a new line and over one or more
// lines. Every value is checked against the field's range, naming its cell
// and line. A file that ends before the last row or a value that does not
// read, a row whose last line holds more values than the row, and values
// after the last row stop the run naming the line: what the size line does
// not hold would be dropped. `what` starts the messages ("Wave mud file ").
void read_own_field(WaveTextIn& f, Array2<float>& a, int ni, int nj, const VALUE_RANGE& range,
                    const std::string& what, const char* say = nullptr) {
  auto stop = [&](int line, const std::string& why) {
    if (say) wave_say(say);
    wave_file_error(f.name(), what, f.name(), ": line " + std::to_string(line) + ": " + why);
  };
  std::vector<float> row(ni);
  a.assign(ni, nj, 0.0f);
  for (int j = nj; j >= 1; --j) {
    if (f.read_record(row.data(), ni) != 0) stop(f.line_number(), "the field is short or a value does not read");
    if (f.values_left_on_line())
      stop(f.line_number(), "the line holds more values than row " + std::to_string(j) + "'s " +
                                std::to_string(ni) + " (the size line gives " + std::to_string(ni) + " x " +
                                std::to_string(nj) + " cells)");
    for (int i = 1; i <= ni; ++i) {
      wave_value_check(row[i - 1], range, f.name(),
                       "the value of cell (" + std::to_string(i) + ", " + std::to_string(j) + ")", f.line_number());
      a(i, j) = row[i - 1];
    }
  }
  if (const int extra = next_value_line(f))
    stop(extra, "values after the field's " + std::to_string(nj) + " rows of " + std::to_string(ni) +
                    " (the size line gives " + std::to_string(ni) + " x " + std::to_string(nj) + " cells)");
}

// Header of a field file: ni, nj and, when asked, dx; checked against the grid.
void check_field_header(WaveTextIn& f, bool with_dx, const char* wrong) {
  const WAVE_GRID_DATA& w = wave;
  std::string line;
  if (!f.read_line(line, 150)) wave_file_error(f.name(), wrong, ": ", f.name() + ": the header line is missing");
  double v[3] = {0, 0, 0};
  bool bad = false;
  int n = free_values(line, v, with_dx ? 3 : 2, &bad);
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  // the cell size may be left off (the friction file's form); given, it is the grid's
  if (n < 2 || (bad && n < 3) || v[0] != ni0 || v[1] != nj0 || (with_dx && n >= 3 && static_cast<float>(v[2]) != w.dx)) {
    wave_note(wrong);
    wave_file_error(f.name(), wrong, ": ", f.name() + ": line 1: the header " + line.substr(0, 60) +
                                " does not fit the grid of " + std::to_string(ni0) + " x " +
                                std::to_string(nj0) + ", dx " + free_real(w.dx));
  }
}

void read_reflection(int& sw, float& coef, Array2<float>& field, const std::string& name,
                     const char* found, const char* what, const char* wrong) {
  if (sw == 0) {
    coef = 0.0f;
    return;
  }
  if (sw != 2) return;
  if (!file_exists(name)) {
    sw = 1;
    return;
  }
  wave_note(found);
  wave_note(what);
  wave_note(" ");
  WaveTextIn f;
  f.open(name, wave_named_by(name));
  check_field_header(f, true, wrong);
  read_own_field(f, field, static_cast<int>(wave.dep.n1()), static_cast<int>(wave.dep.n2()), kReflection,
                 std::string(wrong) + ": ");
}

// Local cell of own (i, j) and the vector turned onto the local axes.
void place(int i, int j, int& c, int& r) {
  const WAVE_GRID_DATA& w = wave;
  wave_local_of(w.irot, w.NI, w.NJ, i, j, c, r);
}
void turn(int irot, float u, float v, float& a, float& b) {
  switch (irot) {
    case 0: a = u; b = v; break;
    case 1: a = v; b = -u; break;
    case 2: a = -u; b = -v; break;
    default: a = -v; b = u; break;
  }
}

// The next line that holds a value or a word, read; false at the end of
// the file (blank and comment lines are passed over).
bool next_filled_line(WaveTextIn& f, std::string& line) {
  while (f.read_line(line)) {
    double v = 0.0;
    bool bad = false;
    if (free_values(line, &v, 1, &bad) > 0 || bad) return true;
  }
  return false;
}

// The count of values of a line when all of them read as numbers (-1: a
// word among them), up to `most`.
int numbers_on(const std::string& line, int most) {
  std::vector<double> v(static_cast<std::size_t>(most));
  bool bad = false;
  const int n = free_values(line, v.data(), most, &bad);
  return bad ? -1 : n;
}

// True when the line's first 2 ni numbers read as ni wind pairs within the
// speeds a wind row may hold: an index line with a date and time after it
// ("2 2015 06 01 01 00") pairs its index with the year, far beyond them.
bool winds_in_range(const std::string& line, int ni) {
  std::vector<double> v(2 * static_cast<std::size_t>(ni));
  bool bad = false;
  if (free_values(line, v.data(), 2 * ni, &bad) < 2 * ni || bad) return false;
  for (int i = 0; i < ni; ++i) {
    const double s = std::hypot(v[2 * i], v[2 * i + 1]);
    if (!(s >= kWindSpeed.lo && s <= kWindSpeed.hi)) return false;
  }
  return true;
}

// One wind record from the reader's place: its index line (the next line
// that holds a value; the rest of the line is not read), then NJ rows of NI
// pairs (wx, wy), each row from a new line, from the grid's last row to its
// first. False at the end of the file. `row_values` carries the count of
// values on the first line of the last record's rows: where that line held
// a whole row, an index line of as many numbers is a row beyond that
// record's NJ, unless its numbers pair into speeds no wind row holds (an
// index line may hold a date and time after the index, whose year stands
// beside the index far above the highest wind speed). Every fault stops the
// run naming the file and the line.
bool read_wind_record(WaveTextIn& f, Array2<float>& u, Array2<float>& v, double& index, int& row_values) {
  const WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  auto stop = [&](int at, const std::string& why) {
    wave_file_error(f.name(), "Wave wind file ", f.name(), ": line " + std::to_string(at) + ": " + why);
  };
  std::string line;
  if (!next_filled_line(f, line)) return false;
  const int at = f.line_number();
  bool bad = false;
  if (free_values(line, &index, 1, &bad) < 1)
    stop(at, "\"" + std::string(rtrim(line.substr(0, 60))) +
                 "\" is not a record's index line: each record is a line whose first value is its index, then " +
                 std::to_string(nj0) + " rows of " + std::to_string(ni0) + " wind pairs");
  if (row_values == 2 * ni0 && numbers_on(line, 2 * ni0 + 1) == row_values && winds_in_range(line, ni0))
    stop(at, "a line of " + std::to_string(row_values) +
                 " wind values stands where a record's index line would: the record before holds more than its " +
                 std::to_string(nj0) + " rows");
  // the first line of the rows, for the next record's index line
  if (next_filled_line(f, line)) {
    row_values = numbers_on(line, 2 * ni0 + 1);
    f.step_back();
  }
  std::vector<float> row(2 * static_cast<std::size_t>(ni0));
  u.assign(ni0, nj0, 0.0f);
  v.assign(ni0, nj0, 0.0f);
  for (int j = nj0; j >= 1; --j) {
    const int st = f.read_record(row.data(), 2 * ni0);
    if (st < 0)
      stop(f.line_number(), "a wind row is short or does not read: the file ends inside the record of index line " +
                                std::to_string(at) + ", in row " + std::to_string(j) + " of its " +
                                std::to_string(ni0) + " wind pairs");
    if (st > 0) stop(f.line_number(), "a wind row is short or does not read");
    if (f.values_left_on_line())
      stop(f.line_number(), "the line holds more values than row " + std::to_string(j) + "'s " +
                                std::to_string(ni0) + " wind pairs (the size line gives " + std::to_string(ni0) +
                                " x " + std::to_string(nj0) + " cells)");
    for (int i = 1; i <= ni0; ++i) {
      wave_value_check(std::hypot(row[2 * i - 2], row[2 * i - 1]), kWindSpeed, f.name(),
                       "the wind of cell (" + std::to_string(i) + ", " + std::to_string(j) + ")", f.line_number());
      u(i, j) = row[2 * i - 2];
      v(i, j) = row[2 * i - 1];
    }
  }
  return true;
}

// The next record of the wind file; past its last the file starts again at
// its first.
void next_wind_record(WaveTextIn& f, Array2<float>& u, Array2<float>& v, double& index) {
  int row_values = 0;
  if (!read_wind_record(f, u, v, index, row_values)) {
    std::string line;
    f.rewind();
    f.read_line(line);
    if (!read_wind_record(f, u, v, index, row_values))
      wave_file_error(f.name(), "Wave wind file ", f.name(), ": no wind record can be read");
    wave_run.wind_records = wave_run.wind_record;
    wave_run.wind_record = 0;
  }
  ++wave_run.wind_record;
}

// The current file opened at its size record "ni nj", which must be the
// depth grid's.
void current_open(WaveTextIn& f) {
  const WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  if (!f.open(w.files[2], wave_named_by(w.files[2])))
    wave_file_error(w.files[2], "Could not open the wave current file ", w.files[2]);
  int v[2];
  if (f.read_record(v, 2) != 0)
    wave_file_error(f.name(), "Wave current file ", f.name(), ": line 1: the size record does not read");
  if (v[0] != ni0 || v[1] != nj0) {
    wave_say(" current field size does not match depth grid size");
    wave_file_error(f.name(), "Wave current file ", f.name(),
               ": line 1: size " + std::to_string(v[0]) + " x " + std::to_string(v[1]) +
                   " does not match the depth grid of " + std::to_string(ni0) + " x " +
                   std::to_string(nj0));
  }
}

// One record of the current file from the reader's place: its index line
// (the next line that holds a value: blank and comment lines may stand
// between records, as in the wind file), then rows NJ..1 of NI pairs (u, v),
// each row from a new line, into uv (own orientation, row j from
// 2 NI (j - 1)). Every fault stops the run naming the file and the line.
void current_record(WaveTextIn& f, std::vector<float>& uv, double& index) {
  const WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  std::string line;
  bool bad;
  if (!next_filled_line(f, line) || free_values(line, &index, 1, &bad) < 1)
    wave_file_error(f.name(), "Wave current file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": the field header does not read");
  uv.assign(2 * static_cast<std::size_t>(ni0) * nj0, 0.0f);
  for (int j = nj0; j >= 1; --j) {
    float* row = uv.data() + 2 * static_cast<std::size_t>(j - 1) * ni0;
    if (f.read_record(row, 2 * ni0) != 0)
      wave_file_error(f.name(), "Wave current file ", f.name(),
                 ": line " + std::to_string(f.line_number()) + ": a current row is short or does not read");
    if (f.values_left_on_line())
      wave_file_error(f.name(), "Wave current file ", f.name(),
                      ": line " + std::to_string(f.line_number()) + ": the line holds more values than row " +
                          std::to_string(j) + "'s " + std::to_string(ni0) + " current pairs");
    for (int i = 1; i <= ni0; ++i)
      for (int k : {2 * i - 2, 2 * i - 1})
        wave_value_check(row[k], kCurrent, f.name(),
                         "the current of cell (" + std::to_string(i) + ", " + std::to_string(j) + ")",
                         f.line_number());
  }
}

// True when another record follows the reader's place (left before its
// index line); a line after a record whose first value does not read stops
// the run.
bool current_more(WaveTextIn& f) {
  std::string line;
  if (!next_filled_line(f, line)) return false;
  double index = 0;
  bool bad;
  if (free_values(line, &index, 1, &bad) < 1) {
    wave_say("Current Input Index Error");
    wave_file_error(f.name(), "Wave current file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": Current Input Index Error");
  }
  f.step_back();
  return true;
}

// The parts of a wind field by the quarter toward which each cell blows,
// seen from the grid's x axis (as the grid is turned toward a wind): 0
// along the axis (within 45 deg), 1 toward the y axis, 3 away from it, 2
// against the axis. A cell blows from 0.1 m/s up; below that it is calm.
constexpr float kBlowing = 0.1f;
int wind_quarter(double u, double v) {
  const double wd = std::atan2(v, u) * 180.0 / 3.14159265358979323846;
  if (std::fabs(wd) <= 45.0) return 0;
  if (std::fabs(wd - 90.0) < 45.0) return 1;
  if (std::fabs(wd + 90.0) < 45.0) return 3;
  return 2;
}
struct WindPart {
  double speed = 0, energy = 0, su = 0, sv = 0;  // sums of speed, speed squared and components
  int cells = 0;
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;  // the cells' extent
};
void wind_parts(const Array2<float>& u, const Array2<float>& v, int ni, int nj, WindPart part[4]) {
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      const float s = std::sqrt(u(i, j) * u(i, j) + v(i, j) * v(i, j));
      if (!(s >= kBlowing)) continue;
      WindPart& p = part[wind_quarter(u(i, j), v(i, j))];
      p.speed += s;
      p.energy += static_cast<double>(s) * s;
      p.su += u(i, j);
      p.sv += v(i, j);
      if (p.cells++ == 0) {
        p.i0 = p.i1 = i;
        p.j0 = p.j1 = j;
      }
      p.i0 = std::min(p.i0, i);
      p.i1 = std::max(p.i1, i);
      p.j0 = std::min(p.j0, j);
      p.j1 = std::max(p.j1, j);
    }
}

// The wind that stands for a field: the mean speed and the direction of the
// mean vector (degrees, from the field's x axis toward its y axis) of the
// part that carries the most wind energy (the sum of its squared speeds; of
// equal parts, the first of along, toward y, away from y, against x). A mean
// over parts that blow different ways would cancel: it would turn the grid
// toward, and seed the boundary with, a wind no cell has. A field in which
// no cell blows stands as its mean speed, below the wind's threshold.
void wind_standing(const Array2<float>& u, const Array2<float>& v, int ni, int nj, float& speed, float& dir) {
  const WAVE_GRID_DATA& w = wave;
  WindPart part[4];
  wind_parts(u, v, ni, nj, part);
  int best = -1;
  for (int q : {0, 1, 3, 2})
    if (part[q].cells > 0 && (best < 0 || part[q].energy > part[best].energy)) best = q;
  if (best < 0) {
    double s = 0, su = 0, sv = 0;
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) {
        s += std::sqrt(u(i, j) * u(i, j) + v(i, j) * v(i, j));
        su += u(i, j);
        sv += v(i, j);
      }
    speed = static_cast<float>(s / (static_cast<double>(ni) * nj));
    dir = static_cast<float>(std::atan2(sv, su)) / w.deg2rad;
    return;
  }
  const WindPart& p = part[best];
  speed = static_cast<float>(p.speed / p.cells);
  dir = static_cast<float>(std::atan2(p.sv, p.su)) / w.deg2rad;
}

// The part of the wind field that blows against the march of this wave run
// (one pass, toward the local grid's x axis) grows no sea: every direction
// the march carries lies within 90 degrees of the axis. The log names it,
// its share of the field and what would carry it.
void report_wind_against_march() {
  const WAVE_GRID_DATA& w = wave;
  const Array2<float>& u = wave_run.wind_u_own;
  const Array2<float>& v = wave_run.wind_v_own;
  const int ni0 = static_cast<int>(u.n1()), nj0 = static_cast<int>(u.n2());
  if (ni0 < 1 || nj0 < 1) return;
  // the field in the march's frame, its cells kept in the grid's own order
  Array2<float> a(ni0, nj0), b(ni0, nj0);
  double total = 0;
  for (int j = 1; j <= nj0; ++j)
    for (int i = 1; i <= ni0; ++i) {
      turn(w.irot, u(i, j), v(i, j), a(i, j), b(i, j));
      total += static_cast<double>(u(i, j)) * u(i, j) + static_cast<double>(v(i, j)) * v(i, j);
    }
  WindPart part[4];
  wind_parts(a, b, ni0, nj0, part);
  const WindPart& p = part[2];
  if (p.cells == 0) return;
  // back in the grid's own frame: the part's direction and the march's
  const float march = 90.0f * static_cast<float>(w.irot);
  float dir = static_cast<float>(std::atan2(p.sv, p.su)) / w.deg2rad + march;
  while (dir >= 360.0f) dir -= 360.0f;
  while (dir < 0.0f) dir += 360.0f;
  const double cells = static_cast<double>(ni0) * nj0;
  auto one = [](double x) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", x);
    return std::string(t);
  };
  const bool against_x = wind_quarter(std::cos(dir * w.deg2rad), std::sin(dir * w.deg2rad)) == 2;
  wave_warning("Wave wind record ", free_int(wave_run.wind_record), ": ", std::to_string(p.cells), " of the field's ",
               std::to_string(ni0 * nj0), " cells (", one(100.0 * p.cells / cells),
               " %, holding ", one(total > 0 ? 100.0 * p.energy / total : 0.0),
               " % of its wind energy), columns ", std::to_string(p.i0), "-", std::to_string(p.i1), " and rows ",
               std::to_string(p.j0), "-", std::to_string(p.j1), ", blow toward ", one(dir),
               " deg, against the march of this wave run toward ", one(march),
               " deg in the grid's frame: their wind grows no sea. ",
               against_x ? "A second view pass from the grid's far side (iview 1) carries it."
                         : "No pass of this grid carries a wind across its x axis under another part's turn: a "
                           "run under that part's wind alone, or a grid whose x axis is turned toward it, does.");
}

}  // namespace

void WAVE_WIND_RECORD() {
  WAVE_GRID_DATA& w = wave;
  if (!w.windflag || w.ipass == 2) return;
  Array2<float>& u = wave_run.wind_u_own;
  Array2<float>& v = wave_run.wind_v_own;
  double index = 0;
  // the records of earlier cycles; past the file's end it starts again,
  // so once its length is known only the remainder is passed over
  for (long long left = w.icycw; left > 0;) {
    next_wind_record(wave_units.wind, u, v, index);
    --left;
    if (wave_run.wind_records > 0) left %= wave_run.wind_records;
  }
  next_wind_record(wave_units.wind, u, v, index);
  wave_say(" Wind Index = " + free_double(index));
  wave_note(" Wind record " + free_int(wave_run.wind_record) + " of " + wave_units.wind.name() + " (cycle " +
            free_int(w.icycw + 1) + ")");
  wave_say(" ");
  // The field stands for the record's wind from here on: the wind of its
  // part that carries the most energy, in the grid's own frame, chooses the
  // frequencies, the seed of a calm boundary and the corner the grid is
  // turned to.
  wind_standing(u, v, static_cast<int>(u.n1()), static_cast<int>(u.n2()), w.wnd_spd, w.wnd_dir);
  wave_run.wind_pending = true;
}

void WAVE_STRUCTURES() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.strc;
  const int ni = w.NI, nj = w.NJ;
  w.nfeat = w.nbw = w.nmnd = 0;
  w.nrun = 0;
  struct Line { int i = 0, j = 0, type = 0; float value = -1000.0f; int line = 0; };
  std::vector<Line> lines;
  if (f.is_open()) {
    f.rewind();
    auto stop = [&](int line, const std::string& why) {
      wave_file_error(f.name(), "Wave structure file ", f.name(), ": line " + std::to_string(line) + ": " + why);
    };
    // The first line holds the count of structure lines, then one line a
    // cell: i j type [value]. A line that does not read, a count the lines
    // do not fill and structure lines past the count stop the run: the
    // structures would be dropped.
    std::string head;
    double count = 0;
    bool bad = false;
    if (!f.read_line(head))
      stop(1, "the file is empty: its first line holds the count of structure lines (0 for none)");
    if (free_values(head, &count, 1, &bad) < 1 || !(count >= 0 && count <= 1.0e9 && count == std::floor(count)))
      stop(1, "\"" + std::string(rtrim(head.substr(0, 60))) +
                  "\" is not the count of structure lines: the first line holds it, then one line a cell (i j type "
                  "value)");
    const int n = static_cast<int>(count);
    int last_i = 0;
    std::string s;
    for (int k = 0; k < n; ++k) {
      if (!f.read_line(s))
        stop(f.line_number(), "the file ends after " + std::to_string(k) + " of the " + std::to_string(n) +
                                  " structure lines its first line counts");
      Line l;
      l.i = last_i;
      l.line = f.line_number();
      TokenReader r(s);
      int st = r.next(l.i);
      if (st == 0) st = r.next(l.j);
      if (st == 0) st = r.next(l.type);
      if (st == 0) st = r.next(l.value);
      if (st == 1)
        stop(l.line, "\"" + std::string(rtrim(s.substr(0, 60))) +
                         "\" does not read as a structure line (i j type value, whole numbers then a value)");
      wave_value_check(l.value, kStructValue, f.name(), "the value of the structure line", l.line);
      last_i = l.i;
      if (l.j == 0) continue;
      if (l.i < 1 || l.i > ni || l.j < 1 || l.j > nj)
        wave_file_error(f.name(), "Wave structure file ", f.name(),
                   ": line " + std::to_string(l.line) + ": cell (" + std::to_string(l.i) + ", " +
                       std::to_string(l.j) + ") is outside the grid of " + std::to_string(ni) +
                       " x " + std::to_string(nj));
      lines.push_back(l);
    }
    // a line past the count that holds a number is a structure left out
    while (f.read_line(s)) {
      double v = 0;
      if (free_values(s, &v, 1, &bad) > 0)
        stop(f.line_number(), "a structure line past the " + std::to_string(n) +
                                  " its first line counts (the count is too small)");
    }
    f.close();
  }
  auto full = [&](int count, const char* what, const Line& l) {
    if (count >= WAVE_MAX_STRUCT)
      wave_file_error(f.name(), "Wave structure file ", f.name(),
                 ": line " + std::to_string(l.line) + ": more than 4000 " + what + " cells");
  };
  // The grid's depths are held below its reference height and elevations
  // above it (the flow's in a coupled run); the file gives them against
  // the user's datum. A value below -999 is one not given (a line without
  // its value reads -1000): a feature cell without a depth is land 10 m
  // above the still water, a mound without a crest level stands at its
  // cell's bed.
  const bool coupled = wave_coupled();
  const double datum = wave_settings.datum;
  const float rest = coupled ? wave_settings.rest_level : 0.0f;
  auto depth_in = [&](float d) { return static_cast<float>(static_cast<double>(d) + datum); };
  auto level_in = [&](float z) { return static_cast<float>(static_cast<double>(z) - datum); };
  // Pass 1: every type but run-up.
  for (const Line& l : lines) {
    const int i = l.i, j = l.j;
    float value = l.value;
    if (l.type <= 1) {
      full(w.nfeat, "feature", l);
      value = value < -999.0f ? -10.0f - rest : depth_in(value);
      w.dep(i, j) = value + rest;
      ++w.nfeat;
      w.ifeat[w.nfeat] = i; w.jfeat[w.nfeat] = j; w.dfeat[w.nfeat] = value;
    } else if (l.type == 3) {
      if (value >= 0.05f && w.dep(i, j) >= value) {
        full(w.nbw, "breakwater", l);
        ++w.nbw;
        w.ibw[w.nbw] = i; w.jbw[w.nbw] = j; w.kbw[w.nbw] = 3; w.vbw[w.nbw] = value; w.dbw[w.nbw] = 0;
      }
    } else if (l.type >= 6) {
      if (value >= 0.05f) {
        full(w.nbw, "breakwater", l);
        const float d0 = w.dep(i, j);
        // The depth without the breakwater, with the water level counted once.
        w.dep(i, j) = std::max(d0, value + w.etaf(i, j));
        ++w.nbw;
        w.ibw[w.nbw] = i; w.jbw[w.nbw] = j; w.kbw[w.nbw] = l.type; w.vbw[w.nbw] = value; w.dbw[w.nbw] = d0;
      }
    } else if (l.type == 4 || l.type == 5) {
      full(w.nmnd, "mound", l);
      ++w.nmnd;
      value = value < -999.0f ? w.etaf(i, j) - w.dep(i, j) : level_in(value);
      w.imnd[w.nmnd] = i; w.jmnd[w.nmnd] = j; w.kmnd[w.nmnd] = l.type; w.zmnd[w.nmnd] = value;
      w.dep(i, j) = w.etaf(i, j) - value;
    }
  }
  if (w.irunup > 0 && w.dmin < -0.01f) {
    bool over = false;
    w.irun.assign(WAVE_MAX_RUNUP + 1, 0);
    w.jrun.assign(WAVE_MAX_RUNUP + 1, 0);
    w.zrun.assign(WAVE_MAX_RUNUP + 1, 0.0f);
    for (int j = 1; j <= nj && !over; ++j)
      for (int i = 1; i <= ni; ++i) {
        const float d = w.dep(i, j);
        if (d >= -3.0f && d < 0.05f) {
          ++w.nrun;
          w.irun[w.nrun] = i; w.jrun[w.nrun] = j; w.zrun[w.nrun] = -d;
          if (w.nrun >= WAVE_MAX_RUNUP - 1) { over = true; break; }
        }
      }
    if (over) {
      const std::string stars(51, '*');
      for (const char* l : {" ", stars.c_str(), "************ WARNING  WARNING  WARNING ************", stars.c_str(),
                            "This version of VRX-Wave is statically dimensioned.",
                            "It has a limit of total wave run-up cells  = 150000.",
                            "The total wave runup cells found is over the limit.",
                            "This Run-up setting covers only partial model area.",
                            "Suggest switch to non-automatic mode, use *.struct.", stars.c_str(), " "})
        wave_say(l);
    }
    wave_say("*** Automatic Runup trigger ***");
  } else {
    int nr = 0;
    for (const Line& l : lines) nr += l.type == 2;
    w.irun.assign(nr + 1, 0);
    w.jrun.assign(nr + 1, 0);
    w.zrun.assign(nr + 1, 0.0f);
    for (const Line& l : lines) {
      if (l.type != 2) continue;
      if (w.nrun + 1 > WAVE_MAX_RUNUP - 1)
        wave_file_error(f.name(), "Wave structure file ", f.name(),
                   ": line " + std::to_string(l.line) + ": more than 149999 run-up cells");
      ++w.nrun;
      w.irun[w.nrun] = l.i; w.jrun[w.nrun] = l.j;
      if (l.value >= 0) {
        w.zrun[w.nrun] = level_in(l.value) - w.etaf(l.i, l.j);
        w.dep(l.i, l.j) = -w.zrun[w.nrun];
      } else {
        w.zrun[w.nrun] = -w.dep(l.i, l.j);
      }
    }
  }
  // Summary.
  auto block = [](std::initializer_list<std::string> ls) {
    wave_note(" ");
    for (const auto& l : ls) wave_note(l);
  };
  if (w.nfeat > 0)
    block({"*** Land/reef/trench feature ***", "   (need feature depth info,", "    can be negative for land)",
           "Total Struc 1 Cell(s)= " + free_int(w.nfeat)});
  if (w.nrun > 0) {
    block({"*** Wave run-up calculation ***", "    (input max beach height,", "     or top structure elev.,",
           "     no effect if elev < 0 m)", "Total Struc 2 Cell(s)=   " + free_int(w.nrun)});
    w.irs = 2;
  }
  int n3 = 0, n6 = 0, n7 = 0;
  for (int k = 1; k <= w.nbw; ++k) {
    n3 += w.kbw[k] == 3;
    n6 += w.kbw[k] == 6;
    n7 += w.kbw[k] == 7;
  }
  if (n3 > 0)
    block({"*** Floating Breakwater ***", "    (need average draft", "     < depth & > 0.05 m)",
           "Total Struc 3 Cell(s)= " + free_int(n3)});
  if (n6 > 0)
    block({"*** Flexible Porous Breakwater ***", "    (need without-breakwater", "     depth & > 0.05 m)",
           "Total Struc 6 Cell(s)= " + free_int(n6)});
  if (n7 > 0)
    block({"*** Normal Permeable Breakwater ***", "    (need without-breakwater", "     depth & > 0.05 m)",
           "Total Struc 7 Cell(s)= " + free_int(n7)});
  if (w.nmnd > 0)
    block({"*** Bottom-mound Breakwater ***", "    (input crest elevation,", "     can be submerged < 0 m)",
           "Total Struc 4/5 Cell(s)= " + free_int(w.nmnd)});
}

void WAVE_FIELD_FILES() {
  WAVE_GRID_DATA& w = wave;
  // the wind file, when the options read it
  if (w.windflag && w.iwnd != 1 && w.iprp != 1 && w.iprp != -2) {
    const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
    if (!wave_run.wind_bad.empty())
      wave_file_error(wave_units.wind.name(), "Wave wind file ", wave_units.wind.name(), ": ", wave_run.wind_bad);
    if (wave_run.wind_ni != ni0 || wave_run.wind_nj != nj0)
      wave_file_error(wave_units.wind.name(), "Wave wind file ", wave_units.wind.name(), ": line 1: the size ",
                      std::to_string(wave_run.wind_ni), " x ", std::to_string(wave_run.wind_nj),
                      " is not that of the depth grid, ", std::to_string(ni0), " x ", std::to_string(nj0));
    // Every record is read through once here: a fault anywhere in the file
    // stops the run before its first wave run, and the count of records is
    // known for the cycles.
    WaveTextIn& f = wave_units.wind;
    Array2<float> u, v;
    double index = 0;
    int row_values = 0, records = 0;
    while (read_wind_record(f, u, v, index, row_values)) ++records;
    if (records == 0)
      wave_file_error(f.name(), "Wave wind file ", f.name(), ": line ", std::to_string(f.line_number()),
                      ": no wind record follows the size line");
    wave_run.wind_records = records;
    std::string line;
    f.rewind();
    f.read_line(line);
  }
  read_reflection(w.iark, w.ark, w.frfl, w.files[14], " *** FrflFile Found ***",
                  "     Read forward reflection coef file", "Wrong forward reflection field file");
  read_reflection(w.iarkr, w.arkr, w.brfl, w.files[15], " *** BrflFile FOUND ***",
                  "     Read backward reflection coef file", "Wrong backward reflection field file");
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  w.mudfile = file_exists(w.files[12]);
  if (w.mudfile && w.imud <= 0) {
    wave_note(" ");
    wave_note(" *** MudFile Found ***");
    wave_note(" ");
    WaveTextIn f;
    f.open(w.files[12], wave_named_by(w.files[12]));
    check_field_header(f, true, "Wrong mud field file");
    read_own_field(f, wave_run.mud_own, ni0, nj0, kMud, "Wave mud file ");
  } else {
    w.imud = 1;
  }
  if (w.ibf != 0) {
    w.fricfile = file_exists(w.files[13]);
    if (w.fricfile) {
      wave_say(" ");
      wave_say(" *** FricFile FOUND ***");
      wave_say("     Read friction coef file");
      wave_say(" ");
      WaveTextIn f;
      f.open(w.files[13], wave_named_by(w.files[13]));
      check_field_header(f, false, "Wrong friction field file");
      read_own_field(f, wave_run.fric_own, ni0, nj0, kFriction, "Wave friction file ",
                     " *** Error reading friction field data ***");
    }
  }
}

void WAVE_CURRENT_CHECK() {
  const WAVE_GRID_DATA& w = wave;
  if (wave_coupled() || w.icur <= 0) return;
  WaveTextIn f;
  current_open(f);
  std::vector<float> uv;
  double index = 0;
  // the records a run takes in turn (icur 1); with icur 2 and up the first
  do current_record(f, uv, index);
  while (current_more(f) && w.icur == 1);
}

void WAVE_NAMED_INPUTS_CHECK() {
  const WAVE_GRID_DATA& w = wave;
  // The field files the simulation file names and the options read: a name
  // with no file behind it stops the run (the run would go on as if none
  // were named).
  const struct {
    int entry;
    const char* what;
    bool read;
  } inputs[] = {{10, "structure", true},
                {12, "mud", w.imud <= 0},
                {13, "friction", w.ibf != 0},
                {16, "second spectrum", w.iview >= 2},
                {17, "wind", w.iwnd != 1 && w.iprp != 1 && w.iprp != -2}};
  for (const auto& in : inputs) {
    const std::string& name = w.files[static_cast<std::size_t>(in.entry)];
    if (!in.read || w.file_lines[static_cast<std::size_t>(in.entry)] <= 0 || file_exists(name)) continue;
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(name, ec);
    wave_file_error(name, "Wave ", in.what, " file ", name, folder ? " is a folder, not a file" : " does not exist");
  }
}

void WAVE_WIND_DETECT() {
  WAVE_GRID_DATA& w = wave;
  w.windflag = 0;
  WaveTextIn& f = wave_units.wind;
  // The first line is the size line "ni nj" of the grid the fields cover;
  // it is held against the depth grid once that is read.
  auto try_open = [&](const std::string& name) {
    if (!f.open(name, wave_named_by(name))) wave_file_error(name, "Wave wind file ", name, " cannot be read");
    std::string line;
    int v[2] = {0, 0};
    bool bad = false;
    wave_run.wind_bad.clear();
    if (!f.read_line(line, 150) || free_values(line, v, 2, &bad) < 2 || bad)
      wave_run.wind_bad = "line 1: \"" + std::string(rtrim(line.substr(0, 60))) +
                          "\" is not its size line: the first line holds the grid's ni and nj, then each record "
                          "a line with its index and the rows of wind pairs";
    wave_run.wind_ni = v[0];
    wave_run.wind_nj = v[1];
    w.windflag = 1;
  };
  if (file_exists("wind.dat")) {
    wave_say(" *** wind FILE FOUND ***");
    wave_say("      Read wind.dat");
    wave_say(" ");
    try_open("wind.dat");
  }
  if (!w.windflag && file_exists(w.files[17])) {
    wave_note(" *** wind FILE FOUND ***");
    wave_note("     Read wind file");
    wave_note(" ");
    try_open(w.files[17]);
  }
  w.icycw = 0;
  wave_run.wind_record = 0;
  if (w.windflag == 1) {
    int c = wave_counter_read("wind1.dat");
    if (c >= 0) {
      w.icycw = c;
      if (wave_cycle1_name(w.sim_name)) {
        w.icycw = 0;
        wave_say("*** Wind Steering No.1 Cycle ***");
      }
    }
  }
}

void WAVE_SECOND_WAVE_FILE() {
  WAVE_GRID_DATA& w = wave;
  w.wave2 = 0;
  wave_run.wave1_counted = false;
  if (w.iview >= 2 && file_exists(w.files[16])) {
    wave_say(" *** 2nd Wave FILE FOUND ***");
    wave_say("     Read 2nd wave file");
    wave_say(" ");
    w.wave2 = 1;
    WaveTextIn& g = wave_units.spc2;
    g.open(w.files[16], wave_named_by(w.files[16]));
    std::string line;
    if (g.read_line(line, 80)) {
      int v[3] = {0, 0, 1};
      bool bad;
      free_values(line, v, 3, &bad);
      // The second spectrum must match the first, which holds at most
      // WAVE_MAX_FREQ frequencies and WAVE_MAX_DIR directions.
      if (v[0] < 1 || v[0] > WAVE_MAX_FREQ || v[1] < 1 || v[1] > WAVE_MAX_DIR || v[2] < 1)
        wave_file_error(g.name(), "Second wave spectrum file ", g.name(),
                   ": line 1: the header " + line.substr(0, 60) + " needs 1 to " +
                       std::to_string(WAVE_MAX_FREQ) + " frequencies, 1 to " +
                       std::to_string(WAVE_MAX_DIR) + " directions and 1 or more points");
      wave_run.nf2 = v[0];
      wave_run.nd2 = v[1];
      w.npts2 = v[2];
      wave_say("2nd Wave File header = " + free_int(v[0]) + " " + free_int(v[1]) + " " + free_int(v[2]));
      std::vector<float> fr(std::max(1, v[0]));
      g.read_record(fr.data(), v[0]);
    }
  }
  if (w.iview >= 1) {
    w.icycs = 0;
    const bool cycle1 = wave_cycle1_name(w.sim_name);
    int cycle = 0;
    // the counter belongs to steering cycles that read a second spectrum file
    if (w.wave2 == 1 && wave_steer_name(w.sim_name, cycle)) {
      if (!wave_coupled()) {
        int c = wave_counter_read("wave1.dat");
        if (c >= 0) {
          w.icycs = c;
          if (cycle1) {
            w.icycs = 0;
            wave_say("*** 2nd Wave Steering No.1 Cycle ***");
          }
        }
      }
      if (cycle == 2) w.icycs = 1;
      WaveTextIn& g = wave_units.spc2;
      const int nv = wave_run.nf2 * wave_run.nd2;
      std::vector<float> t(std::max(1, nv));
      bool ok = true;
      for (long long k = 0; k < static_cast<long long>(w.icycs) * w.npts2 && ok; ++k) {
        std::string line;
        ok = g.read_line(line) && g.read_record(t.data(), nv) == 0;
      }
      std::string line;
      if (ok && g.read_line(line)) {
        g.step_back();
      } else {
        g.rewind();
        g.read_line(line);
        g.read_record(t.data(), wave_run.nf2);
        w.icycs = 0;
      }
      wave_run.wave1_counted = true;
    }
    if (w.iprp == 1 && w.wave2 == 0) w.iview = 0;
  }
}

void WAVE_PASS_FIELDS() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  // Friction.
  wave_say(" ");
  if (w.ibf != 0 && !wave_run.fric_own.empty()) {
    for (int j = 1; j <= nj0; ++j)
      for (int i = 1; i <= ni0; ++i) {
        int c, r;
        place(i, j, c, r);
        w.fric(c, r) = wave_run.fric_own(i, j);
      }
  } else {
    wave_say(" Use friction coef= " + free_real(w.bf));
    wave_say(" ");
    if (w.hs_in * w.bf > 0.05f && w.ibf == 1) w.ibf = 3;
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) w.fric(i, j) = w.bf;
  }
  w.fricmax = 0;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      float f = std::max(w.fric(i, j), 0.001f);
      if (w.ibf >= 3) f = f * f / std::pow(std::max(0.3f, w.dtot(i, j)), 0.333333f);
      w.fric(i, j) = f;
      w.fricmax = std::max(w.fricmax, f);
    }
  // Mud.
  if (w.mudfile && w.imud <= 0 && !wave_run.mud_own.empty())
    for (int j = 1; j <= nj0; ++j)
      for (int i = 1; i <= ni0; ++i) {
        int c, r;
        place(i, j, c, r);
        w.mud(c, r) = wave_run.mud_own(i, j);
      }
  // Current.
  if (wave_coupled()) {
    for (int j = 1; j <= nj0; ++j)
      for (int i = 1; i <= ni0; ++i) {
        int c, r;
        place(i, j, c, r);
        float u = w.ucur0(i, j), v = w.vcur0(i, j);
        if (u < -900.0f) u = 0;
        if (v < -900.0f) v = 0;
        turn(w.irot, u, v, w.ucur(c, r), w.vcur(c, r));
      }
  } else if (w.icur > 0) {
    if (w.ipass == 2) {
      // The first pass's field (own orientation) turned to this pass's frame.
      Array2<float> u = w.ucur, v = w.vcur;
      for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
          turn(2, u(ni + 1 - i, nj + 1 - j), v(ni + 1 - i, nj + 1 - j), w.ucur(i, j), w.vcur(i, j));
    } else {
      WaveTextIn& f = wave_run.cur;
      if (w.itms == 1 || w.icur >= 2 || !f.is_open()) current_open(f);
      double index = 0;
      std::vector<float> uv;
      current_record(f, uv, index);
      wave_say(" Current Index = " + free_double(index));
      wave_say(" ");
      for (int j = nj0; j >= 1; --j)
        for (int i = 1; i <= ni0; ++i) {
          const std::size_t k = 2 * (static_cast<std::size_t>(j - 1) * ni0 + (i - 1));
          int c, r;
          place(i, j, c, r);
          turn(w.irot, uv[k], uv[k + 1], w.ucur(c, r), w.vcur(c, r));
        }
      if (w.igrav > 0)
        for (int j = 1; j <= nj; ++j)
          for (int i = 1; i <= ni; ++i) {
            w.ucur(i, j) *= 1.2f;
            w.vcur(i, j) *= 1.2f;
          }
      if (!current_more(f)) {
        f.close();
        w.icur = 3;
      }
    }
    if (nj >= 2)
      for (int i = 1; i <= ni; ++i) {
        if (std::fabs(w.dtot(i, 1) - w.dtot(i, 2)) < 0.01f && std::fabs(w.vcur(i, 1) - w.vcur(i, 2)) > 0.01f)
          w.vcur(i, 1) = w.vcur(i, 2);
        if (std::fabs(w.dtot(i, nj) - w.dtot(i, nj - 1)) < 0.01f &&
            std::fabs(w.vcur(i, nj) - w.vcur(i, nj - 1)) > 0.01f)
          w.vcur(i, nj) = w.vcur(i, nj - 1);
      }
  }
  // Wind: the record read for this spectrum (own orientation), turned onto
  // the local grid; a second view pass turns the first pass's field.
  if (w.windflag) {
    if (w.ipass == 2) {
      Array2<float> u = w.uwnd, v = w.vwnd;
      for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
          turn(2, u(ni + 1 - i, nj + 1 - j), v(ni + 1 - i, nj + 1 - j), w.uwnd(i, j), w.vwnd(i, j));
    } else {
      // the record of this spectrum, read now when it was not before
      if (!wave_run.wind_pending) WAVE_WIND_RECORD();
      wave_run.wind_pending = false;
      const Array2<float>& u = wave_run.wind_u_own;
      const Array2<float>& v = wave_run.wind_v_own;
      for (int j = 1; j <= nj0; ++j)
        for (int i = 1; i <= ni0; ++i) {
          int c, r;
          place(i, j, c, r);
          turn(w.irot, u(i, j), v(i, j), w.uwnd(c, r), w.vwnd(c, r));
        }
    }
    float smax = 0;
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i)
        smax = std::max(smax, std::sqrt(w.uwnd(i, j) * w.uwnd(i, j) + w.vwnd(i, j) * w.vwnd(i, j)));
    // The wind of the field's part that carries the most energy stands for
    // the record's wind: it sets the wind sea of a calm boundary, its spread
    // and the march's wind limits as the record's wind would, and the wind
    // source is on wherever a cell blows, each cell growing under its own
    // wind. A calm boundary under the field takes that wind sea as a
    // boundary under the record's wind does, so a uniform field grows the
    // sea of the same wind in the record.
    wind_standing(w.uwnd, w.vwnd, ni, nj, w.wnd_spd, w.wnd_dir);
    if (w.ipass == 0) report_wind_against_march();
    if (w.hs_in < 0.005f && w.wnd_spd >= 0.1f) w.dir_bnd = w.wnd_dir * w.deg2rad;
    wave_say(" Max internal-grid wind (m/sec, deg)= " + free_real(smax) + " " + free_real(w.wnd_dir));
    wave_say(" ");
  }
}

}  // namespace vrx
