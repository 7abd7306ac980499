// Writing time-series (TSD) text files, the counterpart of SERIES_TSD_READ:
// a header of two records ("TIME_SERIES" alone, then the series name, its
// units label, the column count, the record count and the reference date),
// then one record of a time and its values per append.
#include <algorithm>
#include <fstream>
#include <span>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/time.h"
#include "readers/readers.h"

namespace vrx {

void OUT_TS_CREATE(const std::string& file, std::string_view name, std::string_view label, int nvalues,
                   int nrecords, double start_day) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  time_dayfrac2cal(start_day, y, mo, d, h, mi, s);
  std::ofstream out(file, std::ios::out | std::ios::trunc);
  if (!out) DIAG_ERROR("Could not create output file: ", file);
  out << "TIME_SERIES\n"
      << "\"" << name << "\"  \"" << label << "\"  " << fmt_I(nvalues + 1, 6) << "  " << fmt_I(nrecords, 6)
      << "  \"" << fmt_I(mo, 2, 2) << "/" << fmt_I(d, 2, 2) << "/" << fmt_I(y, 4, 4) << " " << fmt_I(h, 2, 2)
      << ":" << fmt_I(mi, 2, 2) << ":" << fmt_I(s, 2, 2) << "\"\n";
  if (!out) DIAG_ERROR("Could not write output file: ", file);
}

void OUT_TS_APPEND(const std::string& file, int nvalues, float time, std::span<const float> values) {
  if (!file_exists(file)) DIAG_ERROR("Could not find output file: ", std::string(rtrim(file)));
  std::ofstream out(file, std::ios::out | std::ios::app);
  if (!out) DIAG_ERROR("Could not open output file: ", file);
  const int n = std::min<int>(std::max(nvalues, 0), static_cast<int>(values.size()));
  std::string rec = fmt_F(time, 13, 3) + " ";
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % 10000 == 0) rec += "\n";
    rec += fmt_F(values[static_cast<std::size_t>(i)], 11, 4);
  }
  out << rec << "\n";
  if (!out) DIAG_ERROR("Could not write output file: ", file);
}

}  // namespace vrx
