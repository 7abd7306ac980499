// The boundary-ID file (".bid"): the cell strings of ids 1 and 2.
#include "boundary/boundary.h"
#include "fuzz/fuzz_common.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string f = fuzz::put(data, size, "b.bid");
  for (int id : {1, 2})
    fuzz::run([&] {
      int count = 0;
      Array1<int> ids;
      BOUND_ID_READ_ASCII(f, id, count, ids);
    });
  return 0;
}
