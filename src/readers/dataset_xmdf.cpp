// XMDF dataset readers: one step of a scalar or vector dataset on the grid,
// mapped onto the active cells, and float property series.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "readers/readers.h"
#include "readers/readers_messages.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

// Why the group at `path` of an open file cannot be opened: each element of
// the path in turn must be a link (H5Lexists), lead to an object, have an
// object header HDF5 can read and be a group. The first element that fails
// names the reason; an element whose header cannot be read is damaged, and
// nothing beyond it is looked at (HDF5 would read through it).
std::string group_problem(hid_t fid, std::string_view path) {
  // Empty pieces are dropped, so "/a//b/" gives the parts "a" and "b", and a leading or trailing
  // slash makes no difference.
  std::vector<std::string> parts;
  for (std::size_t pos = 0; pos <= path.size();) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) parts.emplace_back(path.substr(pos, next - pos));
    // Stepping past the slash also ends the loop: when no slash is left, next is the path's length
    // and pos becomes one more than that.
    pos = next + 1;
  }
  std::string prefix;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    prefix += "/" + parts[k];
    const bool last = k + 1 == parts.size();
    // Preset to failure, because each query below runs only if the one before it succeeded; a
    // query that was skipped then reads as failed and not as an unset value.
    htri_t link = -1, target = -1;
    herr_t header = -1;
    H5O_info_t info;
    // Failure is an expected answer here, so HDF5's automatic printing of its error stack is
    // switched off around the queries.
    H5E_BEGIN_TRY {
      link = H5Lexists(fid, prefix.c_str(), H5P_DEFAULT);
      if (link > 0) target = H5Oexists_by_name(fid, prefix.c_str(), H5P_DEFAULT);
      if (target > 0) header = H5Oget_info_by_name(fid, prefix.c_str(), &info, H5P_DEFAULT);
    }
    H5E_END_TRY;
    // The tests follow the order of the queries. Zero means HDF5 answered "no", a negative value
    // that it could not answer, so a missing link and a damaged file get different texts.
    if (link == 0) return "The file has no group at that path";
    if (link < 0) {
      // The links of an element are stored in its parent: a failure at "/a/b" is reported for
      // "/a". For the first element the cut would leave an empty string, hence the explicit "/".
      const std::string parent = k == 0 ? "/" : prefix.substr(0, prefix.rfind('/'));
      return "HDF5 could not read the links of the group " + parent + " (a damaged file)";
    }
    if (target == 0) return "The file has no group at that path: the link " + prefix + " leads to no object";
    // This must come before info.type is looked at, since info is filled only when the header was
    // read.
    if (target < 0 || header < 0)
      return last ? "HDF5 could not read the group's header (a damaged file)"
                  : "HDF5 could not read the header of the group " + prefix + " (a damaged file)";
    if (info.type != H5O_TYPE_GROUP) {
      const std::string kind = info.type == H5O_TYPE_DATASET         ? "a dataset"
                               : info.type == H5O_TYPE_NAMED_DATATYPE ? "a named datatype"
                                                                      : "an object of unknown type";
      return last ? "The object at that path is not a dataset group: it is " + kind
                  : "The file has no group at that path: " + prefix + " is " + kind;
    }
  }
  // Reached when each element passed and the group still did not open, or when the path holds no
  // element at all, as with an empty path or "/".
  return "HDF5 could not open the group at that path";
}

// A dataset file and one group in it, open for one call; closing the group
// and then the file happens before any message (or at scope exit).
class DatasetFile {
 public:
  // Opens the file read-only; a file that cannot be opened is fatal.
  explicit DatasetFile(std::string_view file) : file_(xmdf_trimmed(file)) {
    int ierr = 0;
    if (XMDF_FILE_OPEN(file_, fid_, true, ierr) < 0) {
      // Resetting the handle keeps close() from passing a failed one to XMDF_FILE_CLOSE.
      fid_ = -1;
      DIAG_ERROR("Could not open file: ", file_, file_open_problem(file_));
    }
  }
  ~DatasetFile() { close(); }
  // A copy would hold the same handles and close them a second time.
  DatasetFile(const DatasetFile&) = delete;
  DatasetFile& operator=(const DatasetFile&) = delete;
  // Returns false with the reason kept in problem_ if the group does not open; the caller decides
  // whether that is fatal. Damaged chunks do not come back as false but end in an error from here.
  bool open_group(std::string_view path) {
    int ierr = 0;
    path_ = xmdf_trimmed(path);
    if (XMDF_GROUP_OPEN(fid_, path_, gid_, ierr) < 0) {
      gid_ = -1;
      // The reason is worked out now because group_problem needs the file still open; problem_ln()
      // can then be used after close().
      problem_ = group_problem(fid_, path_);
      return false;
    }
    refuse_damaged_chunks(gid_, path_);
    return true;
  }
  // A dataset whose chunk layout exceeds its own dimensions would be read
  // outside HDF5's buffers: stop before any read.
  void refuse_damaged_chunks(hid_t group, const std::string& path) {
    std::string bad, fault;
    int ierr = 0;
    // A failed check that names no dataset is let through; the error is raised only when there is
    // a dataset to report.
    if (XMDF_CHUNKS_CHECK(group, bad, ierr, &fault) >= 0 || bad.empty()) return;
    const std::string f = file_line(file_), p = path_line(path + "/" + bad);
    close();
    DIAG_ERROR(fault, f, p);
  }
  // The group goes before the file that holds it. Setting both handles to -1 makes a second call
  // do nothing, so callers may close early and leave the destructor to run again. The file, path
  // and problem texts stay usable afterwards, but group() does not.
  void close() {
    int ierr = 0;
    if (gid_ >= 0) XMDF_GROUP_CLOSE(gid_, ierr);
    if (fid_ >= 0) XMDF_FILE_CLOSE(fid_, ierr);
    gid_ = fid_ = -1;
  }
  hid_t group() const { return gid_; }
  const std::string& file() const { return file_; }
  const std::string& path() const { return path_; }
  std::string file_ln() const { return file_line(file_); }
  std::string path_ln() const { return path_line(path_); }
  // Why open_group failed, as a message line.
  std::string problem_ln() const { return " " + std::string("  ") + problem_; }

 private:
  std::string file_, path_, problem_;
  hid_t fid_ = -1, gid_ = -1;
};

// A negative cell count is taken as 0, so the conversions to size_t below cannot turn it into a
// huge size.
int nfull() { return std::max(grid_sizes.NCELLS_FULL, 0); }

// A dataset whose values per step differ from the grid's location count is
// most likely another grid's: say so, then read it as it is.
void check_location_count(const DatasetFile& d) {
  int count = 0, ierr = 0;
  // A count that cannot be read gives no warning here; the reading of the values that follows has
  // its own status.
  if (XMDF_VALUE_COUNT(d.group(), count, ierr) < 0 || count == nfull()) return;
  DIAG_WARNING("Number of dataset values differs from the grid", d.file_ln(), d.path_ln(),
               " " + std::string("  Values per time step: ") + list_int(count),
               " " + std::string("  Grid locations: ") + list_int(nfull()));
}

// Values of one step into a full-grid buffer (components of one location
// together); the XMDF status.
int read_step(const DatasetFile& d, int step, int ncomp, std::vector<float>& buf) {
  int ierr = 0;
  const int n = nfull();
  // Sized for the grid and not for the dataset: 4 locations with 2 components give 8 floats, all
  // zero before the read.
  buf.assign(static_cast<std::size_t>(n) * ncomp, 0.0f);
  // A grid without locations counts as a failed read, with the same negative sign as the XMDF
  // errors.
  if (n < 1) return -1;
  if (ncomp == 1) return XMDF_SCALAR_STEP_READ(d.group(), step, n, buf, ierr);
  return XMDF_VECTOR_STEP_READ(d.group(), step, n, ncomp, buf, ierr);
}

// Time of step `step` from the group's "Times"; false when the count or the
// times cannot be read.
bool read_step_time(const DatasetFile& d, int step, double& t) {
  int nt = 0, ierr = 0;
  if (XMDF_TIME_COUNT(d.group(), nt, ierr) < 0 || nt < 1) return false;
  // All times are read to get one of them. Steps count from 1, so step 3 is times[2]; a step
  // outside 1 to nt returns false and leaves t as it was.
  std::vector<double> times(static_cast<std::size_t>(nt));
  if (XMDF_TIMES_READ(d.group(), nt, times, ierr) < 0) return false;
  if (step < 1 || step > nt) return false;
  t = times[static_cast<std::size_t>(step - 1)];
  return true;
}

// On a mesh the datasets hold node values; a cell takes the mean of its
// nodes that hold data.
void map_scal(const std::vector<float>& full, std::span<float> out) {
  // The full buffer holds node values on a mesh and full-grid cell values otherwise; the first
  // needs averaging to cells, the second only the pick of active cells.
  if (grid_sizes.NCELLS_POLY > 0) {
    Array1<float> node(full.size()), cell(static_cast<std::size_t>(grid_sizes.NCELLS));
    std::copy(full.begin(), full.end(), node.data());
    INTERP_NODE2CELL_SCAL(node, cell);
    // The shorter length limits the copy, so an output smaller than NCELLS is not overrun; in a
    // larger one the elements beyond NCELLS keep their values.
    std::copy_n(cell.data(), std::min(cell.size(), out.size()), out.begin());
  } else {
    GRID_FULL2ACT_SCAL(full, out);
  }
}

void map_vec(const std::vector<float>& full, std::span<float> u, std::span<float> v) {
  if (grid_sizes.NCELLS_POLY > 0) {
    // Two floats belong to each node, so a buffer of 10 floats makes a 2 by 5 array. The straight
    // copy keeps the two components of a node side by side, as read_step delivered them.
    Array2<float> node(2, full.size() / 2);
    std::copy(full.begin(), full.end(), node.data());
    const auto nc = static_cast<std::size_t>(grid_sizes.NCELLS);
    Array1<float> cu(nc), cv(nc);
    INTERP_NODE2CELL_VEC(node, cu, cv);
    std::copy_n(cu.data(), std::min(nc, u.size()), u.begin());
    std::copy_n(cv.data(), std::min(nc, v.size()), v.begin());
  } else {
    GRID_FULL2ACT_VEC(full, u, v);
  }
}

// Step 1 of a dataset.
void first_read(std::string_view file, std::string_view path, int ncomp, std::vector<float>& buf,
                int& status) {
  DatasetFile d(file);
  if (!d.open_group(path)) {
    const std::string f = d.file_ln(), p = d.path_ln(), why = d.problem_ln();
    d.close();
    DIAG_ERROR("Could not open dataset from", f, p, why);
  }
  check_location_count(d);
  const int st = read_step(d, 1, ncomp, buf);
  if (st < 0) {
    const std::string f = d.file_ln(), p = d.path_ln();
    d.close();
    // A vector read that fails ends in an error, while a scalar one hands its negative status back
    // to the caller without a message.
    if (ncomp == 2) DIAG_ERROR("Could not read vector dataset from", f, p);
    status = st;
    return;
  }
  status = 0;
}

// A given step and its time.
void step_read(std::string_view file, std::string_view path, int step, int ncomp,
               std::vector<float>& buf, float& time, int& status) {
  DatasetFile d(file);
  if (!d.open_group(path)) {
    // Status values set here: -2 the group did not open, 3 the values could not be read, 4 the
    // values are good but the time is not, 0 all is well. With -2 and 3, time is left unchanged.
    status = -2;
    return;
  }
  check_location_count(d);
  if (read_step(d, step, ncomp, buf) < 0) {
    d.close();
    if (ncomp == 2)
      DIAG_WARNING("Could not read vector time step values", d.file_ln(), d.path_ln(), step_line(step));
    status = 3;
    return;
  }
  double t = 0.0;
  // The time has to be read before close(), since it comes from the open group; the warning about
  // it waits until after.
  const bool have_time = read_step_time(d, step, t);
  d.close();
  if (!have_time) {
    if (ncomp == 2)
      DIAG_WARNING("Could not read time stamp from", d.file_ln(), d.path_ln(), step_line(step));
    else
      DIAG_WARNING("Could not read time stamp from", d.file_ln(), d.path_ln());
    time = -999.0f;
    status = 4;
    return;
  }
  time = static_cast<float>(t);
  status = 0;
}

// The last step, its time and the reference time.
void last_read(std::string_view file, std::string_view path, int ncomp, int& ntimes,
               std::vector<float>& buf, double& reftime, float& time, int& status) {
  DatasetFile d(file);
  if (!d.open_group(path)) {
    status = -2;
    return;
  }
  int n = 0, ierr = 0;
  if (XMDF_TIME_COUNT(d.group(), n, ierr) < 0) {
    d.close();
    DIAG_ERROR("Could not read number of times from", d.file_ln(), d.path_ln());
  }
  check_location_count(d);
  // Steps count from 1, so the number of times is also the number of the last step.
  if (read_step(d, n, ncomp, buf) < 0) {
    d.close();
    DIAG_ERROR(ncomp == 2 ? "Could not read last time step vector values from"
                          : "Could not read last time step scalar values from",
               d.file_ln(), d.path_ln(), step_line(n));
  }
  double t = 0.0, rt = 0.0;
  const bool have_time = read_step_time(d, n, t);
  const bool have_ref = XMDF_REFTIME_READ(d.group(), rt, ierr) >= 0;
  d.close();
  // Set only once the values are in, so a group that does not open leaves ntimes untouched.
  ntimes = n;
  if (!have_time)
    DIAG_WARNING("Could not read times from", d.file_ln(), d.path_ln(), step_line(n));
  if (!have_ref) DIAG_WARNING("Could not read reference time from", d.file_ln(), d.path_ln());
  // A missing time or reference time is no failure: the caller gets a warning, -999 in its place
  // and status 0, and must check for -999 itself.
  time = have_time ? static_cast<float>(t) : -999.0f;
  reftime = have_ref ? rt : -999.0;
  status = 0;
}

// The step nearest a time (the earliest of equally near steps) and the
// reference time.
void time_read(std::string_view file, std::string_view path, float want, int ncomp,
               std::vector<float>& buf, double& reftime, int& status) {
  DatasetFile d(file);
  if (!d.open_group(path)) {
    status = -2;
    return;
  }
  int n = 0, ierr = 0;
  std::vector<double> times;
  // At least one time is required because times[0] starts the search below.
  bool ok = XMDF_TIME_COUNT(d.group(), n, ierr) >= 0 && n >= 1;
  if (ok) {
    times.assign(static_cast<std::size_t>(n), 0.0);
    ok = XMDF_TIMES_READ(d.group(), n, times, ierr) >= 0;
  }
  if (!ok) {
    d.close();
    DIAG_ERROR("Could not read times from", d.file_ln(), d.path_ln());
  }
  int best = 1;
  double dbest = std::fabs(times[0] - want);
  for (int k = 2; k <= n; ++k) {
    const double dk = std::fabs(times[static_cast<std::size_t>(k - 1)] - want);
    // The strict comparison keeps the earlier step on a tie: for times 0, 1 and 2 and a wanted
    // 0.5, steps 1 and 2 are both 0.5 away and step 1 stays.
    if (dk < dbest) {
      dbest = dk;
      best = k;
    }
  }
  check_location_count(d);
  if (read_step(d, best, ncomp, buf) < 0) {
    d.close();
    if (ncomp == 2)
      DIAG_WARNING("Could not read vector time step values", d.file_ln(), d.path_ln(), step_line(best));
    status = 3;
    return;
  }
  double rt = 0.0;
  const bool have_ref = XMDF_REFTIME_READ(d.group(), rt, ierr) >= 0;
  d.close();
  // The nearest step is used however far away it is; beyond 0.001 a warning says so. The tolerance
  // also absorbs the rounding of want to float: 0.1 as a float differs from 0.1 as a double by
  // about 1.5e-9.
  if (dbest > 0.001)
    DIAG_WARNING("Could not find time: ", d.file_ln(), d.path_ln(),
                 " " + std::string("  Time: ") + list_real(want) + " hrs");
  if (!have_ref) DIAG_WARNING("Could not read reference time from", d.file_ln(), d.path_ln());
  reftime = have_ref ? rt : -999.0;
  status = 0;
}

}  // namespace

// Opens the file and group by itself instead of through DatasetFile, so each way out has to close
// what is open before it reports. count and values are assigned at the very end, from local
// copies.
void SERIES_XMDF_READ(std::string_view file, std::string_view path, std::string_view prop,
                      int& count, Array1<float>& values) {
  const std::string f(xmdf_trimmed(file)), p(xmdf_trimmed(path)), q(xmdf_trimmed(prop));
  auto fail = [&](std::string_view what) {
    DIAG_ERROR("Could not read property series from", file_line(f), path_line(p),
               " " + std::string("  Property: ") + q, "  " + std::string(what));
  };
  int ierr = 0, n = 0;
  hid_t fid = -1, gid = -1;
  if (XMDF_FILE_OPEN(f, fid, true, ierr) < 0) fail("The file cannot be opened as an XMDF file");
  if (XMDF_GROUP_OPEN(fid, p, gid, ierr) < 0) {
    // Asked for while the file is still open, then kept as text so the file can be closed before
    // the message.
    const std::string why = group_problem(fid, p);
    XMDF_FILE_CLOSE(fid, ierr);
    fail(why);
  }
  if (std::string bad, fault; XMDF_CHUNKS_CHECK(gid, bad, ierr, &fault) < 0 && !bad.empty()) {
    XMDF_GROUP_CLOSE(gid, ierr);
    XMDF_FILE_CLOSE(fid, ierr);
    DIAG_ERROR(fault, file_line(f), path_line(p + "/" + bad));
  }
  bool ok = XMDF_PROP_COUNT(gid, q, n, ierr) >= 0 && n >= 0;
  // An unreadable or negative count gives an empty array instead of being converted to a size. A
  // count of 0 is valid: the read is skipped and the series comes back empty.
  Array1<float> v(static_cast<std::size_t>(ok ? n : 0));
  if (ok && n > 0) ok = XMDF_PROP_READ_FLOAT(gid, q, n, v.vec(), ierr) >= 0;
  XMDF_GROUP_CLOSE(gid, ierr);
  XMDF_FILE_CLOSE(fid, ierr);
  if (!ok) fail("The group has no float property of that name");
  count = n;
  values = std::move(v);
}

// An empty result means the group opens. Here a file that cannot be opened is returned as text,
// where DatasetFile would end in an error. The chunk layout is not checked.
std::string DATASET_XMDF_GROUP_PROBLEM(std::string_view file, std::string_view path) {
  const std::string f(xmdf_trimmed(file));
  int ierr = 0;
  hid_t fid = -1;
  if (XMDF_FILE_OPEN(f, fid, true, ierr) < 0) return "The file cannot be opened as an XMDF file";
  hid_t gid = -1;
  std::string why;
  if (XMDF_GROUP_OPEN(fid, xmdf_trimmed(path), gid, ierr) < 0)
    why = group_problem(fid, xmdf_trimmed(path));
  else
    XMDF_GROUP_CLOSE(gid, ierr);
  XMDF_FILE_CLOSE(fid, ierr);
  return why;
}

// Returns -1 if the group does not open or its count cannot be read. A file that does not open, or
// damaged chunks, still end in an error through DatasetFile.
int DATASET_XMDF_VALUE_COUNT(std::string_view file, std::string_view path) {
  DatasetFile d(file);
  if (!d.open_group(path)) return -1;
  int count = 0, ierr = 0;
  return XMDF_VALUE_COUNT(d.group(), count, ierr) < 0 ? -1 : count;
}

// The same number check_location_count compares with, so a caller can set it against
// DATASET_XMDF_VALUE_COUNT before reading.
int DATASET_GRID_LOCATIONS() { return nfull(); }

void DATASET_XMDF_SCAL_READ(std::string_view file, std::string_view path, std::span<float> values,
                            int& status) {
  std::vector<float> buf;
  first_read(file, path, 1, buf, status);
  // On any other status the caller's values are left as they were.
  if (status == 0) map_scal(buf, values);
}

void DATASET_XMDF_VEC_READ(std::string_view file, std::string_view path, std::span<float> u,
                           std::span<float> v, int& status) {
  std::vector<float> buf;
  first_read(file, path, 2, buf, status);
  if (status == 0) map_vec(buf, u, v);
}

void DATASET_XMDF_SCAL_STEP_READ(std::string_view file, std::string_view path, int step,
                                 float& time, std::span<float> values, int& status) {
  std::vector<float> buf;
  step_read(file, path, step, 1, buf, time, status);
  // Status 4 is mapped too: only the time is missing then, and the buffer holds the step's values.
  if (status == 0 || status == 4) map_scal(buf, values);
}

void DATASET_XMDF_VEC_STEP_READ(std::string_view file, std::string_view path, int step,
                                float& time, std::span<float> u, std::span<float> v,
                                int& status) {
  std::vector<float> buf;
  step_read(file, path, step, 2, buf, time, status);
  // As for scalars, a missing time does not keep the vector values from the caller.
  if (status == 0 || status == 4) map_vec(buf, u, v);
}

void DATASET_XMDF_SCAL_LAST_READ(std::string_view file, std::string_view path, int& ntimes,
                                 std::span<float> values, double& reftime, float& time,
                                 int& status) {
  std::vector<float> buf;
  last_read(file, path, 1, ntimes, buf, reftime, time, status);
  // Status 0 also covers a last step whose time or reference time is -999, so the values are
  // mapped in that case as well.
  if (status == 0) map_scal(buf, values);
}

void DATASET_XMDF_VEC_LAST_READ(std::string_view file, std::string_view path, int& ntimes,
                                std::span<float> u, std::span<float> v, double& reftime,
                                float& time, int& status) {
  std::vector<float> buf;
  last_read(file, path, 2, ntimes, buf, reftime, time, status);
  if (status == 0) map_vec(buf, u, v);
}

void DATASET_XMDF_SCAL_TIME_READ(std::string_view file, std::string_view path, float time,
                                 std::span<float> values, double& reftime, int& status) {
  std::vector<float> buf;
  time_read(file, path, time, 1, buf, reftime, status);
  // Status 0 does not promise a match in time: the values are those of the nearest step, with a
  // warning if it is off.
  if (status == 0) map_scal(buf, values);
}

void DATASET_XMDF_VEC_TIME_READ(std::string_view file, std::string_view path, float time,
                                std::span<float> u, std::span<float> v, double& reftime,
                                int& status) {
  std::vector<float> buf;
  time_read(file, path, time, 2, buf, reftime, status);
  // The buffer holds component pairs per location; map_vec separates them into u and v while it
  // maps them to the active cells.
  if (status == 0) map_vec(buf, u, v);
}

}  // namespace vrx
