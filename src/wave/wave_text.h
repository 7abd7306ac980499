// Text files of the wave model.
//
// WaveTextIn: a text file read into memory at once, read as the wave model's
// inputs are laid out: whole lines, or free-format records of n values that
// start on a new line, may span lines and leave the rest of their last line
// unread. A record can be stepped back over, and the file rewound. Every
// white space of a line (tabs, form feeds, the Unicode spaces, in any
// number: base/tokens.h) is read as one blank, and a byte-order mark before
// the file's first byte as nothing (the opener's rule); values are separated
// by blanks or commas; "!" or "#" starts a comment and a lone "/" ends the
// values of a line (the tokenizer's rules).
//
// fortran_format: renders values by an edit-descriptor list such as
// "(16F7.3)", "(17(1X,F8.3))", "(5E15.7)" or "(I7,I6)": repeat counts,
// nested groups, and format reversion (values left over after the last
// descriptor start a new line at the last top-level group).
#pragma once
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace vrx {

class WaveTextIn {
 public:
  WaveTextIn() = default;
  // Reads the whole file through the one opener (base/files.h); false when
  // it is not there or cannot be opened. `card` names what gave the file;
  // no more than `max_bytes` (what a file of its kind can hold) is read.
  bool open(const std::string& path, std::string_view card = {},
            std::uintmax_t max_bytes = input_bytes::wave_field);
  bool is_open() const { return open_; }
  void close() { open_ = false; lines_.clear(); pos_ = 0; }
  const std::string& name() const { return name_; }
  // Next whole line; false at the end of the file.
  bool read_line(std::string& line);
  // The same, for a line its format once gave `width` characters: the whole
  // line is read all the same (a longer line is never cut, its values lost).
  bool read_line(std::string& line, std::size_t width);
  // A free-format record of n values from the next line on. Returns 0 when
  // all n were read, -1 at the end of the file (the values read stay), 1 at
  // a value that does not read (the values before it stay). A "/" ends the
  // record early with the remaining values unchanged (0).
  int read_record(float* v, int n);
  int read_record(double* v, int n);
  int read_record(int* v, int n);
  // Mixed records: reads into a list of targets in order.
  void step_back() { if (rec_start_.size()) { pos_ = rec_start_.back(); rec_start_.pop_back(); } }
  void rewind() { pos_ = 0; rec_start_.clear(); }
  // 1-based number of the line read last (for messages).
  int line_number() const { return static_cast<int>(last_line_); }
  bool at_end() const { return pos_ >= lines_.size(); }
  // True when a line that is not blank follows.
  bool more_data() const;
  // True when the last line of the last record holds values beyond the
  // record's (a record shorter than its lines).
  bool values_left_on_line() const;

 private:
  template <class T> int read_values(T* v, int n);
  std::vector<std::string> lines_;
  std::size_t pos_ = 0, last_line_ = 0;
  int last_take_ = 0;  // values the last record took from its last line
  std::vector<std::size_t> rec_start_;
  std::string name_;
  bool open_ = false;
};

// Parses up to n values of one line, free format. Returns the number read;
// *bad is set when a value did not read, *term when "/" or a comment ended it.
int free_values(std::string_view line, float* v, int n, bool* bad = nullptr, bool* term = nullptr);
int free_values(std::string_view line, double* v, int n, bool* bad = nullptr, bool* term = nullptr);
int free_values(std::string_view line, int* v, int n, bool* bad = nullptr, bool* term = nullptr);

// Renders values by an edit-descriptor list; the result holds one or more
// lines, each ended by '\n'. Integer descriptors take the value rounded
// towards zero. E is the plain exponent form 0.dddE+xx.
std::string fortran_format(std::string_view fmt, const std::vector<double>& values);
// A list-directed record: the values separated by blanks, one leading blank.
std::string list_record(const std::vector<double>& values, const std::vector<bool>* is_int = nullptr);

// An output text file of the wave model, kept open between coupled calls.
class WaveTextOut {
 public:
  WaveTextOut() = default;
  WaveTextOut(const WaveTextOut&) = delete;
  WaveTextOut& operator=(const WaveTextOut&) = delete;
  WaveTextOut(WaveTextOut&& o) noexcept : f_(o.f_), name_(std::move(o.name_)) { o.f_ = nullptr; }
  WaveTextOut& operator=(WaveTextOut&& o) noexcept {
    if (this != &o) { close(); f_ = o.f_; name_ = std::move(o.name_); o.f_ = nullptr; }
    return *this;
  }
  // Opens afresh (append false) or at the end of an existing file.
  bool open(const std::string& path, bool append);
  bool is_open() const { return f_ != nullptr; }
  void close();
  void write(std::string_view text);
  void line(std::string_view text) { write(text); write("\n"); }
  const std::string& name() const { return name_; }
  ~WaveTextOut() { close(); }

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
};

}  // namespace vrx
