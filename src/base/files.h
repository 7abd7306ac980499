// File-name and string helpers. Both "/" and "\" separate directories.
#pragma once
#include <string>
#include <string_view>

namespace vrx {

// Splits a path at its last separator and the last dot of the file name:
// "runs/inlet/grid.h5" -> "runs/inlet/", "grid", "h5".
void FILE_SPLIT_PATH(std::string_view path, std::string& dir, std::string& base, std::string& ext);
std::string FILE_DIR(std::string_view path);  // up to and including the last separator
std::string FILE_EXT(std::string_view path);  // after the last dot of the file name
bool file_exists(const std::string& path);    // a regular file (or anything but a directory)
void FILE_DELETE(const std::string& path);    // deletes the file when it exists
// Why a file that a reader could not open cannot be read, as a message line:
// "  No such file", "  It is a directory", "  Permission denied", a file
// that another program holds locked, or, for a file that can be read,
// "  The file is not in the format expected".
std::string file_open_problem(const std::string& path);
// Reserves room on the disk for `bytes` more beyond the end of an existing
// file, leaving its size as it is. False when the disk (or the quota) has no
// such room, or the file would pass the process's file-size limit; for a
// file that does not exist yet, false when its folder's disk has less room.
bool file_reserve_room(const std::string& path, long long bytes);
// Why a write of `bytes` more to `path` failed for want of room, as the
// start of a message line: "The file reached the process's file-size limit
// (ulimit -f: N bytes)" when the process has a limit that the file has
// reached or would pass with them (or the last write failed with EFBIG),
// else "The disk may be full".
std::string file_room_problem(const std::string& path, long long bytes = 65536);

// The start of a run's writing in its folder. It takes the folder's run
// lock: a lock on the file "VRX_RUN.lock" in it, held for the life of the
// process and released by the system however the process ends (a killed
// run leaves no lock behind); a second run in a folder whose lock another
// process holds stops at once with a message naming the lock, before it
// writes anything there. A process holds the lock of one folder at a time.
// The file holds the holder's process id while it runs and is left empty
// when the process ends by returning or exiting (a killed run leaves its id).
// And a write past the process's file-size limit fails (and is reported
// with the file's name) instead of killing the process.
struct FILE_RUN_LOCK_DATA {
  int fd = -1;
  std::string path;
};
inline FILE_RUN_LOCK_DATA run_lock;
void FILE_RUN_START(const std::string& folder);

void STR_UNDERSCORE_TO_BLANK(std::string& s);
void STR_UPPER(std::string& s);
void STR_LOWER(std::string& s);
std::string str_upper(std::string_view s);
std::string str_lower(std::string_view s);
int STR_LEN_TRIM(std::string_view s);
void STR_UNQUOTE(std::string& s);  // the text between its first pair of double quotes

}  // namespace vrx
