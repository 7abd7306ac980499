// The interpolation-coefficient caches: what a first start-up writes, that a
// second one reads the same arrays back, and every reason to rebuild.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "coupling/steering_arrays.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using test::read_file;
using test::write_file;

// The records of a sequential file, as raw payloads.
std::vector<std::string> records_of(const std::string& file) {
  // Each record is a four-byte length, the payload, and the same length again. The lengths are
  // stripped and only payloads are returned.
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  std::uint32_t a = 0, b = 0;
  // The loop ends normally when no further leading length can be read, so an empty or unopened
  // file gives an empty list.
  while (in.read(reinterpret_cast<char*>(&a), 4)) {
    std::string p(a, '\0');
    in.read(p.data(), a);
    in.read(reinterpret_cast<char*>(&b), 4);
    EXPECT_TRUE(in && a == b) << "broken record framing in " << file;
    // The expectation above records a failure but does not stop the function. A cut record has to
    // end the loop here, before its partial payload is stored.
    if (!in) break;
    out.push_back(p);
  }
  return out;
}
// Reads the k-th four-byte integer, counted from zero. The record must hold at least 4 (k + 1)
// bytes, as nothing checks it here; memcpy avoids any alignment demand on the string's data.
std::int32_t int_of(const std::string& rec, int k = 0) {
  std::int32_t v;
  std::memcpy(&v, rec.data() + 4 * k, 4);
  return v;
}

// Holds a small flow grid and a turned wave grid in the global data, with both cache files in a
// temporary folder. Tests call start_up repeatedly against that state, and one of them also calls
// SetUp itself, so SetUp must rebuild everything it needs from scratch.
class CoefCache : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::make_temp_dir("coefcache");
    diag_file_data = DIAG_FILE{};
    STEERING_DEFAULTS();
    GRID_DEFAULTS();
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    wave_forcing = WAVE_FORCING{};
    steering_wave = STEERING_WAVE_ARRAYS{};
    bnd = BOUNDARY_DATA{};
    // 12 x 8 cells of 10 m at 30 degrees from (1000, 2000).
    std::ostringstream s;
    s << "GRID_VERSION 1.0\nGRID_MODIFICATION_NUMBER 3\nGRID_ANGLE 30 'deg'\n"
      << "GRID_ORIGIN_X 1000 'm'\nGRID_ORIGIN_Y 2000 'm'\nGRID_NUMBER_CELLS_X 12\n"
      << "GRID_NUMBER_CELLS_Y 8\nGRID_RESOLUTION_X 10 m\nGRID_RESOLUTION_Y 10 m\n"
      << "GRID_DEPTHS_BEGIN\n";
    // One depth for each of the 12 x 8 = 96 cells; the activity block below needs the same count.
    for (int k = 0; k < 96; ++k) s << "2.0\n";
    s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
    for (int k = 0; k < 96; ++k) s << "1\n";
    s << "GRID_ACTIVITY_END\n";
    grid_settings.grid_file = dir + "/g.cart";
    write_file(grid_settings.grid_file, s.str());
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    // The same number as in the grid text above. It is expected back in the second flow-to-wave
    // header record, and changing it to 4 is one of the rebuild cases.
    grid_settings.mod_number = 3;
    GRID_CART_READ();
    GEO_INIT();
    // The west column is an open boundary.
    CELLSTRING_TYPE cs;
    for (int c = 1; c <= grid_sizes.NCELLS; ++c)
      if (grid.CELL_I(c) == 1) {
        // The count is kept by hand next to the list, so the two must grow together. The first
        // column of this grid gives 8 cells.
        ++cs.ncells;
        cs.cells.vec().push_back(c);
      }
    bnd.cellstrings.push_back(cs);
    // A wave grid of 15 x 10 cells of 8 m at 10 degrees over most of it.
    STEERING_DATA& st = steering;
    st.wave_nx = 15;
    st.wave_ny = 10;
    st.wave_x0 = 990.0;
    st.wave_y0 = 1930.0;
    st.wave_angle = 10.0f;
    STEERING_WAVE_ARRAYS& w = steering_wave;
    w.wg_dx.assign(15, 8.0f);
    w.wg_dy.assign(10, 8.0f);
    w.wg_xc.assign(15);
    w.wg_yc.assign(10);
    // Centres follow from the uniform 8 m width: 4, 12 and so on up to 116 m. They are stored
    // apart from the widths, so a test that changes a width leaves them as they are.
    for (int i = 1; i <= 15; ++i) w.wg_xc(i) = 8.0f * i - 4.0f;
    for (int j = 1; j <= 10; ++j) w.wg_yc(j) = 8.0f * j - 4.0f;
    st.flwav_file = dir + "/Intpcoef_flwav.bin";
    st.wavfl_file = dir + "/Intpcoef_wavfl.bin";
  }
  // Releases the global arrays; steering and grid settings are left for the defaults calls in
  // SetUp.
  void TearDown() override {
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    bnd = BOUNDARY_DATA{};
    steering_wave = STEERING_WAVE_ARRAYS{};
    wave_forcing = WAVE_FORCING{};
  }
  // Both routines; returns what they printed.
  std::string start_up() {
    // Capture has to start before the first routine, since the tests tell a rebuild from a read by
    // the printed lines alone.
    testing::internal::CaptureStdout();
    STEERING_INTPCOEF_FLWAV();
    STEERING_INTPCOEF_WAVFL();
    return testing::internal::GetCapturedStdout();
  }
  std::string dir;
};

// Checks the first start-up's messages, then the files record by record, then that a second
// start-up restores identical arrays. The expected distances equal two cells of the source grid: 2
// x 10 m for flow-to-wave and 2 x 8 m for wave-to-flow.
TEST_F(CoefCache, WrittenOnceThenReadBackEqual) {
  const std::string first = start_up();
  for (const char* line :
       {"Calculating flow-to-wave interpolation coefficients",
        "   Extrapolation distance:    20.000 m", "Saving flow-to-wave interpolation coefficients",
        "Calculating wave-to-flow interpolation coefficients",
        "   Extrapolation distance:    16.000 m", "Saving wave-to-flow interpolation coefficients"})
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  EXPECT_EQ(first.find("Reading"), std::string::npos);

  // The files as another program would read them.
  const int nx = 15, ny = 10, nd = grid_sizes.NCELLS_D;
  const std::vector<std::string> fw = records_of(steering.flwav_file);
  // Six header records, then three per wave cell (count, cells, weights): 6 + 3 x 150 = 456. This
  // is asserted because the indexing below relies on it.
  ASSERT_EQ(fw.size(), 6u + 3u * nx * ny);
  // The number of four-byte values in the five header records that follow: 1 + 4 + 1 + 1 + 2 = 9.
  EXPECT_EQ(int_of(fw[0]), 9);
  EXPECT_EQ(int_of(fw[1]), 3);
  EXPECT_EQ(fw[2].size(), 16u);
  EXPECT_EQ(int_of(fw[2], 0), 96);
  EXPECT_EQ(int_of(fw[2], 1), nd);
  EXPECT_EQ(int_of(fw[2], 2), nx);
  EXPECT_EQ(int_of(fw[2], 3), ny);
  EXPECT_EQ(int_of(fw[4]), 4);
  EXPECT_EQ(fw[5].size(), 8u);
  for (std::size_t r = 6; r < fw.size(); r += 3) {
    const int n = int_of(fw[r]);
    ASSERT_TRUE(n >= -1 && n <= 4) << n;
    // A cell with a count of 0 or -1 still stores one element in each list, so the stride of three
    // records never changes. A count of 4 gives 16 bytes, a count of -1 gives 4.
    EXPECT_EQ(fw[r + 1].size(), 4u * std::max(n, 1));
    EXPECT_EQ(fw[r + 2].size(), 4u * std::max(n, 1));
  }
  const std::vector<std::string> wf = records_of(steering.wavfl_file);
  // Five header records, then two per flow cell up to NCELLS_D: a pair of wave indices (8 bytes)
  // and four weights (16 bytes).
  ASSERT_EQ(wf.size(), 5u + 2u * nd);
  EXPECT_EQ(int_of(wf[0]), 8);
  for (std::size_t r = 5; r < wf.size(); r += 2) {
    EXPECT_EQ(wf[r].size(), 8u);
    EXPECT_EQ(wf[r + 1].size(), 16u);
  }

  // Copies, not references: they must outlive the clearing below.
  const Array2<int> idx = steering_wave.flwav_idx, ij = wave_forcing.wavfl_ij;
  const Array2<float> wgt = steering_wave.flwav_w, w4 = wave_forcing.wavfl_w;
  // Emptied so that equal arrays afterwards can only have come from the files.
  steering_wave.flwav_idx.clear();
  steering_wave.flwav_w.clear();
  wave_forcing.wavfl_ij.clear();
  wave_forcing.wavfl_w.clear();
  const std::string second = start_up();
  EXPECT_NE(second.find("Reading flow-to-wave interpolation coefficients"), std::string::npos);
  EXPECT_NE(second.find("Reading wave-to-flow interpolation coefficients"), std::string::npos);
  EXPECT_EQ(second.find("Calculating"), std::string::npos) << second;
  auto same = [](const auto& a, const auto& b) {
    // Sizes are compared first, which keeps memcmp within both arrays. The comparison is by bits,
    // so even a rounding difference in a weight would show.
    return a.n1() == b.n1() && a.n2() == b.n2() &&
           std::memcmp(a.data(), b.data(), a.n1() * a.n2() * sizeof(*a.data())) == 0;
  };
  EXPECT_TRUE(same(steering_wave.flwav_idx, idx));
  EXPECT_TRUE(same(steering_wave.flwav_w, wgt));
  EXPECT_TRUE(same(wave_forcing.wavfl_ij, ij));
  EXPECT_TRUE(same(wave_forcing.wavfl_w, w4));
}

// Each change between two start-ups, and whether each cache is rebuilt.
TEST_F(CoefCache, RebuiltExactlyWhenItsInputsChanged) {
  // Overwrites four bytes in place. Opening for both reading and writing keeps the rest of the
  // file; offsets are from the start of the file and include the record lengths.
  auto patch_int = [](const std::string& file, long offset, std::int32_t v) {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(&v), 4);
  };
  // Byte offset of the first body record's payload (flow-to-wave: the count
  // of wave cell (1, 1)): six header records of 4, 4, 16, 4, 4, 8 bytes.
  const long body = (8 + 4) * 4 + (8 + 16) + (8 + 8) + 4;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool flwav, wavfl;  // rebuilt?
  };
  // The distance cases come in pairs on either side of the accepted difference: 0.5 and 2 mm for
  // flow-to-wave, 0.05 and 0.2 mm for wave-to-flow. With body = 92, the patch at body + 4 + 8 =
  // 104 skips the count and two record lengths and lands on the first stored cell.
  const Case cases[] = {
      {"nothing", [] {}, false, false},
      {"grid modification number", [] { grid_settings.mod_number = 4; }, true, true},
      {"flow-to-wave distance 0.5 mm off",
       [] { steering.extrap_status_flwav = 1; steering.extrap_dist_flwav = 20.0005f; }, false, false},
      {"flow-to-wave distance 2 mm off",
       [] { steering.extrap_status_flwav = 1; steering.extrap_dist_flwav = 20.002f; }, true, false},
      {"wave-to-flow distance 0.05 mm off",
       [] { steering.extrap_status_wavfl = 1; steering.extrap_dist_wavfl = 16.00005f; }, false, false},
      {"wave-to-flow distance 0.2 mm off",
       [] { steering.extrap_status_wavfl = 1; steering.extrap_dist_wavfl = 16.0002f; }, false, true},
      {"wave grid moved", [] { steering.wave_x0 += 1.0; }, true, true},
      {"wave grid turned", [] { steering.wave_angle += 1.0f; }, true, true},
      {"wave rows resized", [] { steering_wave.wg_dy(3) = 9.0f; }, false, true},
      {"another open boundary", [] { bnd.cellstrings.clear(); }, true, false},
      {"cut bodies",
       [this] {
         // Six bytes take the closing length and half a weight from the last record. The 30 bytes
         // cut below remove the whole last weights record (16 + 8) and reach 6 bytes into the
         // index record before it.
         std::filesystem::resize_file(steering.flwav_file, std::filesystem::file_size(steering.flwav_file) - 6);
         std::filesystem::resize_file(steering.wavfl_file, std::filesystem::file_size(steering.wavfl_file) - 30);
       },
       true, true},
      {"a stored count of 9 on a Cartesian grid",
       [&] { patch_int(steering.flwav_file, body, 9); }, true, false},
      {"a stored cell beyond the grid",
       [&] { patch_int(steering.flwav_file, body + 4 + 8, 100000); }, true, false},
      {"foreign files",
       [] {
         write_file(steering.flwav_file, "not a coefficient file\n");
         // Three bytes are too few even for one record length.
         write_file(steering.wavfl_file, std::string(3, '\xff'));
       },
       true, true},
      {"the older layout (7 and 6 header values)",
       [&] {
         // Offset 4 is the payload of the first record, just past its leading length, where the
         // number of header values is stored.
         patch_int(steering.flwav_file, 4, 7);
         patch_int(steering.wavfl_file, 4, 6);
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STEERING_DEFAULTS();
    // Called by hand so that each case starts from the original grids, boundary and settings,
    // whatever the case before it changed.
    SetUp();
    start_up();
    c.change();
    const std::string out = start_up();
    // Compared as equal truth values, so a needless rebuild fails just as a missed one does. The
    // search text names the direction, which keeps the two caches apart.
    EXPECT_EQ(out.find("Calculating flow-to-wave") != std::string::npos, c.flwav) << out;
    if (!c.flwav) {
      EXPECT_NE(out.find("Reading flow-to-wave"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("Calculating wave-to-flow") != std::string::npos, c.wavfl) << out;
    if (!c.wavfl) {
      EXPECT_NE(out.find("Reading wave-to-flow"), std::string::npos) << out;
    }
    // A rebuilt file is whole again.
    EXPECT_EQ(records_of(steering.flwav_file).size(), 6u + 3u * 150u);
  }
}

// The parent folders do not exist, so neither file can be read or saved. The coefficients must
// still be complete in memory: 150 wave cells and NCELLS_D flow cells.
TEST_F(CoefCache, UnwritableFolderWarnsAndGoesOn) {
  steering.flwav_file = dir + "/no/such/folder/Intpcoef_flwav.bin";
  steering.wavfl_file = dir + "/no/such/folder/Intpcoef_wavfl.bin";
  const std::string out = start_up();
  EXPECT_NE(out.find("Could not save the interpolation coefficients in " + steering.flwav_file),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Could not save the interpolation coefficients in " + steering.wavfl_file),
            std::string::npos);
  EXPECT_EQ(steering_wave.flwav_idx.n2(), 150u);
  EXPECT_EQ(wave_forcing.wavfl_ij.n2(), static_cast<std::size_t>(grid_sizes.NCELLS_D));
  // A failed save must not create the missing folders either.
  EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
}

}  // namespace
}  // namespace vrx
