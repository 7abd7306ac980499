// Free-format (list-directed) reading of text files, shared by every text
// reader of the input area.
//
// A file is a sequence of lines. One *read* (begin(), then get() for each
// value) starts at the beginning of the next line, takes values separated by
// blanks, tabs, commas or line ends, passes over lines that hold no value,
// continues over as many lines as it needs, and leaves the rest of the line
// of its last value unread: the next read starts on the following line.
// Tokens follow the project's tokenizer (base/tokens.h): a value in single or
// double quotes may hold blanks and commas, a lone "/" ends the read (every
// later get() of that read reports it), a token beginning with "!" or "#"
// ends the values of its line. Numbers are the forms base/tokens.h accepts
// ("1", "-2.5", "1e3", "1.5d0").
//
// The file is read through a buffer of whole lines, never as a whole, so
// files of hundreds of megabytes need a few megabytes of memory. Status of
// every get(): 0 the value was read; -1 the file ended first; 1 the token
// does not read as the type asked for (text where a number is expected);
// 2 a "/" ended the read. A failed get() leaves its target unchanged.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace vrx {

class FreeFormatFile {
 public:
  FreeFormatFile() = default;
  // Opens the file for reading through the one opener (base/files.h):
  // false when it is not there or cannot be opened; `card` names what gave
  // the file, `max_bytes` what a file of its kind can hold.
  bool open(const std::string& path, std::string_view card = {},
            std::uintmax_t max_bytes = input_bytes::dataset);
  void close();
  bool is_open() const { return static_cast<bool>(f_); }
  const std::string& name() const { return name_; }
  // Back to the first line (a file opened again).
  void rewind();

  // Number of the line the reader stands on (the line of the last value
  // read, or of the last line taken); 0 before the first line.
  int line_number() const { return line_no_; }

  // Starts a new read at the next line.
  void begin();
  // Makes the next read start at the beginning of the current line once
  // more (a card whose values are read from its own line).
  void backspace();
  int get(std::string& v);
  int get(int& v);
  int get(float& v);
  int get(double& v);
  // n values of one kind in order; the status of the first that fails.
  int get(std::span<float> v);
  int get(std::span<int> v);

  // Takes the next whole line (a read of nothing passes over one line);
  // false at the end of the file.
  bool skip_line();
  // The next whole line as it stands; false at the end of the file. The
  // view lives until the next call that moves the reader.
  bool next_line(std::string_view& line);
  // True when the current line has no value left after the reader's
  // position (its rest is blank or a comment).
  bool rest_of_line_blank();

 private:
  bool fetch_line();         // makes the next line current
  int token(std::string_view& tok, bool& quoted);  // next token of this read
  bool fill();               // reads more bytes; false at the end of the file

  std::unique_ptr<INPUT_FILE> f_;
  std::string name_;
  std::vector<char> buf_;
  std::size_t next_ = 0;     // start of the first byte after the current line
  std::size_t hi_ = 0;       // end of the bytes in the buffer
  std::size_t ls_ = 0, le_ = 0;  // current line [ls_, le_)
  std::size_t cur_ = 0;      // read position within the current line
  bool eof_ = false;         // nothing more to read from the file
  bool have_line_ = false;   // a current line exists
  bool need_line_ = true;    // the read takes a fresh line first
  bool back_ = false;        // the next read starts at the current line again
  bool slash_ = false;       // a "/" ended the read
  int line_no_ = 0;
  std::string quoted_;       // text of the last quoted token
};

}  // namespace vrx
