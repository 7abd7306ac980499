// Run control of whole runs: a stop signal ends the run between steps and
// leaves a state to continue from; a damaged hot-start file is refused; a
// run that would write over one of its own inputs stops before it writes;
// the run lock is left empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_stop.h"
#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Levels and currents every quarter hour of a run far longer than any test
// lets it go.
std::string output_cards(const std::string& hours) {
  return "VRX_VERSION 5.0\nNUM_THREADS 1\nTIME_LIST_1 1 0 10000 0.25\nWSE_OUT_TIMES_LIST 1\n"
         "VEL_OUT_TIMES_LIST 1\nDURATION_RUN " + hours + " hrs\n";
}

struct Stopped {
  int status = -1;  // as waitpid reports it
  std::string out;
};

// Runs the program on the control file in dir and sends it `sig` as soon as
// its report shows it stepping (the run itself would take hours).
Stopped run_and_signal(const std::string& dir, int sig, const char* control = "flat.vxcards") {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::setenv("OMP_WAIT_POLICY", "passive", 1);
    ::execl(VRX2D_EXE, VRX2D_EXE, control, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  Stopped s;
  bool sent = false;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
    s.out.append(buf, static_cast<std::size_t>(n));
    if (!sent && s.out.find("Elapsed Simulation Time") != std::string::npos) {
      ::kill(pid, sig);
      sent = true;
    }
  }
  ::close(fds[0]);
  ::waitpid(pid, &s.status, 0);
  return s;
}

// The number after `label` in `text` (empty when absent).
std::string value_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const std::size_t b = at + label.size();
  return text.substr(b, text.find(' ', b) - b);
}

struct SignalCase {
  int sig;
  const char* name;
};

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

// The run ends between two steps with the exit status of the signal, says
// where it stood and which file to continue from, and leaves every file
// whole; continued from that file to half an hour later, its levels and
// currents are those of a run that was never stopped.
TEST_P(StopSignal, EndsBetweenStepsAndLeavesAStateToContinueFrom) {
  const SignalCase k = GetParam();
  const std::string dir = test::tidal_flat_run(std::string("stop_") + k.name, output_cards("10000"));
  const Stopped s = run_and_signal(dir, k.sig);
  ASSERT_TRUE(WIFEXITED(s.status)) << s.out;
  EXPECT_EQ(WEXITSTATUS(s.status), 128 + k.sig) << s.out;
  const std::string said = std::string("RUN STOPPED by ") + k.name + " between two steps.";
  EXPECT_NE(s.out.find(said), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("END OF SIMULATION"), std::string::npos) << s.out;
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  EXPECT_NE(diag.find(said), std::string::npos) << diag;
  EXPECT_NE(diag.find("To continue: INITIAL_STARTUP_FILE flat_Stop_Hot_Start.h5"), std::string::npos) << diag;
  const std::string hours = value_after(diag, "Simulated time reached: ");
  ASSERT_FALSE(hours.empty()) << diag;
  EXPECT_GT(std::stod(hours), 0.9);  // step 11 or later
  EXPECT_EQ(std::filesystem::file_size(dir + "/VRX_RUN.lock"), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir + "/Hot_Start.h5"));

  // Every dataset of every file reads whole.
  test::write_file(dir + "/read_all.py", R"(
import h5py, sys
for name in sys.argv[1:]:
    def take(k, v):
        if isinstance(v, h5py.Dataset): v[()]
    h5py.File(name, 'r').visititems(take)
print('READ')
)");
  auto r = test::run_command("/usr/bin/python3 read_all.py flat_wse.h5 flat_vel.h5 flat_Stop_Hot_Start.h5 2>&1", dir);
  EXPECT_NE(r.out.find("READ"), std::string::npos) << r.out;

  // Continued from the file it names, to half an hour later.
  const std::string end = std::to_string(std::stod(hours) + 0.5);
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + output_cards(end) +
                                              "INITIAL_STARTUP_FILE flat_Stop_Hot_Start.h5\nEND_PARAMETERS\n");
  r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string whole = test::tidal_flat_run(std::string("stop_whole_") + k.name, output_cards(end));
  r = test::run_flat(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  test::write_file(dir + "/same.py", R"(
import h5py, numpy as np
for name, ds in (('flat_wse.h5', 'Water_Elevation'), ('flat_vel.h5', 'Current_Velocity')):
    a = h5py.File(')" + whole + R"(/' + name, 'r')['Simulation/' + ds]
    b = h5py.File(name, 'r')['Simulation/' + ds]
    assert np.array_equal(a['Times'][:], b['Times'][:]), (name, a['Times'][:], b['Times'][:])
    assert np.array_equal(a['Values'][:], b['Values'][:]), name
    print(name, len(a['Times']))
print('SAME')
)");
  r = test::run_command("/usr/bin/python3 same.py 2>&1", dir);
  EXPECT_NE(r.out.find("SAME"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A coupled run (the example beach, made to run for days) stops between
// two flow steps too; its stop file holds the wave coupling's state and
// the run goes on from it.
TEST(StopSignalCoupled, EndsBetweenStepsAndGoesOnFromItsFile) {
  const std::string dir = test::make_temp_dir("stop_beach");
  ASSERT_EQ(test::run_command("cp " + std::string(VRX_SOURCE_DIR) + "/examples/beach/* " + dir + "/").exit_code, 0);
  const std::string cards = test::read_file(dir + "/beach.vxcards");
  auto with_duration = [&cards](const std::string& hours) {
    std::string c = cards;
    const std::size_t at = c.find("DURATION_RUN");
    c.replace(at, c.find('\n', at) - at, "DURATION_RUN " + hours + " hrs");
    return c;
  };
  test::write_file(dir + "/beach.vxcards", with_duration("400"));
  const Stopped s = run_and_signal(dir, SIGTERM, "beach.vxcards");
  ASSERT_TRUE(WIFEXITED(s.status)) << s.out;
  EXPECT_EQ(WEXITSTATUS(s.status), 128 + SIGTERM) << s.out;
  EXPECT_NE(s.out.find("RUN STOPPED by SIGTERM between two steps."), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("To continue: INITIAL_STARTUP_FILE beach_Stop_Hot_Start.h5"), std::string::npos) << s.out;
  const std::string hours = value_after(s.out, "Simulated time reached: ");
  ASSERT_FALSE(hours.empty()) << s.out;
  auto r = test::run_command("h5ls -r beach_Stop_Hot_Start.h5 | grep -c Restart/Coupling/", dir);
  EXPECT_NE(r.out, "0\n") << r.out;
  std::string cont = with_duration(std::to_string(std::stod(hours) + 0.1));
  cont.insert(cont.find("END_PARAMETERS"), "INITIAL_STARTUP_FILE beach_Stop_Hot_Start.h5\n");
  test::write_file(dir + "/beach.vxcards", cont);
  r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", dir);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
}

// The handler notes the first signal and hands the second to the system,
// which ends the process at once.
TEST(StopSignalHandler, NotesTheFirstSignalAndEndsAtTheSecond) {
  EXPECT_EXIT(
      {
        RUN_STOP_SIGNALS();
        if (run_stop_signal() != 0) ::_exit(2);
        std::raise(SIGTERM);
        if (run_stop_signal() != SIGTERM) ::_exit(3);
        std::raise(SIGTERM);
        ::_exit(4);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// A second signal of the other kind ends the process at once too, by that
// signal: SIGTERM then SIGINT, and SIGINT then SIGTERM.
TEST(StopSignalHandler, ASecondSignalOfEitherKindEndsAtOnce) {
  for (const auto& [first, second] : {std::pair{SIGTERM, SIGINT}, std::pair{SIGINT, SIGTERM}}) {
    EXPECT_EXIT(
        {
          RUN_STOP_SIGNALS();
          std::raise(first);
          if (run_stop_signal() != first) ::_exit(3);
          std::raise(second);
          ::_exit(4);
        },
        ::testing::KilledBySignal(second), "")
        << first << " then " << second;
  }
}

// A hot-start file whose stored state is not whole stops the continued run
// with a message naming the dataset and the file; a file without any stored
// state is read from its datasets, as before.
TEST(DamagedHotStart, IsRefusedNamingTheDataset) {
  const std::string first = test::tidal_flat_run("hs_src", output_cards("0.5") + "HOT_START_TIME 0.5 hrs\n");
  auto r = test::run_flat(first);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  struct Case {
    const char* name;
    const char* change;   // Python on the open file f
    const char* dataset;  // named in the message; empty: the run goes on
  };
  const std::vector<Case> cases = {
      {"missing", "del f['Restart/Flow/u1']", "Restart/Flow/u1"},
      {"short", "p = f['Restart/Flow/p'][:-1]; del f['Restart/Flow/p']; f['Restart/Flow/p'] = p", "Restart/Flow/p"},
      {"nan", "f['Restart/Flow/v'][5] = float('nan')", "Restart/Flow/v"},
      {"infinite_clock", "f['Restart/Clock'][1] = float('inf')", "Restart/Clock"},
      {"missing_clock", "del f['Restart/Clock']", "Restart/Clock"},
      {"missing_control", "del f['Restart/Control/flow_status']", "Restart/Control/flow_status"},
      {"missing_level", "del f['Datasets/Water_Elevation']", "Datasets/Water_Elevation"},
      {"missing_flux", "del f['Datasets/Flux2']", "Datasets/Flux2"},
      {"no_stored_state", "del f['Restart']", ""},
  };
  // Each case's copy of the first run, damaged by one script.
  std::vector<std::string> dirs;
  std::string damage = "import h5py\n";
  for (const Case& c : cases) {
    const std::string dir = test::tidal_flat_run(std::string("hs_") + c.name,
                                                 output_cards("0.75") + "INITIAL_STARTUP_FILE Hot_Start.h5\n");
    ASSERT_EQ(test::run_command("cp " + first + "/Hot_Start.h5 " + first + "/flat_wse.h5 " + first +
                                "/flat_vel.h5 " + dir + "/")
                  .exit_code,
              0);
    damage += "f = h5py.File('" + dir + "/Hot_Start.h5', 'r+')\n" + c.change + "\nf.close()\n";
    dirs.push_back(dir);
  }
  test::write_file(first + "/damage.py", damage);
  r = test::run_command("/usr/bin/python3 damage.py 2>&1", first);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    r = test::run_flat(dirs[k]);
    if (std::string(c.dataset).empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: The hot-start file's stored state is damaged: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Hot_Start.h5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("  Dataset: ") + c.dataset + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << r.out;
  }
}

// A file the run would write that is one it reads stops the run at set-up,
// naming both cards, and the file is left as it was.
TEST(FileClash, StopsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* cards;
    const char* file;     // the file both read and written
    const char* read;     // how the message names its reading
    const char* written;  // and its writing
  };
  const std::vector<Case> cases = {
      {"control_file", "HOT_START_OUTPUT_FILE flat.vxcards\nHOT_START_TIME 0.25 hrs\n", "flat.vxcards",
       "the control file", "HOT_START_OUTPUT_FILE"},
      {"grid", "HOT_START_OUTPUT_FILE flat.cart\nHOT_START_TIME 0.25 hrs\n", "flat.cart", "card GRID_FILE",
       "HOT_START_OUTPUT_FILE"},
      {"cell_string", "HOT_START_OUTPUT_FILE ./flat.bid\nHOT_START_TIME 0.25 hrs\n", "flat.bid", "card CELLSTRING",
       "HOT_START_OUTPUT_FILE"},
      {"initial_condition",
       "INITIAL_STARTUP_FILE ic.h5\nHOT_START_OUTPUT_FILE ic.h5\nHOT_START_TIME 0.75 hrs\n", "ic.h5",
       "card INITIAL_STARTUP_FILE", "HOT_START_OUTPUT_FILE"},
      {"dataset_in_an_output", "MANNINGS_N_DATASET flat_vel.h5 Datasets/n\n", "flat_vel.h5",
       "card MANNINGS_N_DATASET", "the VEL output group"},
      {"dataset_in_the_stop_file", "MANNINGS_N_DATASET flat_Stop_Hot_Start.h5 Datasets/n\n",
       "flat_Stop_Hot_Start.h5", "card MANNINGS_N_DATASET", "stopped by a signal"},
  };
  // An initial condition of levels and currents (a hot-start file without
  // its stored state, water pressure, wet flags and fluxes).
  const std::string src = test::tidal_flat_run("clash_src", output_cards("0.5") + "HOT_START_TIME 0.5 hrs\n");
  auto r = test::run_flat(src);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  r = test::run_command("/usr/bin/python3 -c \"import h5py; f = h5py.File('Hot_Start.h5', 'r+'); del f['Restart']; "
                        "[f['Datasets'].pop(k) for k in list(f['Datasets']) if k not in ('Water_Elevation', "
                        "'Current_Velocity')]\"",
                        src);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::tidal_flat_run(std::string("clash_") + c.name, output_cards("1") + c.cards);
    const std::string file = dir + "/" + c.file;
    if (!std::filesystem::exists(file)) {
      ASSERT_EQ(test::run_command("cp " + src + "/Hot_Start.h5 " + file).exit_code, 0);
    }
    const std::string before = test::read_file(file);
    r = test::run_flat(dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: A file the run would write is one it reads: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("Read as:    ") + c.read), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.written, r.out.find("Written as: ")), std::string::npos) << r.out;
    EXPECT_EQ(test::read_file(file), before);
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat_wse.h5"));
  }
}

// In a coupled run the wave model's outputs count among the run's: the
// example beach with its roughness read from the wave model's XMDF file.
TEST(FileClash, TheWaveModelsOutputsAreHeldAgainstTheInputs) {
  const std::string dir = test::make_temp_dir("clash_beach");
  ASSERT_EQ(test::run_command("cp " + std::string(VRX_SOURCE_DIR) + "/examples/beach/* " + dir + "/").exit_code, 0);
  std::string cards = test::read_file(dir + "/beach.vxcards");
  const std::size_t at = cards.find("MANNINGS_N_CONSTANT");
  ASSERT_NE(at, std::string::npos);
  cards.replace(at, cards.find('\n', at) - at, "MANNINGS_N_DATASET wavfld_out.h5 Datasets/n");
  test::write_file(dir + "/beach.vxcards", cards);
  test::write_file(dir + "/wavfld_out.h5", "roughness");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("ERROR: A file the run would write is one it reads: wavfld_out.h5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Read as:    card MANNINGS_N_DATASET"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Written as: the wave model's XMDF file"), std::string::npos) << r.out;
  EXPECT_EQ(test::read_file(dir + "/wavfld_out.h5"), "roughness");
}

// A continued run writes its hot-start file over the hot-start file it
// continues from, as documented; the run lock is left empty after a run
// that ended and after one that stopped on an error.
TEST(RunFiles, AHotStartFileMayFollowItselfAndTheLockIsLeftEmpty) {
  const std::string dir = test::tidal_flat_run("hs_chain", output_cards("0.5") + "HOT_START_TIME 0.5 hrs\n");
  auto r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(std::filesystem::file_size(dir + "/VRX_RUN.lock"), 0u);
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + output_cards("1") +
                                              "HOT_START_TIME 1 hrs\nINITIAL_STARTUP_FILE Hot_Start.h5\n"
                                              "END_PARAMETERS\n");
  r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Writing Hotstart File at:        1.0000 hrs"), std::string::npos) << r.out;
  test::write_file(dir + "/flat.vxcards", "GRID_FILE missing.cart\nEND_PARAMETERS\n");
  r = test::run_flat(dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(std::filesystem::file_size(dir + "/VRX_RUN.lock"), 0u);
}

}  // namespace
}  // namespace vrx
