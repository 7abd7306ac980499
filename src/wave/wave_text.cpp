/*
 * Reads text files as lines or as records of numbers, and renders numbers back to text. Reading
 * works on an in-memory list of lines with one shared position: line and record reads both advance
 * it and note where they began, so a caller can step back. Records, the check for leftover values
 * and the single-line parsers share one scanner, so they split a line alike. Formatting parses a
 * descriptor list into a tree, flattens it and walks it over the values.
 */
#include "wave/wave_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text_format.h"
#include "base/tokens.h"

namespace vrx {

bool WaveTextIn::open(const std::string& path, std::string_view card, std::uintmax_t max_bytes) {
  close();
  name_ = path;
  std::string buf;
  if (!input_read_all(path, card, max_bytes, buf)) return false;
  std::size_t a = 0;
  while (a < buf.size()) {
    std::size_t b = buf.find('\n', a);
    if (b == std::string::npos) b = buf.size();
    std::size_t e = b;
    // Drops the carriage return of a CRLF ending, so it never reaches the tokenizer.
    if (e > a && buf[e - 1] == '\r') --e;
    // Every white space of the line (a tab, a form feed, a Unicode space in
    // any number) reads as a blank: the readers split lines and find their
    // columns at blanks.
    lines_.push_back(plain_blanks(std::string_view(buf).substr(a, e - a)));
    // A newline at the very end of the file leaves a equal to the size, so no empty last line is
    // added.
    a = b + 1;
  }
  open_ = true;
  return true;
}

bool WaveTextIn::more_data() const {
  if (!open_) return false;
  for (std::size_t k = pos_; k < lines_.size(); ++k)
    if (lines_[k].find_first_not_of(" \t") != std::string::npos) return true;
  return false;
}

bool WaveTextIn::read_line(std::string& line) {
  if (!open_ || pos_ >= lines_.size()) return false;
  // Noted before pos_ moves, so step_back returns to this line.
  rec_start_.push_back(pos_);
  last_line_ = pos_ + 1;
  line = lines_[pos_++];
  return true;
}

bool WaveTextIn::read_line(std::string& line, std::size_t /*width*/) {
  // No line is cut: the values after the width would be lost without a word.
  return read_line(line);
}

namespace {


// The fast parse counts only if it uses up the whole token. For "1.5D3" or "+2" from_chars stops
// short or fails, and the shared parser decides instead.
bool read_token(std::string_view t, float& v) {
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return true;
  return parse_float(t, v);
}
bool read_token(std::string_view t, double& v) {
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return true;
  return parse_double(t, v);
}
bool read_token(std::string_view t, int& v) {
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return true;
  return parse_int(t, v);
}

// Scans values of one line into v[0..n) by the shared tokenizer's rules;
// returns how many were taken.
template <class T>
int scan_line(std::string_view s, T* v, int n, bool& bad, bool& term) {
  bad = false;
  const std::vector<std::string> tok = tokenize_ex(s, &term);
  int k = 0;
  for (const std::string& t : tok) {
    if (k >= n) return k;
    T x;
    // Parsed into x first, so the target slot keeps its old content when the token does not read.
    if (t.empty() || !read_token(t, x)) {
      bad = true;
      return k;
    }
    v[k++] = x;
  }
  // a "/" or a comment ends the record only when it came before its values ran out
  if (k >= n) term = false;
  return k;
}

}  // namespace

template <class T>
int WaveTextIn::read_values(T* v, int n) {
  if (!open_) return -1;
  // One start per record, however many lines it spans, so a single step_back undoes the whole
  // record.
  rec_start_.push_back(pos_);
  int k = 0;
  while (k < n) {
    if (pos_ >= lines_.size()) return -1;
    last_line_ = pos_ + 1;
    bool bad, term;
    // For n = 5 over "1 2 3" and "4 5 6", the first line gives 3 values and the second 2;
    // last_take_ ends at 2 and the 6 is passed over. A blank line gives 0 and the loop goes on.
    last_take_ = scan_line<T>(lines_[pos_++], v + k, n - k, bad, term);
    k += last_take_;
    if (bad) return 1;
    if (term) return 0;
  }
  return 0;
}

int WaveTextIn::read_record(float* v, int n) { return read_values(v, n); }
int WaveTextIn::read_record(double* v, int n) { return read_values(v, n); }
int WaveTextIn::read_record(int* v, int n) { return read_values(v, n); }

bool WaveTextIn::values_left_on_line() const {
  if (!open_ || last_line_ == 0 || last_line_ > lines_.size()) return false;
  // Rescans the last line with room for one value more than the record took from it.
  std::vector<double> v(static_cast<std::size_t>(last_take_) + 1);
  bool bad, term;
  const int n = scan_line<double>(lines_[last_line_ - 1], v.data(), last_take_ + 1, bad, term);
  // A next token that does not read also counts as left over: after taking 2 from "4 5 abc" the
  // scan stops at 2 with bad set.
  return n > last_take_ || (bad && n == last_take_);
}

int free_values(std::string_view line, float* v, int n, bool* bad, bool* term) {
  bool b, t;
  int k = scan_line<float>(line, v, n, b, t);
  if (bad) *bad = b;
  if (term) *term = t;
  return k;
}
int free_values(std::string_view line, double* v, int n, bool* bad, bool* term) {
  bool b, t;
  int k = scan_line<double>(line, v, n, b, t);
  if (bad) *bad = b;
  if (term) *term = t;
  return k;
}
int free_values(std::string_view line, int* v, int n, bool* bad, bool* term) {
  bool b, t;
  int k = scan_line<int>(line, v, n, b, t);
  if (bad) *bad = b;
  if (term) *term = t;
  return k;
}

// ---- Edit descriptors ----

namespace {

// One node of the parsed format. For 'X', w is the number of blanks; sub is filled only for a
// group.
struct Desc {
  char kind = 0;  // 'I', 'F', 'E', 'X', 'G' (group)
  int w = 0, d = 0, rep = 1;
  std::vector<Desc> sub;
};

int read_int(std::string_view f, std::size_t& i) {
  int v = 0;
  bool any = false;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    v = v * 10 + (f[i++] - '0');
    any = true;
  }
  // -1 tells "no digits here" from a written 0.
  return any ? v : -1;
}

// The index is shared with the recursive calls: an inner call consumes its own ")" and the outer
// one goes on right after it.
std::vector<Desc> parse_list(std::string_view f, std::size_t& i) {
  std::vector<Desc> out;
  while (i < f.size()) {
    char c = f[i];
    if (c == ' ' || c == ',') { ++i; continue; }
    if (c == ')') { ++i; break; }
    int rep = read_int(f, i);
    c = i < f.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(f[i]))) : 0;
    Desc d;
    d.rep = rep < 0 ? 1 : rep;
    if (c == '(') {
      ++i;
      d.kind = 'G';
      d.sub = parse_list(f, i);
    } else if (c == 'X') {
      ++i;
      d.kind = 'X';
      // The count before X becomes its width, so 3X is a single descriptor of 3 blanks, not three
      // to repeat.
      d.w = d.rep;
      d.rep = 1;
    } else if (c == 'I' || c == 'F' || c == 'E') {
      ++i;
      d.kind = c;
      d.w = read_int(f, i);
      if (i < f.size() && f[i] == '.') {
        ++i;
        d.d = read_int(f, i);
      }
    } else {
      ++i;  // unknown: skipped
      continue;
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Writes out every repeat count, so 2(1X,F8.3) becomes X, F, X, F and the renderer needs no
// nesting.
void flatten(const std::vector<Desc>& list, std::vector<Desc>& out) {
  for (const Desc& d : list) {
    for (int r = 0; r < d.rep; ++r) {
      if (d.kind == 'G') flatten(d.sub, out);
      else out.push_back(d);
    }
  }
}


}  // namespace

// Walks the full list once, then the reversion part for each further line. "(I7,2(F8.3))" with 4
// values puts three on the first line and the fourth, as F8.3, on a second.
std::string fortran_format(std::string_view fmt, const std::vector<double>& values) {
  std::size_t i = 0;
  while (i < fmt.size() && fmt[i] != '(') ++i;
  if (i < fmt.size()) ++i;
  std::vector<Desc> top = parse_list(fmt, i);
  // Reversion point: the last top-level group, with its repeat count.
  std::size_t rev_top = 0;
  // Without any group rev_top stays 0 and the whole list is reused: "(5E15.7)" with 7 values gives
  // lines of 5 and 2.
  for (std::size_t k = 0; k < top.size(); ++k)
    if (top[k].kind == 'G') rev_top = k;
  std::vector<Desc> seq, rev_seq;
  flatten(top, seq);
  {
    std::vector<Desc> tail(top.begin() + static_cast<long>(rev_top), top.end());
    flatten(tail, rev_seq);
  }
  std::string out, line;
  std::size_t pending = 0, v = 0;
  const std::vector<Desc>* cur = &seq;
  bool any_data = false;
  for (const Desc& d : seq)
    if (d.kind != 'X') any_data = true;
  // With blanks alone no pass would use up a value, so the loop could not end while values remain.
  if (!any_data) return "\n";
  for (;;) {
    for (const Desc& d : *cur) {
      if (d.kind == 'X') {
        pending += d.w;
        continue;
      }
      // Tested before the pending blanks are added, so blanks with no value after them are not
      // written.
      if (v >= values.size()) goto done;
      line.append(pending, ' ');
      pending = 0;
      double x = values[v++];
      if (d.kind == 'I') line += fmt_I(static_cast<long long>(x), d.w, d.d);
      else if (d.kind == 'F') line += fmt_F(x, d.w, d.d);
      else line += fmt_E0(x, d.w, d.d);
    }
    // Values that run out exactly at the end of a pass must not open another, empty line.
    if (v >= values.size()) break;
    out += line;
    out += '\n';
    line.clear();
    pending = 0;
    cur = &rev_seq;
  }
done:
  out += line;
  out += '\n';
  return out;
}

// Entries beyond the end of is_int are written as reals; reals are narrowed to float before
// formatting.
std::string list_record(const std::vector<double>& values, const std::vector<bool>* is_int) {
  std::string s;
  for (std::size_t k = 0; k < values.size(); ++k) {
    s += ' ';
    if (is_int && k < is_int->size() && (*is_int)[k]) s += free_int(static_cast<long long>(values[k]));
    else s += free_real(static_cast<float>(values[k]));
  }
  s += '\n';
  return s;
}

bool WaveTextOut::open(const std::string& path, bool append) {
  close();
  name_ = path;
  // Binary mode keeps each '\n' as a single byte on every platform.
  f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  return f_ != nullptr;
}

void WaveTextOut::close() {
  if (f_) std::fclose(f_);
  // Cleared so that a second close, or the destructor after it, does nothing.
  f_ = nullptr;
}

void WaveTextOut::write(std::string_view text) {
  if (f_) std::fwrite(text.data(), 1, text.size(), f_);
}

}  // namespace vrx
