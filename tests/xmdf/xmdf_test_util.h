// Helpers of the XMDF tests: inspect files through the raw HDF5 API, so that
// the library's results are checked independently of its own readers.
#pragma once

#include <hdf5.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {

inline std::string temp_h5(const std::string& tag, const std::string& name = "t.h5") {
  return make_temp_dir(tag) + "/" + name;
}

// Extents (or maximum extents, or chunk extents) of a dataset; empty when it
// does not exist or is not chunked.
inline std::vector<hsize_t> h5_dims(hid_t loc, const std::string& path, int which = 0) {
  std::vector<hsize_t> out;
  H5E_auto2_t f;
  void* d;
  H5Eget_auto2(H5E_DEFAULT, &f, &d);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  hid_t ds = H5Dopen2(loc, path.c_str(), H5P_DEFAULT);
  if (ds >= 0) {
    hid_t sp = H5Dget_space(ds);
    int rank = H5Sget_simple_extent_ndims(sp);
    std::vector<hsize_t> dims(rank), maxd(rank), chunk(rank);
    H5Sget_simple_extent_dims(sp, dims.data(), maxd.data());
    hid_t pl = H5Dget_create_plist(ds);
    if (which == 0) out = dims;
    if (which == 1) out = maxd;
    if (which == 2 && H5Pget_layout(pl) == H5D_CHUNKED) {
      H5Pget_chunk(pl, rank, chunk.data());
      out = chunk;
    }
    H5Pclose(pl);
    H5Sclose(sp);
    H5Dclose(ds);
  }
  H5Eset_auto2(H5E_DEFAULT, f, d);
  return out;
}

inline int h5_filters(hid_t loc, const std::string& path) {
  hid_t ds = H5Dopen2(loc, path.c_str(), H5P_DEFAULT);
  hid_t pl = H5Dget_create_plist(ds);
  int n = H5Pget_nfilters(pl);
  H5Pclose(pl);
  H5Dclose(ds);
  return n;
}

template <class T>
std::vector<T> h5_read(hid_t loc, const std::string& path, hid_t mem_type) {
  hid_t ds = H5Dopen2(loc, path.c_str(), H5P_DEFAULT);
  hid_t sp = H5Dget_space(ds);
  std::vector<T> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(sp)));
  H5Dread(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
  H5Sclose(sp);
  H5Dclose(ds);
  return v;
}

inline int h5_attr_int(hid_t loc, const std::string& obj, const std::string& name) {
  int v = -12345;
  hid_t a = H5Aopen_by_name(loc, obj.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
  if (a >= 0) {
    H5Aread(a, H5T_NATIVE_INT, &v);
    H5Aclose(a);
  }
  return v;
}

inline bool h5_attr_exists(hid_t loc, const std::string& obj, const std::string& name) {
  return H5Aexists_by_name(loc, obj.c_str(), name.c_str(), H5P_DEFAULT) > 0;
}

inline int open_file_count() { return static_cast<int>(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE)); }

}  // namespace vrx::test
