// Writes the seed inputs of fuzz_h5 into a directory: one XMDF file per kind
// of HDF5 input, each preceded by the byte that selects its reader.
//   h5_seeds <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "xmdf/xmdf_interface.h"

namespace {

using vrx::test::H5Fixture;

// A 4 x 3 XMDF grid: "Grid" with CoordsI, CoordsJ, CellTypes and depths.
void grid_file(const std::string& path) {
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1, dset = -1;
  vrx::XMDF_LIB_INIT(ierr);
  vrx::XMDF_FILE_CREATE(path, f, true, ierr);
  vrx::XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr);
  const std::vector<float> ci{10, 20, 30, 40}, cj{10, 20, 30}, depth(12, 3.0f);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string tmp = dir + "/tmp.h5";
  H5Fixture::DatasetOptions chunked;
  chunked.chunk = {1, 12};
  grid_file(tmp);
  seed(tmp, dir, "grid.h5", 0);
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
