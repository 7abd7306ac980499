#include "support/case_files.h"

namespace vrx::test {

namespace {
void write_dset(hid_t loc, const std::string& name, hid_t ftype, hid_t mtype, int rank,
                const hsize_t* dims, const void* data) {
  hid_t s = H5Screate_simple(rank, dims, nullptr);
  hid_t d = H5Dcreate2(loc, name.c_str(), ftype, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(d, mtype, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
  H5Dclose(d);
  H5Sclose(s);
}
}  // namespace

hid_t h5_create_xmdf(const std::string& path) {
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  hid_t t = H5Tcopy(H5T_C_S1);
  H5Tset_size(t, 5);
  hsize_t one = 1;
  write_dset(f, "File Type", t, t, 1, &one, "Xmdf");
  H5Tclose(t);
  return f;
}

hid_t h5_group(hid_t parent, const std::string& name) {
  hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(lcpl, 1);
  hid_t g = H5Gcreate2(parent, name.c_str(), lcpl, H5P_DEFAULT, H5P_DEFAULT);
  H5Pclose(lcpl);
  return g;
}

void h5_floats(hid_t loc, const std::string& name, const std::vector<float>& v) {
  hsize_t n = v.size();
  write_dset(loc, name, H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, 1, &n, v.data());
}
void h5_doubles(hid_t loc, const std::string& name, const std::vector<double>& v) {
  hsize_t n = v.size();
  write_dset(loc, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 1, &n, v.data());
}
void h5_ints(hid_t loc, const std::string& name, const std::vector<int>& v) {
  hsize_t n = v.size();
  write_dset(loc, name, H5T_STD_I32LE, H5T_NATIVE_INT, 1, &n, v.data());
}
void h5_floats_2d(hid_t loc, const std::string& name, int rows, int cols, const std::vector<float>& v) {
  hsize_t d[2] = {static_cast<hsize_t>(rows), static_cast<hsize_t>(cols)};
  write_dset(loc, name, H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, 2, d, v.data());
}
void h5_attr_string(hid_t loc, const std::string& name, const std::string& text) {
  hid_t t = H5Tcopy(H5T_C_S1);
  H5Tset_size(t, text.size() + 1);
  hsize_t one = 1;
  hid_t s = H5Screate_simple(1, &one, nullptr);
  hid_t a = H5Acreate2(loc, name.c_str(), t, s, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(a, t, text.c_str());
  H5Aclose(a);
  H5Sclose(s);
  H5Tclose(t);
}
void h5_attr_int(hid_t loc, const std::string& name, int v) {
  hsize_t one = 1;
  hid_t s = H5Screate_simple(1, &one, nullptr);
  hid_t a = H5Acreate2(loc, name.c_str(), H5T_STD_I32LE, s, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(a, H5T_NATIVE_INT, &v);
  H5Aclose(a);
  H5Sclose(s);
}

}  // namespace vrx::test
