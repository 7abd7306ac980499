// Wave model options: the fixed and the tagged form of the options file,
// "std.dat", the thread count, the resets and the option table.
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <variant>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/tokens.h"
#include "wave/wave_driver.h"

namespace vrx {

namespace {

// The 25 options in reading order.
using OptRef = std::variant<int*, float*>;
std::array<OptRef, 25> option_refs() {
  WAVE_GRID_DATA& w = wave;
  return {&w.iprp, &w.icur, &w.ibk, &w.irs, &w.kout, &w.ibnd, &w.iwet, &w.ibf, &w.iark,
          &w.iarkr, &w.akap, &w.bf, &w.ark, &w.arkr, &w.iwvbk, &w.nonln, &w.igrav,
          &w.irunup, &w.imud, &w.iwnd, &w.isolv, &w.ixmdf, &w.iproc, &w.iview, &w.iroll};
}

const char* const kOptionNames[25] = {"iprp", "icur", "ibk",  "irs",   "kout", "ibnd",  "iwet",
                                      "ibf",  "iark", "iarkr", "akap", "bf",   "ark",   "arkr",
                                      "iwvbk", "nonln", "igrav", "irunup", "imud", "iwnd",
                                      "isolv", "ixmdf", "iproc", "iview", "iroll"};

constexpr int WAVE_MAX_POINTS_OUT = 4000;  // selected and nest points (each)

// The switches whose codes are a short list: each takes the codes the wave
// model gives a meaning, the last one standing for every code above it in the
// model. A code outside a list would run as one of the others, or as none,
// with no page to say so.
//   iprp   3 and below: propagation mode; every code below 0 asks for the
//                   fast mode; 3 grows no wind sea and no whitecapping over
//                   cells of type 2
//   ibk    0 to 3: breaking output off, the breaking cells, the dissipation
//                   from the spectral or (3) the bulk energy flux
//   iwet   -3 to 1: land below 0.01 m (1), swell and sea outputs (-1 to -3)
//   iark, iarkr 0 to 2: reflection off, by the constant, by the field file
//   nonln  0 to 1
//   isolv, ixmdf 0 to 2, iview up to 2, iproc (the solver's threads)
// Options of no list: icur, irs, ibnd, ibf and iroll take 0 and up (the
// roller's strength is the integer iroll; currents, set-up and nesting
// switch on at 1, and their higher codes act as their last one); so do
// igrav (2 and up damp refraction everywhere), irunup (1 and up compute the
// run-up, 2 alone writes the levels relative to the spectrum's water level)
// and iwnd (2 and up read the wind file without raising the incident
// spectrum). imud takes every whole number: below 0 the mud file's field is
// a viscosity, 0 a damping coefficient, 1 and up no mud.
struct SwitchRange {
  int option, lo, hi;
};
constexpr SwitchRange kSwitchRanges[] = {{0, std::numeric_limits<int>::min(), 3},
                                         {2, 0, 3},
                                         {6, -3, 1},
                                         {8, 0, 2},
                                         {9, 0, 2},
                                         {15, 0, 1},
                                         {20, 0, 2},
                                         {21, 0, 2},
                                         {23, -1000000, 2},
                                         {22, 0, 4096}};  // the solver's threads

// Options that may be negative: the propagation mode, the count of selected
// points (its sign chooses the files), the wet/dry and output switch, the
// mud formula and the view passes.
bool signed_option(int k) { return k == 0 || k == 4 || k == 6 || k == 18 || k == 23; }

// The value of option k as a number.
double option_value(const OptRef& ref) {
  return std::holds_alternative<int*>(ref) ? double(*std::get<int*>(ref)) : double(*std::get<float*>(ref));
}

// The range checks of the options: none negative but the signed ones, each
// switch within its codes. `given` tells which options the file set; `where`
// is the place in the file of option k.
template <class Where>
void check_options(const std::string& file, const bool* given, Where where) {
  const auto refs = option_refs();
  for (int k = 0; k < 25; ++k) {
    if (!given[k] || signed_option(k)) continue;
    const double v = option_value(refs[k]);
    if (!(v >= 0.0))
      wave_file_error(file, "Wave options file ", file, where(k),
                      std::string("option ") + kOptionNames[k] + " is " +
                          (std::holds_alternative<int*>(refs[k]) ? std::to_string(*std::get<int*>(refs[k]))
                                                                 : free_double(v)) +
                          "; it must be 0 or more");
  }
  for (const SwitchRange& sr : kSwitchRanges) {
    if (!given[sr.option]) continue;
    const int v = *std::get<int*>(refs[sr.option]);
    if (v >= sr.lo && v <= sr.hi) continue;
    wave_file_error(file, "Wave options file ", file, where(sr.option),
                    std::string("option ") + kOptionNames[sr.option] + " is " + std::to_string(v) +
                        "; it must be " +
                        (sr.lo == std::numeric_limits<int>::min()
                             ? std::to_string(sr.hi) + " or less"
                             : std::to_string(sr.lo) + " to " + std::to_string(sr.hi)));
  }
}

// The selected points (the sign choosing the files) and the nest points:
// room for 4000 each. Checked once the file is seen to hold the list.
void selected_count(const WaveTextIn& f, int kout) {
  if (kout >= -WAVE_MAX_POINTS_OUT && kout <= WAVE_MAX_POINTS_OUT) return;
  wave_file_error(f.name(), "Wave options file ", f.name(), ": line " + std::to_string(f.line_number()) + ": ",
                  "option kout is " + std::to_string(kout) + "; it must be -" + std::to_string(WAVE_MAX_POINTS_OUT) +
                      " to " + std::to_string(WAVE_MAX_POINTS_OUT));
}
int nest_count(const WaveTextIn& f, int nn) {
  if (nn > WAVE_MAX_POINTS_OUT)
    wave_file_error(f.name(), "Wave options file ", f.name(), ": line " + std::to_string(f.line_number()) + ": ",
                    "the number of nest points is " + std::to_string(nn) + "; it must be at most " +
                        std::to_string(WAVE_MAX_POINTS_OUT));
  return nn;
}

// Reads one value of the option's type from a token reader; false when it does not read.
bool read_option(TokenReader& r, OptRef ref) {
  if (auto* pi = std::get_if<int*>(&ref)) {
    int v;
    if (r.next(v) != 0) return false;
    **pi = v;
  } else {
    float v;
    if (r.next(v) != 0) return false;
    *std::get<float*>(ref) = v;
  }
  return true;
}

struct Tag {
  const char* text;
  int option;  // index of option_refs, -1 "!free", 100 "!kout", 101 "!inest"
};
const Tag kTags[] = {{"!free", -1},  {"!iprp", 0},  {"!icur", 1},   {"!ibre", 2},
                     {"!irs", 3},    {"!kout", 100}, {"!inest", 101}, {"!ibnd", 5},
                     {"!iwet", 6},   {"!ibf", 7},   {"!iark", 8},   {"!iarkr", 9},
                     {"!akap", 10},  {"!bf", 11},   {"!ark", 12},   {"!arkr", 13},
                     {"!iwvb", 14},  {"!nonln", 15}, {"!igrav", 16}, {"!irunu", 17},
                     {"!imud", 18},  {"!iwnd", 19}, {"!isolv", 20}, {"!ixmdf", 21},
                     {"!iproc", 22}, {"!iview", 23}, {"!iroll", 24}};

const Tag* find_tag(const std::string& line) {
  const std::size_t ncol = std::min<std::size_t>(75, line.size());
  for (std::size_t c = 0; c < ncol; ++c) {
    if (line[c] != '!') continue;
    for (const Tag& t : kTags) {
      std::string_view tv(t.text);
      if (line.compare(c, tv.size(), tv) != 0) continue;
      if ((tv == "!iark" || tv == "!ark") && c + tv.size() < line.size() &&
          line[c + tv.size()] == 'r')
        continue;
      return &t;
    }
  }
  return nullptr;
}

bool blank(std::string_view s, std::size_t n) {
  for (std::size_t i = 0; i < std::min(n, s.size()); ++i)
    if (s[i] != ' ' && s[i] != '\t') return false;
  return true;
}

[[noreturn]] void option_error(const WaveTextIn& f, std::string_view what) {
  wave_file_error(f.name(), "Wave options file ", f.name(), ": line " + std::to_string(f.line_number()) + ": ",
             what);
}

// The count of a point list, checked before the list is sized: 2 n values
// take at least 4 n - 1 bytes (a digit and a separator each), so a count
// the file cannot hold is a mistyped one.
int point_count(const WaveTextIn& f, long long n, std::string_view what) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(f.name(), ec);
  const long long most = ec ? std::numeric_limits<int>::max() / 2
                            : std::min<long long>(std::numeric_limits<int>::max() / 2,
                                                  (static_cast<long long>(bytes) + 1) / 4);
  if (n < 0 || n > most)
    option_error(f, "the count of " + std::string(what) + " (" + std::to_string(n) +
                        ") is more than the file holds");
  return static_cast<int>(n);
}

// Pairs of a point list as one free-format record.
void read_pairs(WaveTextIn& f, int n, std::vector<int>& a, std::vector<int>& b) {
  a.assign(n + 1, 0);
  b.assign(n + 1, 0);
  std::vector<int> v(2 * static_cast<std::size_t>(n));
  if (n > 0 && f.read_record(v.data(), 2 * n) != 0) option_error(f, "a point list is short or unreadable");
  for (int k = 0; k < n; ++k) {
    a[k + 1] = v[2 * k];
    b[k + 1] = v[2 * k + 1];
  }
}

void skip_blank_lines(WaveTextIn& f) {
  std::string line;
  for (int k = 0; k < 80; ++k) {
    if (!f.read_line(line)) return;
    if (!blank(line, 10)) {
      f.step_back();
      return;
    }
  }
}

void read_tagged(WaveTextIn& f) {
  WAVE_GRID_DATA& w = wave;
  auto refs = option_refs();
  std::string line;
  bool any_tag = false;
  std::map<std::string_view, int> tag_lines;  // tag -> line it was last given on
  for (int n = 0; n < 500 && f.read_line(line, 80); ++n) {
    const Tag* t = find_tag(line);
    if (!t) {
      if (blank(line, 80)) continue;
      // A file whose first line holds no tag is not an options file: its
      // options would all be taken at their defaults without a word. A
      // later line with a "!" but no tag known is a misspelt option, which
      // would keep its default.
      if (!any_tag) option_error(f, "the line holds \"!\" but no option tag");
      if (line.substr(0, 80).find('!') != std::string::npos)
        option_error(f, "the tag of \"" + std::string(rtrim(line)) +
                            "\" is not an option's tag (!iprp, !icur, !ibreak, ... !iroll)");
      f.step_back();
      return;
    }
    any_tag = true;
    if (t->option == -1) continue;
    // A tag given twice: the later line holds, as the file is read.
    const auto [it, first] = tag_lines.try_emplace(t->text, f.line_number());
    if (!first) {
      wave_file_warning(f.name(), "Wave options file ", f.name(), ": option tag ", t->text, " is given on line ",
                        std::to_string(it->second), " and again on line ", std::to_string(f.line_number()),
                        "; the value of line ", std::to_string(f.line_number()), " is taken");
      it->second = f.line_number();
    }
    TokenReader r(line);
    if (t->option == 100 || t->option == 101) {
      int v;
      if (r.next(v) != 0) option_error(f, "the value before the tag does not read");
      if (t->option == 100) {
        w.kout = v;
        read_pairs(f, point_count(f, std::llabs(static_cast<long long>(w.kout)), "selected points"),
                   w.kout_i, w.kout_j);
        selected_count(f, w.kout);
      } else {
        int nn = 0;
        if (f.read_record(&nn, 1) != 0) option_error(f, "the number of nest points does not read");
        w.nnest = nest_count(f, nn);
        read_pairs(f, point_count(f, std::max(0, nn), "nest points"), w.nest_i, w.nest_j);
        (void)v;
      }
      skip_blank_lines(f);
      continue;
    }
    if (!read_option(r, refs[t->option])) option_error(f, "the value before the tag does not read");
  }
}

// "std.dat" in the run's folder: one line of 25 values laid out as the
// options line. The places of iprp, icur, irs and ibnd are passed over, that
// of ibk is a lower bound of ibk, that of kout replaces it (only from a whole
// line), and values 7 to 25 replace their options. The line is checked as the
// options file's is: a value that does not read or a 26th value stops, a
// short line is named with what it leaves, and the values it sets go through
// the options' range checks.
void read_std_dat() {
  WAVE_GRID_DATA& w = wave;
  const std::string name = "std.dat";
  if (!file_exists(name)) return;
  WaveTextIn f;
  if (!f.open(name, wave_named_by(name)))
    wave_file_error(name, "Wave options file std.dat in the run's folder cannot be read");
  std::string line;
  if (!f.read_line(line, 150) || TokenReader(line).remaining() == 0) {
    wave_file_warning(name, "Wave options file std.dat in the run's folder holds no value on its first line; ",
                      "the options file's values stand");
    return;
  }
  auto refs = option_refs();
  auto where = [](int) { return std::string(": line 1: "); };
  TokenReader r(line);
  int given = 0;
  int ibk_bound = 0, kout_new = w.kout;
  bool set[25] = {};
  for (int k = 0; k < 25; ++k, ++given) {
    TokenReader at = r;
    std::string tok;
    if (at.next(tok) != 0) break;  // the line ends
    const bool real = std::holds_alternative<float*>(refs[k]);
    int iv = 0;
    float fv = 0.0f;
    if ((real ? r.next(fv) : r.next(iv)) != 0)
      wave_file_error(name, "Wave options file ", name, where(k),
                      "value " + std::to_string(k + 1) + " (option " + kOptionNames[k] + ") does not read as " +
                          (real ? "a number" : "a whole number") + ": \"" + tok + "\"");
    if (k == 2) ibk_bound = iv;
    else if (k == 4) kout_new = iv;
    else if (k >= 6) {
      if (real) *std::get<float*>(refs[k]) = fv;
      else *std::get<int*>(refs[k]) = iv;
      set[k] = true;
    }
  }
  if (given == 25 && r.remaining() > 0)
    wave_file_error(name, "Wave options file ", name, where(0),
                    "the line holds " + std::to_string(25 + r.remaining()) +
                        " values; it holds 25, laid out as the options line (a value too many, or one too few "
                        "before it?)");
  if (ibk_bound < 0 || ibk_bound > 3)
    wave_file_error(name, "Wave options file ", name, where(2),
                    "value 3 (the lower bound of option ibk) is " + std::to_string(ibk_bound) +
                        "; it must be 0 to 3");
  wave_run.std_ibk = ibk_bound;
  if (given == 25) {
    if (kout_new < -WAVE_MAX_POINTS_OUT || kout_new > WAVE_MAX_POINTS_OUT)
      wave_file_error(name, "Wave options file ", name, where(4),
                      "value 5 (option kout) is " + std::to_string(kout_new) + "; it must be -" +
                          std::to_string(WAVE_MAX_POINTS_OUT) + " to " + std::to_string(WAVE_MAX_POINTS_OUT));
    w.kout = kout_new;
  } else {
    std::string kept = "kout";
    for (int k = std::max(given, 6); k < 25; ++k) kept += std::string(", ") + kOptionNames[k];
    wave_file_warning(name, "Wave options file ", name, ": line 1 gives ", std::to_string(given),
                      " of its 25 values; these keep the options file's values: ", kept);
  }
  check_options(name, set, where);
}

}  // namespace

void WAVE_OPTIONS_DEFAULTS() {
  WAVE_GRID_DATA& w = wave;
  w.iprp = 1; w.icur = 0; w.ibk = 0; w.irs = 0; w.kout = 0; w.ibnd = 0; w.iwet = 0;
  w.ibf = 0; w.iark = 0; w.iarkr = 0; w.akap = 1.0f; w.bf = 0.0f; w.ark = 0.5f;
  w.arkr = 0.3f; w.iwvbk = 0; w.nonln = 0; w.igrav = 0; w.irunup = 0; w.imud = 0;
  w.iwnd = 0; w.isolv = 0; w.ixmdf = 0; w.iproc = 1; w.iview = 0; w.iroll = 0;
  w.nnest = 0;
  w.kout_i.clear(); w.kout_j.clear(); w.nest_i.clear(); w.nest_j.clear();
  wave_run.std_ibk = 0;
}

void WAVE_OPTIONS_READ() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.opt;
  WAVE_OPTIONS_DEFAULTS();
  std::string line;
  // An options file without a line is not one: every option would be taken
  // at its default (no XMDF output among them) without a word.
  if (!f.read_line(line, 150))
    wave_file_error(f.name(), "Wave options file ", f.name(), " is empty: it holds the 25 options on its first line, or tagged lines");
  {
    if (line.substr(0, 80).find('!') != std::string::npos) {
      f.step_back();
      read_tagged(f);
    } else {
      // Fixed form: as many options as the line holds, in order. A value
      // that does not read is a damaged line (the options after it would
      // keep their defaults without a word).
      TokenReader r(line);
      const auto refs = option_refs();
      int given = 0;
      for (int k = 0; k < 25; ++k, ++given) {
        TokenReader at = r;
        std::string tok;
        if (at.next(tok) != 0) break;  // the line ends: the rest keep their defaults
        if (!read_option(r, refs[k]))
          option_error(f, std::string("option ") + kOptionNames[k] + " does not read as " +
                              (std::holds_alternative<int*>(refs[k]) ? "a whole number" : "a number") + ": \"" +
                              tok + "\"");
      }
      // A value after the 25th belongs to no option: the line is not the
      // options line the model reads (a value left out before it would shift
      // every option after it).
      if (given == 25 && r.remaining() > 0)
        option_error(f, "the line holds " + std::to_string(25 + r.remaining()) +
                            " values; the options are 25 (a value too many, or one too few before it?)");
      wave_run.opt_fixed = true;
      if (given == 0)
        option_error(f, "the first line holds no option: the 25 options stand on it, or tagged lines follow");
      // A short line keeps the defaults of the options it does not reach;
      // the user is told which, since one of them may switch an output off.
      if (given < 25) {
        std::string kept;
        for (int k = given; k < 25; ++k) {
          const std::string v = std::holds_alternative<int*>(refs[k]) ? std::to_string(*std::get<int*>(refs[k]))
                                                                      : free_real(*std::get<float*>(refs[k]));
          kept += std::string(k > given ? ", " : "") + kOptionNames[k] + " " + v;
        }
        wave_file_warning(f.name(), "Wave options file ", f.name(), ": line 1 gives ", std::to_string(given),
                     " of the 25 options; the others keep their defaults: ", kept);
      }
    }
  }
  // Options that are counts, switches or coefficients are never negative;
  // the switches keep to their codes.
  {
    bool all[25];
    std::fill(std::begin(all), std::end(all), true);
    check_options(f.name(), all, [](int k) {
      return wave_run.opt_fixed ? std::string(": line 1: ") : std::string(": tagged line !") + kOptionNames[k] + ": ";
    });
  }
  read_std_dat();
  // A count of selected points whose size an int cannot hold stops before
  // anything takes it (the fixed form reads the points and checks the count
  // against its file later).
  if (w.kout == std::numeric_limits<int>::min())
    point_count(f, std::llabs(static_cast<long long>(w.kout)), "selected points");
  // Thread count: only GSR runs in parallel.
  if (w.iproc == 0) w.iproc = 1;
  if (w.isolv != 0) w.iproc = 1;
  const int nproc = omp_get_num_procs();
  if (w.iproc > 1 && nproc > 1) w.iproc = std::min(w.iproc, nproc);
  // The option is the thread count of the solver, one thread included.
  // Fewer where other programs hold the cores (a solver thread without a
  // core of its own stalls the others at every sweep).
  if (!wave_coupled()) omp_set_num_threads(THREAD_TEAM_START(w.iproc));
  // Resets.
  if (wave_run.std_ibk > w.ibk) {
    wave_say(" *** Reset dissipation index to " + free_int(wave_run.std_ibk) + " ***");
    w.ibk = wave_run.std_ibk;
  }
  if (w.akap > 4.0f) {
    wave_note("*** diffraction coef akap > 4, reset to 4 ***");
    w.akap = 4.0f;
  }
  if (w.bf > 1.0f) {
    wave_note("*** bed friction index bf > 3, reset to 1 ***");
    w.bf = 1.0f;
  }
  if (w.ibf == 0) w.bf = 0.0f;
  if (w.ark > 1.0f) {
    wave_note("*** norm reflect index ark > 1, reset to 1 ***");
    w.ark = 1.0f;
  }
  if (w.arkr > 1.0f) {
    wave_note("*** sea reflect index arkr > 1, reset to 1 ***");
    w.arkr = 1.0f;
  }
  int cycle;
  if (wave_steer_name(w.sim_name, cycle)) w.ixmdf = 0;
}

void WAVE_OPTIONS_POINTS() {
  WAVE_GRID_DATA& w = wave;
  if (!wave_run.opt_fixed) return;
  WaveTextIn& f = wave_units.opt;
  const int n = point_count(f, std::llabs(static_cast<long long>(w.kout)), "selected points");
  selected_count(f, w.kout);
  w.kout_i.assign(n + 1, 0);
  w.kout_j.assign(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    int v[2];
    if (f.read_record(v, 2) != 0) option_error(f, "a selected point does not read");
    w.kout_i[k] = v[0];
    w.kout_j[k] = v[1];
  }
  int nn = 0;
  if (f.read_record(&nn, 1) != 0) return;  // no nest points
  w.nnest = point_count(f, std::max(0, nest_count(f, nn)), "nest points");
  w.nest_i.assign(w.nnest + 1, 0);
  w.nest_j.assign(w.nnest + 1, 0);
  for (int k = 1; k <= w.nnest; ++k) {
    int v[2];
    if (f.read_record(v, 2) != 0) option_error(f, "a nest point does not read");
    w.nest_i[k] = v[0];
    w.nest_j[k] = v[1];
  }
}

void WAVE_OPTIONS_OUTPUT_RESETS() {
  WAVE_GRID_DATA& w = wave;
  if (w.iprp == 2 && w.iview == 2) {
    wave_say("*** Conflict: iprp(=iview)= 2, reset to 0 ***");
    w.iprp = 0;
  }
  if (w.iprp == 2 && w.iview == 1) {
    wave_say("*** Given: iview=1 but iprp=2, reset to 0 ***");
    w.iview = 0;
  }
}

void WAVE_OPTIONS_TABLE() {
  WAVE_GRID_DATA& w = wave;
  auto out = [](const std::string& text, bool both) {
    // One record per line of the rendered text.
    std::size_t a = 0;
    while (a < text.size()) {
      std::size_t b = text.find('\n', a);
      std::string l(rtrim(text.substr(a, b - a)));
      if (both) DIAG_MESSAGE(l);
      else screen_line(l);
      a = b + 1;
    }
  };
  const bool both = wave_coupled();
  std::vector<double> v1 = {double(w.iprp), double(w.icur), double(w.ibk), double(w.irs),
                            double(w.kout), double(w.ibnd), double(w.iwet), double(w.ibf),
                            double(w.iark), double(w.iarkr)};
  out(" iprp    icur    ibk     irs    kout     ibnd     iwet    ibf     iark    iarkr\n", both);
  // The diagnostic file's copy spaces the first values evenly.
  if (both) out(fortran_format("(10(I3,5X))", v1), true);
  else out(fortran_format("(3(I3,5X),I3,3X,I5,5X,5(I3,5X))", v1), false);
  out("\n", both);
  out(" akap    bf      ark     arkr   iwvbk    nonln    igrav   irunup  imud    iwnd\n", both);
  out(fortran_format("(4(F7.4,1X),6(I3,5X))",
                     {w.akap, w.bf, w.ark, w.arkr, double(w.iwvbk), double(w.nonln),
                      double(w.igrav), double(w.irunup), double(w.imud), double(w.iwnd)}),
      both);
  out("\n", both);
  out(" isolv   ixmdf   iproc   iview   iroll\n", both);
  out(fortran_format("(5(I3,5X))", {double(w.isolv), double(w.ixmdf), double(w.iproc),
                                    double(w.iview), double(w.iroll)}),
      both);
  out("\n", both);
}

}  // namespace vrx

namespace vrx {

void WAVE_OPTIONS_CHECK_POINTS() {
  const WAVE_GRID_DATA& w = wave;
  const int ni = static_cast<int>(w.dep.n1()), nj = static_cast<int>(w.dep.n2());
  auto check = [&](const std::vector<int>& a, const std::vector<int>& b, int n, const char* what) {
    for (int k = 1; k <= n; ++k)
      if (k >= static_cast<int>(a.size()) || a[k] < 1 || a[k] > ni || b[k] < 1 || b[k] > nj)
        wave_file_error(w.files[0], "Wave options file ", w.files[0], ": ", what, " ", std::to_string(k), " (",
                   std::to_string(k < static_cast<int>(a.size()) ? a[k] : 0), ", ",
                   std::to_string(k < static_cast<int>(b.size()) ? b[k] : 0), ") is outside the grid of ",
                   std::to_string(ni), " x ", std::to_string(nj));
  };
  check(w.kout_i, w.kout_j, std::abs(w.kout), "selected point");
  check(w.nest_i, w.nest_j, w.nnest, "nest point");
}

}  // namespace vrx
