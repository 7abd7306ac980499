// Writes the seed inputs of the harnesses of XMDF inputs into a directory:
// for fuzz_h5 (no harness named) one XMDF file per kind of HDF5 input, each
// preceded by the byte that selects its reader; for fuzz_sal, fuzz_sed_inflow
// fuzz_dredge or fuzz_met_curve (named) the XMDF files of that harness.
//   h5_seeds <directory> [sal | sed_inflow | dredge | met_curve]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "xmdf/xmdf_interface.h"

namespace {

using vrx::test::H5Fixture;

// A 4 x 3 XMDF grid: "Grid" with CoordsI, CoordsJ, CellTypes and depths of
// 3 m, but `odd` in the fifth cell.
void grid_file(const std::string& path, float odd = 3.0f) {
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1, dset = -1;
  vrx::XMDF_LIB_INIT(ierr);
  vrx::XMDF_FILE_CREATE(path, f, true, ierr);
  vrx::XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr);
  const std::vector<float> ci{10, 20, 30, 40}, cj{10, 20, 30};
  std::vector<float> depth(12, 3.0f);
  depth[4] = odd;
  const std::vector<int> types(12, 1);
  vrx::XMDF_PROP_WRITE_FLOAT(gg, "CoordsI", 4, ci, -1, ierr);
  vrx::XMDF_PROP_WRITE_FLOAT(gg, "CoordsJ", 3, cj, -1, ierr);
  vrx::XMDF_PROPS_GROUP_CREATE(gg, props, ierr);
  vrx::XMDF_PROP_WRITE_INT(props, "CellTypes", 12, types, -1, ierr);
  vrx::XMDF_SCALAR_DSET_CREATE(gg, "Datasets/Depth", "m", "Hours", -1, dset, ierr);
  vrx::XMDF_SCALAR_STEP_WRITE(dset, 0.0, 12, depth, ierr);
  vrx::XMDF_GROUP_CLOSE(dset, ierr);
  vrx::XMDF_GROUP_CLOSE(props, ierr);
  vrx::XMDF_GROUP_CLOSE(gg, ierr);
  vrx::XMDF_FILE_CLOSE(f, ierr);
}

std::vector<float> field(float v, int n = 12) { return std::vector<float>(static_cast<std::size_t>(n), v); }

// The file at tmp with the selector byte in front, as dir/name.
void seed(const std::string& tmp, const std::string& dir, const std::string& name, unsigned char kind) {
  std::ifstream in(tmp, std::ios::binary);
  std::string bytes(1, static_cast<char>(kind));
  bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  std::remove(tmp.c_str());
}

// The initial salinity of the 4 x 3 grid: the XMDF dataset and a scatter set.
void sal_seeds(const std::string& dir, const std::string& tmp) {
  {
    H5Fixture h(tmp);
    std::vector<float> v;
    for (int k = 0; k < 12; ++k) v.push_back(20.0f + static_cast<float>(k));
    h.dataset("Datasets/Salinity", 1, {0.0}, {v}, {});
  }
  seed(tmp, dir, "dataset.h5", 1);
  std::ofstream(dir + "/scatter.txt", std::ios::binary)
      << '\0' << "x y salinity\n5.0 5.0 30.0\n35.0 25.0 20.0\n\n15 15 25\n";
}

// A series file of two size classes: a flux entry of the total rate on two
// west-edge cells, a source entry of rates per class, and a boundary's
// cell-string group with its series.
void sed_inflow_seeds(const std::string& dir) {
  hid_t f = vrx::test::h5_create_xmdf(dir + "/series.h5");
  hid_t g = vrx::test::h5_group(f, "Flux");
  vrx::test::h5_floats(g, "Sed_Times", {0.0f, 1.0f, 2.0f});
  vrx::test::h5_floats(g, "Sediment", {1.0f, 2.0f, 3.0f});
  vrx::test::h5_ints(g, "Cells", {1, 5});
  H5Gclose(g);
  g = vrx::test::h5_group(f, "Source");
  vrx::test::h5_floats(g, "Sed_Times", {0.0f, 2.0f});
  vrx::test::h5_floats(g, "Sediment_1", {0.5f, 0.5f});
  vrx::test::h5_floats(g, "Sediment_2", {0.1f, 0.2f});
  vrx::test::h5_ints(g, "Cells", {6});
  H5Gclose(g);
  g = vrx::test::h5_group(f, "Boundary");
  vrx::test::h5_ints(g, "Cells", {1});
  vrx::test::h5_floats(g, "Sed_Times", {0.0f, 5.0f});
  vrx::test::h5_floats(g, "Sediment", {0.0f, 4.0f});
  H5Gclose(g);
  H5Fclose(f);
}

// The area datasets of a dredge operation on the 4 x 3 grid: the source in
// the middle row, one placement area in the south row, one in the north.
void dredge_seeds(const std::string& dir) {
  H5Fixture h(dir + "/areas.h5");
  std::vector<float> src(12, -999.0f), a1(12, 0.0f), a2(12, -999.0f);
  for (int k = 4; k < 8; ++k) src[static_cast<std::size_t>(k)] = 6.0f + static_cast<float>(k);
  a1[0] = a1[1] = 1.0f;
  a2[10] = a2[11] = 1.0f;
  H5Fixture::DatasetOptions chunked;
  chunked.chunk = {1, 12};
  h.dataset("Datasets/Source", 1, {0.0}, {src}, {});
  h.dataset("Datasets/Area1", 1, {0.0}, {a1}, chunked);
  h.dataset("Datasets/Area2", 1, {0.0, 1.0}, {a2, a2}, {});
}

// A wind series group: times (hours), speeds and directions.
void met_curve_seeds(const std::string& dir, const std::string& tmp) {
  {
    hid_t f = vrx::test::h5_create_xmdf(tmp);
    hid_t g = vrx::test::h5_group(f, "Wind");
    vrx::test::h5_floats(g, "Times", {0.0f, 1.0f, 2.0f, 3.0f});
    vrx::test::h5_floats(g, "Magnitude", {5.0f, 6.0f, 7.0f, 8.0f});
    vrx::test::h5_floats(g, "Direction", {270.0f, 280.0f, 290.0f, 300.0f});
    H5Gclose(g);
    H5Fclose(f);
  }
  seed(tmp, dir, "wind.h5", 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string tmp = dir + "/tmp.h5";
  const std::string harness = argc > 2 ? argv[2] : "";
  if (harness == "sal") {
    sal_seeds(dir, tmp);
    return 0;
  }
  if (harness == "sed_inflow") {
    sed_inflow_seeds(dir);
    return 0;
  }
  if (harness == "met_curve") {
    met_curve_seeds(dir, tmp);
    return 0;
  }
  if (harness == "dredge") {
    dredge_seeds(dir);
    return 0;
  }
  if (!harness.empty()) return 2;
  H5Fixture::DatasetOptions chunked;
  chunked.chunk = {1, 12};
  grid_file(tmp);
  seed(tmp, dir, "grid.h5", 0);
  // Depths no real grid holds: a NaN and 1e30 m.
  grid_file(tmp, std::numeric_limits<float>::quiet_NaN());
  seed(tmp, dir, "grid-depth-nan.h5", 0);
  grid_file(tmp, 1.0e30f);
  seed(tmp, dir, "grid-depth-1e30.h5", 0);
  {
    H5Fixture h(tmp);
    h.float_property("PROPERTIES/Model Params", "Lats", field(30.0f));
  }
  seed(tmp, dir, "lats.h5", 1);
  {
    hid_t f = vrx::test::h5_create_xmdf(tmp);
    hid_t g = vrx::test::h5_group(f, "Cellstrings/Cellstring (1)");
    vrx::test::h5_ints(g, "Cells", {1, 5, 9});
    H5Gclose(g);
    H5Fclose(f);
  }
  seed(tmp, dir, "cellstring.h5", 2);
  grid_file(tmp);
  seed(tmp, dir, "parent.h5", 3);
  {
    H5Fixture h(tmp);
    h.dataset("Bathy/Depth", 1, {0.0, 3600.0}, {field(3.0f), field(4.0f)}, chunked);
  }
  seed(tmp, dir, "bathy.h5", 4);
  {
    H5Fixture h(tmp);
    h.dataset("Datasets/Water_Elevation", 1, {0.0}, {field(0.1f)}, {});
    std::vector<float> uv;
    for (int k = 0; k < 12; ++k) uv.insert(uv.end(), {0.1f, 0.2f});
    h.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, chunked);
    h.dataset("Datasets/Wet", 1, {0.0}, {field(1.0f)}, {});
  }
  seed(tmp, dir, "initial.h5", 5);
  {
    // A restart clock of more values than a clock holds.
    H5Fixture h(tmp);
    h.dataset("Datasets/Water_Elevation", 1, {0.0}, {field(0.1f)}, {});
    hid_t g = vrx::test::h5_group(h.file(), "Restart");
    vrx::test::h5_doubles(g, "Clock", {3600.0, 60.0, 0, 1, 60, 60.0, 0, 1, 2});
    H5Gclose(g);
  }
  seed(tmp, dir, "finding-long-clock.h5", 5);
  {
    H5Fixture h(tmp);
    h.dataset("Datasets/Hs", 1, {0.0, 1.0}, {field(1.0f), field(1.5f)}, chunked);
    h.dataset("Datasets/Tp", 1, {0.0, 1.0}, {field(8.0f), field(9.0f)}, {});
    h.dataset("Datasets/Dir", 1, {0.0, 1.0}, {field(330.0f), field(300.0f)}, {});
    h.dataset("Datasets/Diss", 1, {0.0, 1.0}, {field(-0.002f), field(-0.004f)}, {});
    std::vector<float> s;
    for (int k = 0; k < 12; ++k) s.insert(s.end(), {0.1f, 0.2f});
    h.dataset("Datasets/Stress", 2, {0.0, 1.0}, {s, s}, {});
  }
  seed(tmp, dir, "waves.h5", 6);
  {
    hid_t f = vrx::test::h5_create_xmdf(tmp);
    hid_t g = vrx::test::h5_group(f, "Boundary");
    vrx::test::h5_ints(g, "Cells", {1});
    vrx::test::h5_floats(g, "Sal_Times", {0.0f, 1.0f, 2.0f});
    vrx::test::h5_floats(g, "Salinity", {30.0f, 31.0f, 32.0f});
    H5Gclose(g);
    H5Fclose(f);
  }
  seed(tmp, dir, "salinity.h5", 7);
  return 0;
}
