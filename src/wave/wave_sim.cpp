// The simulation file: grid placement and the run's file names.
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "wave/wave_driver.h"

namespace vrx {

bool wave_coupled() { return wave_settings.coupled; }

void wave_say(std::string_view line) { screen_line(line); }

void wave_note(std::string_view line) {
  if (wave_coupled()) DIAG_MESSAGE(line);
  else screen_line(line);
}

namespace {

// Default file names by entry. Entries 3 and 6 are the incident and the
// saved wave spectra.
const char* const kDefaults[WAVE_NUM_FILES] = {
    "options.std", "dep.in",       "current.in",  "spec.in",      "wavfld",
    "selhts.out",  "spec.out",     "nest.out",    "break",        "radstress",
    "struct.dat",  "eta.in",       "mud.dat",     "friction.dat", "forward.dat",
    "backward.dat", "wave.spc",    "wind.dat",    "vrx-wave_out.h5", "setup.wav"};

// The physical ranges of the grid's placement: coordinates within 100,000
// km of the flow grid's datum, and an azimuth within a turn either way.
constexpr VALUE_RANGE kOrigin{-1.0e8, 1.0e8, "coordinate within 100,000 km (m)"};
constexpr VALUE_RANGE kAzimuth{-360.0, 360.0, "grid azimuth (deg)"};

std::size_t last_sep(std::string_view s) { return s.find_last_of("/\\"); }

// Entry of a key line, or -1. Keys are upper case; only the compared
// characters count (DEPTH reads as DEP). The incident spectrum's key is
// SPECTRUM cut to the six columns of the key field, down to four letters.
int key_entry(std::string_view key) {
  auto is = [&](std::string_view k) { return key.substr(0, k.size()) == k; };
  auto abbreviates = [&](std::string_view word, std::size_t least) {
    const std::size_t n = std::min(key.find_first_of(" \t"), key.size());
    return n >= least && n <= word.size() && word.substr(0, n) == key.substr(0, n);
  };
  if (is("SPEC2")) return 16;
  if (is("OPTS")) return 0;
  if (is("DEP")) return 1;
  if (is("CURR")) return 2;
  if (abbreviates("SPECTRUM", 4)) return 3;
  if (is("WAVE")) return 4;
  if (is("SELHT")) return 5;
  if (is("OBSE")) return 6;
  if (is("NEST")) return 7;
  if (is("BREAK")) return 8;
  if (is("RADS")) return 9;
  if (is("STRUC")) return 10;
  if (is("SUR") || is("ETA")) return 11;
  if (is("MUD")) return 12;
  if (is("FRIC")) return 13;
  if (is("FREF")) return 14;
  if (is("BREF")) return 15;
  if (is("WIND")) return 17;
  if (is("XMDF")) return 18;
  return -1;
}

// What named the simulation file: its card and control-file line in a
// coupled run, the command line in a wave run alone.
std::string wave_sim_named_by() {
  const std::string& by = wave_settings.sim_named_by;
  return by.empty() ? std::string("the command line") : by;
}

std::string ltrim(std::string_view s) {
  std::size_t i = s.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string() : std::string(rtrim(s.substr(i)));
}

}  // namespace

void WAVE_SIM_ARG(std::string& simname) {
  simname = wave_settings.wave_path + wave_settings.sim_file;
  if (wave_settings.sim_file.empty()) {
    simname = "none";
    return;
  }
  if (!file_exists(simname)) {
    wave_say("!ERROR - Simulation file \"" + std::string(rtrim(simname)) + "\" not found, use defaults.");
    simname = "none";
  }
}

void WAVE_SIM_PATH(std::string& simname) {
  simname = std::string(rtrim(wave_settings.wave_path)) + wave_settings.sim_file;
  if (!file_exists(simname))
    DIAG_ERROR("Could not find the wave simulation file: " + simname, "  Named by: " + wave_sim_named_by());
  WAVE_SIM_READ(simname);
}

void WAVE_SIM_READ(const std::string& simname) {
  WAVE_GRID_DATA& w = wave;
  for (int k = 0; k < WAVE_NUM_FILES; ++k) w.files[k] = kDefaults[k];
  w.file_keys.fill(nullptr);
  w.file_lines.fill(0);
  w.sim_name = simname;
  if (simname.rfind("none", 0) == 0) return;
  WaveTextIn f;
  if (!f.open(simname, "WAVE_SIM_FILE", input_bytes::small_text)) return;
  std::string head;
  if (!f.read_line(head))
    wave_file_error(simname, "Wave simulation file ", simname,
               " is empty: its first line holds the model word (VRX, GORMIK or MOREL), then the grid's origin x, "
               "origin y and azimuth");
  // Columns 1 to 6 hold the word and the numbers stand from column 11; a
  // line written shorter, with the numbers after the word and blanks, reads
  // as the same line.
  std::string word = head.substr(0, std::min<std::size_t>(6, head.size()));
  std::string nums = head.size() > 10 ? head.substr(10, 80) : std::string();
  double v[3];
  bool bad;
  if (free_values(nums, v, 3, &bad) < 3) {
    const std::vector<std::string> t = tokenize(head);
    nums.clear();
    for (std::size_t k = 1; k < t.size(); ++k) nums += (k > 1 ? " " : "") + t[k];
    if (t.empty() || free_values(nums, v, 3, &bad) < 3)
      wave_file_error(simname, "Wave simulation file ", simname,
                 ": line 1: the model word (VRX, GORMIK or MOREL), then the grid's origin x, origin y and azimuth: \"" +
                     std::string(rtrim(head)) + "\"");
    word = t[0].substr(0, std::min<std::size_t>(6, t[0].size()));
  }
  // The origin and azimuth place the wave grid on the flow grid: one that is
  // not a number would leave the flow without waves.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(v[k]))
      wave_file_error(simname, "Wave simulation file ", simname, ": line 1: the grid's origin x, origin y and azimuth must be numbers: ",
                 rtrim(nums));
  wave_value_check(v[0], kOrigin, simname, "origin x", 1);
  wave_value_check(v[1], kOrigin, simname, "origin y", 1);
  wave_value_check(v[2], kAzimuth, simname, "azimuth", 1);
  w.x0 = v[0];
  w.y0 = v[1];
  w.azimuth = static_cast<float>(v[2]);
  w.sin_az = std::sin(w.azimuth * w.deg2rad);
  w.cos_az = std::cos(w.azimuth * w.deg2rad);
  const bool accepted = word.rfind("GORMIK", 0) == 0 || word.rfind("MOREL", 0) == 0 ||
                        word.rfind("VRX", 0) == 0;
  // A word not known would leave every file at its default name.
  if (!accepted)
    wave_file_error(simname, "Wave simulation file ", simname, ": line 1: the first word must be VRX, GORMIK or MOREL: \"" +
                                                      std::string(rtrim(head)) + "\"");
  std::string last_name;
  bool any_line = false;
  bool given[WAVE_NUM_FILES] = {};
  if (accepted) {
    std::string line;
    while (f.read_line(line)) {
      // A blank line (every space reads as a blank here) names nothing: one
      // left at the end of the file must not take the XMDF name's place.
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      any_line = true;
      // The key fills columns 1 to 6 and the name follows; a key written
      // shorter, with the name after one blank, is the same key: the name
      // then begins after the blank, not in column 7.
      std::string key = line.substr(0, std::min<std::size_t>(6, line.size()));
      std::string name = line.size() > 6 ? ltrim(std::string_view(line).substr(6)) : std::string();
      const std::size_t kb = line.find_first_not_of(" \t");
      const std::size_t ke = kb == std::string::npos ? kb : line.find_first_of(" \t", kb);
      if (kb == 0 && ke != std::string::npos) {
        const std::string rest = ltrim(std::string_view(line).substr(ke));
        if (!rest.empty()) {
          key = line.substr(0, ke);
          name = rest;
        }
      }
      last_name = name;
      int e = key_entry(key);
      if (e >= 0 && name.empty())
        wave_file_error(simname, "Wave simulation file ", simname,
                   ": line " + std::to_string(f.line_number()) + ": the " + std::string(rtrim(key)) +
                       " line names no file");
      if (e >= 0 && given[e]) {
        // A key given twice: the later line holds, as the file is read.
        const std::string k = std::string(rtrim(key));
        wave_file_warning(simname, "Wave simulation file ", simname, ": ", k, " given twice: lines ",
                          std::to_string(w.file_lines[e]), " and ", std::to_string(f.line_number()), "; the file of line ",
                          std::to_string(f.line_number()), " (", std::string(rtrim(name)), ") is taken, the file of line ",
                          std::to_string(w.file_lines[e]), " (", std::string(rtrim(w.files[e])), ") is ignored");
      }
      if (e >= 0) {
        w.files[e] = name;
        w.file_lines[e] = f.line_number();
        given[e] = true;
      }
    }
  }
  // Every input and output lies in the simulation file's directory.
  const std::size_t ds = last_sep(simname);
  const std::string dir = ds == std::string::npos ? std::string() : simname.substr(0, ds + 1);
  for (int k = 0; k <= 17; ++k) {
    const std::string& e = w.files[k];
    std::size_t s = last_sep(e);
    w.files[k] = dir + (s == std::string::npos ? e : e.substr(s + 1));
  }
  // The options, the depth grid and the incident spectrum are always read:
  // a name left to its default is marked with its key, so that a missing
  // file is reported as the line the simulation file lacks.
  for (const auto& [e, key] : {std::pair{0, "OPTS"}, std::pair{1, "DEP"}, std::pair{3, "SPECTR"}})
    w.file_keys[e] = given[e] ? nullptr : key;
  // The XMDF file takes its name from the last line of the file that is not
  // blank.
  std::string stem;
  if (any_line) {
    const std::size_t sep = last_sep(last_name);
    const std::string b = sep == std::string::npos ? last_name : last_name.substr(sep + 1);
    const std::size_t q = b.find('.');
    stem = q == std::string::npos ? std::string() : b.substr(0, q);
  } else {
    std::string d, base, ext;
    FILE_SPLIT_PATH(simname, d, base, ext);
    stem = base;
  }
  w.files[18] = dir + stem + "_out.h5";
}

namespace {

// The two options that decide which of the text outputs the wave model
// writes, as its options file gives them: the count of selected points
// (kout, whose sign chooses the files) and the XMDF switch (ixmdf). Read
// from the fixed form's first line (its 5th and 22nd values) or from the
// lines tagged "!kout" and "!ixmdf"; an option the file does not give, or
// a file that cannot be read, keeps its default (0: the text outputs).
struct OutputOptions {
  int kout = 0, ixmdf = 0;
};
OutputOptions output_options(const std::string& opt, const std::string& simname) {
  OutputOptions o;
  std::string text;
  if (input_kind_problem(opt).empty() && file_exists(opt) && input_read_all(opt, "OPTS", input_bytes::small_text, text)) {
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      const std::size_t bang = line.find('!');
      if (first && bang == std::string::npos) {
        const std::vector<std::string> v = tokenize(line);
        if (v.size() > 4) parse_int(v[4], o.kout);
        if (v.size() > 21) parse_int(v[21], o.ixmdf);
        break;
      }
      first = false;
      if (bang == std::string::npos) continue;
      const std::vector<std::string> v = tokenize(line.substr(0, bang));
      if (v.empty()) continue;
      if (line.compare(bang, 5, "!kout") == 0) parse_int(v[0], o.kout);
      if (line.compare(bang, 6, "!ixmdf") == 0) parse_int(v[0], o.ixmdf);
    }
  }
  // A steering cycle's simulation file writes the text outputs.
  const std::string n(rtrim(simname));
  if (n.size() >= 11 && n.compare(n.size() - 11, 7, "swsteer") == 0) o.ixmdf = 0;
  return o;
}

}  // namespace

std::vector<WAVE_SIM_FILE> WAVE_SIM_FILES(const std::string& simname) {
  // Keys of the entries, for the reports; the field, selected heights and
  // spectra, nest, breaking, radiation-stress, XMDF and set-up files are
  // the model's outputs.
  static const char* const keys[WAVE_NUM_FILES] = {"OPTS", "DEP",  "CURR", "SPECTR", "WAVE", "SELHT", "OBSE",
                                                   "NEST", "BREAK", "RADS", "STRUC", "ETA", "MUD", "FRIC",
                                                   "FREF", "BREF", "SPEC2", "WIND", "XMDF", "set-up"};
  const WAVE_GRID_DATA kept = wave;
  WAVE_SIM_READ(simname);
  std::vector<WAVE_SIM_FILE> v;
  // The field, breaking and radiation-stress files and the set-up file
  // (of a fixed name, in the working folder) are the outputs of the text
  // form only; the set-up file only where the selected points' count is not
  // negative.
  const OutputOptions o = output_options(wave.files[0], simname);
  for (int k = 0; k < WAVE_NUM_FILES; ++k) {
    bool written = (k >= 4 && k <= 9) || k == 18 || k == 19;
    if (k == 4 || k == 9) written = o.ixmdf == 0;
    if (k == 8) written = o.ixmdf <= 0;
    if (k == 19) written = o.ixmdf == 0 && o.kout >= 0;
    v.push_back({wave.files[static_cast<std::size_t>(k)], keys[k], written});
  }
  wave = kept;
  return v;
}

std::string wave_named_by(const std::string& path) {
  static const char* const keys[WAVE_NUM_FILES] = {"OPTS", "DEP",  "CURR", "SPECTR", "WAVE", "SELHT", "OBSE",
                                                   "NEST", "BREAK", "RADS", "STRUC", "ETA", "MUD", "FRIC",
                                                   "FREF", "BREF", "SPEC2", "WIND", "XMDF", "set-up"};
  const WAVE_GRID_DATA& w = wave;
  const std::string sim = w.sim_name.empty() || w.sim_name.rfind("none", 0) == 0 ? std::string() : w.sim_name;
  if (!sim.empty() && path == sim) return wave_sim_named_by();
  for (int k = 0; k < WAVE_NUM_FILES; ++k) {
    if (w.files[static_cast<std::size_t>(k)] != path) continue;
    if (sim.empty()) return std::string("its default name (no wave simulation file)");
    const int line = w.file_lines[static_cast<std::size_t>(k)];
    if (line > 0)
      return "line " + std::to_string(line) + " (" + keys[k] + ") of the wave simulation file " + sim +
             ", itself named by " + wave_sim_named_by();
    return std::string("the simulation file ") + sim + " has no " + keys[k] +
           " line, and this is the default name; the simulation file is named by " + wave_sim_named_by();
  }
  return "its fixed name, read from the run's folder";
}

void wave_value_check(double value, const VALUE_RANGE& r, const std::string& file, std::string_view what, int line) {
  if (value >= r.lo && value <= r.hi) return;
  std::string where = "  File: " + file;
  if (!what.empty()) where += ", " + std::string(what);
  if (line > 0) where += ", line " + std::to_string(line);
  DIAG_ERROR("Value out of range in file: " + file,
             "  " + free_real(static_cast<float>(value)) + " is not a " + r.what + ": it must lie between " +
                 free_real(static_cast<float>(r.lo)) + " and " + free_real(static_cast<float>(r.hi)),
             where, "  Named by: " + wave_named_by(file));
}

// "<dir>/<n>swsteer.<ext>": a steering name; cycle is n (0 when it is not a number).
bool wave_steer_name(const std::string& name, int& cycle) {
  cycle = 0;
  std::string n(rtrim(name));
  if (n.size() < 11) return false;
  const std::size_t end = n.size() - 4;  // the dot and a three-letter extension
  if (end < 7 || n.compare(end - 7, 7, "swsteer") != 0) return false;
  std::size_t start = end - 7;
  std::size_t sep = n.find_last_of("/\\", start == 0 ? 0 : start - 1);
  std::size_t from = sep == std::string::npos ? 0 : sep + 1;
  std::string digits = n.substr(from, start - from);
  int c = 0;
  if (!digits.empty() && parse_int(digits, c)) {
    cycle = c;
  } else {
    wave_warning("The steering cycle of the simulation file name is not a number: ", n,
                 "; the cycle number is 0");
  }
  return true;
}

bool wave_cycle1_name(const std::string& name) {
  std::string n(rtrim(name));
  if (n.size() < 12) return false;
  const std::size_t end = n.size() - 4;
  if (end < 8 || n.compare(end - 7, 7, "swsteer") != 0) return false;
  if (n[end - 8] != '1') return false;
  return end - 8 == 0 || n[end - 9] == '/' || n[end - 9] == '\\';
}

}  // namespace vrx
