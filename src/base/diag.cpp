#include "base/diag.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"

namespace vrx {

namespace {

std::recursive_mutex& diag_mutex() {
  static std::recursive_mutex m;  // guards whole reports, never run state
  return m;
}

// The reports that wait for the run's diagnostic file (see diag_pending_start).
std::string& pending_text() {
  static std::string s;
  return s;
}

// The stream of a diagnostic file held open by a caller.
std::ofstream& held_stream() {
  static std::ofstream s;
  return s;
}

// The diagnostic file cannot take the report: the run stops on the screen
// alone (the file keeps what it holds), saying why the system refused it.
[[noreturn]] void diag_file_failed() {
  const int err = errno;
  const std::string file = diag_file_data.diag_file;
  diag_file_data.diag_file.clear();
  diag_file_data.held_open = false;
  const bool room = err == 0 || err == ENOSPC || err == EDQUOT || err == EFBIG;
  std::cout << "\n ERROR: Could not write the diagnostic file: " << file << "\n  "
            << (room ? file_room_problem(file) : std::string(std::strerror(err))) << "." << std::endl;
  if (omp_in_parallel()) {
    FILE_RUN_END();  // no exit handler runs after this
    std::_Exit(1);   // other threads still run: no unwinding
  }
  std::exit(1);
}

void write_records(const std::vector<std::string>& recs) {
  for (const auto& r : recs) std::cout << r << '\n';
  std::cout.flush();
  if (diag_file_data.held_open && held_stream().is_open()) {
    for (const auto& r : recs) held_stream() << r << '\n';
    held_stream().flush();
    if (!held_stream()) diag_file_failed();
    return;
  }
  if (diag_file_data.pending) {
    for (const auto& r : recs) pending_text() += r + '\n';
    return;
  }
  if (diag_file_data.diag_file.empty()) return;  // its place is not known yet
  errno = 0;
  std::ofstream f(diag_file_data.diag_file, std::ios::app);
  if (!f) diag_file_failed();
  for (const auto& r : recs) f << r << '\n';
  f.close();
  if (f.fail()) diag_file_failed();
}

// A fatal report while the reports wait: the run decides where they go.
void pending_at_fatal() {
  if (!diag_file_data.pending || omp_in_parallel()) return;
  if (void (*stop)() = diag_settings.pending_stop) {
    diag_settings.pending_stop = nullptr;  // once: what it calls may report
    stop();
  }
  diag_pending_write();
}

// A line of a report as it is written: every byte that would show as
// nothing (a control byte, a Unicode space, a byte that is no UTF-8, as an
// input line may hold) written by its code; a line end a caller joined
// lines with stays one.
std::string shown_lines(std::string_view l) {
  std::string out;
  for (std::size_t a = 0;;) {
    const std::size_t b = l.find('\n', a);
    out += shown_text(l.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    if (b == std::string_view::npos) return out;
    out += '\n';
    a = b + 1;
  }
}

// The lines of a report as they are written, without trailing blanks.
std::vector<std::string> trimmed(std::span<const std::string_view> lines) {
  std::vector<std::string> v;
  for (auto l : lines) v.push_back(shown_lines(rtrim(l)));
  return v;
}

}  // namespace

void diag_message_lines(std::initializer_list<std::string_view> lines) {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  write_records(trimmed(lines));
}

void diag_warning_lines(std::initializer_list<std::string_view> lines) {
  diag_warning_lines(std::span<const std::string_view>(lines.begin(), lines.size()));
}

void diag_warning_lines(std::span<const std::string_view> lines) {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  auto v = trimmed(lines);
  if (!v.empty()) v[0] = std::string(rtrim("WARNING: " + v[0]));
  v.insert(v.begin(), "");
  v.emplace_back("");
  write_records(v);
}

[[noreturn]] void fatal_wait_and_exit() {
  // Wait for one line only when someone is at the keyboard.
  if (isatty(STDIN_FILENO)) {
    std::string dummy;
    std::getline(std::cin, dummy);
  }
  std::cout.flush();
  std::fflush(nullptr);
  if (omp_in_parallel()) {
    FILE_RUN_END();  // no exit handler runs after this
    std::_Exit(1);   // other threads still run: no unwinding
  }
  std::exit(1);
}

void diag_error_lines(std::initializer_list<std::string_view> lines) {
  diag_mutex().lock();  // held to the end: one fatal report, the others wait
  auto v = trimmed(lines);
  if (!v.empty()) v[0] = std::string(rtrim("ERROR: " + v[0]));
  v.insert(v.begin(), "");
  write_records(v);
  pending_at_fatal();
  if (held_stream().is_open()) held_stream().close();
  diag_file_data.held_open = false;
  if (diag_settings.fatal_hook && !omp_in_parallel()) {
    diag_mutex().unlock();
    diag_settings.fatal_hook();
  }
  std::cout << "  Press any key to continue." << std::endl;
  fatal_wait_and_exit();
}

void diag_fatal_block(std::initializer_list<std::string_view> lines, std::string_view prompt) {
  diag_mutex().lock();  // held to the end, as for DIAG_ERROR
  write_records(trimmed(lines));
  pending_at_fatal();
  if (held_stream().is_open()) held_stream().close();
  diag_file_data.held_open = false;
  std::cout << prompt << std::endl;
  fatal_wait_and_exit();
}

void INPUT_DSET_NOT_FOUND(std::string_view file, std::string_view path, std::string_view name) {
  DIAG_ERROR("Dataset not found: ", name, "   File: ", file, " Path: ", path);
}

void diag_start_file() {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  if (diag_file_data.diag_file.empty() || diag_file_data.pending) return;
  std::ofstream f(diag_file_data.diag_file,
                  diag_file_data.continued_from.empty() ? std::ios::trunc : std::ios::app);
}

void diag_pending_start() {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  diag_file_data.pending = true;
  pending_text().clear();
}

void diag_pending_write() {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  if (!diag_file_data.pending) return;
  diag_file_data.pending = false;
  std::string text;
  text.swap(pending_text());
  if (diag_file_data.diag_file.empty()) return;
  errno = 0;
  std::ofstream f(diag_file_data.diag_file,
                  diag_file_data.continued_from.empty() ? std::ios::trunc : std::ios::app);
  f << text;
  f.close();
  if (f.fail()) diag_file_failed();
}

bool diag_file_writable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  const std::string dir = FILE_DIR(path);
  const std::string d = dir.empty() ? std::string(".") : dir;
  return ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(d.c_str(), W_OK | X_OK) == 0;
}

std::string diag_card_file(const std::string& value) {
  return file_in_folder(run_files.flow_path, value);
}

std::string diag_card_problem(const std::string& value) {
  if (value.empty()) return "The diagnostic file's name is empty";
  const std::string path = diag_card_file(value);
  // The run would append its report to its own input.
  std::error_code ec;
  if (std::filesystem::equivalent(path, control.path, ec))
    return "The diagnostic file cannot be the control file:\n" + path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    return "Could not open the diagnostic file:\n" + path + "\n  It is a link to a file that is not there: " +
           (ec ? std::string("?") : to.string());
  }
  // Checked without making the file: the run writes it only once it holds
  // its lock.
  if (!diag_file_writable(path)) return "Could not open the diagnostic file:\n" + path;
  return {};
}

void diag_hold_open(bool hold) {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  if (hold && !held_stream().is_open()) held_stream().open(diag_file_data.diag_file, std::ios::app);
  if (!hold && held_stream().is_open()) held_stream().close();
  diag_file_data.held_open = hold;
}

void screen_line(std::string_view line) {
  std::lock_guard<std::recursive_mutex> g(diag_mutex());
  std::cout << shown_lines(line) << std::endl;
}

void DIAG_DEFAULTS() { diag_settings.debug_mode = false; }

void DIAG_CARDS(std::string_view card, bool& found) {
  found = true;
  if (card == "DEBUG_MODE" || card == "DIAGNOSTIC_MODE") {
    int status;
    CARD_ONOFF(diag_settings.debug_mode, status);
  } else if (card == "DIAGNOSTIC_FILE") {
    TokenReader r(card_line());
    std::string name, value;
    r.next(name);
    if (r.next(value) == 0) {
      if (!r.at_end()) {
        // A name cut at a space names another file: none is written.
        diag_file_data.diag_file.clear();
        CARD_FILE_NAME_END(2);
      }
      if (const std::string problem = diag_card_problem(value); !problem.empty()) {
        // A card that does not hold names no file: the report stays on the
        // screen alone, and no file named by an earlier card is written.
        diag_file_data.diag_file.clear();
        DIAG_ERROR(problem, card_where());
      }
      if (!diag_file_data.from_last_card) diag_file_data.diag_file = diag_card_file(value);
    }
  } else if (card == "DIAGNOSTIC_LEVEL") {
    TokenReader r(card_line());
    std::string name;
    int level;
    r.next(name);
    if (r.next(level) == 0) diag_settings.diag_level = level;
  } else {
    found = false;
  }
}

void DIAG_SUMMARY() {
  if (diag_settings.debug_mode) DIAG_MESSAGE("", summary_line("Debug Mode:", "ON"));
}

}  // namespace vrx
