// The soundness of a chunked dataset's layout. HDF5 1.10 trusts the chunk
// dimensions it finds in a file: a chunk larger than a fixed dimension of
// its dataset (one damaged byte) makes the library read and write outside
// its own buffers. Such a dataset is found before anything reads it.
#include "xmdf/xmdf_interface.h"

#include "xmdf/xmdf_private.h"

#include <string>
#include <vector>

namespace vrx {

namespace {

// True when the dataset is contiguous or compact, or each chunk dimension
// lies within the dataset's maximum dimension (an unlimited one takes any).
bool chunks_fit(hid_t dset) {
  XfpHandle dcpl(H5Dget_create_plist(dset));
  if (!dcpl.ok()) return false;
  if (H5Pget_layout(dcpl) != H5D_CHUNKED) return true;
  XfpHandle space(H5Dget_space(dset));
  const int rank = space.ok() ? H5Sget_simple_extent_ndims(space) : -1;
  if (rank < 0 || rank > H5S_MAX_RANK) return false;
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank) + 1), maxdims(dims.size()),
      chunk(dims.size());
  if (H5Sget_simple_extent_dims(space, dims.data(), maxdims.data()) != rank) return false;
  if (H5Pget_chunk(dcpl, rank, chunk.data()) != rank) return false;
  for (int d = 0; d < rank; ++d) {
    if (chunk[d] == 0) return false;
    if (maxdims[d] != H5S_UNLIMITED && chunk[d] > maxdims[d]) return false;
  }
  return true;
}

struct Walk {
  std::string bad;
};

herr_t visit(hid_t group, const char* name, const H5L_info_t* info, void* data) {
  if (info->type != H5L_TYPE_HARD) return 0;
  H5O_info_t oi;
  if (H5Oget_info_by_name(group, name, &oi, H5P_DEFAULT) < 0 || oi.type != H5O_TYPE_DATASET) return 0;
  XfpHandle dset(H5Dopen2(group, name, H5P_DEFAULT));
  if (dset.ok() && chunks_fit(dset)) return 0;
  static_cast<Walk*>(data)->bad = name;
  return 1;  // stop at the first unsound dataset
}

}  // namespace

int XMDF_CHUNKS_CHECK(hid_t group, std::string& bad, int& ierr) {
  bad.clear();
  Walk w;
  XfpQuiet quiet;
  const herr_t st = H5Lvisit(group, H5_INDEX_NAME, H5_ITER_NATIVE, visit, &w);
  if (w.bad.empty()) return ierr = st < 0 ? -1 : 0;
  bad = w.bad;
  xfpErrListAdd("Dataset chunks larger than the dataset: " + bad);
  return ierr = -1;
}

}  // namespace vrx
