// Writes the seed files of fuzz_xmdf into the directory given: scalar and
// vector datasets on 12 locations, contiguous and chunked, and a property
// series, through the raw HDF5 API.
#include <string>
#include <vector>

#include "readers/h5_fixture.h"

int main(int argc, char** argv) {
  using vrx::test::H5Fixture;
  const std::string dir = argc > 1 ? argv[1] : ".";
  std::vector<std::vector<float>> s(3), w(3);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 12; ++i) {
      s[k].push_back(float(100 * k + i));
      w[k].push_back(float(k + i));
      w[k].push_back(-float(k + i));
    }
  for (int chunked = 0; chunked < 2; ++chunked) {
    H5Fixture h(dir + "/seed" + std::to_string(chunked) + ".h5");
    H5Fixture::DatasetOptions o;
    if (chunked) o.chunk = {1, 12};
    h.dataset("Datasets/Depth", 1, {0.0, 1.5, 3.0}, s, o);
    if (chunked) o.chunk = {1, 12, 2};
    h.dataset("Datasets/Velocity", 2, {0.0, 1.5, 3.0}, w, o);
    h.float_property("Series", "Flow", {1.0f, 2.0f, 3.0f});
  }
  return 0;
}
