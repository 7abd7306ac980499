// The undo journal of the files this library writes: an HDF5 file driver
// over plain POSIX reads and writes that, before it overwrites a byte the
// file held when it was opened, copies that byte's old value to the file's
// journal "<file>.undo". The journal is removed when the file is closed, so
// every open-write-close of a file is whole: a process killed part-way
// through HDF5's scattered writes of metadata and values (which would leave
// the file unreadable, or one dataset a row longer than another) leaves
// its journal behind, and the next open of the file puts the old bytes back
// and cuts the file to its old length before anything reads it.
//
// A journal belongs to one file and one write. It records the file it
// protects (device and inode) and where the file stood after the journal's
// last word: its length and modification time, and the one write or cut
// that was about to be made (its range and a check sum of the bytes of its
// first page, which a write stopped by a kill has always reached when it
// changed the file at all). A journal is applied only to the file that
// matches it: the same file, no shorter than before the pending write, no
// longer than that write leaves it and not older. Another file put under
// the name since (a backup copied back, in place or as a new file, a file
// of another run) keeps its bytes, and the journal is set aside under a
// name of its own with a notice naming both. A writer holds a lock on its
// file (flock) from its open to its close: no process rolls back or reads
// a file that a live writer holds. A journal appears at its name with its
// header whole, and a file begun by a writer appears at its name only once
// its journal is there (both are made without a name and linked in), so a
// file at the journal's name that does not begin with a journal's mark (an
// empty file among them) is not a journal: never removed or applied.
//
// Journal: "VRXUNDO2", the file's length at open (8 bytes), whether the
// file was created by this open (8), its device (8) and inode (8), the
// state slot (the pending change: 0 none, 1 a write, 2 a cut, 3 the
// journal being applied; the length
// and modification time, seconds and nanoseconds, before it; its first and
// last offset; the check sum; 8 bytes each), then records of the offset
// (8), the length (8) and the old bytes. A record written only in part
// belongs to an overwrite that had not begun (the old bytes are written
// first); a header written only in part belongs to a file not yet touched.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "xmdf/xmdf_private.h"

namespace vrx {

namespace {

constexpr char kMagic[8] = {'V', 'R', 'X', 'U', 'N', 'D', 'O', '2'};
constexpr char kMagicOld[8] = {'V', 'R', 'X', 'U', 'N', 'D', 'O', '1'};
constexpr std::size_t kSlot = 40;     // offset of the state slot
constexpr std::size_t kSlotSize = 56;
constexpr std::size_t kHeader = kSlot + kSlotSize;
constexpr std::uint64_t kPage = 4096;
enum : std::uint64_t { kNone = 0, kWrite = 1, kCut = 2, kApplying = 3 };

std::string journal_of(const std::string& path) { return path + ".undo"; }

// Files open for writing through the driver in this process (device,
// inode): HDF5 opens a file that is already open a second time to compare
// it, and that open must neither roll it back nor wait for its lock.
std::map<std::pair<dev_t, ino_t>, int>& open_for_writing() {
  static std::map<std::pair<dev_t, ino_t>, int> m;
  return m;
}

void default_notice(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
}
XfaNoticeFn& notice_fn() {
  static XfaNoticeFn fn = default_notice;
  return fn;
}
void notice(const std::vector<std::string>& lines) { (notice_fn() ? notice_fn() : default_notice)(lines); }

bool write_all(int fd, const void* buf, std::size_t n, off_t at) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = at >= 0 ? pwrite(fd, p, n, at) : write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    if (at >= 0) at += w;
  }
  return true;
}

bool read_all(int fd, void* buf, std::size_t n, off_t at) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t r = pread(fd, p, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {  // past the end: zeros
      std::memset(p, 0, n);
      return true;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return true;
}

void put64(std::vector<unsigned char>& b, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
void put64(unsigned char* p, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
std::uint64_t get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

// FNV-1a over a run of bytes.
std::uint64_t check_sum(const unsigned char* p, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}
// The part of a write [a, b) that lies in its first page of the file.
std::uint64_t first_page_end(std::uint64_t a, std::uint64_t b) { return std::min(b, (a / kPage + 1) * kPage); }

// Where a file stands: its length and modification time.
struct Stamp {
  std::uint64_t size = 0, sec = 0, nsec = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

// A free name beside the journal to set it aside under.
std::string aside_name(const std::string& jpath) {
  for (int k = 1;; ++k) {
    const std::string n = jpath + ".unmatched" + (k > 1 ? std::to_string(k) : std::string());
    struct stat st {};
    if (lstat(n.c_str(), &st) != 0) return n;
  }
}

// Sets a journal that does not belong to the file now at its name aside.
int set_aside(const std::string& path, const std::string& jpath, const std::string& why) {
  const std::string to = aside_name(jpath);
  if (rename(jpath.c_str(), to.c_str()) != 0) return XMDF_ERR_GENERIC;
  notice({"The undo journal beside a file does not belong to it and was not applied: " + jpath,
          "  File: " + path, "  " + why, "  The file keeps its bytes; the journal was set aside as: " + to});
  return 0;
}

// True when j begins with a journal's mark. A journal is put at its name
// with its header whole (journal_open), so an empty file or a few bytes
// there are some other file's: never applied, never removed.
bool starts_as_journal(const std::vector<unsigned char>& j) {
  return j.size() >= 8 && (std::memcmp(j.data(), kMagic, 8) == 0 || std::memcmp(j.data(), kMagicOld, 8) == 0);
}

}  // namespace

void xfaNoticeSet(XfaNoticeFn fn) { notice_fn() = fn; }

namespace {
void (*last_exit_fn)() = nullptr;
}  // namespace

void xfaLastExitSet(void (*fn)()) { last_exit_fn = fn; }

void xfaLastExit() {
  if (void (*fn)() = last_exit_fn) {
    last_exit_fn = nullptr;
    fn();
  }
}

int xfaJournalKind(std::string_view path_view) {
  const std::string jpath = journal_of(std::string(path_view));
  struct stat js {};
  if (lstat(jpath.c_str(), &js) != 0) return 0;
  if (!S_ISREG(js.st_mode)) return -1;
  const int fd = open(jpath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<unsigned char> head(8, 0);
  const ssize_t n = pread(fd, head.data(), 8, 0);
  close(fd);
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return starts_as_journal(head) ? 1 : -1;
}

int xfaFileRecover(std::string_view path_view) {
  const std::string path(path_view), jpath = journal_of(path);
  struct stat js {};
  if (lstat(jpath.c_str(), &js) != 0) return 0;
  if (!S_ISREG(js.st_mode)) return 0;  // not a journal: left alone
  struct stat ds {};
  const bool data_exists = stat(path.c_str(), &ds) == 0;
  if (data_exists && open_for_writing().count({ds.st_dev, ds.st_ino})) return 0;
  // The file's lock: a writer of another process holds it from its open to
  // its close, and its journal is its own.
  int fd = -1;
  if (data_exists) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return XMDF_ERR_GENERIC;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return errno == EWOULDBLOCK ? XMDF_ERR_BUSY : XMDF_ERR_GENERIC;
    }
    if (fstat(fd, &ds) != 0) {
      close(fd);
      return XMDF_ERR_GENERIC;
    }
  }
  const auto done = [&fd](int r) {
    if (fd >= 0) close(fd);
    return r;
  };
  const int jfd = open(jpath.c_str(), O_RDONLY | O_CLOEXEC);
  if (jfd < 0) return done(XMDF_ERR_GENERIC);
  struct stat jst {};
  if (fstat(jfd, &jst) != 0) {
    close(jfd);
    return done(XMDF_ERR_GENERIC);
  }
  std::vector<unsigned char> j(static_cast<std::size_t>(jst.st_size));
  const bool got = read_all(jfd, j.data(), j.size(), 0);
  close(jfd);
  if (!got) return done(XMDF_ERR_GENERIC);
  if (!starts_as_journal(j)) return done(0);  // a file that is not a journal: never touched
  if (std::memcmp(j.data(), kMagic, 8) != 0)  // a journal of an earlier writer: it names no file
    return done(set_aside(path, jpath, "It is of an earlier format that does not say which file it belongs to."));
  if (j.size() < kHeader) {
    // The header was not written whole (a writer that put the journal at
    // its name before its header): the file was not touched.
    return done(unlink(jpath.c_str()) == 0 ? 0 : XMDF_ERR_GENERIC);
  }
  const std::uint64_t base = get64(j.data() + 8);
  const bool created = get64(j.data() + 16) != 0;
  const std::uint64_t dev = get64(j.data() + 24), ino = get64(j.data() + 32);
  const unsigned char* slot = j.data() + kSlot;
  const std::uint64_t op = get64(slot);
  const Stamp before{get64(slot + 8), get64(slot + 16), get64(slot + 24)};
  const std::uint64_t pa = get64(slot + 32), pb = get64(slot + 40), sum = get64(slot + 48);
  if (!data_exists) {
    // The file is gone: nothing to put back.
    return done(unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC);
  }
  // The file is the journal's when it is the same file (device and inode)
  // and stands where the journal last saw it, or where the change it was
  // about to make left it.
  bool ours = dev == static_cast<std::uint64_t>(ds.st_dev) && ino == static_cast<std::uint64_t>(ds.st_ino);
  std::string why = "It belongs to another file (device " + std::to_string(dev) + ", inode " + std::to_string(ino) +
                    "; the file now at the name: device " + std::to_string(ds.st_dev) + ", inode " +
                    std::to_string(ds.st_ino) + ").";
  // A journal being applied when its process stopped: applying it again
  // puts back the same bytes.
  if (ours && op != kApplying && !(stamp_of(ds) == before)) {
    const auto now = static_cast<std::uint64_t>(ds.st_size);
    // The pending change was the file's last: the file is no shorter than
    // before it, no longer than it leaves the file, and not older.
    const Stamp after = stamp_of(ds);
    const bool may_follow = after.sec > before.sec || (after.sec == before.sec && after.nsec >= before.nsec);
    if (!may_follow) {
      ours = false;
    } else if (op == kWrite && pb > pa && now > pa && now >= before.size && now <= std::max(before.size, pb)) {
      const std::uint64_t e = std::min(first_page_end(pa, pb), now);
      std::vector<unsigned char> b(static_cast<std::size_t>(e - pa));
      ours = read_all(fd, b.data(), b.size(), static_cast<off_t>(pa)) && e == first_page_end(pa, pb) &&
             check_sum(b.data(), b.size()) == sum;
    } else if (op == kCut) {
      ours = now == pa;
    } else {
      ours = false;
    }
    if (!ours)
      why = "The file was changed after the journal's last write (length " + std::to_string(ds.st_size) +
            " bytes; the journal's file had " + std::to_string(before.size) + ").";
  }
  if (!ours) return done(set_aside(path, jpath, why));
  // From here the file changes: the journal says it is being applied, so
  // that a stop part-way through is put right by the next open.
  if (op != kApplying) {
    const int wfd = open(jpath.c_str(), O_WRONLY | O_CLOEXEC);
    unsigned char mark[8];
    put64(mark, kApplying);
    const bool marked = wfd >= 0 && write_all(wfd, mark, sizeof mark, static_cast<off_t>(kSlot));
    if (wfd >= 0) close(wfd);
    if (!marked) return done(XMDF_ERR_GENERIC);
  }
  if (created) {
    // A file begun by the interrupted write holds nothing whole.
    if (unlink(path.c_str()) != 0) return done(XMDF_ERR_GENERIC);
    return done(unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC);
  }
  struct Rec {
    std::uint64_t at, n;
    std::size_t pos;
  };
  std::vector<Rec> recs;
  for (std::size_t p = kHeader; p + 16 <= j.size();) {
    const std::uint64_t at = get64(j.data() + p), n = get64(j.data() + p + 8);
    if (n > j.size() - p - 16) break;  // written in part: its overwrite never began
    recs.push_back({at, n, p + 16});
    p += 16 + n;
  }
  bool ok = true;
  // Latest first: where a range was saved twice, the first copy (the bytes
  // at open) is the one left.
  for (auto r = recs.rbegin(); ok && r != recs.rend(); ++r)
    ok = write_all(fd, j.data() + r->pos, r->n, static_cast<off_t>(r->at));
  ok = ok && ftruncate(fd, static_cast<off_t>(base)) == 0;
  if (!ok) return done(XMDF_ERR_GENERIC);
  // The journal goes while the file's lock is held.
  const int r = unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC;
  return done(r);
}

namespace {

struct JFile {
  H5FD_t pub;  // first: HDF5 sees this
  int fd = -1;
  haddr_t eoa = 0, eof = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
  int jfd = -1;              // the journal, opened at the first overwrite
  haddr_t base = 0;          // the file's length at open: bytes past it are new
  bool created = false;
  bool writable = false;
  bool failed = false;       // a write failed: the close rolls back
  std::map<haddr_t, haddr_t> saved;  // ranges [a, b) already journalled
};

constexpr haddr_t kMaxAddr = (static_cast<haddr_t>(1) << 62) - 1;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A file opened without a name (O_TMPFILE) is named through /proc: where
// that is missing, files are made at their names.
bool can_link_unnamed() { return access("/proc/self/fd", X_OK) == 0; }

// Gives a file opened without a name the name `to`; fails when a file is
// there.
bool link_in(int fd, const std::string& to) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The state slot: where the file stands now and the change about to be
// made to it (op, [a, b), the check sum of its first page of bytes).
bool slot_write(JFile* f, std::uint64_t op, std::uint64_t a, std::uint64_t b, std::uint64_t sum) {
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return false;
  const Stamp s = stamp_of(st);
  unsigned char v[kSlotSize];
  put64(v, op);
  put64(v + 8, s.size);
  put64(v + 16, s.sec);
  put64(v + 24, s.nsec);
  put64(v + 32, a);
  put64(v + 40, b);
  put64(v + 48, sum);
  return write_all(f->jfd, v, sizeof v, static_cast<off_t>(kSlot));
}

// Where a file system has no unnamed files, a file is made whole under a
// name of its own beside its place and linked in: "<file>.part". Only the
// writer of the file, which holds the file's lock, makes it; one left by a
// stop is not a journal and is removed by the next writer.
std::string part_of(const std::string& path) { return path + ".part"; }

// Opens a new, empty "<name>.part" for `name` (a stand-in left by a stop
// removed first, never opened again: another name of it may be a journal
// set aside).
int part_open(const std::string& name, int mode) {
  const std::string part = part_of(name);
  unlink(part.c_str());
  return open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

// Gives the file at "<name>.part" the name `name`, never over another file
// (a file system without hard links: renamed, when nothing is there).
bool part_link_in(const std::string& name) {
  const std::string part = part_of(name);
  if (link(part.c_str(), name.c_str()) == 0) {
    unlink(part.c_str());  // should it stay, the next writer removes it
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0) return false;
  return rename(part.c_str(), name.c_str()) == 0;
}

// Puts a journal with its header at its name, never over another file (a
// journal left at the name was applied or set aside by the open; anything
// else there is not this library's). The header is written to a file of no
// name, or where the file system has none to "<journal>.part", that is then
// linked in, so that a stop never leaves an empty or partial journal that
// could not be told from another file. A header the disk does not take
// leaves nothing at the journal's name.
bool journal_place(JFile* f, const std::vector<unsigned char>& h) {
  const std::string jpath = journal_of(f->path);
#ifdef O_TMPFILE
  const int tfd = can_link_unnamed() ? open(folder_of(f->path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644) : -1;
  if (tfd >= 0) {
    if (!write_all(tfd, h.data(), h.size(), -1)) {
      close(tfd);
      return false;
    }
    if (link_in(tfd, jpath)) {
      f->jfd = tfd;
      return true;
    }
    const bool taken = errno == EEXIST;
    close(tfd);
    if (taken) return false;
  }
#endif
  const int fd = part_open(jpath, 0644);
  if (fd < 0) return false;
  if (!write_all(fd, h.data(), h.size(), -1) || !part_link_in(jpath)) {
    close(fd);
    unlink(part_of(jpath).c_str());
    return false;
  }
  f->jfd = fd;
  return true;
}

bool journal_open(JFile* f) {
  if (f->jfd >= 0) return true;
  std::vector<unsigned char> h(kMagic, kMagic + 8);
  put64(h, f->base);
  put64(h, f->created ? 1 : 0);
  put64(h, static_cast<std::uint64_t>(f->dev));
  put64(h, static_cast<std::uint64_t>(f->ino));
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return false;
  const Stamp s = stamp_of(st);
  put64(h, kNone);
  put64(h, s.size);
  put64(h, s.sec);
  put64(h, s.nsec);
  put64(h, 0);
  put64(h, 0);
  put64(h, 0);
  return journal_place(f, h);
}

// Saves the old bytes of [a, b) (within the file's length at open) that
// are not yet in the journal.
bool journal_save(JFile* f, haddr_t a, haddr_t b) {
  b = std::min(b, f->base);
  if (a >= b) return true;
  std::vector<std::pair<haddr_t, haddr_t>> gaps;
  haddr_t cur = a;
  auto it = f->saved.upper_bound(a);
  if (it != f->saved.begin()) {
    auto prev = std::prev(it);
    if (prev->second > cur) cur = prev->second;
  }
  for (; cur < b; ++it) {
    const haddr_t next = it == f->saved.end() ? b : std::min(b, it->first);
    if (next > cur) gaps.emplace_back(cur, next);
    if (it == f->saved.end()) break;
    cur = std::max(cur, it->second);
  }
  if (gaps.empty()) return true;
  if (!journal_open(f)) return false;
  for (const auto& [ga, gb] : gaps) {
    std::vector<unsigned char> rec;
    rec.reserve(16 + (gb - ga));
    put64(rec, ga);
    put64(rec, gb - ga);
    rec.resize(16 + (gb - ga));
    if (!read_all(f->fd, rec.data() + 16, gb - ga, static_cast<off_t>(ga))) return false;
    if (!write_all(f->jfd, rec.data(), rec.size(), -1)) return false;
    f->saved[ga] = gb;
  }
  // Merge the ranges so that lookups stay short.
  std::map<haddr_t, haddr_t> merged;
  for (const auto& [sa, sb] : f->saved) {
    if (!merged.empty() && std::prev(merged.end())->second >= sa)
      std::prev(merged.end())->second = std::max(std::prev(merged.end())->second, sb);
    else
      merged[sa] = sb;
  }
  f->saved.swap(merged);
  return true;
}

H5FD_t* j_open(const char* name, unsigned flags, hid_t, haddr_t maxaddr) {
  if (!name || !*name || maxaddr == 0) return nullptr;
  const std::string path(name);
  if (xfaFileRecover(path) < 0) return nullptr;
  const bool writable = (flags & H5F_ACC_RDWR) != 0;
  struct stat before {};
  const bool existed = stat(name, &before) == 0;
  int oflags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (flags & H5F_ACC_CREAT) oflags |= O_CREAT;
  if (flags & H5F_ACC_EXCL) oflags |= O_EXCL;
  // A new file is begun without a name and named once its journal is in
  // place: a stop never leaves at the name a file begun without the
  // journal that removes it.
  int fd = -1;
  bool unnamed = false, part = false;
  if (writable && (flags & H5F_ACC_CREAT) && !existed) {
#ifdef O_TMPFILE
    if (can_link_unnamed()) {
      fd = open(folder_of(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      unnamed = fd >= 0;
    }
#endif
    // Without unnamed files, begun as "<file>.part".
    if (fd < 0) {
      fd = part_open(path, 0666);
      part = fd >= 0;
    }
  }
  if (fd < 0) fd = open(name, oflags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  // A file another process is writing is neither written nor read here:
  // its bytes are not whole until that writer's close. A writer holds the
  // file's lock to its close; this process's own second open of a file it
  // writes (HDF5 compares files so) needs none.
  if (!open_for_writing().count({st.st_dev, st.st_ino})) {
    if (flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      close(fd);
      return nullptr;
    }
    if (!writable) flock(fd, LOCK_UN);
  }
  // A "<file>.part" or "<file>.undo.part" a stop left (made at its name,
  // or linked to it with the first name not yet removed) is taken up by
  // this writer, which holds the file's lock: the name goes, the file it
  // names (this one, a journal) stays.
  if (writable) {
    if (!part) unlink(part_of(path).c_str());
    unlink(part_of(journal_of(path)).c_str());
  }
  if ((flags & H5F_ACC_TRUNC) && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  if ((flags & H5F_ACC_TRUNC) && fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  auto* f = new JFile();
  f->fd = fd;
  f->path = path;
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->eof = static_cast<haddr_t>(st.st_size);
  f->base = f->eof;
  f->writable = writable;
  f->created = writable && (!existed || (flags & H5F_ACC_TRUNC));
  if (writable) {
    ++open_for_writing()[{f->dev, f->ino}];
    // A file begun here is removed if its first close is not reached.
    const bool placed = !f->created || journal_open(f);
    if (!placed || (unnamed && !link_in(fd, path)) || (part && !part_link_in(path))) {
      --open_for_writing()[{f->dev, f->ino}];
      if (f->jfd >= 0) {
        close(f->jfd);
        unlink(journal_of(path).c_str());
      }
      if (part) unlink(part_of(path).c_str());
      else if (!existed && !unnamed) unlink(name);
      close(fd);
      delete f;
      return nullptr;
    }
  }
  return &f->pub;
}

void forget(JFile* f) {
  if (!f->writable) return;
  auto& m = open_for_writing();
  auto it = m.find({f->dev, f->ino});
  if (it != m.end() && --it->second <= 0) m.erase(it);
}

herr_t j_close(H5FD_t* file) {
  auto* f = reinterpret_cast<JFile*>(file);
  bool ok = true;
  if (f->jfd >= 0) ok = close(f->jfd) == 0;
  if (f->writable && f->jfd >= 0 && !f->failed && ok) {
    // The journal goes while the file's lock is held: no other process
    // sees the whole file with its journal beside it.
    ok = unlink(journal_of(f->path).c_str()) == 0;
    ok = close(f->fd) == 0 && ok;
    forget(f);
  } else {
    ok = close(f->fd) == 0 && ok;
    forget(f);
    if (f->writable && f->jfd >= 0) {
      // Part of this open's writing failed: the file goes back to its state
      // at open rather than keep a record written in part.
      xfaFileRecover(f->path);
      ok = false;
    }
  }
  delete f;
  return ok ? 0 : -1;
}

int j_cmp(const H5FD_t* a, const H5FD_t* b) {
  const auto* x = reinterpret_cast<const JFile*>(a);
  const auto* y = reinterpret_cast<const JFile*>(b);
  if (x->dev != y->dev) return x->dev < y->dev ? -1 : 1;
  if (x->ino != y->ino) return x->ino < y->ino ? -1 : 1;
  return 0;
}

herr_t j_query(const H5FD_t*, unsigned long* flags) {
  if (flags)
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
             H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE | H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
  return 0;
}

haddr_t j_get_eoa(const H5FD_t* file, H5FD_mem_t) { return reinterpret_cast<const JFile*>(file)->eoa; }
herr_t j_set_eoa(H5FD_t* file, H5FD_mem_t, haddr_t addr) {
  reinterpret_cast<JFile*>(file)->eoa = addr;
  return 0;
}
haddr_t j_get_eof(const H5FD_t* file, H5FD_mem_t) { return reinterpret_cast<const JFile*>(file)->eof; }

herr_t j_get_handle(H5FD_t* file, hid_t, void** handle) {
  if (!handle) return -1;
  *handle = &reinterpret_cast<JFile*>(file)->fd;
  return 0;
}

herr_t j_read(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buf) {
  auto* f = reinterpret_cast<JFile*>(file);
  if (addr == HADDR_UNDEF || addr + size > f->eoa) return -1;
  return read_all(f->fd, buf, size, static_cast<off_t>(addr)) ? 0 : -1;
}

herr_t j_write(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, const void* buf) {
  auto* f = reinterpret_cast<JFile*>(file);
  if (addr == HADDR_UNDEF || addr + size > f->eoa || !f->writable) return -1;
  const auto* bytes = static_cast<const unsigned char*>(buf);
  if (!journal_save(f, addr, addr + size) ||
      (f->jfd >= 0 &&
       !slot_write(f, kWrite, addr, addr + size, check_sum(bytes, first_page_end(addr, addr + size) - addr))) ||
      !write_all(f->fd, buf, size, static_cast<off_t>(addr))) {
    f->failed = true;
    return -1;
  }
  if (addr + size > f->eof) f->eof = addr + size;
  return 0;
}

herr_t j_truncate(H5FD_t* file, hid_t, hbool_t) {
  auto* f = reinterpret_cast<JFile*>(file);
  if (f->eoa == f->eof || !f->writable) return 0;
  // Bytes cut off the file's old length are saved first.
  if (f->eoa < f->eof && !journal_save(f, f->eoa, f->eof)) {
    f->failed = true;
    return -1;
  }
  if ((f->jfd >= 0 && !slot_write(f, kCut, f->eoa, f->eoa, 0)) || ftruncate(f->fd, static_cast<off_t>(f->eoa)) != 0) {
    f->failed = true;
    return -1;
  }
  f->eof = f->eoa;
  return 0;
}

H5FD_class_t journal_class() {
  H5FD_class_t c{};
#if H5_VERSION_GE(1, 13, 2)
  // Newer libraries number their drivers: values from 256 are free.
  c.version = H5FD_CLASS_VERSION;
  c.value = static_cast<H5FD_class_value_t>(761);
#endif
  c.name = "vrx_undo_journal";
  c.maxaddr = kMaxAddr;
  c.fc_degree = H5F_CLOSE_WEAK;
  c.open = j_open;
  c.close = j_close;
  c.cmp = j_cmp;
  c.query = j_query;
  c.get_eoa = j_get_eoa;
  c.set_eoa = j_set_eoa;
  c.get_eof = j_get_eof;
  c.get_handle = j_get_handle;
  c.read = j_read;
  c.write = j_write;
  c.truncate = j_truncate;
  // Metadata and raw data from separate free lists, as the POSIX driver.
  const H5FD_mem_t dichotomy[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;
  for (int k = 0; k < H5FD_MEM_NTYPES; ++k) c.fl_map[k] = dichotomy[k];
  return c;
}

}  // namespace

hid_t xfpJournalDriver() {
  static hid_t id = -1;
  if (id >= 0 && H5Iis_valid(id) > 0) return id;
  static const H5FD_class_t cls = journal_class();
  id = H5FDregister(&cls);
  return id;
}

}  // namespace vrx
