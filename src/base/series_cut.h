// A continued run's text series files (save points, observation cells,
// structure and dredging records): where the run goes on from, and the cut
// of each file back to its last whole record at or before that time.
#pragma once
#include <cstddef>
#include <string>

namespace vrx {

struct SERIES_RESUME {
  bool continued = false;  // the run goes on from another run's files
  double hours = -1.0;     // the time it goes on from; negative until known
  double seconds = -1.0;   // the same in seconds (the flow's 8-byte clock)
};
inline SERIES_RESUME series_resume;

// Cuts a text series file back to the end of its last whole record at or
// before `limit` hours (before it when not keep_limit): after the first
// `data_from` bytes (its header), each record is `tokens` values separated
// by blanks or commas and starting with its time, on one or more whole
// lines. The file's times are rounded by their format: `limit` is to be
// the time as the file's writer prints it, read back. A record the file holds only in part (a run stopped
// while writing it) and every record after `limit` are dropped. The file is
// cut in place by its length alone, so a stop during the cut leaves either
// file whole. False when the file cannot be read or cut; a missing file is
// no fault.
bool series_cut(const std::string& path, std::size_t data_from, std::size_t tokens, double limit,
                bool keep_limit = true);

// The byte after the end of the first line of the file's text that starts
// with `marker` (leading blanks ignored); npos when there is none.
std::size_t series_after_line(const std::string& path, const std::string& marker);

}  // namespace vrx
