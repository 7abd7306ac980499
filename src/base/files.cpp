#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"

namespace vrx {

namespace {
std::size_t last_sep(std::string_view s) { return s.find_last_of("/\\"); }
}  // namespace

void FILE_SPLIT_PATH(std::string_view path, std::string& dir, std::string& base, std::string& ext) {
  path = rtrim(path);
  dir.clear();
  ext.clear();
  std::size_t p = last_sep(path);
  std::size_t start = 0;
  if (p != std::string_view::npos) {
    dir = std::string(path.substr(0, p + 1));
    start = p + 1;
  }
  std::string_view name = path.substr(start);
  auto d = name.find_last_of('.');
  if (d == std::string_view::npos) {
    base = std::string(name);
  } else {
    ext = std::string(name.substr(d + 1));
    base = std::string(rtrim(name.substr(0, d)));
  }
}

std::string FILE_DIR(std::string_view path) {
  path = rtrim(path);
  std::size_t p = last_sep(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

bool file_name_absolute(std::string_view name) {
  return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':' &&
          ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
}

std::string file_in_folder(std::string_view folder, std::string_view name) {
  if (name.empty() || file_name_absolute(name)) return std::string(name);
  return std::string(folder) + std::string(name);
}

std::string FILE_EXT(std::string_view path) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(path, dir, base, ext);
  return ext;
}

std::filesystem::path file_real_path(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec) abs = fs::path(path);
  fs::path r = fs::weakly_canonical(abs, ec);
  if (ec) return abs.lexically_normal();
  // A link that leads to no file yet: where it leads (a file written
  // through it is made there).
  for (int hops = 0; hops < 40 && fs::is_symlink(r, ec) && !fs::exists(r, ec); ++hops) {
    const fs::path to = fs::read_symlink(r, ec);
    if (ec) break;
    const fs::path next = fs::weakly_canonical(to.is_absolute() ? to : r.parent_path() / to, ec);
    if (ec || next == r) break;
    r = next;
  }
  return r;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool file_reserve_room(const std::string& path, long long bytes) {
  // The process's file-size limit: a write past it would fail in the middle
  // of the library's own writing (or kill the process) and leave the file
  // unreadable.
  struct stat st {};
  const long long size = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
      static_cast<unsigned long long>(size + bytes) > static_cast<unsigned long long>(lim.rlim_cur))
    return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    // A new file: the free room of its folder (the library writes the new
    // file's structure and first step at once).
    struct statvfs fs {};
    const std::string dir = FILE_DIR(path);
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return true;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= static_cast<unsigned long long>(bytes);
  }
  int err = 0;
  if (::fstat(fd, &st) == 0 &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(bytes)) != 0)
    err = errno;
  ::close(fd);
  return !(err == ENOSPC || err == EDQUOT || err == EFBIG);
}

std::string file_room_problem(const std::string& path, long long bytes) {
  const bool efbig = errno == EFBIG;
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    struct stat st {};
    const long long size = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (efbig || static_cast<unsigned long long>(size + bytes) > static_cast<unsigned long long>(lim.rlim_cur))
      return "The file reached the process's file-size limit (ulimit -f: " + std::to_string(lim.rlim_cur) +
             " bytes)";
  }
  return "The disk may be full";
}

void FILE_DELETE(const std::string& path) {
  std::error_code ec;
  if (file_exists(path)) std::filesystem::remove(path, ec);
}

namespace {

std::string card_named(std::string_view card) {
  return card.empty() ? std::string("  Named in the input of the run") : "  Named by: " + std::string(card);
}

[[noreturn]] void input_refused(const std::string& path, std::string_view card, std::string_view why) {
  DIAG_ERROR("Cannot read input file: " + path, card_named(card), "  " + std::string(why));
}

// What is wrong with a file of this status as an input, or "" for a regular file.
std::string not_regular(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "It is a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "It is a named pipe (FIFO), not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "It is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "It is a socket, not a file";
  return "It is not a regular file";
}

std::string too_large(std::uintmax_t size, std::uintmax_t limit) {
  return "It holds " + std::to_string(size) + " bytes, more than a file of its kind can hold (" +
         std::to_string(limit) + " bytes)";
}

// The reason a failed stat or open is fatal, or "" when the file is just
// not there or not ours to read (the caller reports those).
std::string open_errno_problem(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM: return "";
    case ELOOP: return "It is a symbolic link that leads back to itself (or through too many links)";
    case ENAMETOOLONG: return "Its name is too long";
    default: return std::strerror(err);
  }
}

}  // namespace

std::string input_kind_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return open_errno_problem(errno);
  return not_regular(st);
}

namespace {
std::vector<INPUT_FILE_READ>& inputs_read() {
  static std::vector<INPUT_FILE_READ> v;
  return v;
}
void input_noted(const std::string& path, std::string_view card) {
  static std::mutex m;
  const std::lock_guard<std::mutex> g(m);
  static std::unordered_set<std::string> seen;
  if (seen.insert(path).second) inputs_read().push_back({path, std::string(card)});
}
}  // namespace

const std::vector<INPUT_FILE_READ>& input_files_read() { return inputs_read(); }

bool input_check(const std::string& path, std::string_view card, std::uintmax_t max_bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const std::string why = open_errno_problem(errno);
    if (why.empty()) return false;
    input_refused(path, card, why);
  }
  if (const std::string why = not_regular(st); !why.empty()) input_refused(path, card, why);
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    input_refused(path, card, too_large(static_cast<std::uintmax_t>(st.st_size), max_bytes));
  input_noted(path, card);
  return true;
}

INPUT_FILE::INPUT_FILE() : std::istream(nullptr) {
  rdbuf(&buf_);
  // A fatal report raised while the buffer reads (a text that goes on after
  // its end-of-file byte) reaches the caller, not a stream that seems to end.
  exceptions(std::ios::badbit);
}

INPUT_FILE::INPUT_FILE(const std::string& path, std::string_view card, std::uintmax_t max_bytes)
    : INPUT_FILE() {
  open(path, card, max_bytes);
}

INPUT_FILE::~INPUT_FILE() { close(); }

void INPUT_FILE::close() {
  if (buf_.fd >= 0) ::close(buf_.fd);
  buf_.fd = -1;
  buf_.empty();
  // Closed, it reads nothing; a read that a fatal report broke off (badbit,
  // which throws) leaves no state that would throw again here, as the stream
  // is closed while that report unwinds.
  clear((rdstate() & ~std::ios::badbit) | std::ios::failbit);
}

bool INPUT_FILE::open(const std::string& path, std::string_view card, std::uintmax_t max_bytes) {
  close();
  buf_.path = path;
  buf_.card = std::string(card);
  if (!input_check(path, card, max_bytes)) return false;
  // Not waiting on the open: what was checked as a file may have been
  // replaced by a pipe since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const std::string why = open_errno_problem(errno);
    if (why.empty()) return false;
    input_refused(path, card, why);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !not_regular(st).empty() ||
      static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    input_refused(path, card, not_regular(st).empty() ? too_large(static_cast<std::uintmax_t>(st.st_size), max_bytes)
                                                       : not_regular(st));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  buf_.fd = fd;
  buf_.size = static_cast<std::uintmax_t>(st.st_size);
  buf_.limit = max_bytes;
  buf_.taken = 0;
  buf_.ended = false;
  buf_.empty();
  clear();
  return true;
}

void INPUT_FILE::rewind_file() {
  if (buf_.fd < 0) return;
  ::lseek(buf_.fd, 0, SEEK_SET);
  buf_.taken = 0;
  buf_.ended = false;
  buf_.empty();
  clear();
}

std::size_t INPUT_FILE::read_some_bytes(char* p, std::size_t n) {
  const std::streamsize got = buf_.sgetn(p, static_cast<std::streamsize>(n));
  if (got <= 0) setstate(std::ios::eofbit);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

namespace {

// Line of the byte at `offset` of the file (the count of line ends before it, plus one).
std::uintmax_t line_at(int fd, std::uintmax_t offset) {
  std::uintmax_t lines = 1, at = 0;
  char buf[1 << 16];
  while (at < offset) {
    const ssize_t got = ::pread(fd, buf, static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buf, offset - at)),
                                static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    lines += static_cast<std::uintmax_t>(std::count(buf, buf + got, '\n'));
    at += static_cast<std::uintmax_t>(got);
  }
  return lines;
}

// The first byte from `from` on (up to `limit`) that is neither white space
// nor another end-of-file byte, and the rest of its line (up to 60 bytes);
// false when there is none.
bool text_after(int fd, std::uintmax_t from, std::uintmax_t limit, std::uintmax_t& offset, std::string& shown) {
  std::string chunk;
  std::size_t i = 0;
  bool more = true;
  for (;;) {
    // A character whose bytes may run past the chunk: read on first.
    if (more && chunk.size() - i < 4) {
      chunk.erase(0, i);
      from += i;
      i = 0;
      const std::uintmax_t at = from + chunk.size();
      const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(1 << 16, limit > at ? limit - at : 0));
      const std::size_t had = chunk.size();
      chunk.resize(had + want);
      ssize_t got = 0;
      do got = want > 0 ? ::pread(fd, chunk.data() + had, want, static_cast<off_t>(at)) : 0;
      while (got < 0 && errno == EINTR);
      chunk.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      more = got > 0;
      continue;
    }
    if (i >= chunk.size()) return false;
    if (chunk[i] == kDosEndOfFile) {
      ++i;
      continue;
    }
    const std::size_t b = blank_bytes(chunk, i);
    if (b == 0) break;
    i += b;
  }
  offset = from + i;
  std::string rest = chunk.substr(i, 60);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  shown = rest;
  return true;
}

}  // namespace

void INPUT_FILE::Buf::end_byte_met(std::uintmax_t offset) {
  std::uintmax_t text_at = 0;
  std::string text;
  if (!text_after(fd, offset + 1, limit, text_at, text)) return;
  input_refused(path, card,
                "Line " + std::to_string(line_at(fd, offset)) +
                    " holds an end-of-file byte (0x1A), and text follows it: line " +
                    std::to_string(line_at(fd, text_at)) + " begins \"" + text + "\"");
}

std::size_t INPUT_FILE::Buf::raw_read(char* p, std::size_t n) {
  if (fd < 0 || ended) return 0;
  for (;;) {
    // Never past the kind's limit: a file that grew since it was opened ends there.
    if (taken >= limit) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(n, limit - taken));
    const ssize_t got = ::read(fd, p, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    const std::uintmax_t at = taken;  // the offset in the file of p[0]
    taken += static_cast<std::uintmax_t>(got);
    std::size_t k = static_cast<std::size_t>(got);
    if (binary) return k;
    // A byte-order mark before the first byte of a text is nothing.
    std::size_t mark = 0;
    if (at == 0 && k >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      mark = 3;
      k -= 3;
      std::memmove(p, p + 3, k);
      if (k == 0) continue;
    }
    // A text ends at its end-of-file byte where nothing but white space
    // follows it; with text after it, the file is refused, naming both.
    if (const void* eof = std::memchr(p, kDosEndOfFile, k)) {
      const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(eof) - p);
      end_byte_met(at + mark + e);
      ended = true;
      return e;
    }
    return k;
  }
}

INPUT_FILE::Buf::int_type INPUT_FILE::Buf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = raw_read(data, sizeof data);
  setg(data, data, data + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize INPUT_FILE::Buf::xsgetn(char* p, std::streamsize n) {
  std::streamsize done = 0;
  // What the buffer holds first, then large reads straight into p.
  const std::streamsize held = std::min<std::streamsize>(n, egptr() - gptr());
  if (held > 0) {
    std::memcpy(p, gptr(), static_cast<std::size_t>(held));
    gbump(static_cast<int>(held));
    done = held;
  }
  while (done < n) {
    const std::size_t want = static_cast<std::size_t>(n - done);
    if (want < sizeof data) {
      if (underflow() == traits_type::eof()) break;
      const std::streamsize k = std::min<std::streamsize>(static_cast<std::streamsize>(want), egptr() - gptr());
      std::memcpy(p + done, gptr(), static_cast<std::size_t>(k));
      gbump(static_cast<int>(k));
      done += k;
    } else {
      const std::size_t got = raw_read(p + done, want);
      if (got == 0) break;
      done += static_cast<std::streamsize>(got);
    }
  }
  return done;
}

bool input_read_all(const std::string& path, std::string_view card, std::uintmax_t max_bytes,
                    std::string& text) {
  INPUT_FILE in;
  text.clear();
  if (!in.open(path, card, max_bytes)) return false;
  text.reserve(static_cast<std::size_t>(in.size()));
  char chunk[1 << 16];
  while (const std::size_t n = in.read_some_bytes(chunk, sizeof chunk)) text.append(chunk, n);
  return true;
}

void STR_UNDERSCORE_TO_BLANK(std::string& s) {
  for (auto& c : s)
    if (c == '_') c = ' ';
}
void STR_UPPER(std::string& s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}
void STR_LOWER(std::string& s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}
std::string str_upper(std::string_view s) {
  std::string r(s);
  STR_UPPER(r);
  return r;
}
std::string str_lower(std::string_view s) {
  std::string r(s);
  STR_LOWER(r);
  return r;
}
int STR_LEN_TRIM(std::string_view s) { return static_cast<int>(rtrim(s).size()); }

void STR_UNQUOTE(std::string& s) {
  std::string_view u = rtrim(s);
  for (std::size_t i = 0; i + 1 < u.size(); ++i) {
    if (u[i] != '"') continue;
    auto j = u.find('"', i + 1);
    if (j != std::string_view::npos) {
      s = std::string(u.substr(i + 1, j - i - 1));
      return;
    }
  }
}

std::string file_open_problem(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return "  No such file";
  if (std::filesystem::is_directory(st)) return "  It is a directory";
  if (::access(path.c_str(), R_OK) != 0) return "  Permission denied";
  // A program writing the file (HDF5 among them) holds an exclusive lock on
  // it: the file is then busy, not malformed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (busy) return "  The file is locked by another program that is writing it";
  }
  return "  The file is not in the format expected";
}

namespace {
// A folder's lock file holds the run locks of the files in the folder. Its
// text lists, one line each, the processes holding locks there,
// "<process id> <run file>", and the files each holds, "<process id>/<name>"
// ("<process id>/" for a folder held whole; a line break or a backslash in a
// name is written "\n" or "\\"). A line counts while its process lives: each
// process holds for its life a write lock (a POSIX record lock, which the
// system releases however the process ends) on a byte of its own far past
// the text, at kProcAt + its id. The list is read and changed only under a
// lock on its first byte, so that a name is held by one process at a time,
// and only names that are equal meet. A line is added at the list's end
// (and taken away again when the disk does not take it whole); the list is
// cut shorter only by rewriting it in place, blank lines filling its old
// length before it is cut, so that no stop leaves a line of a live process
// broken or lost.
// (The bytes stay below 2^31, within the offsets every lock manager takes.)
constexpr off_t kProcAt = off_t(1) << 30;

// A write lock on [at, at + len): true when taken, else errno tells why.
bool range_lock(int fd, off_t at, off_t len, bool wait) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = len;
  while (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &l) != 0)
    if (errno != EINTR) return false;
  return true;
}
void range_unlock(int fd, off_t at, off_t len) {
  struct flock l {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = len;
  (void)::fcntl(fd, F_SETLK, &l);
}

// The process `pid` holds its byte in the lock file (the caller's own is not
// seen so: its lines are told by their id).
bool process_lives(int fd, long pid) {
  struct flock q {};
  q.l_type = F_WRLCK;
  q.l_whence = SEEK_SET;
  q.l_start = kProcAt + static_cast<off_t>(pid);
  q.l_len = 1;
  return ::fcntl(fd, F_GETLK, &q) == 0 && q.l_type != F_UNLCK;
}

std::string lock_text(int fd) {
  std::string s;
  char buf[4096];
  off_t at = 0;
  while (s.size() < (1u << 20)) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return s;
}

std::string list_escaped(std::string_view s) {
  std::string r;
  for (const char c : s) r += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  return r;
}
std::string list_unescaped(std::string_view s) {
  std::string r;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '\\' && k + 1 < s.size()) {
      ++k;
      r += s[k] == 'n' ? '\n' : s[k];
    } else {
      r += s[k];
    }
  }
  return r;
}

// One line of the list: a holder's run file or a name it holds.
struct ListLine {
  long pid = 0;
  bool name = false;  // else the holder's line
  std::string text;   // the run file, or the name ("" for the folder whole)
};
std::vector<ListLine> list_lines(const std::string& text) {
  std::vector<ListLine> lines;
  for (const std::string_view l : text_lines(text)) {
    std::size_t k = 0;
    long pid = 0;
    while (k < l.size() && l[k] >= '0' && l[k] <= '9' && pid < (1L << 30)) pid = pid * 10 + (l[k++] - '0');
    if (k == 0 || k >= l.size() || pid <= 0 || (l[k] != ' ' && l[k] != '/')) continue;  // blank or not a line of the list
    lines.push_back({pid, l[k] == '/', list_unescaped(l.substr(k + 1))});
  }
  return lines;
}

long self_pid() { return static_cast<long>(::getpid()); }

// Under the list's lock: the list without this process's lines and those of
// processes that have ended, rewritten in place.
void list_compact(int fd) {
  const std::string text = lock_text(fd);
  std::string kept;
  for (const std::string_view l : text_lines(text)) {
    const long pid = std::atol(std::string(l.substr(0, l.find_first_not_of("0123456789"))).c_str());
    if (pid <= 0 || pid == self_pid() || !process_lives(fd, pid)) continue;
    kept.append(l).push_back('\n');
  }
  if (kept == text) return;
  std::string padded = kept;
  padded.resize(std::max(kept.size(), text.size()), '\n');
  if (::pwrite(fd, padded.data(), padded.size(), 0) == static_cast<ssize_t>(padded.size()))
    (void)::ftruncate(fd, static_cast<off_t>(kept.size()));
}

// Under the list's lock: `line` added at the end of the list `text`; false
// (errno set, the list as it was) when the disk does not take it whole.
bool list_append(int fd, const std::string& text, std::string line) {
  if (!text.empty() && text.back() != '\n') line.insert(line.begin(), '\n');
  const ssize_t n = ::pwrite(fd, line.data(), line.size(), static_cast<off_t>(text.size()));
  if (n == static_cast<ssize_t>(line.size())) return true;
  const int err = n < 0 ? errno : ENOSPC;
  (void)::ftruncate(fd, static_cast<off_t>(text.size()));
  errno = err;
  return false;
}

// At the end of the process (a return from main or an exit, a fatal error's
// among them): this process's lines go from each lock file's list while its
// locks are still held; closing the file releases them. A killed run leaves
// its lines, which no longer count.
void release_run_lock() {
  for (FILE_RUN_LOCK& l : run_lock.held) {
    if (l.fd < 0) continue;
    if (range_lock(l.fd, 0, 1, true)) list_compact(l.fd);
    ::close(l.fd);
    l.fd = -1;
  }
  run_lock.held.clear();
}

// The holder of a lock in the way: "process <id>, started with <file>".
std::string lock_holder(const std::vector<ListLine>& lines, long pid) {
  std::string file;
  for (const ListLine& l : lines)
    if (!l.name && l.pid == pid) file = l.text;
  return "process " + std::to_string(pid) + (file.empty() ? std::string() : ", started with " + file);
}

// The lock file of a folder, opened once by the process (a folder named two
// ways has one lock file; a second open and close of it would release the
// process's locks on it), with this process in its list: its entry, or
// nullptr with the reason in `why` ("?" the file cannot be made or
// written, "!" its locks cannot be taken, then the system's words).
FILE_RUN_LOCK* lock_file(const std::string& path, std::string& why) {
  struct stat a {};
  if (::stat(path.c_str(), &a) == 0)
    for (FILE_RUN_LOCK& l : run_lock.held) {
      struct stat b {};
      if (l.fd >= 0 && ::fstat(l.fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return &l;
    }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "?" + std::string(std::strerror(errno));
    return nullptr;
  }
  const auto fail = [&](char kind, const std::string& text) {
    ::close(fd);
    why = kind + text;
    return nullptr;
  };
  if (!range_lock(fd, 0, 1, true)) return fail('!', std::strerror(errno));
  // This process's own byte: free unless a process of this id on another
  // machine holds it.
  if (!range_lock(fd, kProcAt + static_cast<off_t>(self_pid()), 1, false))
    return fail('!', errno == EAGAIN || errno == EACCES
                         ? "Another process of the id " + std::to_string(self_pid()) + " (on another machine) holds locks there"
                         : std::string(std::strerror(errno)));
  // Lines of this id are of an earlier process that has ended.
  list_compact(fd);
  if (!list_append(fd, lock_text(fd), std::to_string(self_pid()) + " " + list_escaped(run_lock.run_file) + "\n"))
    return fail('?', std::strerror(errno));
  range_unlock(fd, 0, 1);
  run_lock.held.push_back({fd, path, {}, false});
  return &run_lock.held.back();
}

// The lock of `name` in the folder's lock file at `path` (of the whole
// folder when `name` is empty): "" when taken, else its holder (or, after
// "?" or "!", the system's reason).
std::string take(const std::string& path, const std::string& name) {
  std::string why;
  FILE_RUN_LOCK* l = lock_file(path, why);
  if (!l) return why;
  if (l->whole || std::find(l->names.begin(), l->names.end(), name) != l->names.end()) return {};
  const int fd = l->fd;
  if (!range_lock(fd, 0, 1, true)) return "!" + std::string(std::strerror(errno));
  const std::string text = lock_text(fd);
  const std::vector<ListLine> lines = list_lines(text);
  for (const ListLine& o : lines)
    if (o.name && o.pid != self_pid() && (name.empty() || o.text.empty() || o.text == name) &&
        process_lives(fd, o.pid)) {
      range_unlock(fd, 0, 1);
      return lock_holder(lines, o.pid);
    }
  if (!list_append(fd, text, std::to_string(self_pid()) + "/" + list_escaped(name) + "\n")) {
    why = "?" + std::string(std::strerror(errno));
    range_unlock(fd, 0, 1);
    return why;
  }
  range_unlock(fd, 0, 1);
  if (name.empty()) l->whole = true;
  else l->names.push_back(name);
  return {};
}

// A folder as a message names it: as written ("./" for the working folder),
// with its full path when it is written from the working folder.
std::string folder_shown(const std::string& folder) {
  const std::string written = folder.empty() ? std::string("./") : folder;
  if (!folder.empty() && folder[0] == '/') return written;
  std::filesystem::path real = file_real_path(folder.empty() ? std::string(".") : folder);
  if (!real.has_filename()) real = real.parent_path();  // written with its closing separator
  return written + " (" + real.string() + ")";
}
}  // namespace

void FILE_RUN_START(const std::string& run_file) {
  std::signal(SIGXFSZ, SIG_IGN);
  static const bool at_exit = std::atexit(release_run_lock) == 0;
  (void)at_exit;
  release_run_lock();  // the locks of the run before
  run_lock.run_file = run_file;
  run_lock.started = true;
}

void FILE_RUN_END() { release_run_lock(); }

bool FILE_RUN_LOCK_IN_USE(const std::string& path) {
  struct stat a {};
  if (::stat(path.c_str(), &a) != 0 || !S_ISREG(a.st_mode)) return false;
  // One this process holds: never opened a second time (closing that would
  // give up its locks there).
  for (const FILE_RUN_LOCK& l : run_lock.held) {
    struct stat b {};
    if (l.fd >= 0 && ::fstat(l.fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A live holder keeps a write lock on a byte of its own past the text
  // (this process's own are not seen so: its lock files are known by their
  // name in its list).
  struct flock q {};
  q.l_type = F_WRLCK;
  q.l_whence = SEEK_SET;
  q.l_start = kProcAt;
  q.l_len = 0;
  const bool held = ::fcntl(fd, F_GETLK, &q) == 0 && q.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

std::string FILE_RUN_TRY_HOLD(const std::string& folder, const std::string& name) {
  // A process that has started no run (a test driving one piece) holds no
  // lock to add to.
  if (!run_lock.started) return {};
  std::error_code ec;
  if (!std::filesystem::is_directory(folder.empty() ? std::string(".") : folder, ec))
    return "The folder is not there: " + (folder.empty() ? std::string("./") : folder);
  const std::string holder = take(folder + "VRX_RUN.lock", name);
  if (holder.empty()) return {};
  if (holder[0] == '?' || holder[0] == '!') return holder.substr(1);
  return "Its lock is held: " + folder + "VRX_RUN.lock (" + holder + ")";
}

void FILE_RUN_HOLD(const std::string& folder, const std::string& written, const std::string& name, bool removes) {
  if (!run_lock.started) return;
  std::error_code ec;
  const std::string shown = folder_shown(folder);
  // The run's first write in the folder: a folder that is not there, or
  // where nothing can be made, stops the run now, not at its first record.
  if (!std::filesystem::is_directory(folder.empty() ? std::string(".") : folder, ec))
    DIAG_ERROR("A folder this run writes in is not there: " + (folder.empty() ? std::string("./") : folder),
               "  This run would write there: " + written, "  Make the folder, or give the file another place.");
  const std::string path = folder + "VRX_RUN.lock";
  const std::string holder = take(path, name);
  if (holder.empty()) return;
  if (holder[0] == '?')
    DIAG_ERROR("A folder this run writes in cannot be written: " + shown, "  " + holder.substr(1),
               "  This run would write there: " + written, "  Its lock file could not be made or written: " + path);
  if (holder[0] == '!')
    DIAG_ERROR("Could not take the run lock of a folder this run writes in: " + shown, "  " + holder.substr(1),
               "  Its lock file: " + path, "  This run would write there: " + written);
  DIAG_ERROR("Another run is writing in a folder this run writes in: " + shown,
             "  Its lock: " + path + " (" + holder + ")",
             std::string(removes ? "  This run would remove there: " : "  This run would write there: ") + written,
             "  Start this run when that one has ended, or give this run's files another folder; the",
             "  run has written and deleted nothing there.");
}

}  // namespace vrx
