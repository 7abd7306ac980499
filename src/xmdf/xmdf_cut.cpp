// Cutting the time steps of a file's dataset groups back to a time: a run
// that goes on from an earlier state drops the steps after it (and a step
// that only some of a group's datasets hold), so that it writes each of its
// times once.
#include <cmath>
#include <string>
#include <vector>

#include "xmdf/xmdf_private.h"

namespace vrx {

namespace {

// The first extent, its maximum and whether the dataset grows by steps.
struct Rows {
  hsize_t n = 0;
  bool grows = false;
};

Rows rows_of(hid_t dset) {
  Rows r;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok()) return r;
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank < 1) return r;
  r.n = d.dims[0];
  r.grows = d.maxdims[0] == H5S_UNLIMITED;
  return r;
}

// Names of the datasets directly in the group.
std::vector<std::string> datasets_of(hid_t group) {
  std::vector<std::string> names;
  H5G_info_t info{};
  if (H5Gget_info(group, &info) < 0) return names;
  for (hsize_t k = 0; k < info.nlinks; ++k) {
    char buf[1024];
    const ssize_t len = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, k, buf, sizeof buf, H5P_DEFAULT);
    if (len <= 0 || len >= static_cast<ssize_t>(sizeof buf)) continue;
    H5O_info_t oi{};
    if (H5Oget_info_by_name(group, buf, &oi, H5P_DEFAULT) < 0 || oi.type != H5O_TYPE_DATASET) continue;
    names.emplace_back(buf, static_cast<std::size_t>(len));
  }
  return names;
}

}  // namespace

int xfaStepsCut(hid_t group, double limit, bool keep_limit) {
  XfpHandle times(xfpDsetOpenQuiet(group, "Times"));
  if (!times.ok()) return 0;
  const Rows tr = rows_of(times);
  std::vector<double> t(static_cast<std::size_t>(tr.n));
  if (tr.n > 0 && H5Dread(times, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, t.data()) < 0)
    return XMDF_ERR_DSET;
  // The steps kept: the leading ones at (or before) the limit that every
  // dataset of the group holds.
  const double tol = 1.0e-6 * std::max(1.0, std::fabs(limit));
  hsize_t keep = 0;
  while (keep < tr.n && (keep_limit ? t[keep] <= limit + tol : t[keep] < limit - tol)) ++keep;
  int num_times = -1;
  bool has_num = false;
  xfpAttrExists(group, "NumTimes", has_num);
  if (has_num && xfpAttrReadInt(group, "NumTimes", 1, &num_times) >= 0 && num_times >= 0)
    keep = std::min(keep, static_cast<hsize_t>(num_times));
  std::vector<std::string> steps;
  for (const std::string& name : datasets_of(group)) {
    XfpHandle d(xfpDsetOpenQuiet(group, name));
    if (!d.ok()) return XMDF_ERR_DSET;
    const Rows r = rows_of(d);
    if (!r.grows) continue;
    steps.push_back(name);
    keep = std::min(keep, r.n);
  }
  int cut = 0;
  for (const std::string& name : steps) {
    XfpHandle d(xfpDsetOpenQuiet(group, name));
    XfpHandle space(H5Dget_space(d));
    XfpDims dims;
    if (!space.ok() || xfpSpaceDims(space, dims) < 0) return XMDF_ERR_DSET;
    if (dims.dims[0] <= keep) continue;
    dims.dims[0] = keep;
    if (H5Dset_extent(d, dims.dims.data()) < 0) return XMDF_ERR_DSET;
    cut = 1;
  }
  if (has_num && num_times != static_cast<int>(keep)) {
    const int n = static_cast<int>(keep);
    if (xfpAttrWriteInt(group, "NumTimes", 1, &n) < 0) return XMDF_ERR_DSET;
    cut = 1;
  }
  return cut;
}

namespace {

struct CutWalk {
  std::vector<std::string> groups;
};

herr_t collect(hid_t root, const char* name, const H5O_info_t* info, void* data) {
  if (info->type != H5O_TYPE_GROUP) return 0;
  const std::string path = std::string(name) == "." ? "/" : name;
  XfpQuiet quiet;
  if (H5Lexists(root, (path == "/" ? std::string("Times") : path + "/Times").c_str(), H5P_DEFAULT) > 0)
    static_cast<CutWalk*>(data)->groups.push_back(path);
  return 0;
}

}  // namespace

int xfaFileStepsCut(std::string_view path, double limit, std::string& problem) {
  problem.clear();
  hid_t file = -1;
  const int st = xfaFileOpen(path, file, false);
  if (st < 0 || file < 0) {
    problem = st == XMDF_ERR_NOT_XMDF ? "it is not an XMDF file" : "it cannot be opened as an HDF5 file";
    return st < 0 ? st : XMDF_ERR_GENERIC;
  }
  CutWalk walk;
  int result = 0;
  {
    XfpQuiet quiet;
    if (H5Ovisit(file, H5_INDEX_NAME, H5_ITER_INC, collect, &walk) < 0) {
      problem = "its groups cannot be listed";
      result = XMDF_ERR_GENERIC;
    }
  }
  for (const std::string& g : walk.groups) {
    if (result < 0) break;
    XfpHandle grp(xfpGroupOpenQuiet(file, g));
    const int c = grp.ok() ? xfaStepsCut(grp, limit, true) : XMDF_ERR_DSET;
    if (c < 0) {
      problem = "the time steps of " + g + " cannot be read whole";
      result = c;
    } else if (c > 0) {
      result = 1;
    }
  }
  if (xfaFileClose(file) < 0 && result >= 0) {
    problem = "it could not be written";
    result = XMDF_ERR_GENERIC;
  }
  return result;
}

}  // namespace vrx
