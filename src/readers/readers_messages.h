// Message lines of the input readers, as a free-format write renders them:
// one blank, the label, an integer right-aligned in 12 characters or a real
// in general format in 15 characters with 7 significant digits.
#pragma once
#include <string>
#include <string_view>

namespace vrx {

std::string list_int(long long v);  // I12
std::string list_real(float v);     // G15.7
inline std::string file_line(std::string_view file) { return " " + std::string("  File: ") + std::string(file); }
inline std::string path_line(std::string_view path) { return " " + std::string("  Path: ") + std::string(path); }
inline std::string step_line(int step) { return " " + std::string("  Time step: ") + list_int(step); }
inline std::string at_line(int line) { return " " + std::string("  at line") + list_int(line); }
// True when the file exists (a regular file or anything but a directory).
bool reader_file_exists(const std::string& file);

}  // namespace vrx
