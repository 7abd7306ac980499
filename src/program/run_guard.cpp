// The run's files held against each other at set-up, and the end of a run
// stopped by a signal.
#include "program/run_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/run_stop.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "coupling/steering.h"
#include "dredging/dredging.h"
#include "met/met.h"
#include "output/output.h"
#include "program/flow_run.h"
#include "program/program_areas.h"
#include "wave/wave_driver.h"
#include "xmdf/xmdf.h"

namespace vrx {

namespace {

namespace fs = std::filesystem;

bool is_hdf5_name(const std::string& p) {
  const std::size_t dot = p.find_last_of('.');
  if (dot == std::string::npos || p.find_first_of("/\\", dot) != std::string::npos) return false;
  std::string ext = p.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "h5" || ext == "tmp";
}

// One file of the run with what reads or writes it.
struct RunFile {
  std::string path;
  std::string what;
  fs::path real;      // the path with links and "." and ".." resolved
  std::string share;  // outputs with the same key are one file by design
  bool removes = false;  // an output the run only removes (an earlier run's)
  bool lock = false;     // the lock file of a folder the run writes in
};


bool same_file(const RunFile& a, const RunFile& b) {
  if (a.real == b.real) return true;
  // Two names of one file (a hard link): both exist and are the same file.
  std::error_code ec;
  return fs::equivalent(a.real, b.real, ec) && !ec;
}

// `part` is the name "<file>.part" a writer begins `f` under where the file
// system makes no unnamed files, and is a second name of f: one a kill left
// between the link of the file to its name and the removal of the first
// name. The next writer of the file takes it up.
bool part_left_of(const RunFile& part, const RunFile& f) {
  const std::string& p = part.path;
  if (p.size() <= 5 || p.compare(p.size() - 5, 5, ".part") != 0) return false;
  RunFile named{p.substr(0, p.size() - 5), {}, {}, {}};
  named.real = file_real_path(named.path);
  return same_file(named, f);
}

// The cards whose values name files the run writes, not reads.
bool names_an_output(const std::string& card) {
  static const char* const cards[] = {"HOT_START_OUTPUT_FILE", "HOT_START_FILE", "DIAGNOSTIC_FILE", "OUTPUT_PATH"};
  for (const char* c : cards)
    if (card == c) return true;
  // The group file-name cards, which the output does not use.
  const auto ends = [&card](std::string_view s) {
    return card.size() > s.size() && card.compare(card.size() - s.size(), s.size(), s) == 0;
  };
  return ends("_OUT_FILE") || ends("_SOL_FILE") || ends("_OUTPUT_FILE") || card.rfind("GLOBAL_", 0) == 0;
}

// Every existing file a card line of the control file names: each word of
// the line after the card's name that is a file, beside the control file or
// as written; with `outputs`, of the cards naming outputs too (but the
// diagnostic file's).
void card_inputs(std::vector<RunFile>& in, bool outputs = false) {
  const std::string& dir = run_files.flow_path;
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    const std::string& line = control.lines[i];
    const std::string card = card_name_of(line);
    if (card.empty() || is_comment_token(card)) continue;
    if (is_end_card(card)) break;
    if (outputs ? card == "DIAGNOSTIC_FILE" : names_an_output(card)) continue;
    const std::vector<std::string> words = tokenize(line);
    for (std::size_t k = 1; k < words.size(); ++k) {
      const std::string& w = words[k];
      if (w.empty() || is_comment_token(w)) break;
      for (const std::string& p : {file_in_folder(dir, w), w}) {
        if (!file_exists(p)) continue;
        in.push_back({p, "card " + card + " (line " + std::to_string(i + 1) + " of " + control.path + ")", {}, {}});
        break;
      }
    }
  }
}

// The yearly files of the met stations (and of a wind curve given as a
// station), "<station>h<year>.txt" for each year of the run: every folder
// and stem a station's cards may give them, where such a file is there.
void met_station_inputs(std::vector<RunFile>& in) {
  const WIND_FORCING& w = wind_forcing;
  struct Station {
    std::string name, file, path, what;
  };
  std::vector<Station> stations;
  for (const MET_STATION_TYPE& s : met_stations)
    stations.push_back({s.staname, s.stafile, s.stapath,
                        "the yearly file of met station " + (s.staname.empty() ? s.stafile : s.staname) +
                            " (MET_STATION block)"});
  if (w.WIND_CURVE_ON) stations.push_back({{}, w.WIND_FILE_NAME, w.WIND_FILE_PATH, "the wind curve's yearly file"});
  if (stations.empty()) return;
  int y0 = 0, y1 = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
  time_dayfrac2cal(flow_clock.START_SERIAL_DAY, y0, m, d, h, mi, sec);
  time_dayfrac2cal(flow_clock.START_SERIAL_DAY + flow_clock.DURATION_RUN / 24.0, y1, m, d, h, mi, sec);
  const auto sep = [](const std::string& f) {
    return f.empty() || f.back() == '/' || f.back() == '\\' ? f : f + "/";
  };
  for (const Station& s : stations) {
    std::string folder, base, ext;
    FILE_SPLIT_PATH(s.file, folder, base, ext);
    std::vector<std::string> stems = {s.name, s.file, base, base.substr(0, base.find('h'))};
    std::vector<std::string> folders = {sep(s.path), sep(w.WIND_FILE_PATH), folder, FILE_DIR(control.path), ""};
    for (const std::string& stem : stems) {
      if (stem.empty()) continue;
      for (const std::string& dir : folders)
        for (int y = y0; y <= y1 && y - y0 < 200; ++y) {
          const std::string f = dir + stem + "h" + fmt_I(y, 4, 4) + ".txt";
          if (file_exists(f)) in.push_back({f, s.what, {}, {}});
        }
    }
  }
}

std::vector<RunFile> run_inputs(const std::vector<INPUT_FILE_READ>& read) {
  std::vector<RunFile> in;
  in.push_back({run_files.control_file, "the control file", {}, {}});
  for (const std::string& f : {run_files.grid_file, run_files.mp_file, run_files.tel_file})
    if (!f.empty() && file_exists(f)) in.push_back({f, "the run's default grid or model-parameter file", {}, {}});
  card_inputs(in);
  if (!hotstart.coldstart && file_exists(hotstart.ic_file))
    in.push_back({hotstart.ic_file, "the file the run continues from (INITIAL_STARTUP_FILE)", {}, {}});
  if (steering.wave_present) {
    const std::string sim = steering.wave_path + steering.sim_file;
    if (file_exists(sim)) {
      in.push_back({sim, "the wave simulation file", {}, {}});
      for (const WAVE_SIM_FILE& f : WAVE_SIM_FILES(sim))
        if (!f.written && file_exists(f.path))
          in.push_back({f.path, "line " + f.key + " of the wave simulation file " + sim, {}, {}});
    }
  }
  // Every other file read so far (the tidal station database among them)
  // and the met stations' yearly files.
  std::vector<fs::path> named;
  for (const RunFile& f : in) named.push_back(file_real_path(f.path));
  for (const INPUT_FILE_READ& f : read) {
    const fs::path r = file_real_path(f.path);
    if (std::find(named.begin(), named.end(), r) != named.end()) continue;
    named.push_back(r);
    in.push_back({f.path, f.card.empty() ? std::string("a file the run read") : "a file read for the " + f.card, {}, {}});
  }
  met_station_inputs(in);
  return in;
}

std::string shown(const std::string& folder) { return folder.empty() ? std::string("./") : folder; }

// The folders the files `out` lie in, each once (by its real path): each as
// a file's folder is written ("" for the working folder).
std::vector<std::string> run_folders(const std::vector<RunFile>& out) {
  std::vector<std::string> dirs;
  std::vector<fs::path> real;
  const auto add = [&dirs, &real](const std::string& d) {
    const fs::path r = file_real_path(d.empty() ? "." : d);
    for (const fs::path& p : real)
      if (p == r) return;
    dirs.push_back(d);
    real.push_back(r);
  };
  for (const RunFile& f : out) {
    add(FILE_DIR(f.path));
    // A file reached by a link is held in the folder it lies in.
    const fs::path at = file_real_path(f.path).parent_path();
    add(at.string() + "/");
  }
  return dirs;
}

std::vector<RunFile> run_outputs() {
  std::vector<RunFile> out;
  auto add = [&out](const std::string& p, const std::string& what, const std::string& share = {},
                    bool removes = false) { out.push_back({p, what, {}, share, removes}); };
  const HOTSTART_SETTINGS& h = hotstart;
  if (h.hs_output) {
    add(h.hs_file, "the hot-start file (HOT_START_OUTPUT_FILE, or Hot_Start.h5 by default)");
    add(h.hs_file + ".tmp", "the hot-start file as it is written (HOT_START_OUTPUT_FILE)");
  }
  if (!diag_file_data.diag_file.empty())
    add(diag_file_data.diag_file, "the diagnostic file (DIAGNOSTIC_FILE, or VRX_DIAG.txt by default)");
  // The output groups share their solution file by design (a control file
  // of an earlier version writes them all to "<name>_sol.h5").
  for (const OUT_PLANNED_FILE& f : OUT_FILES_PLANNED()) add(f.path, f.what, f.share, !f.written);
  for (int k = 1; k < static_cast<int>(stat_settings.rec.size()); ++k)
    if (stat_settings.rec[static_cast<std::size_t>(k)].on) {
      add(STAT_FILE_NAME(), "the statistics file (the *_STATISTICS cards)");
      break;
    }
  const std::string stem = run_files.flow_path + run_files.flow_base;
  if (out_settings.savept_on) {
    add(stem + ".spx", "the save-point list (SAVE_POINT)");
    for (const SAVEPT_GROUP& g : savepts.group)
      if (g.on)
        for (const SAVEPT_SERIES& s : g.series) add(stem + "_" + s.suffix + ".sp", "the save points (SAVE_POINT)");
  }
  for (const OBSCELL_KIND& o : obscells.kind)
    if (o.on)
      for (const std::string& v : o.vars) add(stem + "_" + v + ".txt", "the observation cells (*_OBS_CELLS_BEGIN)");
  const std::string& dir = run_files.flow_path;
  if (structures.gates_defined) {
    add(dir + "fort.107", "the tide-gate records (TIDE_GATE_BEGIN)");
    add(dir + "fort.207", "the tide-gate records (TIDE_GATE_BEGIN)");
  }
  if (structures.weirs_defined) {
    add(dir + "fort.108", "the weir records (WEIR_BEGIN)");
    add(dir + "fort.208", "the weir records (WEIR_BEGIN)");
  }
  if (dredge_data.dredging) {
    add(dir + "dredge_module_setup.txt", "the dredging set-up report (DREDGE_BEGIN)");
    for (std::size_t k = 1; k <= dredge_data.DREDGE_OPS.size(); ++k)
      add(dir + "DredgeDetailsOpNum_" + std::to_string(k) + ".csv", "the dredging records (DREDGE_BEGIN)");
  }
  if (steering.wave_present) {
    const std::string sim = steering.wave_path + steering.sim_file;
    if (file_exists(sim)) {
      for (const WAVE_SIM_FILE& f : WAVE_SIM_FILES(sim))
        if (f.written)
          add(f.path, f.key == "XMDF" ? "the wave model's XMDF file (named after the last line of " + sim + ")"
                                      : "the wave model's output of line " + f.key + " of " + sim);
      for (const WAVE_COUNTER_FILE& f : WAVE_COUNTERS_WRITTEN(sim)) add(f.path, f.what);
    }
    // The caches of the grid transfers, each written by way of "<cache>.part".
    const auto folder = [](const std::string& d) {
      return d.empty() || d.back() == '/' || d.back() == '\\' ? d : d + "/";
    };
    for (const auto& [file, what] :
         {std::pair{folder(run_files.flow_path) + "Intpcoef_flwav.bin",
                    "the cache of the flow-to-wave grid transfer (Intpcoef_flwav.bin)"},
          std::pair{folder(steering.wave_path) + "Intpcoef_wavfl.bin",
                    "the cache of the wave-to-flow grid transfer (Intpcoef_wavfl.bin)"}}) {
      if (!STEERING_CACHE_KEPT(file)) continue;
      add(file, what);
      add(file + ".part", std::string(what) + ", as it is written");
    }
  }
  // Written only when a signal stops the run: held after the files every
  // run writes, so that a refusal names one of those first.
  add(RUN_STOP_HOT_START_FILE(), "the hot-start file of a run stopped by a signal");
  add(RUN_STOP_HOT_START_FILE() + ".tmp", "the hot-start file of a run stopped by a signal, as it is written");
  // The lock file of every folder the run writes in.
  for (const std::string& d : run_folders(out)) {
    add(d + "VRX_RUN.lock", "the run lock of the folder " + shown(d));
    out.back().lock = true;
  }
  // Every HDF5 file is written beside its undo journal "<file>.undo"; where
  // the file system makes no unnamed files, each is begun as "<name>.part".
  const std::size_t n = out.size();
  const auto shared = [](const RunFile& f, const char* tail) { return f.share.empty() ? f.share : f.share + tail; };
  for (std::size_t k = 0; k < n; ++k)
    if (is_hdf5_name(out[k].path)) {
      const bool r = out[k].removes;
      out.push_back({out[k].path + ".undo", "the undo journal of " + out[k].what, {}, shared(out[k], ".undo"), r});
      out.push_back({out[k].path + ".part", out[k].what + ", as it is begun", {}, shared(out[k], ".part"), r});
      out.push_back({out[k].path + ".undo.part", "the undo journal of " + out[k].what + ", as it is begun", {},
                     shared(out[k], ".undo.part"), r});
    }
  return out;
}

// True when the other side of a clash is a file another process writes now
// (it holds the file's lock): its journal is that writer's own.
bool written_by_a_live_run(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// Where the run locks a file it writes: the folder as the file's path
// names it (its real path when a link in the name leads elsewhere) and the
// file's name there.
std::pair<std::string, std::string> hold_place(const RunFile& o) {
  const std::string d = FILE_DIR(o.path);
  fs::path rd = file_real_path(d.empty() ? "." : d);
  if (!rd.has_filename()) rd = rd.parent_path();  // written with its closing separator
  const bool as_written = rd == o.real.parent_path();
  return {as_written ? d : o.real.parent_path().string() + "/", o.real.filename().string()};
}

// The stem of the hot-start file of a run stopped by a signal: the control
// file's name beside the run's hot-start file when that lies beside the
// control file; the hot-start file's own name (unique to the run) where its
// card puts it elsewhere; for a run writing none, the control file's name in
// the folder of its solution files (named after the control file there).
std::string stop_hot_start_stem() {
  const std::string& dir = run_files.flow_path;
  const auto real_dir = [](const std::string& d) { return file_real_path(d.empty() ? "." : d); };
  if (!hotstart.hs_output) return std::string(rtrim(out_settings.out_path)) + run_files.flow_base;
  const std::string hs_dir = FILE_DIR(hotstart.hs_file);
  if (real_dir(hs_dir) == real_dir(dir)) return dir + run_files.flow_base;
  std::string d, base, ext;
  FILE_SPLIT_PATH(hotstart.hs_file, d, base, ext);
  return hs_dir + base;
}

// A fatal report while the run has not yet held its files against each
// other: it stays on the screen alone (the diagnostic file may be one of
// the files in the clash).
void report_on_screen_alone() { diag_file_data.diag_file.clear(); }

// Names the run's writers use for their own files, never a report's: an
// HDF5 file or its temporary, a journal, a file as it is begun, a lock
// file.
bool a_writers_own_name(const std::string& path) {
  const auto ends = [&path](std::string_view e) {
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  return is_hdf5_name(path) || ends(".undo") || ends(".part") || ends(".unmatched") || ends("VRX_RUN.lock");
}

// An existing file at `path` that is no diagnostic report (a report begins
// with its banner) or has other names: an earlier result, an input, a lock
// file.
bool holds_other_than_a_report(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_nlink > 1) return true;  // a file of other names: not a report alone
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  char head[8] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (n == 0) return false;  // empty
  // A continued run adds its report after the earlier run's, whatever that
  // holds, but never to an HDF5 file.
  if (!diag_file_data.continued_from.empty()) return n >= 4 && std::string_view(head, 4) == "\x89HDF";
  return n < static_cast<ssize_t>(sizeof head) || std::string_view(head, sizeof head) != std::string_view("\n ******", 8);
}

}  // namespace

std::string RUN_STOP_HOT_START_FILE() {
  const std::string stem = stop_hot_start_stem() + "_Stop_Hot_Start";
  if (!hotstart.coldstart && file_real_path(hotstart.ic_file) == file_real_path(stem + ".h5")) return stem + "_2.h5";
  return stem + ".h5";
}

void RUN_FILES_CHECK() {
  // The files read so far, before the checks below read any.
  const std::vector<INPUT_FILE_READ> read = input_files_read();
  // A file of the wave model named like one of its cycle counters is
  // found now, before the flow writes anything, not at the first wave call.
  if (steering.wave_present && file_exists(steering.wave_path + steering.sim_file))
    WAVE_COUNTERS_CHECK(steering.wave_path + steering.sim_file);
  std::vector<RunFile> in = run_inputs(read), out = run_outputs();
  for (RunFile& f : in) f.real = file_real_path(f.path);
  for (RunFile& f : out) f.real = file_real_path(f.path);
  // A hot-start file to continue from that another run is writing is not
  // whole until that run closes it; one that is not a whole HDF5 file is
  // damaged, whatever else it is.
  if (!hotstart.coldstart && file_exists(hotstart.ic_file) && written_by_a_live_run(hotstart.ic_file))
    DIAG_ERROR("The file the run continues from is being written by another run: " + hotstart.ic_file,
               "  Read as: the file the run continues from (INITIAL_STARTUP_FILE)",
               "  Start this run when that one has closed the file; the run has written and deleted nothing.");
  if (!hotstart.coldstart && HOTSTART_FILE_STATE(hotstart.ic_file) < 0)
    DIAG_ERROR("The file the run continues from is not a whole HDF5 file: " + hotstart.ic_file,
               "  Read as: the file the run continues from (INITIAL_STARTUP_FILE)",
               "  It was cut short or damaged after its run wrote it. Continue from a whole hot-start",
               "  file; the run has written and deleted nothing.");
  // A clash stops the run with its report on the screen alone: the
  // diagnostic file may be one of the two files.
  diag_settings.pending_stop = report_on_screen_alone;
  const fs::path hs = hotstart.hs_output ? file_real_path(hotstart.hs_file) : fs::path();
  // Only a hot-start file is replaced so; an initial condition of levels
  // and currents is never written over.
  const fs::path from = hotstart.coldstart || !HOTSTART_FILE_IS_HOT_START(hotstart.ic_file)
                            ? fs::path()
                            : file_real_path(hotstart.ic_file);
  for (const RunFile& o : out)
    for (const RunFile& i : in) {
      if (!same_file(o, i) || part_left_of(o, i)) continue;
      // The hot-start file may replace, whole, the file the run continues
      // from: it has been read to its end before the run's first step.
      if (!hs.empty() && o.real == hs && i.real == from) continue;
      DIAG_ERROR("A file the run would write is one it reads: " + i.path, "  Read as:    " + i.what,
                 "  Written as: " + o.what,
                 "  Give one of the two another name; the run has written and deleted nothing.");
    }
  // No two outputs are one file, unless they share it by design (or one is
  // the other's name as it was begun, which a kill left).
  for (std::size_t a = 0; a < out.size(); ++a)
    for (std::size_t b = a + 1; b < out.size(); ++b) {
      const RunFile &x = out[a], &y = out[b];
      if (x.what == y.what || (!x.share.empty() && x.share == y.share) || !same_file(x, y)) continue;
      if (part_left_of(x, y) || part_left_of(y, x)) continue;
      DIAG_ERROR("Two files the run would write are one: " + x.path, "  Written as: " + x.what,
                 "  Written as: " + y.what,
                 "  Give one of the two another name; the run has written and deleted nothing.");
    }
  // Nor is one the list of the runs holding files in a folder (another
  // name of it).
  for (const RunFile& o : out)
    if (!o.lock && FILE_RUN_LOCK_IN_USE(o.path))
      DIAG_ERROR("A file the run would write is the lock file of runs writing in a folder: " + o.path,
                 "  Written as: " + o.what,
                 "  Give it another name; the run has written and deleted nothing.");
  // The diagnostic file is held first: the reports that waited go there
  // once the run holds every file it writes, and a run that another run
  // turns away leaves its report there; where another run holds it, they
  // stay on the screen (and nothing goes into another run's file).
  std::string& diag = diag_file_data.diag_file;
  if (diag_file_data.pending && !diag.empty()) {
    RunFile d{diag, {}, file_real_path(diag), {}};
    const auto [folder, name] = hold_place(d);
    if (!FILE_RUN_TRY_HOLD(folder, name).empty()) diag.clear();
  }
  diag_settings.pending_stop = nullptr;
  // A file that is not a journal where an output's journal goes would be
  // written over; a journal beside a file the run only reads says that the
  // file was being written when its writer stopped: it is not whole.
  for (const RunFile& o : out)
    if (is_hdf5_name(o.path) && xfaJournalKind(o.path) < 0)
      DIAG_ERROR("A file that is not an undo journal lies where the journal of a file the run writes goes: " +
                     o.path + ".undo",
                 "  Written as: " + o.what, "  Move or rename it; the run has written and deleted nothing.");
  // Every file the run writes is held against a second run, before
  // anything is written or deleted: a run that would write a file another
  // run writes stops, naming that run; runs writing other files of one
  // folder go on. Each is held by its real path, in its folder's lock file;
  // the files the run only removes after those it writes.
  for (const bool removes : {false, true})
    for (const RunFile& o : out) {
      if (o.removes != removes || o.real.filename() == "VRX_RUN.lock") continue;
      const auto [folder, name] = hold_place(o);
      FILE_RUN_HOLD(folder, o.what + ": " + o.path, name, o.removes);
    }
  // Every file held: the reports that waited go to the diagnostic file.
  if (diag_file_data.pending) diag_pending_write();
  // A file the run writes that a stopped run left with its journal is put
  // back now, before the set-up decides from whether it is there to
  // continue it or to begin it (a file begun by the stopped write goes).
  for (const RunFile& o : out)
    if (is_hdf5_name(o.path) && xfaJournalKind(o.path) == 1) xfaFileRecover(o.path);
  for (const RunFile& i : in) {
    if (!is_hdf5_name(i.path) || xfaJournalKind(i.path) != 1) continue;
    bool written = false;
    for (const RunFile& o : out) written = written || same_file(o, i);
    if (written || written_by_a_live_run(i.path)) continue;
    DIAG_ERROR("A file the run reads has an undo journal beside it: " + i.path, "  Read as: " + i.what,
               "  Journal: " + i.path + ".undo",
               "  The file was being written when its writer stopped and is not whole. Continue or run",
               "  again the run that wrote it, or remove the journal if the file is known whole; the run",
               "  has written and deleted nothing.");
  }
}

void RUN_DIAG_AT_EARLY_STOP() {
  std::string& diag = diag_file_data.diag_file;
  if (diag.empty()) return;
  // What the run is known to read, or to write besides, before its set-up
  // has gathered its files: the control file, its default grid files, the
  // wave simulation file, every file read so far and every existing file a
  // card names. The rest (an earlier result, a file read later) is not
  // known yet: an existing file that is no report is never written over
  // here, nor a file at a name the run's writers keep for their own.
  std::vector<RunFile> known;
  for (const std::string& f : {run_files.control_file, run_files.grid_file, run_files.mp_file, run_files.tel_file,
                               steering.wave_present ? steering.wave_path + steering.sim_file : std::string()})
    if (!f.empty() && file_exists(f)) known.push_back({f, {}, {}, {}});
  for (const INPUT_FILE_READ& f : input_files_read()) known.push_back({f.path, {}, {}, {}});
  card_inputs(known, true);
  if (a_writers_own_name(diag) || a_writers_own_name(file_real_path(diag).string()) ||
      holds_other_than_a_report(diag) || FILE_RUN_LOCK_IN_USE(diag)) {
    diag.clear();
    return;
  }
  RunFile d{diag, {}, file_real_path(diag), {}};
  for (RunFile& f : known) {
    f.real = file_real_path(f.path);
    if (same_file(d, f)) {
      diag.clear();
      return;
    }
  }
  const auto [folder, name] = hold_place(d);
  if (!FILE_RUN_TRY_HOLD(folder, name).empty()) diag.clear();
}

void FLOW_RUN_STOPPED(int sig) {
  const FLOW_CLOCK& c = flow_clock;
  const double hours = c.TIME_SEC8 / 3600.0;
  std::string file;
  if (c.TIME_SEC8 > run_timing.sim_start) {
    // The state after the last step, as a hot-start file of the run writes
    // it, under a name of its own: the run's hot-start file keeps the times
    // its cards asked for.
    HOTSTART_SETTINGS& h = hotstart;
    const std::string kept = h.hs_file;
    h.hs_file = RUN_STOP_HOT_START_FILE();
    HOTSTART_FILE_WRITE(static_cast<float>(hours));
    file = h.hs_file;
    h.hs_file = kept;
  } else if (!hotstart.coldstart) {
    file = hotstart.ic_file;  // no step ran: the run stands where its file left it
  }
  const std::string where = "  Simulated time reached: " + free_double(hours) + " hours (" +
                            free_double(c.TIME_SEC8) + " s, step " + std::to_string(c.FLOW_STEP) + ")";
  // The stop's file as INITIAL_STARTUP_FILE takes it: a relative name lies
  // in the control file's folder, an absolute one as written.
  const std::string& dir = run_files.flow_path;
  const std::string name = !dir.empty() && file.rfind(dir, 0) == 0 ? file.substr(dir.size()) : file;
  if (file.empty())
    DIAG_MESSAGE(" ", "RUN STOPPED by " + run_stop_signal_name(sig) + " before its first step.", where,
                 "  Nothing to continue from: start the run again.");
  else
    DIAG_MESSAGE(" ", "RUN STOPPED by " + run_stop_signal_name(sig) + " between two steps.", where,
                 "  The records of the time reached are written whole and every file is closed.",
                 "  To continue: INITIAL_STARTUP_FILE " + name, "  Hot-start file: " + file);
}

}  // namespace vrx
