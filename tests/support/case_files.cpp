/*
 * Builds the inputs of whole program runs, starts the program on them and reads back what it
 * wrote. The text builders return strings for the caller to write, while the wind and HDF5 writers
 * put their files on disk themselves. Cells are numbered from 1, row by row, in the grid text, the
 * cell strings and the solutions alike, so an id from one fits the others. The HDF5 writers work
 * on open handles: create the file first, then groups and datasets in it, and close the returned
 * file and group handles in the test.
 */
#include "support/case_files.h"

#include <sstream>

namespace vrx::test {

std::string cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth, double angle,
                      double x0, double y0) {
  std::ostringstream s;
  // The stream's default of six digits would turn an origin such as 123456.78 into 123457.
  s.precision(10);
  s << "GRID_VERSION 1.0\nGRID_ANGLE " << angle << " 'deg'\nGRID_ORIGIN_X " << x0 << " 'm'\nGRID_ORIGIN_Y "
    << y0 << " 'm'\nGRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\nGRID_RESOLUTION_X "
    << dx << " m\nGRID_RESOLUTION_Y " << dx << " m\nGRID_DEPTHS_BEGIN\n";
  // ix runs fastest, so the depth of cell id n stands on line n of the block, in the numbering
  // column_ids uses.
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << depth(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\n";
  return s.str();
}

std::string cart_text(int nx, int ny, double dx, double depth, double angle, double x0, double y0) {
  // The lambda selects the std::function overload; passing the plain number on would call this
  // function again without end.
  return cart_text(nx, ny, dx, [depth](int, int) { return depth; }, angle, x0, y0);
}

std::vector<int> column_ids(int nx, int ny, int ix) {
  std::vector<int> v;
  // With nx = 4 and ix = 1 the ids are 2, 6, 10 and so on: ix counts from 0, ids from 1.
  for (int iy = 0; iy < ny; ++iy) v.push_back(ix + 1 + nx * iy);
  return v;
}

std::string bid_text(const std::vector<std::vector<int>>& strings) {
  std::ostringstream s;
  s << strings.size() << "\n";
  for (const auto& v : strings) {
    s << v.size() << "\n";
    for (int c : v) s << c << " ";
    s << "\n";
  }
  return s.str();
}

void write_turning_wind(const std::string& dir, double hours, double turn_hours, double speed) {
  std::ostringstream dirs, speeds;
  // The small addend keeps a whole quotient whole: 0.3 / 0.1 is just under 3 in floating point and
  // would be cut to 2.
  const int turns = static_cast<int>(hours / turn_hours + 1e-9);
  // The header count must match the loop below, which writes two samples for each k from 0 to
  // turns.
  dirs << "XYS 1 " << 2 * turns + 2 << " direction\n";
  speeds << "XYS 1 " << 2 * turns + 2 << " speed\n";
  for (int k = 0; k <= turns; ++k)
    for (double t : {k * turn_hours, k * turn_hours + turn_hours - 0.001}) {
      // Both samples of an interval carry one direction, so the turn falls within 0.001 h: with
      // turn_hours 6 the times are 0, 5.999, 6, 11.999.
      dirs << t << " " << (k % 2 ? 90.0 : 270.0) << "\n";
      speeds << t << " " << speed << "\n";
    }
  write_file(dir + "/dir.xys", dirs.str());
  write_file(dir + "/speed.xys", speeds.str());
}

double balance_field(const std::string& line, int f) {
  // Fields are 10 characters wide after a 15-character label, so f = 2 reads characters 35 to 44.
  // A field without a number makes std::stod throw.
  return std::stod(line.substr(static_cast<std::size_t>(15 + 10 * f), 10));
}

RunResult run_case(const std::string& dir, const std::string& name, int threads) {
#ifdef VRX2D_EXE
  std::string env = "OMP_WAIT_POLICY=passive ";
  if (threads > 0) env += "OMP_NUM_THREADS=" + std::to_string(threads) + " ";
  return run_command(env + std::string(VRX2D_EXE) + " " + name + ".vxcards", dir);
#else
  (void)dir, (void)name, (void)threads;
  // Without a program to run, the result keeps its defaults: exit code -1 and no output.
  return RunResult{};
#endif
}

Solution read_solution(const std::string& file, const std::string& group) {
  Solution s;
  hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return s;
  hid_t t = H5Dopen2(f, (group + "/Times").c_str(), H5P_DEFAULT);
  if (t < 0) {
    H5Fclose(f);
    return s;
  }
  hid_t ts = H5Dget_space(t);
  hsize_t nt = 0;
  H5Sget_simple_extent_dims(ts, &nt, nullptr);
  s.times.resize(nt);
  H5Dread(t, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, s.times.data());
  H5Sclose(ts);
  H5Dclose(t);
  hid_t v = H5Dopen2(f, (group + "/Values").c_str(), H5P_DEFAULT);
  hid_t vs = H5Dget_space(v);
  // The third extent starts at 1 because a scalar dataset has rank 2 and leaves it untouched; rank
  // 3 gives the component count.
  hsize_t d[3] = {0, 0, 1};
  const int rank = H5Sget_simple_extent_dims(vs, d, nullptr);
  s.ncells = d[1];
  s.ncomp = rank == 3 ? d[2] : 1;
  s.values.resize(d[0] * d[1] * s.ncomp);
  H5Dread(v, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, s.values.data());
  H5Sclose(vs);
  H5Dclose(v);
  H5Fclose(f);
  return s;
}

namespace {
// ftype is the layout on disk and mtype that of data in memory; HDF5 converts between them, so the
// files are little-endian on every host.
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
  // Four letters of the marker and the terminating null.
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
  // v is read row by row and must hold at least rows * cols values; nothing here checks it.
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
