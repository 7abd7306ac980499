// XMDF fixtures written through the raw HDF5 API (never through the
// project's own XMDF layer), so that the readers are checked against the
// file layout itself. Each writer can leave out or spoil one piece of the
// layout to make the broken variants.
#pragma once
#include <hdf5.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vrx::test {

class H5Fixture {
 public:
  // A new file; "File Type" is written with the given text ("Xmdf" for an
  // XMDF file).
  explicit H5Fixture(const std::string& path, const std::string& file_type = "Xmdf") {
    f_ = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    hsize_t one = 1;
    hid_t sp = H5Screate_simple(1, &one, nullptr);
    hid_t st = H5Tcopy(H5T_C_S1);
    H5Tset_size(st, file_type.size() + 1);
    H5Tset_strpad(st, H5T_STR_NULLTERM);
    hid_t d = H5Dcreate2(f_, "File Type", st, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, file_type.c_str());
    H5Dclose(d);
    H5Tclose(st);
    float version = 2.0f;
    d = H5Dcreate2(f_, "File Version", H5T_NATIVE_FLOAT, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &version);
    H5Dclose(d);
    H5Sclose(sp);
  }
  ~H5Fixture() { H5Fclose(f_); }
  H5Fixture(const H5Fixture&) = delete;
  H5Fixture& operator=(const H5Fixture&) = delete;

  // A group and its missing ancestors; grouptype as attribute when given.
  hid_t group(const std::string& path, const std::string& grouptype = "") {
    hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(lcpl, 1);
    hid_t g = H5Gcreate2(f_, path.c_str(), lcpl, H5P_DEFAULT, H5P_DEFAULT);
    H5Pclose(lcpl);
    if (!grouptype.empty()) attr_string(g, "Grouptype", grouptype);
    return g;
  }

  static void attr_string(hid_t loc, const std::string& name, const std::string& text) {
    hsize_t one = 1;
    hid_t sp = H5Screate_simple(1, &one, nullptr);
    hid_t st = H5Tcopy(H5T_C_S1);
    H5Tset_size(st, text.size() + 1);
    H5Tset_strpad(st, H5T_STR_NULLTERM);
    hid_t a = H5Acreate2(loc, name.c_str(), st, sp, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, st, text.c_str());
    H5Aclose(a);
    H5Tclose(st);
    H5Sclose(sp);
  }
  static void attr_int(hid_t loc, const std::string& name, int v) {
    hsize_t one = 1;
    hid_t sp = H5Screate_simple(1, &one, nullptr);
    hid_t a = H5Acreate2(loc, name.c_str(), H5T_NATIVE_INT, sp, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT, &v);
    H5Aclose(a);
    H5Sclose(sp);
  }
  static void attr_double(hid_t loc, const std::string& name, double v) {
    hsize_t one = 1;
    hid_t sp = H5Screate_simple(1, &one, nullptr);
    hid_t a = H5Acreate2(loc, name.c_str(), H5T_IEEE_F64LE, sp, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_DOUBLE, &v);
    H5Aclose(a);
    H5Sclose(sp);
  }
  static void dset(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                   const std::vector<hsize_t>& dims, const void* data,
                   const std::vector<hsize_t>& chunk = {}) {
    hid_t sp = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    if (!chunk.empty()) H5Pset_chunk(dcpl, static_cast<int>(chunk.size()), chunk.data());
    hid_t d = H5Dcreate2(loc, name.c_str(), file_type, sp, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Pclose(dcpl);
    if (H5Sget_simple_extent_npoints(sp) > 0) H5Dwrite(d, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    H5Dclose(d);
    H5Sclose(sp);
  }

  // Pieces of a dataset group that a variant may leave out or spoil.
  struct DatasetOptions {
    bool times = true;          // write "Times"
    int numtimes = -1;          // write "NumTimes" with this value when >= 0
    bool reftime = true;        // write "Reftime"
    double reftime_value = 2455211.75;
    std::vector<hsize_t> chunk;  // chunk dimensions of "Values" (contiguous when empty)
    std::string time_units = "Hours";
  };

  // A scalar (ncomp 1) or vector (ncomp 2) dataset group: values[t] holds
  // n*ncomp values of step t+1, components of one location together.
  void dataset(const std::string& path, int ncomp, const std::vector<double>& times,
               const std::vector<std::vector<float>>& values, const DatasetOptions& o) {
    hid_t g = group(path, ncomp == 1 ? "DATASET SCALAR" : "DATASET VECTOR");
    attr_string(g, "TimeUnits", o.time_units);
    attr_string(g, "DatasetUnits", "m");
    attr_int(g, "DatasetCompression", -1);
    attr_int(g, "Data Type", 0);
    if (o.reftime) attr_double(g, "Reftime", o.reftime_value);
    if (o.numtimes >= 0) attr_int(g, "NumTimes", o.numtimes);
    if (o.times)
      dset(g, "Times", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {times.size()}, times.data());
    const hsize_t nt = values.size();
    const hsize_t n = nt ? values[0].size() / ncomp : 0;
    std::vector<float> flat;
    for (const auto& row : values) flat.insert(flat.end(), row.begin(), row.end());
    if (ncomp == 1) dset(g, "Values", H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, {nt, n}, flat.data(), o.chunk);
    else dset(g, "Values", H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, {nt, n, 2}, flat.data(), o.chunk);
    H5Gclose(g);
  }

  // A float property array (a one-dimensional dataset) in the group at path.
  void float_property(const std::string& path, const std::string& name, const std::vector<float>& v) {
    hid_t g = H5Lexists(f_, path.c_str(), H5P_DEFAULT) > 0 ? H5Gopen2(f_, path.c_str(), H5P_DEFAULT)
                                                           : group(path);
    dset(g, name, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, {v.size()}, v.data());
    H5Gclose(g);
  }

  hid_t file() const { return f_; }

 private:
  hid_t f_ = -1;
};

// Spoils the chunk index entry of chunk k (0-based, in index order) of the
// dataset at `path`: Address points the entry past the end of the file,
// Size doubles the bytes it says the chunk holds. The entry is found by its
// chunk address, which must occur once in the file; false when it does not
// (or the file is not laid out as a version 1 chunk B-tree).
enum class ChunkDamage { Address, Size };
inline bool damage_chunk_index(const std::string& file, const std::string& path, hsize_t k, ChunkDamage what) {
  haddr_t addr = HADDR_UNDEF;
  hsize_t size = 0, offset[H5S_MAX_RANK + 1] = {};
  unsigned mask = 0;
  int rank = 0;
  {
    hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
    hid_t sp = H5Dget_space(d);
    rank = H5Sget_simple_extent_ndims(sp);
    H5Dget_chunk_info(d, sp, k, offset, &mask, &addr, &size);
    H5Sclose(sp);
    H5Dclose(d);
    H5Fclose(f);
  }
  if (addr == HADDR_UNDEF) return false;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  std::string bytes;
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<char>(c));
  std::fclose(in);
  auto le = [](unsigned long long v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return b;
  };
  const std::string a = le(addr, 8);
  const auto at = bytes.find(a);
  if (at == std::string::npos || bytes.find(a, at + 1) != std::string::npos) return false;
  // The entry's key precedes the address: the chunk's size, the filter
  // mask and rank + 1 offsets of 8 bytes.
  const std::size_t key = 8 + 8 * static_cast<std::size_t>(rank + 1);
  if (at < key || bytes.compare(at - key, 4, le(size, 4)) != 0) return false;
  if (what == ChunkDamage::Address)
    bytes.replace(at, 8, le(bytes.size() + (1u << 20), 8));
  else
    bytes.replace(at - key, 4, le(2 * size, 4));
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return true;
}

// Spoils the object header of the object at `path`: its first byte (the
// header's version, 1 in a file written with the default settings) becomes
// 9, which no HDF5 reader accepts. The link to the object stays sound. The
// address comes from HDF5 itself; false when the header is not where it
// says or not of version 1.
inline bool damage_object_header(const std::string& file, const std::string& path) {
  haddr_t addr = HADDR_UNDEF;
  {
    hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
#if H5_VERSION_GE(1, 12, 0)
    H5O_info2_t info;
    if (H5Oget_info_by_name3(f, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) >= 0)
      std::memcpy(&addr, &info.token, sizeof(addr));
#else
    H5O_info_t info;
    if (H5Oget_info_by_name(f, path.c_str(), &info, H5P_DEFAULT) >= 0) addr = info.addr;
#endif
    H5Fclose(f);
  }
  if (addr == HADDR_UNDEF) return false;
  std::FILE* io = std::fopen(file.c_str(), "r+b");
  if (io == nullptr) return false;
  bool ok = std::fseek(io, static_cast<long>(addr), SEEK_SET) == 0 && std::fgetc(io) == 1;
  ok = ok && std::fseek(io, static_cast<long>(addr), SEEK_SET) == 0 && std::fputc(9, io) == 9;
  std::fclose(io);
  return ok;
}

}  // namespace vrx::test
