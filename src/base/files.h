// File-name and string helpers. Both "/" and "\" separate directories.
#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// Splits a path at its last separator and the last dot of the file name:
// "runs/inlet/grid.h5" -> "runs/inlet/", "grid", "h5".
void FILE_SPLIT_PATH(std::string_view path, std::string& dir, std::string& base, std::string& ext);
std::string FILE_DIR(std::string_view path);  // up to and including the last separator
std::string FILE_EXT(std::string_view path);  // after the last dot of the file name
// A name written from the root: "/...", "\\..." or a drive, "C:...".
bool file_name_absolute(std::string_view name);
// Where a name a card (or an input file) gives lies: an absolute name as it
// stands; a relative one, bare or with folders in it, counted from `folder`
// (the folder of the file that gives the name, with its closing separator;
// "" for the working folder), whatever folder the run is started from.
std::string file_in_folder(std::string_view folder, std::string_view name);
// A regular file is there (a folder, a pipe or a device is not: no reader
// may wait on one or read one without end; see INPUT_FILE).
bool file_exists(const std::string& path);
// The real path of a file, existing or not, with links (one that leads to
// no file yet among them), "." and ".." resolved; never throws. A path whose folder cannot be resolved is
// returned as it is written, made absolute.
std::filesystem::path file_real_path(const std::string& path);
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

// The run locks. Every file a run writes is held, before anything is
// written there, by a lock of its exact name in the lock file
// "VRX_RUN.lock" of its folder, for the life of the process and released by
// the system however the process ends (a killed run leaves no lock behind).
// Runs writing different files of one folder each hold their own, whatever
// the names; a second run that would write a file another run holds stops
// at once with a message naming the lock, the process that holds it and the
// file that process was started with, before it writes anything there. The
// lock file lists the processes holding locks in it with their run files
// and the names each holds; a process that ends by returning or exiting
// takes its lines away (a killed run's lines no longer count and go at the
// next change of the list).
struct FILE_RUN_LOCK {
  int fd = -1;
  std::string path;
  std::vector<std::string> names;  // the files the process holds in the folder
  bool whole = false;              // the folder held whole
};
struct FILE_RUN_LOCK_DATA {
  std::vector<FILE_RUN_LOCK> held;  // the lock files open
  std::string run_file;             // written into every lock file the run takes a lock in
  bool started = false;
};
inline FILE_RUN_LOCK_DATA run_lock;
// The start of a run: `run_file` is the file it is started with (its
// control file, or the wave simulation file of a wave run alone). Takes no
// lock itself; gives up every lock the process held before. And a write past
// the process's file-size limit fails (and is reported with the file's name)
// instead of killing the process.
void FILE_RUN_START(const std::string& run_file);
// Takes the run lock of one more file the run writes, `name` in `folder`
// (an output, a hot-start or diagnostic file, a file of the wave model; the
// whole folder when `name` is empty), before anything is written there. A
// file whose lock the process holds already, its folder named whatever way,
// is passed. Another process holding it (or the folder whole, or, for the
// whole folder, any file of it) stops the run with a message naming that
// lock, its holder and `written` (what the file is and its path), as a file
// this run would write there or, with `removes`, only remove. A folder that
// does not exist, or where the lock file cannot be made or written
// (read-only, not the user's, a full disk), stops the run naming the folder
// and why. A process that has started no run takes no lock.
void FILE_RUN_HOLD(const std::string& folder, const std::string& written, const std::string& name,
                   bool removes = false);
// The end of a process that stops without returning or exiting (a fatal
// error from a worker thread): its lines go from each lock file's list, as
// at an exit.
void FILE_RUN_END();
// A run lock file that a live process holds locks in (by any of its names,
// a hard link among them): the list of another run, never to be written.
bool FILE_RUN_LOCK_IN_USE(const std::string& path);
// The same without stopping: "" when the lock is taken (or held already, or
// no run has started), else why not, as a line of a message.
std::string FILE_RUN_TRY_HOLD(const std::string& folder, const std::string& name);

// The one way in for every input file.
//
// Every reader opens its input through INPUT_FILE (text and binary files) or
// checks it with input_check (files a library opens itself, HDF5). Both
// refuse, naming the card that gave the file and the file, anything that is
// not a regular file: a folder, a named pipe, a device such as /dev/zero, a
// socket, a link that leads back to itself. A file larger than a file of its
// kind can hold is refused too, and no reader is handed more bytes than that
// (a file that grows while it is read ends at the limit). The limits are
// generous: the largest real inputs of each kind fit many times over.
namespace input_bytes {
constexpr std::uintmax_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
constexpr std::uintmax_t control = 64 * MiB;     // control file, nesting parent's control file
constexpr std::uintmax_t small_text = 16 * MiB;  // wave .sim/.opt and side files, observation lists
constexpr std::uintmax_t series = 1 * GiB;       // curves (.xys, .tsd), met station files, .bid
constexpr std::uintmax_t wave_field = 2 * GiB;   // wave .dep/.eng/.cur and fields (read whole)
constexpr std::uintmax_t grid = 8 * GiB;         // .cart, .tel, .2dm, fort.14
constexpr std::uintmax_t dataset = 64 * GiB;     // ASCII datasets, fort.63/64, wind fields, caches
constexpr std::uintmax_t hdf5 = UINTMAX_MAX;     // HDF5 files: the library reads what it indexes
}  // namespace input_bytes

// Checks that `path` names a regular file no larger than max_bytes. False
// when nothing is found there, or a folder on its way may not be searched
// (the caller reports it in its own words; a file that may not be read
// passes here and fails at its open); a fatal error, naming `card` (the card, or the block
// and card, that named the file) and the file, for anything else.
bool input_check(const std::string& path, std::string_view card,
                 std::uintmax_t max_bytes = input_bytes::dataset);
// The files input_check has passed (every input a reader opens or a library
// reads), each path once as it was written, with what named it: the files
// the run has read so far, held against the files it writes.
struct INPUT_FILE_READ {
  std::string path, card;
};
const std::vector<INPUT_FILE_READ>& input_files_read();
// What keeps `path` from being read as an input file, as input_check would
// say it ("It is a named pipe (FIFO), not a file", a link that leads back to
// itself, ...), without stopping; "" for a regular file and for nothing
// there (the caller says "not found" in its own words).
std::string input_kind_problem(const std::string& path);

// An input file opened through the one opener, read as a stream. open()
// checks as input_check does, then opens the file without waiting on it
// (a named pipe with no writer cannot hold the run) and checks what it has
// opened once more. A file is read as text unless set_binary() is called
// before its first read. A text's byte-order mark (EF BB BF, before its
// first byte) is read as nothing. A text ends at a DOS end-of-file byte
// (0x1A), which older editors write after the last line, where nothing but
// white space (and more such bytes) follows it; a text that goes on after
// one is refused, a fatal error naming the file, the byte's line and the
// line of the text after it, at the read that meets the byte (nothing after
// the byte is read as data without a word).
class INPUT_FILE : public std::istream {
 public:
  INPUT_FILE();
  INPUT_FILE(const std::string& path, std::string_view card, std::uintmax_t max_bytes = input_bytes::dataset);
  ~INPUT_FILE() override;
  INPUT_FILE(const INPUT_FILE&) = delete;
  INPUT_FILE& operator=(const INPUT_FILE&) = delete;
  bool open(const std::string& path, std::string_view card, std::uintmax_t max_bytes = input_bytes::dataset);
  bool is_open() const { return buf_.fd >= 0; }
  // Every byte of the file is read, a byte-order mark and an end-of-file byte too.
  void set_binary() { buf_.binary = true; }
  void close();
  // Back to the first byte.
  void rewind_file();
  // Up to n bytes straight into p; 0 at the end of the file.
  std::size_t read_some_bytes(char* p, std::size_t n);
  // Size of the file when it was opened.
  std::uintmax_t size() const { return buf_.size; }
  const std::string& path() const { return buf_.path; }

 private:
  struct Buf : std::streambuf {
    int fd = -1;
    std::string path, card;
    std::uintmax_t size = 0, limit = 0, taken = 0;
    bool binary = false;  // else text: it ends at an end-of-file byte
    bool ended = false;   // the end-of-file byte of a text was met
    char data[1 << 16];
    int_type underflow() override;
    std::streamsize xsgetn(char* p, std::streamsize n) override;
    std::size_t raw_read(char* p, std::size_t n);
    // The end-of-file byte of a text at `offset`: a fatal error when text follows it.
    void end_byte_met(std::uintmax_t offset);
    void empty() { setg(data, data, data); }
  } buf_;
};

// The whole of an input file as one string (small files only: the kind's
// limit bounds it). False as input_check is false.
bool input_read_all(const std::string& path, std::string_view card, std::uintmax_t max_bytes,
                    std::string& text);

void STR_UNDERSCORE_TO_BLANK(std::string& s);
void STR_UPPER(std::string& s);
void STR_LOWER(std::string& s);
std::string str_upper(std::string_view s);
std::string str_lower(std::string_view s);
int STR_LEN_TRIM(std::string_view s);
void STR_UNQUOTE(std::string& s);  // the text between its first pair of double quotes

}  // namespace vrx
