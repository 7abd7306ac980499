// The soundness of a chunked dataset's layout and chunk index. HDF5 1.10
// trusts the chunk dimensions and the chunk addresses and sizes it finds in
// a file: a chunk larger than a fixed dimension of its dataset, or an index
// entry that points past the file or gives a wrong size (one damaged byte),
// makes the library read and write outside its own buffers. Such a dataset
// is found before anything reads it.
#include "xmdf/xmdf_interface.h"

#include "xmdf/xmdf_private.h"

#include <string>
#include <vector>

namespace vrx {

namespace {

// Why a chunked dataset cannot be read safely; empty when it can.
// The dimensions: each chunk dimension lies within the dataset's maximum
// dimension (an unlimited one takes any). The index: every chunk it holds
// starts at a multiple of the chunk dimensions within the dataset's maximum
// extent, lies inside the file, and (without filters) holds exactly one
// chunk's bytes. HDF5 reads a chunk by what the index says, so a damaged
// entry would otherwise be read past the library's own buffers.
std::string chunk_fault(hid_t dset) {
  const std::string damaged = "Dataset chunks larger than the dataset (a damaged file)";
  const std::string index = "Dataset chunk index damaged (a damaged file)";
  XfpHandle dcpl(H5Dget_create_plist(dset));
  if (!dcpl.ok()) return damaged;
  if (H5Pget_layout(dcpl) != H5D_CHUNKED) return {};
  XfpHandle space(H5Dget_space(dset));
  const int rank = space.ok() ? H5Sget_simple_extent_ndims(space) : -1;
  if (rank < 0 || rank > H5S_MAX_RANK) return damaged;
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank) + 1), maxdims(dims.size()),
      chunk(dims.size()), at(dims.size(), 0);
  if (H5Sget_simple_extent_dims(space, dims.data(), maxdims.data()) != rank) return damaged;
  if (H5Pget_chunk(dcpl, rank, chunk.data()) != rank) return damaged;
  for (int d = 0; d < rank; ++d) {
    if (chunk[d] == 0) return damaged;
    if (maxdims[d] != H5S_UNLIMITED && chunk[d] > maxdims[d]) return damaged;
  }
  XfpHandle type(H5Dget_type(dset));
  const std::size_t value_size = type.ok() ? H5Tget_size(type) : 0;
  if (value_size == 0) return index;
  hsize_t chunk_bytes = value_size;
  for (int d = 0; d < rank; ++d) chunk_bytes *= chunk[d];
  const bool filtered = H5Pget_nfilters(dcpl) > 0;
  hsize_t file_size = 0;
  {
    XfpHandle file(H5Iget_file_id(dset));
    if (!file.ok() || H5Fget_filesize(file, &file_size) < 0) return index;
  }
  hsize_t nchunks = 0;
  if (H5Dget_num_chunks(dset, space, &nchunks) < 0) return index;
  // A dataset's chunks cannot outnumber the bytes of its file.
  if (nchunks > file_size) return index;
  auto sound = [&](haddr_t addr, hsize_t size) {
    if (addr == HADDR_UNDEF || size == 0 || addr >= file_size || size > file_size - addr) return false;
    if (!filtered && size != chunk_bytes) return false;
    for (int d = 0; d < rank; ++d) {
      if (at[d] % chunk[d] != 0) return false;
      if (maxdims[d] != H5S_UNLIMITED && at[d] >= maxdims[d]) return false;
    }
    return true;
  };
  // Chunk places within the extent; when they are about as many as the
  // chunks stored, each is looked up by its place (a cheap search of the
  // index), else the stored chunks are taken one by one.
  hsize_t places = 1;
  for (int d = 0; d < rank && places != 0; ++d) {
    const hsize_t along = dims[d] / chunk[d] + (dims[d] % chunk[d] != 0);
    places = along != 0 && places > (hsize_t(1) << 40) / along ? hsize_t(1) << 40 : places * along;
  }
  unsigned mask = 0;
  haddr_t addr = HADDR_UNDEF;
  hsize_t size = 0;
  if (places <= 4 * nchunks + 64) {
    hsize_t found = 0;
    for (hsize_t k = 0; k < places; ++k) {
      hsize_t rest = k;
      for (int d = rank - 1; d >= 0; --d) {
        const hsize_t along = dims[d] / chunk[d] + (dims[d] % chunk[d] != 0);
        at[d] = (rest % along) * chunk[d];
        rest /= along;
      }
      if (H5Dget_chunk_info_by_coord(dset, at.data(), &mask, &addr, &size) < 0) return index;
      if (addr == HADDR_UNDEF && size == 0) continue;  // not stored: read as the fill value
      if (!sound(addr, size)) return index;
      ++found;
    }
    if (found == nchunks) return {};
  }
  for (hsize_t k = 0; k < nchunks; ++k) {
    if (H5Dget_chunk_info(dset, space, k, at.data(), &mask, &addr, &size) < 0) return index;
    if (!sound(addr, size)) return index;
  }
  return {};
}

struct Walk {
  std::string bad, fault;
};

herr_t visit(hid_t group, const char* name, const H5L_info_t* info, void* data) {
  if (info->type != H5L_TYPE_HARD) return 0;
  H5O_info_t oi;
  if (H5Oget_info_by_name(group, name, &oi, H5P_DEFAULT) < 0 || oi.type != H5O_TYPE_DATASET) return 0;
  XfpHandle dset(H5Dopen2(group, name, H5P_DEFAULT));
  std::string fault = dset.ok() ? chunk_fault(dset) : "Dataset cannot be opened (a damaged file)";
  if (fault.empty()) return 0;
  Walk& w = *static_cast<Walk*>(data);
  w.bad = name;
  w.fault = std::move(fault);
  return 1;  // stop at the first unsound dataset
}

}  // namespace

bool xfpChunksSound(hid_t dset) {
  XfpQuiet quiet;
  return chunk_fault(dset).empty();
}

int XMDF_CHUNKS_CHECK(hid_t group, std::string& bad, int& ierr, std::string* fault) {
  bad.clear();
  Walk w;
  XfpQuiet quiet;
  const herr_t st = H5Lvisit(group, H5_INDEX_NAME, H5_ITER_NATIVE, visit, &w);
  if (w.bad.empty()) return ierr = st < 0 ? -1 : 0;
  bad = w.bad;
  if (fault) *fault = w.fault;
  xfpErrListAdd(w.fault + ": " + bad);
  return ierr = -1;
}

}  // namespace vrx
