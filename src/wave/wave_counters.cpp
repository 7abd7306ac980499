// The cycle counters of steering cycles: "wind1.dat", "wave1.dat" and
// "nest1.dat" in the working folder, each one whole number, the cycle run
// last. A file at a counter's name that is not a counter, or a file of the
// wave model named like a counter, stops the run: the counter would be
// written over it.
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "wave/wave_driver.h"

namespace vrx {

namespace {

namespace fs = std::filesystem;

struct Counter {
  const char* name;
  const char* what;  // what it counts
  const char* when;  // which runs read and rewrite it
};
constexpr Counter kCounters[] = {
    {"wind1.dat", "wind cycle counter", "every wave run that has a wind file"},
    {"wave1.dat", "cycle counter of the second spectrum file",
     "every wave run of a steering cycle that has a second spectrum file"},
    {"nest1.dat", "cycle counter of the nested spectra", "every wave run with boundary points that reads nest.dat"},
};

const Counter& counter_of(const std::string& name) {
  for (const Counter& c : kCounters)
    if (name == c.name) return c;
  return kCounters[0];
}


bool same_file(const std::string& a, const std::string& b) {
  if (file_real_path(a) == file_real_path(b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;  // two names of one file
}

std::string where(const std::string& name) { return file_real_path(name).string(); }

// Why the file at a counter's name is not a counter, or "" when it is one
// (its number in `value`): one whole number of 0 or more alone on its line;
// blank lines around it are allowed.
std::string not_a_counter(const std::string& name, int& value) {
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  if (fs::is_directory(st)) return "it is a folder";
  if (!fs::is_regular_file(st)) return "it is not a regular file";
  constexpr std::size_t kMost = 4096;  // a counter is a few bytes
  std::ifstream in(name, std::ios::binary);
  if (!in) return "it cannot be read";
  std::string text(kMost + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMost) return "it is more than " + std::to_string(kMost) + " bytes long";
  std::vector<std::string> lines;  // those that are not blank, trimmed
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    const std::string_view line = std::string_view(text).substr(b, e - b);
    const std::size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
    if (first != std::string_view::npos) lines.emplace_back(line.substr(first, last - first + 1));
    b = e + 1;
  }
  if (lines.empty()) return "it holds no number";
  const std::string first = "\"" + lines.front().substr(0, 60) + (lines.front().size() > 60 ? "...\"" : "\"");
  if (lines.size() > 1)
    return "it holds " + std::to_string(lines.size()) + " lines that are not blank, the first " + first;
  if (!parse_int(lines.front(), value)) return "its line " + first + " is not one whole number";
  if (value < 0) return "it holds " + lines.front() + "; a cycle is 0 or more";
  // the run writes the next cycle, one higher
  if (value == std::numeric_limits<int>::max())
    return "it holds " + lines.front() + ", the largest cycle a counter holds; the next cycle cannot be counted";
  return {};
}

[[noreturn]] void not_a_counter_error(const std::string& name, const std::string& why) {
  const Counter& c = counter_of(name);
  DIAG_ERROR("A file that is not a cycle counter lies where the wave model keeps its " + std::string(c.what) + ": " +
                 name,
             "  Counter: " + where(name) + " (in the working folder)",
             "  Read and rewritten by " + std::string(c.when),
             "  This file: " + why,
             "  A counter holds one whole number, the cycle run last. Move or rename the file, which is",
             "  kept as it is, or write in it the cycle to continue from.");
}

}  // namespace

int wave_counter_read(const std::string& name) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(name, ec))) return -1;
  int v = 0;
  const std::string why = not_a_counter(name, v);
  if (!why.empty()) not_a_counter_error(name, why);
  return v;
}

void wave_counter_write(const std::string& name, int v) {
  std::error_code ec;
  int old = 0;
  if (fs::exists(fs::symlink_status(name, ec))) {
    const std::string why = not_a_counter(name, old);
    if (!why.empty()) not_a_counter_error(name, why);
  }
  // The working folder is one the run writes in.
  FILE_RUN_HOLD(FILE_DIR(name), "the wave model's cycle counter " + where(name), name.substr(FILE_DIR(name).size()));
  WaveTextOut f;
  if (!f.open(name, false)) wave_error("Could not write the cycle counter file ", name);
  f.line(" " + free_int(v));
  wave_say(" ");
  wave_say(" *** Please check Cycle Number ***");
  wave_say("     You are in Cycle " + free_int(v));
  wave_say("     Check Cycle Number is correct not!!");
  wave_say(" *** Modify " + name + " for correct cycle?");
  wave_say(" ");
  wave_note("     Cycle counter " + where(name) + " now holds " + free_int(v) +
            (v == std::numeric_limits<int>::max()
                 ? ", the largest cycle a counter holds: a next run in this folder needs a lower cycle written in it"
                 : ": the next run in this folder takes cycle " + free_int(v + 1)));
}

void WAVE_CYCLES_ADVANCE() {
  const WAVE_GRID_DATA& w = wave;
  if (w.windflag == 1) {
    wave_counter_write("wind1.dat", w.icycw + 1);
    wave_note("     Wind cycle " + free_int(w.icycw + 1) + ": each spectrum skips " + free_int(w.icycw) +
              (w.icycw == 1 ? " record of " : " records of ") + wave_units.wind.name() + " and takes the next");
  }
  if (wave_run.wave1_counted) {
    wave_counter_write("wave1.dat", w.icycs + 1);
    wave_note("     Second spectrum file cycle " + free_int(w.icycs + 1) + ": it is read from its spectrum " +
              free_int(w.icycs + 1) + " (" + free_int(w.npts2) + " point records each) of " +
              wave_units.spc2.name());
  }
  if (w.nestfile) {
    wave_counter_write("nest1.dat", w.ncycle + 1);
    wave_note("     Nest cycle " + free_int(w.ncycle + 1) + ": nest.dat is read from its time block " +
              free_int(w.ncycle + 1));
  }
}

void WAVE_COUNTERS_CHECK() {
  const WAVE_GRID_DATA& w = wave;
  std::vector<std::string> files(w.files.begin(), w.files.end());
  for (const char* fixed : {"wind.dat", "nest.dat"}) files.emplace_back(fixed);
  for (const Counter& c : kCounters)
    for (const std::string& f : files) {
      if (f.empty() || !same_file(f, c.name)) continue;
      DIAG_ERROR("A file of the wave model is named like one of its cycle counters: " + f,
                 "  The file: named by " + wave_named_by(f),
                 "  The counter: " + where(c.name) + ", the wave model's " + c.what + " (in the working folder)",
                 "  Read and rewritten by " + std::string(c.when),
                 "  Give the file another name, or run from another folder; the file is kept as it is.");
    }
}

void WAVE_COUNTERS_CHECK(const std::string& simname) {
  // The simulation file's names are read into the wave state and put back.
  struct Keep {
    WAVE_GRID_DATA kept = wave;
    ~Keep() { wave = kept; }
  } keep;
  WAVE_SIM_READ(simname);
  WAVE_COUNTERS_CHECK();
}

std::vector<WAVE_COUNTER_FILE> WAVE_COUNTERS_WRITTEN(const std::string& simname) {
  std::vector<std::string> files;
  for (const WAVE_SIM_FILE& f : WAVE_SIM_FILES(simname)) files.push_back(f.path);
  const std::string& spec2 = files[16];
  const std::string& wind = files[17];
  // A steering name ("...swsteer.ext"), without the warning of its cycle.
  const std::string n(rtrim(simname));
  const bool steer = n.size() >= 11 && n.compare(n.size() - 11, 7, "swsteer") == 0;
  std::vector<WAVE_COUNTER_FILE> v;
  const auto add = [&v](const char* name) {
    const Counter& c = counter_of(name);
    v.push_back({name, "the wave model's " + std::string(c.what) + " " + name + " (in the working folder)"});
  };
  if (file_exists("wind.dat") || file_exists(wind)) add("wind1.dat");
  if (steer && file_exists(spec2)) add("wave1.dat");
  if (file_exists("nest.dat")) add("nest1.dat");
  return v;
}

}  // namespace vrx
