// XMDF core: files, open objects, groups by path and "Grouptype", and the
// search for typed groups below a file or group.
#include "xmdf/xmdf_private.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace vrx {

namespace {

// Files, groups and typed searches all work on raw HDF5 handles that the caller closes. Creating,
// opening or testing a file first runs prepare_call, which sets up the types if that is still to
// be done, frees the error list and installs the error handler. A file counts as XMDF by its "File
// Type" text, and a group gets its role from the "Grouptype" attribute that xfpGroupByPath writes
// or checks. The search reads that attribute to decide what matches and where to go deeper. It
// takes two calls: a count that also gives the widest path, then a listing bounded by those two
// numbers.
void prepare_call() {
  if (!xfpTypesReady()) xfpTypesInit();  // a switch to big-endian made earlier stays
  xfpErrListFree();
  xfpInstallErrorHandler();
  xfpCloseAtExit();
}

// File-access list: closing the file closes everything open in it. A file
// this library creates stays readable by the HDF5 1.8 series; a file it
// opens may be in any format HDF5 reads (a newer writer's superblock too).
// A file on disk is written with the undo journal.
hid_t file_access(bool creating, bool in_memory) {
  hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  if (fapl < 0) return fapl;
  // The caller owns the returned list. An in-memory file has no journal, and -1 here simply marks
  // that.
  const hid_t journal = in_memory ? -1 : xfpJournalDriver();
  // A setting that fails gives up the whole list, so a disk file is refused when the journal
  // driver is missing rather than written without it. The in-memory driver grows in steps of 10000
  // bytes, and its last argument, 0, means that nothing is saved to disk at the close.
  if (H5Pset_fclose_degree(fapl, H5F_CLOSE_STRONG) < 0 ||
      (creating && H5Pset_libver_bounds(fapl, H5F_LIBVER_EARLIEST, H5F_LIBVER_V18) < 0) ||
      (in_memory && H5Pset_fapl_core(fapl, 10000, 0) < 0) ||
      (!in_memory && (journal < 0 || H5Pset_driver(fapl, journal, nullptr) < 0))) {
    H5Pclose(fapl);
    return -1;
  }
  return fapl;
}

}  // namespace

// ---- Files ----------------------------------------------------------------------
int xfaFileCreateDriver(std::string_view path, hid_t& file, bool overwrite, bool in_memory) {
  file = -1;
  prepare_call();
  XfpHandle fapl(file_access(true, in_memory));
  if (!fapl.ok()) return XMDF_ERR_GENERIC;
  // Without overwrite, H5F_ACC_EXCL makes the creation fail when the file is already there.
  hid_t f = H5Fcreate(std::string(path).c_str(), overwrite ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT, fapl);
  if (f < 0) return xfpStatus(f);
  float version = 2.0f;
  XMDF_DSET_CREATE_TYPE rec;
  xfpPropertyRecord(rec, 1, -1);
  int st = xfpStrDsetWrite(f, "File Type", "Xmdf");
  if (st >= 0) st = xfpDsetCreateWriteAs(f, "File Version", rec, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, &version, false);
  // The handle is passed on only after both marks are written; until then the caller's file stays
  // -1.
  if (st < 0) {
    H5Fclose(f);
    return st;
  }
  file = f;
  return 1;
}

int xfaFileCreate(std::string_view path, hid_t& file, bool overwrite) {
  return xfaFileCreateDriver(path, file, overwrite, false);
}
int xfaFileCreateInMemory(std::string_view path, hid_t& file) {
  return xfaFileCreateDriver(path, file, true, true);
}

int xfaFileOpen(std::string_view path, hid_t& file, bool read_only) {
  file = -1;
  prepare_call();
  std::string p(path);
  // Recovery runs before the checks below, so that they look at the file as recovery leaves it. It
  // also runs for a read-only open.
  if (xfaFileRecover(p) < 0) return XMDF_ERR_NOT_HDF5;
  // Only a regular file is opened: the library's own open would wait for
  // ever on a named pipe and read a device without end. The model names
  // what else the path is before it gets here (base/files.h).
  struct stat fst {};
  // stat follows symbolic links, so a link to a regular file is accepted, while a path that does
  // not exist ends here.
  if (::stat(p.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) return XMDF_ERR_NOT_HDF5;
  {
    XfpQuiet quiet;  // a missing file is a plain "not HDF5"
    if (H5Fis_hdf5(p.c_str()) <= 0) return XMDF_ERR_NOT_HDF5;
  }
  XfpHandle fapl(file_access(false, false));
  if (!fapl.ok()) return XMDF_ERR_GENERIC;
  hid_t f = H5Fopen(p.c_str(), read_only ? H5F_ACC_RDONLY : H5F_ACC_RDWR, fapl);
  // The signature was found above, so a failure to open from here on is reported as "not XMDF"
  // instead of "not HDF5".
  if (f < 0) return XMDF_ERR_NOT_XMDF;
  std::string type;
  // Starting at -1 lets a file without "File Type" take the same way out as one whose text cannot
  // be read.
  int st = -1;
  if (xfpDsetExists(f, "File Type")) st = xfpStrDsetRead(f, "File Type", type);
  if (st < 0 || type != "Xmdf") {
    H5Fclose(f);
    return XMDF_ERR_NOT_XMDF;
  }
  file = f;
  return 1;
}

// The answer is 1 or 0, not a status: a text that cannot be read gives 0. The file stays open.
int xfaFileIsXmdf(hid_t file) {
  prepare_call();
  std::string type;
  XfpQuiet quiet;
  return xfpDsetExists(file, "File Type") && xfpStrDsetRead(file, "File Type", type) >= 0 && type == "Xmdf" ? 1 : 0;
}

// Flushes and closes the file. Any failed write of the data since the last
// file close (a dataset's close, the flush, the close) makes the close fail:
// the values did not all reach the disk.
int xfaFileClose(hid_t file) {
  if (H5Iget_type(file) != H5I_FILE) return H5Fclose(file);  // no file: HDF5's own refusal
  const herr_t flushed = H5Fflush(file, H5F_SCOPE_LOCAL);
  const herr_t closed = H5Fclose(file);
  // Asked for after the close, because the close itself may still write data and fail.
  const bool failed = xfpTakeCloseFailure();
  if (flushed < 0 || closed < 0 || failed) {
    xfpFileLost();
    // HDF5's own close status goes first; a close that worked after a failed flush or write still
    // returns an error.
    return closed < 0 ? closed : XMDF_ERR_GENERIC;
  }
  return closed;
}

// Takes the same step as a failed xfaFileClose but closes nothing, so the handle remains the
// caller's.
void xfaFileAbandon(hid_t) { xfpFileLost(); }
bool xfaWriteFailed() { return xfpCloseFailed(); }

int xfaFileVersionRead(hid_t file, float& version) {
  return xfaPropReadFloat(file, "File Version", 1, &version);
}

// ---- Open objects -----------------------------------------------------------------
int xfaOpenObjectCount(hid_t file, int& count) {
  // The file handle itself is among the objects counted. The result is the count, or a negative
  // value on failure, rather than the usual 1.
  count = static_cast<int>(H5Fget_obj_count(file, H5F_OBJ_ALL));
  return count;
}

int xfaOpenObjectList(hid_t file, int count, std::vector<XMDF_OPEN_OBJECT>& objects) {
  objects.clear();
  ssize_t n = H5Fget_obj_count(file, H5F_OBJ_ALL);
  // The count must come from xfaOpenObjectCount with nothing opened or closed in between,
  // otherwise the list is refused.
  if (n < 0 || n != count) return XMDF_ERR_OBJ_COUNT;
  // One spare slot keeps the buffer non-empty even when there are no objects.
  std::vector<hid_t> ids(static_cast<std::size_t>(n) + 1);
  ssize_t got = H5Fget_obj_ids(file, H5F_OBJ_ALL, static_cast<size_t>(n), ids.data());
  if (got != n) return XMDF_ERR_OBJ_COUNT;
  for (ssize_t i = 0; i < got; ++i) {
    XMDF_OPEN_OBJECT o;
    o.id = ids[i];
    H5I_type_t kind = H5Iget_type(ids[i]);
    if (kind <= H5I_BADID || kind > H5I_ATTR) return XMDF_ERR_OBJ_TYPE;
    o.kind = static_cast<int>(kind);
    char name[512] = "";
    // A path longer than 511 characters is cut to fit the buffer; the handle in o.id identifies
    // the object regardless.
    ssize_t len = H5Iget_name(ids[i], name, sizeof name);
    if (len < 0) return static_cast<int>(len);
    o.path = name;
    objects.push_back(std::move(o));
  }
  return 1;
}

int xfpCloseAllObjects(hid_t file) {
  int count = 0;
  if (xfaOpenObjectCount(file, count) < 0) return XMDF_ERR_OBJ_COUNT;
  std::vector<XMDF_OPEN_OBJECT> objects;
  int st = xfaOpenObjectList(file, count, objects);
  if (st < 0) return st;
  // Objects inside files first, files last, so no close meets a dead handle.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& o : objects) {
      if ((o.kind == H5I_FILE) != (pass == 1)) continue;
      // Asked again for each handle, since an earlier close in this loop may have ended it.
      if (H5Iis_valid(o.id) > 0) xfpClose(o.id);
    }
  }
  xfpErrListFree();
  return 1;
}

// ---- Groups --------------------------------------------------------------------------
int xfaGroupOpen(hid_t location, std::string_view path, hid_t& group) {
  group = H5Gopen2(location, std::string(path).c_str(), H5P_DEFAULT);
  return group < 0 ? xfpStatus(group) : 1;
}
int xfaGroupClose(hid_t group) { return xfpClose(group); }

int xfpGrouptypeRead(hid_t object, std::string& grouptype) {
  return xfpAttrReadStr(object, "Grouptype", grouptype);
}

// A missing or unreadable type counts as no match, so callers need no separate error path.
bool xfpHasGrouptype(hid_t object, std::string_view grouptype) {
  std::string t;
  return xfpGrouptypeRead(object, t) >= 0 && t == grouptype;
}

// Walks down the path, making the groups that are missing. Only the last group is typed: a new one
// gets grouptype, an old one must already have it. Groups made on the way get no "Grouptype",
// which lets the search below pass through them.
int xfpGroupByPath(hid_t location, std::string_view path, std::string_view grouptype, hid_t& group) {
  group = -1;
  // Components of the path; empty ones (a leading, doubled or trailing "/")
  // are skipped.
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    // For "/a//b" the slices are empty, "a", empty, "b". The last one ends at size 5, which moves
    // pos to 6 and stops the loop.
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) parts.emplace_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  bool created = false;
  XfpHandle current;
  if (parts.empty()) {
    // The location itself: a new handle to it, never the caller's own.
    current.reset(H5Oopen(location, ".", H5P_DEFAULT));
    if (!current.ok()) return xfpStatus(current.get());
  }
  for (const auto& part : parts) {
    hid_t parent = current.ok() ? current.get() : location;
    hid_t g = xfpGroupOpenQuiet(parent, part);
    // Reset for each component, so that after the loop it speaks of the last one alone.
    created = false;
    if (g < 0) {
      if (xfpLinkExists(parent, part)) return XMDF_ERR_GENERIC;  // a dataset stands there
      g = H5Gcreate2(parent, part.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      if (g < 0) return xfpStatus(g);
      created = true;
    }
    // The parent is let go only now, once its child is open.
    current.reset(g);
  }
  if (created) {
    int st = xfpAttrWriteStr(current, "Grouptype", grouptype);
    if (st < 0) return st;
  } else {
    std::string t;
    int st = xfpGrouptypeRead(current, t);
    if (st < 0) return st;
    // A group of another type is refused, never relabelled.
    if (t != grouptype) return XMDF_ERR_GENERIC;
  }
  group = current.release();
  return 1;
}

// Unlinks the group's members but keeps the group and its attributes, so its "Grouptype" survives.
// An error part way leaves the members already unlinked gone.
int xfpGroupClear(hid_t group) {
  // Collect the names first: unlinking shifts the indices.
  H5G_info_t info;
  if (H5Gget_info(group, &info) < 0) return XMDF_ERR_GENERIC;
  std::vector<std::string> names;
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    // A call without a buffer gives the length. The second call needs one byte more for the
    // terminator, which the resize then drops.
    ssize_t len = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (len < 0) return static_cast<int>(len);
    std::string name(static_cast<std::size_t>(len) + 1, '\0');
    H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT);
    name.resize(static_cast<std::size_t>(len));
    names.push_back(std::move(name));
  }
  for (const auto& n : names) {
    int st = H5Ldelete(group, n.c_str(), H5P_DEFAULT);
    if (st < 0) return st;
  }
  return 1;
}

// Gives the path without its leading slash: "/A/B" becomes "A/B". The root and objects without a
// name have nothing left after it and fail, which xfpGroupPaths uses to recognise the root.
int xfpObjPath(hid_t object, std::string& path) {
  ssize_t len = H5Iget_name(object, nullptr, 0);
  if (len < 0) return static_cast<int>(len);
  std::string buf(static_cast<std::size_t>(len) + 1, '\0');
  H5Iget_name(object, buf.data(), buf.size());
  buf.resize(static_cast<std::size_t>(len));
  if (buf.size() < 2) return XMDF_ERR_GENERIC;
  path = buf.substr(1);
  return 1;
}

int xfaObjPathLength(hid_t object, int& length) {
  ssize_t len = H5Iget_name(object, nullptr, 0);
  // This length includes the leading slash that xfaObjPathRead drops: 4 for "/A/B", where the text
  // read has 3 characters.
  length = static_cast<int>(len);
  return length;
}
int xfaObjPathRead(hid_t object, std::string& path) {
  int st = xfpObjPath(object, path);
  // Success is 0 here, while xfpObjPath gives 1.
  return st < 0 ? st : 0;
}

// ---- Typed creators --------------------------------------------------------------------
int xfaGenericGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return xfpGroupByPath(location, path, "Generic", group);
}
int xfaMaterialSimGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return xfpGroupByPath(location, path, "Material Simulation", group);
}
int xfaStationGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return xfpGroupByPath(location, path, "Station", group);
}
int xfaGridGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return xfpGroupByPath(location, path, "GRID", group);
}

namespace {
struct SubgroupSpec {
  const char* name;
  const char* type;
};
// Makes the parent and its fixed children, and hands out the parent alone. Since xfpGroupByPath
// accepts a group that already has the right type, a repeated call adds whatever is absent.
int create_with_subgroups(hid_t location, std::string_view path, const char* type,
                          std::initializer_list<SubgroupSpec> subs, hid_t& group) {
  group = -1;
  hid_t g = -1;
  if (xfpGroupByPath(location, path, type, g) < 0) return XMDF_ERR_GENERIC;
  for (const auto& s : subs) {
    hid_t sub = -1;
    if (xfpGroupByPath(g, s.name, s.type, sub) < 0) {
      xfpClose(g);
      return XMDF_ERR_GENERIC;
    }
    xfpClose(sub);
  }
  group = g;
  return 1;
}
}  // namespace

int xfaMeshGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return create_with_subgroups(location, path, "MESH", {{"Nodes", "NodeGroup"}, {"Elements", "ElemGroup"}},
                               group);
}
// The inner "XSECS" group has the type "XSECSGroup", so a search for the type "XSECS" matches the
// parent and not this child.
int xfaXsecGroupCreate(hid_t location, std::string_view path, hid_t& group) {
  return create_with_subgroups(location, path, "XSECS",
                               {{"CrossSectionGeometry", "GeomGroup"},
                                {"LineProperties", "LineGroup"},
                                {"PointProperties", "PointGroup"},
                                {"Profiles", "ProfilesGroup"},
                                {"XSECS", "XSECSGroup"}},
                               group);
}
int xfaPropsGroupCreate(hid_t location, hid_t& group) {
  return xfpGroupByPath(location, "PROPERTIES", "PROPERTIES", group);
}
int xfaPropGroupOpen(hid_t group, hid_t& props) { return xfaGroupOpen(group, "PROPERTIES", props); }

int xfaCoordsGroupCreate(hid_t location, hid_t& group) {
  int st = xfpGroupByPath(location, "Coordinates", "Coordinates", group);
  if (st < 0) return st;  // a failure, never a 0 that would read as success
  int version = 2;
  // Also written when the group existed before, so xfaCoordVersionRead gives 2 from then on.
  st = xfpAttrWriteInt(group, "Version", 1, &version);
  return st < 0 ? st : 1;
}
int xfaCoordsGroupOpen(hid_t location, hid_t& group) { return xfaGroupOpen(location, "Coordinates", group); }

// ---- Search for typed groups ------------------------------------------------------------
namespace {

// One state shared by the whole recursion. Counting fills count and width; listing fills paths and
// uses count as the number of slots taken.
struct GroupSearch {
  std::string grouptype;
  bool listing = false;
  bool descend = false;
  int count = 0;
  int width = 0;
  int capacity = 0;      // listing: slots available
  int slot_width = 0;    // listing: bytes per slot (path + terminator)
  std::vector<std::string>* paths = nullptr;
};

// Tests the groups below the given one, never the given one itself. Untyped groups are entered,
// and typed ones only if they are "Generic" or descend is set, so a match normally hides what lies
// inside it.
int recurse(hid_t group, GroupSearch& s) {
  H5G_info_t info;
  if (H5Gget_info(group, &info) < 0) return XMDF_ERR_GENERIC;
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    ssize_t len = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (len < 0) {
      xfpErrListAdd("Error in xfpRecurseCountGroups. The length of a group's name could not be found.");
      return static_cast<int>(len);
    }
    std::string name(static_cast<std::size_t>(len) + 1, '\0');
    H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT);
    name.resize(static_cast<std::size_t>(len));
    XfpHandle member(xfpGroupOpenQuiet(group, name));
    if (!member.ok()) continue;  // a dataset or an unreadable link
    std::string type;
    bool typed = xfpGrouptypeRead(member, type) >= 0;
    bool enter = !typed;
    if (typed && type == s.grouptype) {
      std::string path;
      if (xfpObjPath(member, path) >= 0) {
        // The path "A/B" has 3 characters and needs 5 bytes as "/A/B" with its terminator.
        int l = static_cast<int>(path.size()) + 2;  // with the leading "/" and the terminator
        if (!s.listing) {
          ++s.count;
          s.width = std::max(s.width, l);
        } else {
          // Too many matches or too long a path is an error, not a shortened list; it shows that
          // the bounds do not belong to this search.
          if (l > s.slot_width || s.count >= s.capacity) return XMDF_ERR_BUFFER;
          s.paths->push_back("/" + path);
          ++s.count;
        }
      }
    }
    // This comes after the match, so a search for "Generic" both reports such a group and looks
    // inside it.
    if (typed) enter = s.descend || type == "Generic";
    if (enter) {
      int st = recurse(member, s);
      if (st < 0) return st;
    }
  }
  return 0;
}

int run_search(hid_t location, GroupSearch& s) {
  XfpHandle root;
  hid_t start = location;
  H5I_type_t kind = H5Iget_type(location);
  if (kind == H5I_FILE) {
    // If the root does not open, start is negative and recurse turns that into an error.
    root.reset(H5Gopen2(location, "/", H5P_DEFAULT));
    start = root.get();
  } else if (kind != H5I_GROUP) {
    return XMDF_ERR_GENERIC;
  }
  return recurse(start, s);
}

}  // namespace

// The width covers the longest match with its slash and terminator, and is 0 when nothing matches.
int xfpGroupCount(hid_t location, std::string_view grouptype, int& count, int& width, bool descend) {
  GroupSearch s;
  s.grouptype = grouptype;
  s.descend = descend;
  count = 0;
  width = 0;
  int st = run_search(location, s);
  if (st < 0) return st;
  count = s.count;
  width = s.width;
  return 1;
}

// The count and width are those of xfpGroupCount for the same location, type and descend.
int xfpGroupPaths(hid_t location, std::string_view grouptype, int count, int width,
                  std::vector<std::string>& paths, bool descend) {
  paths.clear();
  GroupSearch s;
  s.grouptype = grouptype;
  s.descend = descend;
  s.listing = true;
  s.capacity = count;
  s.slot_width = width;
  s.paths = &paths;
  int st = run_search(location, s);
  if (st < 0) return st;
  // Paths relative to the start group (full paths from the file root).
  std::string prefix;
  // From the group "/M" the prefix is "/M/", so "/M/Datasets/d" becomes "Datasets/d". From a file
  // or the root group there is no prefix, and just the leading slash goes.
  if (H5Iget_type(location) == H5I_GROUP) {
    std::string p;
    if (xfpObjPath(location, p) >= 0) prefix = "/" + p + "/";
  }
  for (auto& p : paths) {
    if (!prefix.empty() && p.compare(0, prefix.size(), prefix) == 0)
      p.erase(0, prefix.size());
    else if (!p.empty() && p[0] == '/')
      p.erase(0, 1);
  }
  return 1;
}

// Each use defines a matching pair, so the count and the listing cannot disagree on the type or on
// how deep to look.
#define XMDF_FINDER(Count, Paths, type, descend)                                                     \
  int Count(hid_t location, int& count, int& width) {                                              \
    return xfpGroupCount(location, type, count, width, descend);                                    \
  }                                                                                                 \
  int Paths(hid_t location, int count, int width, std::vector<std::string>& paths) {               \
    return xfpGroupPaths(location, type, count, width, paths, descend);                             \
  }
XMDF_FINDER(xfaScalarDsetCount, xfaScalarDsetPaths, "DATASET SCALAR", false)
XMDF_FINDER(xfaVectorDsetCount, xfaVectorDsetPaths, "DATASET VECTOR", false)
XMDF_FINDER(xfaStationCount, xfaStationPaths, "Station", false)
XMDF_FINDER(xfaMeshGroupCount, xfaMeshGroupPaths, "MESH", false)
XMDF_FINDER(xfaGridGroupCount, xfaGridGroupPaths, "GRID", false)
XMDF_FINDER(xfaXsecGroupCount, xfaXsecGroupPaths, "XSECS", false)
XMDF_FINDER(xfaGeomPathGroupCount, xfaGeomPathGroupPaths, "GEOMETRIC PATHS", false)
XMDF_FINDER(xfaMultiDsetCount, xfaMultiDsetPaths, "MULTI DATASETS", false)
#undef XMDF_FINDER

int xfaScalarDsetGroupOpen(hid_t location, hid_t& group) {
  // Opens a child by this link name; its "Grouptype" is not looked at.
  group = xfpGroupOpenQuiet(location, "DATASET SCALAR");
  return group < 0 ? XMDF_ERR_GENERIC : 1;
}
int xfaVectorDsetGroupOpen(hid_t location, hid_t& group) {
  group = xfpGroupOpenQuiet(location, "DATASET VECTOR");
  return group < 0 ? XMDF_ERR_GENERIC : 1;
}

}  // namespace vrx
