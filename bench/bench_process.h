// Whole runs of the program from a benchmark: the program started in its run
// directory and cut after a time limit, and busy processes that load the
// machine beside it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The program under test and the source tree, as the build names them for
// the benchmarks that run whole cases.
#ifndef VRX2D_EXE
#define VRX2D_EXE "vrx2d"
#endif
#ifndef VRX_SOURCE_DIR
#define VRX_SOURCE_DIR "."
#endif

namespace vrx::bench {

// An environment variable's value; empty when it is unset or empty.
inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return std::string(v && *v ? v : "");
}

// A whole file as text; empty when it cannot be read.
// The middle value of v (the upper of the two middle ones for an even
// count); 0 for none.
inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Busy processes: each spins until it is killed.
inline std::vector<pid_t> start_busy(int n) {
  std::vector<pid_t> pids;
  for (int k = 0; k < n; ++k) {
    const pid_t p = fork();
    if (p == 0) {
      volatile unsigned long x = 0;
      for (;;) x = x + 1;
    }
    if (p > 0) pids.push_back(p);
  }
  return pids;
}

inline void stop_busy(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) kill(p, SIGKILL);
  for (pid_t p : pids) waitpid(p, nullptr, 0);
}

struct RunOutcome {
  double seconds = 0.0;
  double cpu_seconds = 0.0;  // user and system time of the run (all its threads)
  bool cut = false;
  int exit_code = -1;
};

// Runs body() in a child process in dir, with standard input at end of file
// and standard output and error into dir/out.txt (body's value is the
// child's exit status); cut after limit seconds. The run is polled every
// 5 ms, which bounds the error of the measured wall time.
template <class Body>
RunOutcome run_child(const std::filesystem::path& dir, double limit, Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t p = fork();
  if (p == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    _exit(body());
  }
  RunOutcome r;
  if (p < 0) return r;
  int status = 0;
  for (;;) {
    struct rusage ru {};
    const pid_t w = wait4(p, &status, WNOHANG, &ru);
    const double el =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (w == p) {
      r.seconds = el;
      r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                      1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
      r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return r;
    }
    if (el > limit) {
      kill(p, SIGKILL);
      waitpid(p, &status, 0);
      r.seconds = el;
      r.cut = true;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs exe arg in dir as run_child does.
inline RunOutcome run_program(const std::string& exe, const std::string& arg,
                              const std::filesystem::path& dir, double limit) {
  return run_child(dir, limit, [&] {
    // The program chooses its own wait policy unless the user chose one
    // for the benchmark too.
    if (getenv("VRX_BENCH_WAIT_POLICY") != nullptr) {
      unsetenv("GOMP_SPINCOUNT");
      unsetenv("VRX_BENCH_WAIT_POLICY");
    }
    execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

// The control file `text` of a case set to run `hours` hours with its
// output at the end of the run only, and the thread card (none for 0).
inline std::string case_cards(const std::string& text, double hours, int threads) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key == "DURATION_RUN" || key == "NUM_THREADS" || key == "TIME_LIST_1") continue;
    if (key == "END_PARAMETERS") {
      out << "DURATION_RUN " << hours << " hrs\n";
      out << "TIME_LIST_1 1 " << hours << " " << hours << " 1.0 hrs\n";
      if (threads > 0) out << "NUM_THREADS " << threads << "\n";
    }
    out << line << "\n";
  }
  return out.str();
}

// The residual lines that the program's diagnostic file receives, one per
// step attempt: an iteration count and three residuals in exponent form
// (other lines of four numbers, such as the table of tidal constituents, are
// not step lines); and the end report of the steps that reached the
// iteration limit.
inline void diag_step_lines(const std::string& diag, double& steps, double& iterations,
                            double& at_cap) {
  std::istringstream in(diag);
  std::string line;
  const std::string capped = "Steps at the iteration limit:";
  while (std::getline(in, line)) {
    if (const auto at = line.find(capped); at != std::string::npos) {
      at_cap += std::atof(line.c_str() + at + capped.size());
      continue;
    }
    std::istringstream l(line);
    std::string first, a, b, c, rest;
    if (!(l >> first >> a >> b >> c) || (l >> rest)) continue;
    if (first.find_first_not_of("0123456789") != std::string::npos) continue;
    bool residuals = true;
    for (const std::string* t : {&a, &b, &c}) {
      char* end = nullptr;
      std::strtod(t->c_str(), &end);
      residuals = residuals && *end == '\0' && t->find_first_of("Ee") != std::string::npos;
    }
    if (!residuals) continue;
    steps += 1.0;
    iterations += std::atof(first.c_str());
  }
}

}  // namespace vrx::bench
