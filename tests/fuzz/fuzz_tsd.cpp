// The TSD time-series table.
#include "fuzz/fuzz_common.h"
#include "readers/readers.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    // The outputs are fresh for each input, so no name, count or table of an earlier file reaches
    // this read.
    std::string kw, name;
    int ncols = 0, nrows = 0;
    double ref = 0.0;
    Array1<float> t;
    Array2<float> v;
    SERIES_TSD_READ(fuzz::put(data, size, "s.tsd"), kw, name, ncols, nrows, ref, t, v);
  });
  return 0;
}
