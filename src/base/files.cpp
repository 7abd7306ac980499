#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <system_error>

#include "base/diag.h"
#include "base/text_format.h"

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

std::string FILE_EXT(std::string_view path) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(path, dir, base, ext);
  return ext;
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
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
// At the end of the process (a return from main or an exit, a fatal error's
// among them): the lock file is emptied while the lock is still held, then
// released. A killed run leaves its process id in the file; the lock itself
// goes with the process.
void release_run_lock() {
  FILE_RUN_LOCK_DATA& l = run_lock;
  if (l.fd < 0) return;
  if (::ftruncate(l.fd, 0) != 0) {
    // the lock is released all the same
  }
  ::close(l.fd);
  l.fd = -1;
}
}  // namespace

void FILE_RUN_START(const std::string& folder) {
  std::signal(SIGXFSZ, SIG_IGN);
  static const bool at_exit = std::atexit(release_run_lock) == 0;
  (void)at_exit;
  FILE_RUN_LOCK_DATA& l = run_lock;
  const std::string path = folder + "VRX_RUN.lock";
  if (l.fd >= 0 && l.path == path) return;
  release_run_lock();  // the lock of the folder before
  l.fd = -1;
  l.path.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    diag_file_data.diag_file.clear();  // the folder is not this run's to write in
    DIAG_ERROR("Could not open the run lock: " + path, "  " + std::string(std::strerror(err)));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    std::string pid = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    // Nothing of this run goes into the other run's diagnostic file.
    diag_file_data.diag_file.clear();
    if (err == EWOULDBLOCK)
      DIAG_ERROR("Another run is writing in this folder: " + (folder.empty() ? std::string("./") : folder),
                 "  Its lock: " + path + (pid.empty() ? std::string() : " (process " + pid + ")"),
                 "  Start this run when that one has ended, or in another folder.");
    DIAG_ERROR("Could not take the run lock: " + path, "  " + std::string(std::strerror(err)));
  }
  // The holder's process id, for the message of a run turned away.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)written;  // the lock holds without the id too
  }
  l.fd = fd;
  l.path = path;
}

}  // namespace vrx
