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
// Journal: "VRXUNDO1", the file's length at open (8 bytes) and whether the
// file was created by this open (8 bytes), then records of the offset (8),
// the length (8) and the old bytes. A record written only in part belongs
// to an overwrite that had not begun (the old bytes are written first); a
// header written only in part belongs to a file not yet touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "xmdf/xmdf_private.h"

namespace vrx {

namespace {

constexpr char kMagic[8] = {'V', 'R', 'X', 'U', 'N', 'D', 'O', '1'};
constexpr std::size_t kHeader = 24;

std::string journal_of(const std::string& path) { return path + ".undo"; }

// Files open for writing through the driver (device, inode): a file being
// written by this process is never rolled back by another open of it.
std::map<std::pair<dev_t, ino_t>, int>& open_for_writing() {
  static std::map<std::pair<dev_t, ino_t>, int> m;
  return m;
}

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
std::uint64_t get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

int xfaFileRecover(std::string_view path_view) {
  const std::string path(path_view), jpath = journal_of(path);
  struct stat js {};
  if (stat(jpath.c_str(), &js) != 0) return 0;
  struct stat ds {};
  const bool data_exists = stat(path.c_str(), &ds) == 0;
  if (data_exists && open_for_writing().count({ds.st_dev, ds.st_ino})) return 0;
  const int jfd = open(jpath.c_str(), O_RDONLY);
  if (jfd < 0) return XMDF_ERR_GENERIC;
  std::vector<unsigned char> j(static_cast<std::size_t>(js.st_size));
  const bool got = read_all(jfd, j.data(), j.size(), 0);
  close(jfd);
  if (!got) return XMDF_ERR_GENERIC;
  if (j.size() < kHeader || std::memcmp(j.data(), kMagic, 8) != 0) {
    // The header was not written whole: the file was not touched.
    return unlink(jpath.c_str()) == 0 ? 0 : XMDF_ERR_GENERIC;
  }
  const std::uint64_t base = get64(j.data() + 8);
  const bool created = get64(j.data() + 16) != 0;
  if (!data_exists) return unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC;
  if (created) {
    // A file begun by the interrupted write holds nothing whole.
    if (unlink(path.c_str()) != 0) return XMDF_ERR_GENERIC;
    return unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC;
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
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return XMDF_ERR_GENERIC;
  bool ok = true;
  // Latest first: where a range was saved twice, the first copy (the bytes
  // at open) is the one left.
  for (auto r = recs.rbegin(); ok && r != recs.rend(); ++r)
    ok = write_all(fd, j.data() + r->pos, r->n, static_cast<off_t>(r->at));
  ok = ok && ftruncate(fd, static_cast<off_t>(base)) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) return XMDF_ERR_GENERIC;
  return unlink(jpath.c_str()) == 0 ? 1 : XMDF_ERR_GENERIC;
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

bool journal_open(JFile* f) {
  if (f->jfd >= 0) return true;
  f->jfd = open(journal_of(f->path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (f->jfd < 0) return false;
  std::vector<unsigned char> h(kMagic, kMagic + 8);
  put64(h, f->base);
  put64(h, f->created ? 1 : 0);
  return write_all(f->jfd, h.data(), h.size(), -1);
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
  int oflags = writable ? O_RDWR : O_RDONLY;
  if (flags & H5F_ACC_TRUNC) oflags |= O_TRUNC;
  if (flags & H5F_ACC_CREAT) oflags |= O_CREAT;
  if (flags & H5F_ACC_EXCL) oflags |= O_EXCL;
  const int fd = open(name, oflags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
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
    if (f->created && !journal_open(f)) {
      --open_for_writing()[{f->dev, f->ino}];
      close(fd);
      unlink(name);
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
  bool ok = close(f->fd) == 0;
  if (f->jfd >= 0) ok = close(f->jfd) == 0 && ok;
  forget(f);
  if (f->writable && f->jfd >= 0) {
    if (f->failed || !ok) {
      // Part of this open's writing failed: the file goes back to its state
      // at open rather than keep a record written in part.
      xfaFileRecover(f->path);
      ok = false;
    } else {
      ok = unlink(journal_of(f->path).c_str()) == 0;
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
  if (!journal_save(f, addr, addr + size) || !write_all(f->fd, buf, size, static_cast<off_t>(addr))) {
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
  if (ftruncate(f->fd, static_cast<off_t>(f->eoa)) != 0) {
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
