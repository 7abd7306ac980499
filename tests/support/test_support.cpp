/*
 * Gives tests temporary folders, small file helpers and bounded runs of shell commands. Each
 * folder made is registered in one process-wide list, whose destructor removes the folders at
 * exit. run_bounded builds a limited command line and hands it to run_command, which captures both
 * output streams as one text.
 */
#include "support/test_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace vrx::test {

namespace {
// The folders a test process made, removed when it ends (VRX_KEEP_TEST_DIRS
// keeps them, to look into). Only the process that made them removes them:
// a child forked to run a stop ends through exit too.
class TempDirs {
 public:
  void add(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_);
    dirs_.push_back(dir);
  }
  ~TempDirs() {
    // A forked child inherits owner_ with the parent's id, so its own getpid() differs and it
    // leaves the parent's folders alone.
    if (getpid() != owner_ || std::getenv("VRX_KEEP_TEST_DIRS")) return;
    for (const std::string& d : dirs_) {
      // The error_code overload reports a failed removal without throwing, which a destructor must
      // not do.
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }

 private:
  std::mutex m_;
  std::vector<std::string> dirs_;
  pid_t owner_ = getpid();
};

TempDirs& temp_dirs() {
  static TempDirs dirs;
  return dirs;
}
}  // namespace

std::string make_temp_dir(const std::string& tag) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the folders of one
  // process.
  auto base = std::filesystem::temp_directory_path() /
              ("vrx_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  // A process id can come round again, and a folder kept from an earlier run would otherwise bring
  // its old files along.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  temp_dirs().add(base.string());
  return base.string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::size_t s = 0;
  while (s < text.size()) {
    std::size_t e = text.find('\n', s);
    // A last line without a line end still counts, while a final line end adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (e == std::string::npos) e = text.size();
    v.push_back(text.substr(s, e - s));
    s = e + 1;
  }
  return v;
}

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

RunResult run_command(const std::string& cmd, const std::string& dir, const std::string& input) {
  std::string full;
  if (!dir.empty()) full = "cd '" + dir + "' && ";
  std::string in_path = "/dev/null";
  if (!input.empty()) {
    in_path = make_temp_dir("stdin") + "/stdin.txt";
    write_file(in_path, input);
  }
  // The parentheses make the redirections cover the whole of cmd, even several commands joined by
  // semicolons as in run_bounded.
  full += "( " + cmd + " ) <'" + in_path + "' 2>&1";
  RunResult r;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

RunResult run_bounded(const std::string& control, const std::string& dir) {
  // timeout ends with status 124 when the minute is up, so a hang cannot pass for the exit status
  // 1 of a reported stop.
  std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
  cmd += VRX2D_EXE;
#endif
  cmd += " " + control;
#if !defined(__SANITIZE_ADDRESS__)
  // ulimit counts in KiB, so 1048576 is 1 GiB. It acts in the subshell of run_command and leaves
  // the test process unlimited.
  cmd = "ulimit -v 1048576; " + cmd;
#endif
  return run_command(cmd, dir);
}

void limit_address_space(std::size_t extra) {
#if defined(__SANITIZE_ADDRESS__)
  (void)extra;
#else
  std::size_t now_kb = 0;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> now_kb;
      break;
    }
    status.ignore(1 << 12, '\n');
  }
  rlimit r{};
  // VmSize is given in kB, hence the 1024. The hard limit falls with the soft one, so an ordinary
  // process cannot raise the cap again.
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(now_kb * 1024 + extra);
  ::setrlimit(RLIMIT_AS, &r);
#endif
}

}  // namespace vrx::test
