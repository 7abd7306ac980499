#include "program/main_program.h"

#include <omp.h>
#include <unistd.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "coupling/steering.h"
#include "base/cards.h"
#include "base/diag.h"
#include "program/card_chain.h"
#include "program/flow_run.h"
#include "program/run_guard.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/run_stop.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "wave/wave_model.h"
#include "xmdf/xmdf.h"

namespace vrx {

namespace {

void main_say(std::string_view s) { screen_line(free_line(s)); }

[[noreturn]] void stop_after_key() {
  main_say("Press any key to continue.");
  if (isatty(STDIN_FILENO)) {
    std::string dummy;
    std::getline(std::cin, dummy);
  }
  std::exit(1);
}

// One value typed at a prompt: the first token of the line (quotes group).
std::string read_keyboard_value() {
  std::string line;
  if (!std::getline(std::cin, line)) return "";
  auto t = tokenize(line);
  return t.empty() ? "" : t[0];
}

void require_exists(const std::string& name) {
  if (!file_exists(name)) {
    std::error_code ec;
    // Something that is there but is no file (a pipe, a device, a link
    // that leads back to itself) is named for what it is.
    const std::string why = input_kind_problem(name);
    main_say("ERROR: " + std::string(rtrim(name)) +
             (std::filesystem::is_directory(name, ec) ? " is a folder, not a run file"
              : why.empty()                          ? " does not exist"
                                                     : " cannot be read as a run file: " + why));
    stop_after_key();
  }
}

// The value of the last DIAGNOSTIC_FILE card of the control file, and
// whether there is one: the diagnostic file the run keeps, known before the
// cards are read.
std::string last_diag_card;
bool diag_card_given = false;
bool diag_card_cut = false;

// Offers the first token of every card line of the control file (up to
// END_PARAMETERS) to the steering cards, and notes, as the hot-start cards
// will set it, whether the run continues from an initial-condition
// (hot-start) file, and the diagnostic file the cards name.
void prescan_control_file(const std::string& name, const std::string& dir) {
  if (!control_load(name)) {
    main_say("ERROR: " + name + " could not be read");
    stop_after_key();
  }
  bool continued = false;
  std::string from = dir + "Initial_Cond_File.h5";
  last_diag_card.clear();
  diag_card_given = false;
  diag_card_cut = false;
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
    std::string card = card_name_of(control.lines[control.cur]);
    if (card.empty()) continue;
    if (is_end_card(card)) break;
    STEERING_CARDS(card);
    if (card == "INITIAL_CONDITION_TIME") continued = true;
    if (card == "DIAGNOSTIC_FILE") {
      // Read as the card reads it: a value that cannot be read is ignored.
      TokenReader r(card_line());
      std::string word, file;
      r.next(word);
      if (r.next(file) == 0) {
        last_diag_card = file;
        diag_card_given = true;
        // A name cut at an unquoted space: the card stops the run, and no
        // file is named.
        diag_card_cut = !r.at_end();
      }
    }
    if (card != "INITIAL_STARTUP_FILE" && card != "INITIAL_CONDITION_FILE") continue;
    const auto t = tokenize(card_line());
    if (t.size() < 2) continue;
    std::string u = t[1];
    STR_UPPER(u);
    continued = u.rfind("DEFAULT", 0) != 0 && u.rfind("NONE", 0) != 0;
    from = file_in_folder(dir, t[1]);
  }
  diag_file_data.continued_from = continued ? from : "";
  control.cur = 0;
}

// The control file the run will open, from the name given: its folder, base
// name and the extension "vxcards".
void set_control_file(const std::string& dir, const std::string& base) {
  run_files.control_file = base + ".vxcards";
  run_files.flow_path = dir;
  run_files.flow_base = base;
  require_exists(dir + run_files.control_file);
  steering.flow_present = true;
  prescan_control_file(dir + run_files.control_file, dir);
}

void set_wave_files(const std::string& dir, const std::string& base) {
  steering.sim_file = base + ".sim";
  steering.wave_path = dir;
  steering.wave_base = base;
  steering.wave_present = true;
  steering.run_mode = 3;
}

// Handles one run-file name from the command line or the keyboard.
void handle_run_file(const std::string& name) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(name, dir, base, ext);
  if (ext == "vxcards") {
    set_control_file(dir, base);
  } else if (ext == "sim") {
    require_exists(dir + base + ".sim");
    set_wave_files(dir, base);
  } else if (ext == "flp") {
    main_say("ERROR: " + name + ": run files of type \"flp\" are not supported;");
    main_say("start a flow run from its control file (.vxcards)");
    stop_after_key();
  } else {
    main_say("File not found: " + std::string(rtrim(name)));
    stop_after_key();
  }
}

// A number on the command line; anything else stops the program.
template <class T>
T arg_number(const char* a, const char* what) {
  T v{};
  bool ok;
  if constexpr (std::is_same_v<T, int>) ok = parse_int(a, v);
  else ok = parse_float(a, v);
  if (!ok) {
    main_say(std::string("ERROR: Invalid ") + what + " on the command line: " + a);
    stop_after_key();
  }
  return v;
}

int read_keyboard_int(int fallback) {
  int v;
  std::string s = read_keyboard_value();
  return parse_int(s, v) ? v : fallback;
}

void menu(std::initializer_list<std::string_view> lines) {
  for (auto l : lines) main_say(l);
}

std::string centred(std::string_view s) {
  const std::size_t width = 58;
  std::size_t pad = s.size() < width ? (width - s.size()) / 2 : 0;
  return " " + std::string(pad, ' ') + std::string(s);
}

}  // namespace

void RUN_ARGS(int argc, char** argv) {
  const int n = argc - 1;
  if (n == 0) {
    main_say("Type name of VRX-Flow Card File or ");
    main_say("VRX-Wave Sim File and Press <RETURN>");
    handle_run_file(read_keyboard_value());
  } else {
    handle_run_file(argv[1]);
    if (n >= 2) handle_run_file(argv[2]);
  }

  if (n == 0) {
    if (steering.flow_present && !steering.wave_present) {
      main_say("Type name of VRX-Wave Sim File");
      main_say("or type 0 for none and Press <RETURN>");
      std::string name = read_keyboard_value();
      if (!(name.rfind('0', 0) == 0 || name.rfind("none", 0) == 0)) {
        std::string dir, base, ext;
        FILE_SPLIT_PATH(name, dir, base, ext);
        require_exists(dir + base + ".sim");
        set_wave_files(dir, base);
      }
    } else if (steering.wave_present && !steering.flow_present) {
      main_say("Type name of VRX-Flow Card File");
      main_say("or type 0 for none and Press <RETURN>");
      std::string name = read_keyboard_value();
      if (!(name.rfind('0', 0) == 0 || name.rfind("none", 0) == 0)) {
        std::string dir, base, ext;
        FILE_SPLIT_PATH(name, dir, base, ext);
        set_control_file(dir, base);
      }
    }
  }

  auto& s = steering;
  if (s.wave_present && !s.flow_present && n <= 1) {
    s.run_mode = 1;
    run_files.flow_base = s.wave_base;
  } else if (s.flow_present && !s.wave_present && n <= 1) {
    s.run_mode = 2;
  } else if (s.flow_present && s.wave_present && n >= 2) {
    s.run_mode = 3;
  }
  if (n >= 3) {
    float h = arg_number<float>(argv[3], "steering interval");
    if (!(h > 0)) {
      main_say(std::string("ERROR: Invalid steering interval on the command line: ") + argv[3]);
      main_say("The steering interval must be above 0 hours");
      stop_after_key();
    }
    s.steering_interval = h * 3600.0f;
  }
  if (s.run_mode == 3 && s.steering_interval < 0) {
    if (n == 0) {
      main_say("Type the steering interval");
      main_say("in hours and Press <RETURN>");
      float h;
      std::string v = read_keyboard_value();
      if (!parse_float(v, h) || h <= 0) {
        main_say("ERROR: Invalid steering interval: " + v);
        stop_after_key();
      }
      s.steering_interval = h * 3600.0f;
    } else {
      s.steering_interval = 10800.0f;
    }
  }

  if (n >= 4) s.wse_rule = arg_number<int>(argv[4], "water-level rule");
  if (n >= 5) s.vel_rule = arg_number<int>(argv[5], "current rule");
  if (n >= 6) s.zb_rule = arg_number<int>(argv[6], "bed rule");
  if (s.run_mode == 3 && n == 0) {
    menu({"Select the method for estimating the wave ", "water levels from below and Press <RETURN>",
          "  0 - wse(wave_time,wave_grid)=0.0",
          "  1 - wse(wave_time,wave_grid)=wse(flow_time,flow_grid)",
          "  2 - wse(wave_time,wave_grid)=tide(wave_time,flow_grid)",
          "  3 - wse(wave_time,wave_grid)=wse(flow_time,flow_grid) ",
          "        +tide(wave_time)-tide(flow_time)"});
    s.wse_rule = std::clamp(read_keyboard_int(s.wse_rule), 0, 3);
    menu({"Select the method for estimating the wave ",
          "current velocities from below and Press <RETURN>", "  0 - vel(wave_time,wave_grid)=0.0",
          "  1 - vel(wave_time,wave_grid)=vel(flow_time,flow_grid)"});
    s.vel_rule = std::clamp(read_keyboard_int(s.vel_rule), 0, 1);
    menu({"Select the method for estimating the wave ", "bed elevations from below and Press <RETURN>",
          "  0 - zb(wave_grid)=zb(wave_grid)", "  1 - zb(wave_time,wave_grid)=zb(flow_time,flow_grid)"});
    s.zb_rule = std::clamp(read_keyboard_int(s.zb_rule), 0, 1);
  }

  if (s.wave_path.empty()) s.wave_path = run_files.flow_path;
  diag_file_data.diag_file = "VRX_DIAG.txt";
  if (s.flow_present && !run_files.flow_path.empty())
    diag_file_data.diag_file = run_files.flow_path + "VRX_DIAG.txt";
  else if (s.wave_present && !s.wave_path.empty())
    diag_file_data.diag_file = s.wave_path + "VRX_DIAG.txt";
  if (s.run_mode == 1) return;

  const std::string& p = run_files.flow_path;
  run_files.control_file = p + run_files.control_file;
  run_files.grid_file = p + run_files.flow_base + "_grid.h5";
  run_files.mp_file = p + run_files.flow_base + "_mp.h5";
  run_files.tel_file = p + run_files.flow_base + ".tel";
}

void RUN_BANNER() {
  const std::string stars = " " + std::string(58, '*');
  std::vector<std::string> b = {
      "",
      stars,
      centred("Harbourline Modelling Works"),
      centred("Estuary and Coast Section"),
      centred("VRX2D Nearshore Flow and Wave Simulator"),
      "           VRX2D, Version " + fmt_F(build_info.version, 5, 2) + "." +
          fmt_I(build_info.revision, 2, 2) + " " + (build_info.release ? "RELEASE" : "BETA")};
  if (!build_info.release) b.push_back("          This version is for testing purposes only!    ");
  b.push_back("               Last updated - " + build_info.build_date);
  b.push_back(centred("The latest version is available from the"));
  b.push_back(centred("Harbourline Modelling Works software library"));
  b.push_back("");
  b.push_back(" This program is provided as is, without warranty of any");
  b.push_back(" kind. Its results must be checked by a qualified engineer");
  b.push_back(" before they are used for design or operation. Copies must");
  b.push_back(" carry the licence terms supplied with the program.");
  b.push_back(stars);
  b.push_back("");
  diag_start_file();
  // A continued run's report follows the earlier run's in the same file.
  const std::string& from = diag_file_data.continued_from;
  if (!from.empty()) {
    const ClockReading c = clock_now();
    DIAG_MESSAGE("", std::string(58, '='),
                 " Continued run: " + run_files.flow_base + ".vxcards continues from " + from,
                 " " + time_cal2str(c.year, c.month, c.day, c.hour, c.minute, c.second) +
                     "; the report of the run before is above this line",
                 std::string(58, '='));
  }
  for (const auto& l : b) DIAG_MESSAGE(l);
}

namespace {

std::string version_text() {
  const std::string v = fmt_F(build_info.version, 5, 2);
  return "VRX2D, Version " + v.substr(v.find_first_not_of(' ')) + "." +
         fmt_I(build_info.revision, 2, 2) + " " + (build_info.release ? "RELEASE" : "BETA") + " (" +
         build_info.build_date + ")";
}

// The ways to start a run, for --help.
void print_usage() {
  for (std::string_view l : {
           "Usage:",
           "  vrx2d bay.vxcards                flow model alone (or coupled, when the control",
           "                                   file names a wave simulation file)",
           "  vrx2d bay.vxcards bay.sim [H]    flow and waves, the wave model run every H hours",
           "                                   (the STEERING_INTERVAL card, else 3 hours)",
           "  vrx2d bay.vxcards bay.sim H W C B  the same, with the flow-to-wave rules for the",
           "                                   water level W (0-3), currents C (0-1), bed B (0-1)",
           "  vrx2d bay.sim                    wave model alone",
           "  vrx2d                            prompts for the files",
           "  vrx2d --help                     this text",
           "  vrx2d --version                  the version",
           "",
           "The control file (.vxcards) holds the flow model's cards, one a line, up to",
           "END_PARAMETERS; docs/cards.md gives the cards of each task. Every run writes",
           "its report to VRX_DIAG.txt beside the control file, or to the file its",
           "DIAGNOSTIC_FILE card names."})
    screen_line(l);
}

}  // namespace

int MAIN__(int argc, char** argv) {
  // Denormal results and operands are flushed to zero in every thread.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
  build_info = BUILD_INFO{};
  if (argc >= 2) {
    const std::string_view a = argv[1];
    if (a == "--version" || a == "-v") {
      screen_line(version_text());
      return 0;
    }
    if (a == "--help" || a == "-h") {
      screen_line(version_text());
      print_usage();
      return 0;
    }
    if (a.rfind("--", 0) == 0) {
      screen_line("Unknown option: " + std::string(a));
      print_usage();
      return 1;
    }
  }
  STEERING_DEFAULTS();
  // Nothing goes to a diagnostic file before its place, beside the run's
  // files, is known.
  diag_file_data.diag_file.clear();
  RUN_ARGS(argc, argv);
  // The diagnostic file the run keeps: the one its cards name, else
  // VRX_DIAG.txt beside its control file (or its wave simulation file).
  // A last card that does not hold names none: the run stops at it, its
  // report on the screen alone.
  if (steering.run_mode != 1 && diag_card_given) {
    diag_file_data.diag_file =
        !diag_card_cut && diag_card_problem(last_diag_card).empty() ? diag_card_file(last_diag_card) : "";
    diag_file_data.from_last_card = true;
  }
  {
    // The file the run is started with, as a run turned away from a file
    // this one holds is told.
    const std::string started = steering.run_mode == 1 ? steering.wave_path + steering.sim_file
                                                        : run_files.control_file;
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(started, ec);
    FILE_RUN_START(ec ? started : abs.lexically_normal().string());
  }
  // The reports wait in memory until the run holds its diagnostic file: a
  // flow run at its set-up, when it holds each file it writes (a run that
  // stops before goes by RUN_DIAG_AT_EARLY_STOP); a wave run alone holds its
  // folder whole now.
  diag_pending_start();
  diag_settings.pending_stop = RUN_DIAG_AT_EARLY_STOP;
  if (steering.run_mode == 1)
    FILE_RUN_HOLD(FILE_DIR(diag_file_data.diag_file), "the files of the wave model run alone (the folder whole)", "");
  // A process the XMDF library ends at its exit (files a full disk kept
  // from closing) gives up its run locks first, as an exit does.
  xfaLastExitSet(FILE_RUN_END);
  // The XMDF library's notices (an undo journal set aside) are warnings.
  xfaNoticeSet([](const std::vector<std::string>& lines) {
    const std::vector<std::string_view> v(lines.begin(), lines.end());
    if (!v.empty()) diag_warning_lines(v);
  });
  // From here on SIGTERM and SIGINT end the run between two steps.
  RUN_STOP_SIGNALS();
  RUN_BANNER();
  if (steering.run_mode == 1) {
    diag_pending_write();
    RUN_START_REPORT();
    steering.steering_interval = 3.0f;
    STEERING_WAVE_SETTINGS();
    diag_hold_open(true);
    WAVE_MODEL();
    diag_hold_open(false);
    if (run_stopped_by != 0)
      DIAG_MESSAGE(" ", "RUN STOPPED by " + run_stop_signal_name(run_stopped_by) + " " + wave_stop_place() + ".",
                   "  The records of the wave runs done are written whole and every file is closed.");
    else
      RUN_END_REPORT();
  } else {
    FLOW_RUN();
    CHAIN_END_REPORT();
  }
  return run_stopped_by != 0 ? run_stop_exit_status(run_stopped_by) : 0;
}

}  // namespace vrx
