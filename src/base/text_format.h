// Fixed-format text: the edit descriptors every summary and text file uses.
//
//   fmt_I(v, w)      Iw     integer right-aligned in w characters
//   fmt_I(v, w, m)   Iw.m   the same with at least m digits
//   fmt_F(v, w, d)   Fw.d   fixed point, d decimals
//   fmt_E(v, w, d)   1PEw.d exponent form, one digit before the point
//   fmt_E0(v, w, d)  Ew.d   exponent form, 0.ddd mantissa
//   fmt_X(n)         nX     n blanks
// A number too wide for its field fills the field with asterisks.
//
// Free format: values separated by blanks and a line that begins with one
// blank (free_line), as screen prompts and " not found" reports are written.
// Settings summaries put the value in column 33 (summary_line).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

std::string fmt_I(long long v, int w, int m = 0);
std::string fmt_F(double v, int w, int d);
std::string fmt_E(double v, int w, int d);
// Ew.d: the mantissa below 1, 0.250E+02 (the leading 0 dropped when the
// field has no room for it); asterisks when too wide or not finite.
std::string fmt_E0(double v, int w, int d);
// fmt_E into out[0, w) without building a string, for files of millions of
// values.
void fmt_E_to(char* out, double v, int w, int d);
inline std::string fmt_X(int n) { return std::string(n > 0 ? n : 0, ' '); }
// A text left-aligned and blank-padded (or cut) to w characters (Aw).
std::string fmt_A(std::string_view s, int w);

// Free-format renderings of one value, as a list-directed write gives them.
std::string free_int(long long v);
std::string free_real(float v);
std::string free_double(double v);

// " " + text: a free-format record.
inline std::string free_line(std::string_view s) { return " " + std::string(s); }

// label padded with blanks so that value starts in column 33.
std::string summary_line(std::string_view label, std::string_view value);

// Text without trailing blanks.
std::string_view rtrim(std::string_view s);

// The lines of a text, each without its '\n': a last line without one is a
// line too; the nothing after a closing '\n' is not. The views point into
// `text`.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace vrx
