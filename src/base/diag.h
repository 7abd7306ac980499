// Diagnostics: every report goes first to the screen (standard output), then
// identically to the diagnostic file of the run ("VRX_DIAG.txt" beside its
// control file, or the file DIAGNOSTIC_FILE names).
//
//   DIAG_MESSAGE("line 1", "line 2")   a note, up to eight lines
//   DIAG_WARNING("text", ...)          empty line, "WARNING: text", ..., empty line
//   DIAG_ERROR("text", ...)            empty line, "ERROR: text", ...; then the
//                                      process stops with exit status 1
//
// Every line is written without its trailing blanks, and every byte of it
// that would show as nothing (a control byte, a Unicode space, a byte that
// is no UTF-8: shown_text, base/tokens.h) by its code, as <0x1A> or
// <U+00A0>; a line end inside a line stays a line end. The routines are safe to
// call from inside OpenMP loops (one lock around each whole report; a fatal
// error from a worker thread ends the process without unwinding the others).
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vrx {

struct DIAG_FILE {
  std::string diag_file = "VRX_DIAG.txt";  // path of the diagnostic file; empty: screen only
  bool held_open = false;                  // a caller holds it open (wave-alone run)
  // The file a continued run starts from (its hot start), empty for a run of
  // its own: a continued run adds its report to the earlier run's file.
  std::string continued_from;
  // The reports wait in memory (they go to the screen at once) until the run
  // holds the lock of its diagnostic file, diag_file being the file it will
  // keep: nothing is written there before (see diag_pending_start).
  bool pending = false;
  // diag_file was taken, before the cards were read, from the last
  // DIAGNOSTIC_FILE card of the control file (see diag_card_problem): the
  // cards before it are checked but change nothing.
  bool from_last_card = false;
};
inline DIAG_FILE diag_file_data;

struct DIAG_SETTINGS {
  bool debug_mode = false;
  int diag_level = 0;
  // Input fuzzing only: called after a fatal report in place of the exit
  // (it throws, so that the harness goes on with its next input).
  void (*fatal_hook)() = nullptr;
  // Called once at a fatal report while the reports wait (the run stops
  // before it holds its diagnostic file): it takes the file's lock or
  // clears diag_file (the reports then stay on the screen alone), and the
  // reports waiting, the fatal one among them, go to the file.
  void (*pending_stop)() = nullptr;
};
inline DIAG_SETTINGS diag_settings;

void diag_message_lines(std::initializer_list<std::string_view> lines);
void diag_warning_lines(std::initializer_list<std::string_view> lines);
// A warning of as many lines as a caller gathered at run time.
void diag_warning_lines(std::span<const std::string_view> lines);
[[noreturn]] void diag_error_lines(std::initializer_list<std::string_view> lines);

template <class... L>
void DIAG_MESSAGE(const L&... l) { diag_message_lines({std::string_view(l)...}); }
template <class... L>
void DIAG_WARNING(const L&... l) { diag_warning_lines({std::string_view(l)...}); }
template <class... L>
[[noreturn]] void DIAG_ERROR(const L&... l) { diag_error_lines({std::string_view(l)...}); }

// A fatal report of its own form: the lines as they stand (screen, then the
// diagnostic file), then `prompt` on the screen; waits for a line only when
// standard input is a terminal, then stops with exit status 1.
[[noreturn]] void diag_fatal_block(std::initializer_list<std::string_view> lines, std::string_view prompt);

// Fatal error for a dataset `name` not found at `path` in `file`.
[[noreturn]] void INPUT_DSET_NOT_FOUND(std::string_view file, std::string_view path,
                                       std::string_view name);

// Starts the diagnostic file of the run (before the banner's first write): a
// new, empty file; for a continued run (continued_from not empty) the
// earlier run's file is kept and this run's report follows it.
void diag_start_file();
// The reports wait in memory from here (the diagnostic file is not yet
// started) until diag_pending_write: a run does not know the diagnostic
// file it keeps before its cards are read, nor write it before it holds its
// lock.
void diag_pending_start();
// The reports that waited go to diag_file (started anew, or after the
// earlier run's report for a continued run: the start diag_start_file makes)
// and every report from here on; with diag_file empty they stay on the
// screen alone.
void diag_pending_write();
// The diagnostic file named by a DIAGNOSTIC_FILE card could be written: a
// file there takes more lines, or the folder of a new one takes files. It
// is not made.
bool diag_file_writable(const std::string& path);
// The diagnostic file a DIAGNOSTIC_FILE card's value names: a bare name
// beside the control file, a path as written.
std::string diag_card_file(const std::string& value);
// Why the file a DIAGNOSTIC_FILE card's value names (diag_card_file)
// cannot be the diagnostic file, as the lines of a fatal report (the first
// line, then the next ones after line ends); "" when it can be: an empty
// name, the control file, a link that leads to nothing, a file or folder
// that cannot be written.
std::string diag_card_problem(const std::string& value);
// Holds the diagnostic file open across reports (wave-alone run) or releases it.
void diag_hold_open(bool hold);

// Writes text to the screen only (prompts, "Press any key" and the like),
// its invisible bytes by their code as a report's.
void screen_line(std::string_view line);

void DIAG_DEFAULTS();
void DIAG_CARDS(std::string_view card, bool& found);
void DIAG_SUMMARY();

}  // namespace vrx
