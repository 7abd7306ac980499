// The tidal databases, one file chosen by the first byte of the input: the
// mesh (".grd") or the constants (".tdb") of an unstructured database beside
// a sound partner, a global grid file (LEPROVOST or FES2004 layout) read at
// two points, or the tidal station database of a station sub-block read
// through the card chain.
#include <string>

#include "boundary/tidal_database.h"
#include "fuzz/fuzz_cards.h"
#include "fuzz/fuzz_common.h"

namespace {

// Two triangles over the square 0..10 and their constants (M2 and K1).
const char* const kGrd = "tdb mesh\n2 4\n1 0.0 0.0 5.0\n2 10.0 0.0 5.0\n3 10.0 10.0 5.0\n4 0.0 10.0 5.0\n"
                         "1 3 1 2 3\n2 3 1 3 4\n";
const char* const kTdb = "2\n1.405189e-4 1.0 0.0 M2\n7.292117e-5 1.0 0.0 K1\n4\n"
                         "1 0.5 10.0 0.1 20.0\n2 0.5 11.0 0.1 21.0\n3 0.5 12.0 0.1 22.0\n4 0.5 13.0 0.1 23.0\n";

void write(const char* text, const std::string& name) {
  vrx::fuzz::put(reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text), name);
}

}  // namespace

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    Array1<double> x(2), y(2);
    x(1) = 2.0;
    y(1) = 1.0;
    x(2) = 8.0;
    y(2) = 9.0;
    Array1<std::string> none;
    TDB_CONSTITUENTS out;
    switch (kind) {
      case 0:
        fuzz::put(data, size, "ec2001.grd");
        write(kTdb, "ec2001.tdb");
        TIDAL_DB_UNSTRUCT_READ("EC2001", "", 2, x, y, 0, none, false, out);
        break;
      case 1:
        write(kGrd, "ec2001.grd");
        fuzz::put(data, size, "ec2001.tdb");
        TIDAL_DB_UNSTRUCT_READ("EC2001", "", 2, x, y, 0, none, true, out);
        break;
      case 2:
      case 3: {
        Array1<std::string> m2(1);
        m2(1) = "M2";
        fuzz::put(data, size, kind == 2 ? "M2.legi" : "M2_fes2004.asc");
        TIDAL_DB_READ(kind == 2 ? "LEPROVOST" : "FES2004", "", 2, x, y, 1, m2, out);
        break;
      }
      default: {
        write("1\n2\n1 2\n", "strings.bid");
        fuzz::put(data, size, "station_database.txt");
        fuzz::offer_cards("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  TIDAL_STATION_BEGIN\n"
                          "    STATION_ID 8\n  TIDAL_STATION_END\nBOUNDARY_END\n");
      }
    }
  });
  return 0;
}
