// Driver steps on a data set filled in memory: spectrum conditioning, the
// wind-sea check, the local grid of a pass, the multi-point rows, the depth
// conditioning and the structure refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "test_wave_driver_fixture.h"
#include "wave/wave_driver.h"

namespace vrx::test {
namespace {

using Driver = WaveDriverTest;

// ---- Spectrum: energy, conditioning, fast mode, regrouping ----

TEST_F(Driver, CheckHeightIsFourRootsOfTheTableEnergy) {
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  // Ten frequencies from 0.05 Hz in steps of 0.02, with 35 directions; the table filled below is a
  // bell around the middle direction, 18, that grows with frequency.
  spectrum_lists(10, 0.05f, 0.02f, 35);
  WAVE_GRID_DATA& w = wave;
  for (int i = 1; i <= 10; ++i)
    for (int k = 1; k <= 35; ++k) w.spectrum(i, k) = 0.01f * i * std::exp(-0.01f * (k - 18) * (k - 18));
  w.wnd_spd = 0;
  w.fp_in = 0.1f;
  const double e = energy();
  // The capture both hides the printed report and keeps it for the text check below. Each capture
  // must be ended before the next one starts.
  testing::internal::CaptureStdout();
  WAVE_WINDSEA_CHECK();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(w.hs_in, 4.0 * std::sqrt(e), 1e-4);
  EXPECT_NE(out.find("Check 4*sqrt(E) ="), std::string::npos);
  // The period is the inverse of the input peak frequency: 1 / 0.1 = 10 s.
  EXPECT_NEAR(w.TP, 10.0f, 1e-5);
  // The deep-water length 1.56 T^2 is taken at the period 10 / 1.05 = 9.52 s, not at TP itself,
  // which gives about 141.5 m.
  EXPECT_NEAR(w.wlen0s, 1.56f * (10 / 1.05f) * (10 / 1.05f), 1e-3);
  // Without multi-point input each row starts from the one height of the whole boundary.
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(w.rowhs(j), w.hs_in);
}

TEST_F(Driver, CalmTruncationKeepsTheHeight) {
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  // 14 evenly spaced bins, peak at bin 6, weak tails at 1-2 and 12-14.
  spectrum_lists(14, 0.05f, 0.01f, 5);
  WAVE_GRID_DATA& w = wave;
  // The leading 0 only fills index 0, so that s1[i] belongs to bin i like the 1-based table.
  const float s1[15] = {0, 0.01f, 0.02f, 0.3f, 0.6f, 0.9f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.03f, 0.02f, 0.01f};
  for (int i = 1; i <= 14; ++i)
    for (int k = 1; k <= 5; ++k) w.spectrum(i, k) = s1[i] * (k == 3 ? 2.0f : 1.0f);
  // The height comes from the table as filled, so the two agree before conditioning cuts the
  // tails.
  w.hs_in = wave_hs_of_spec();
  w.wnd_spd = 0;
  const double e0 = energy();
  testing::internal::CaptureStdout();
  WAVE_CONDITION_SPECTRUM();
  const std::string out = testing::internal::GetCapturedStdout();
  // Peak at bin 7; bins 1-2 and 12-14 are below 5 % of it.
  EXPECT_NE(out.find("Renew frequency bin = 9"), std::string::npos) << out;
  // Bins 3 to 11 stay, nine in all, so the new first frequency is that of old bin 3: 0.05 + 2 *
  // 0.01 = 0.07 Hz.
  EXPECT_EQ(w.nfw, 9);
  EXPECT_NEAR(w.freqw[1], 0.07f, 1e-6);
  // The cut tails carried some energy, so the kept bins must have been scaled up for the height to
  // come out the same.
  EXPECT_NEAR(std::sqrt(energy()), std::sqrt(e0), 1e-4 * std::sqrt(e0));
}

TEST_F(Driver, CalmTruncationOfThirtyBinsKeepsBinsFiveToTwentySix) {
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  spectrum_lists(30, 0.05f, 0.01f, 3);
  WAVE_GRID_DATA& w = wave;
  for (int i = 1; i <= 30; ++i) {
    // Bins 5 to 26 fall off gently from the peak at bin 10 and stay at 0.68 or more, while the
    // tails hold 1 % of the peak.
    float v = (i <= 4 || i >= 27) ? 0.01f : 1.0f - 0.02f * std::abs(i - 10);
    for (int k = 1; k <= 3; ++k) w.spectrum(i, k) = v;
  }
  w.hs_in = wave_hs_of_spec();
  w.wnd_spd = 0;
  testing::internal::CaptureStdout();
  WAVE_CONDITION_SPECTRUM();
  const std::string out = testing::internal::GetCapturedStdout();
  // 26 - 5 + 1 = 22 bins remain, and with four bins gone in front the peak moves from 10 to 6.
  EXPECT_NE(out.find("Renew frequency bin = 22"), std::string::npos) << out;
  EXPECT_NE(out.find("New Peak Index= 6"), std::string::npos) << out;
}

TEST_F(Driver, FastModeKeepsTheEnergyWithOneAndTwoPasses) {
  for (int iview : {0, 1}) {
    for (float wind : {12.0f, 0.05f}) {
      // The four combinations share one fixture, so the state a previous round left, such as the
      // reduced direction count, must be reset before the grid and lists are set again.
      WAVE_DRIVER_DEFAULTS();
      grid(4, 4, 10, [](int, int) { return 5.0f; });
      spectrum_lists(8, 0.05f, 0.02f, 35, iview);
      WAVE_GRID_DATA& w = wave;
      // The values rise along both frequency and direction, so no two bins are alike and a
      // direction dropped or counted twice in the merging shows in the energy.
      for (int i = 1; i <= 8; ++i)
        for (int k = 1; k <= 35; ++k) w.spectrum(i, k) = 0.1f + 0.01f * i + 0.003f * k;
      w.wnd_spd = wind;
      const double e0 = energy();
      testing::internal::CaptureStdout();
      WAVE_FAST_MODE();
      testing::internal::GetCapturedStdout();
      // The 35 directions shrink to 7 when there is wind to speak of, 0.1 m/s or more, and to 5 in
      // a calm; the two winds of the loop take one branch each.
      EXPECT_EQ(w.ndw, wind >= 0.1f ? 7 : 5);
      EXPECT_EQ(w.fastflag, 2);
      EXPECT_NEAR(energy(), e0, 1e-5 * e0) << "iview " << iview << " wind " << wind;
    }
  }
}

// One row of the regrouping table: the bin count and peak bin put in, then the group count, the
// peak's group and the first group's frequency expected back.
struct RegroupCase {
  int nf, peak, groups, new_peak;
  float first_freq;
};

class Regroup : public WaveDriverTest, public ::testing::WithParamInterface<RegroupCase> {};

TEST_P(Regroup, GroupsThreeBinsAroundThePeak) {
  const RegroupCase c = GetParam();
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  spectrum_lists(c.nf, 0.05f, 0.01f, 3);
  WAVE_GRID_DATA& w = wave;
  // A flat table with one doubled bin has no weak tails to cut, so the conditioning goes on to the
  // regrouping with all its bins.
  for (int i = 1; i <= c.nf; ++i)
    for (int k = 1; k <= 3; ++k) w.spectrum(i, k) = i == c.peak ? 2.0f : 1.0f;
  w.hs_in = wave_hs_of_spec();
  w.wnd_spd = 0;
  testing::internal::CaptureStdout();
  WAVE_CONDITION_SPECTRUM();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("NO CHANGE OF INPUT SPECTRUM"), std::string::npos);
  EXPECT_EQ(w.nfw, c.groups);
  EXPECT_EQ(w.ipk, c.new_peak);
  EXPECT_NEAR(w.freqw[1], c.first_freq, 1e-6);
}

// The centres lie three bins apart and one of them is the peak, which fixes all the others. Both
// rows have the peak as third centre: 3, 6, 9 and 1, 4, 7. The first frequency is that of the
// first centre, 0.05 + 2 * 0.01 = 0.07 Hz for bin 3 and 0.05 Hz for bin 1.
INSTANTIATE_TEST_SUITE_P(WaveDriver, Regroup,
                         ::testing::Values(
                             // Peak 9 of 24: bin 1 joins bin 2, centres 3, 6, ..., 24.
                             RegroupCase{24, 9, 8, 3, 0.07f},
                             // Peak 7 of 18: centres 1, 4, ..., 16; bin 18 joins the last.
                             RegroupCase{18, 7, 6, 3, 0.05f}));

TEST_F(Driver, RegroupingOfEighteenBinsAddsTheLeftOverBinToTheLastGroup) {
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  // With a single direction each expected value below is a plain sum over frequency bins.
  spectrum_lists(18, 0.05f, 0.01f, 1);
  WAVE_GRID_DATA& w = wave;
  for (int i = 1; i <= 18; ++i) w.spectrum(i, 1) = i == 7 ? 2.0f : 1.0f;
  w.hs_in = wave_hs_of_spec();
  testing::internal::CaptureStdout();
  WAVE_CONDITION_SPECTRUM();
  testing::internal::GetCapturedStdout();
  // First group: (1 + 1) / 3; last group centred on 16: (1 + 1 + 1) / 3 plus
  // bin 18 with weight br / (a + bl + br) = 1/3.
  EXPECT_NEAR(w.spectrum(1, 1), 2.0f / 3.0f, 1e-6);
  EXPECT_NEAR(w.spectrum(6, 1), 1.0f + 1.0f / 3.0f, 1e-5);
  // The group keeps the frequency of its centre, bin 16, although bin 18 was added to it.
  EXPECT_NEAR(w.freqw[6], 0.05f + 15 * 0.01f, 1e-6);
}

TEST_F(Driver, IndexValuesSplitAndPrintInThreeLayouts) {
  WAVE_GRID_DATA& w = wave;
  struct Case {
    // A double holds twelve-digit indices exactly; they are beyond the range of a 32-bit int.
    double x;
    int idate, itime;
    const char* text;
  };
  // The split falls before the last five digits, inside the day: 202301151230 gives 2023011 and
  // 51230. The last row checks that the text puts back the zeros that the integer 5 has lost.
  const Case cases[] = {
      {12, 0, 12, "Wave Input Index =      12"},
      {202301151230.0, 2023011, 51230, "Wave Input Index = 202301151230"},
      {2023100930.0, 20231, 930, "Wave Input Index =   2023100930"},
      {202301000005.0, 2023010, 5, "Wave Input Index = 202301000005"},
  };
  for (const Case& c : cases) {
    wave_index_split(c.x, w.idate, w.itime);
    EXPECT_EQ(w.idate, c.idate);
    EXPECT_EQ(w.itime, c.itime);
    EXPECT_EQ(wave_index_text(), c.text);
  }
}

TEST_F(Driver, EmptyTableUnderWindGetsASeed) {
  grid(4, 4, 10, [](int, int) { return 5.0f; });
  // The list runs from 0.2 to 0.45 Hz, wholly above the input peak of 0.1 Hz, which is why a bin
  // has to be added in front.
  spectrum_lists(6, 0.2f, 0.05f, 5);
  WAVE_GRID_DATA& w = wave;
  w.wnd_spd = 10;
  w.wnd_dir = 0;
  w.fp_in = 0.1f;
  testing::internal::CaptureStdout();
  WAVE_SPECTRUM_DERIVED();
  testing::internal::GetCapturedStdout();
  // The list gains a first bin at 0.1 Hz for wind generation.
  EXPECT_EQ(w.nfw, 7);
  EXPECT_EQ(w.freqw[1], 0.1f);
  // fseed = min(0.36, 0.9 g / 10): the first bin above 0.36 Hz in the middle direction.
  EXPECT_NEAR(w.fseed, 0.36f, 1e-6);
  // After the insertion the bins are 0.1, 0.2, 0.25, 0.3, 0.35, 0.4 and 0.45 Hz, so the first one
  // above 0.36 is bin 6; direction 3 is the middle of 5.
  EXPECT_EQ(w.spectrum(6, 3), 1e-4f);  // 0.4 Hz
}

// ---- Local grid of a pass ----

struct Rotation {
  // The number of quarter turns. With 1 the local x axis runs along the grid's +y and the local y
  // axis along its -x, so a current (1, 0) becomes (0, -1); odd values also swap the cell counts.
  int irot;
  int ni, nj;
  // Depths at the two opposite corners of the local grid. As the depth is 10 i + j, 31 says that
  // the grid's own cell (3, 1) landed there.
  float d11, dninj;
  // Cell sizes along the local axes, of which only the first ni and nj entries are compared.
  float dxl[3], dyl[3];
  float u, v;  // the grid's current (1, 0) on the local axes
};

class LocalGrid : public WaveDriverTest, public ::testing::WithParamInterface<Rotation> {};

TEST_P(LocalGrid, TurnsDepthsSizesCellsAndVectors) {
  const Rotation r = GetParam();
  grid(3, 2, 1, [](int i, int j) { return 10.0f * i + j; });
  WAVE_GRID_DATA& w = wave;
  // All five sizes differ, so both a swapped axis and a reversed order show up.
  const float dxs[4] = {0, 1, 2, 3}, dys[3] = {0, 10, 20};
  for (int i = 1; i <= 3; ++i) w.dxs(i) = dxs[i];
  for (int j = 1; j <= 2; ++j) w.dys(j) = dys[j];
  wave_build_local(r.irot);
  // The counts are asserted, not just expected, because the loops below use them to index the
  // three-element arrays of the row.
  ASSERT_EQ(w.NI, r.ni);
  ASSERT_EQ(w.NJ, r.nj);
  EXPECT_EQ(w.dtot(1, 1), r.d11);
  EXPECT_EQ(w.dtot(w.NI, w.NJ), r.dninj);
  for (int k = 1; k <= w.NI; ++k) EXPECT_EQ(w.dxl(k), r.dxl[k - 1]) << k;
  for (int k = 1; k <= w.NJ; ++k) EXPECT_EQ(w.dyl(k), r.dyl[k - 1]) << k;
  // A coupled current (1, 0) of the grid's own axes on the local axes.
  wave_settings.coupled = true;
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) {
      w.ucur0(i, j) = 1.0f;
      w.vcur0(i, j) = 0.0f;
    }
  testing::internal::CaptureStdout();
  WAVE_PASS_FIELDS();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.ucur(1, 1), r.u);
  EXPECT_EQ(w.vcur(1, 1), r.v);
  // Every own cell lands where the index helpers say.
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) {
      int c, q, a, b;
      // wave_local_of takes an own cell to its local place and wave_own_of must lead back. The
      // first is given the local counts and the second the grid's own 3 x 2.
      wave_local_of(r.irot, w.NI, w.NJ, i, j, c, q);
      EXPECT_EQ(w.dtot(c, q), w.dep(i, j));
      wave_own_of(r.irot, 3, 2, c, q, a, b);
      EXPECT_EQ(a, i);
      EXPECT_EQ(b, j);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaveDriver, LocalGrid,
    ::testing::Values(Rotation{0, 3, 2, 11, 32, {1, 2, 3}, {10, 20}, 1, 0},
                      Rotation{1, 2, 3, 31, 12, {10, 20}, {3, 2, 1}, 0, -1},
                      Rotation{2, 3, 2, 32, 11, {3, 2, 1}, {20, 10}, -1, 0},
                      Rotation{3, 2, 3, 12, 31, {20, 10}, {1, 2, 3}, 0, 1}));

class PassTest : public WaveDriverTest {
 protected:
  void SetUp() override {
    WaveDriverTest::SetUp();
    // The bed rises along i with depths 5, 4, 3 and 2, so the deepest cell has the 5.0 used for
    // hbmax1 below.
    grid(4, 3, 10, [](int i, int) { return 6.0f - i; });
    spectrum_lists(5, 0.05f, 0.02f, 35);
    wave.hbmax1 = 0.78f * 5.0f;
    wave.hsmin = 0.05f;
  }
};

TEST_F(PassTest, WindAtHundredDegreesTakesTheLowerRightCorner) {
  WAVE_GRID_DATA& w = wave;
  w.ipass = 0;
  w.wnd_spd = 5;
  w.wnd_dir = 100;
  testing::internal::CaptureStdout();
  // The table is empty here, yet the pass is to be solved, since the wind alone is enough.
  EXPECT_TRUE(WAVE_LOCAL_GRID());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** Set Local Lower-Right Corner as Origin"), std::string::npos);
  EXPECT_EQ(w.irot, 1);
  // The quarter turn makes the 4 x 3 grid 3 x 4, and the wind direction becomes relative to the
  // new axis: 100 - 90 = 10 degrees.
  EXPECT_EQ(w.NI, 3);
  EXPECT_EQ(w.NJ, 4);
  EXPECT_NEAR(w.wnd_dir, 10.0f, 1e-5);
  // Restoring brings back the four columns, so later steps see the grid in its own orientation.
  WAVE_RESTORE_ORIENTATION();
  EXPECT_EQ(w.NI, 4);
}

TEST_F(PassTest, CalmSpectrumReportsTheCalmHeightAndIsNotSolved) {
  WAVE_GRID_DATA& w = wave;
  // Both sources are nearly nothing but not zero: the calm case must be chosen by thresholds, not
  // by a test for zero.
  w.spectrum(3, 18) = 1e-9f;
  w.wnd_spd = 0.05f;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(WAVE_LOCAL_GRID());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(wave_run.calm);
  EXPECT_EQ(w.irot, 0);
  EXPECT_EQ(w.nis, 4);
  EXPECT_EQ(w.njs, 3);
  for (int k = 1; k <= 4; ++k)
    EXPECT_NE(out.find(" Column " + std::to_string(k) + "\n Average wave height =     0.0100"),
              std::string::npos)
        << out;
  // The fields are filled although nothing is solved, with the calm height 0.01 and period 1, so
  // that output after a calm pass has values to use.
  EXPECT_EQ(w.hs_fld(2, 2), 0.01f);
  EXPECT_EQ(w.tp_fld(2, 2), 1.0f);
}

TEST_F(PassTest, ChildGridShiftsTheTableByTheAzimuthDifference) {
  WAVE_GRID_DATA& w = wave;
  w.ibnd = 1;
  struct Case {
    float paz, azimuth;
    const char* message;  // nullptr: no shift
  };
  // Bin k holds the value k, so each value tells which bin it came from. The rotation changes the
  // table in place, so each case must refill it first.
  auto row = [&] {
    for (int k = 1; k <= 35; ++k) w.spectrum(1, k) = static_cast<float>(k);
  };
  // s = 2: every bin moves up two, the last bin gathers the top three.
  row();
  // The shift is the azimuth difference in bins of 5 degrees: (30 - 20) / 5 = 2. The wind
  // direction turns by the same 10 degrees.
  w.paz = 30;
  w.azimuth = 20;
  w.wnd_dir = 0;
  testing::internal::CaptureStdout();
  wave_child_rotation();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Child Grid total rotation bin(s) = 2"), std::string::npos);
  EXPECT_EQ(w.spectrum(1, 1), 0.0f);
  EXPECT_EQ(w.spectrum(1, 3), 1.0f);
  EXPECT_EQ(w.spectrum(1, 35), 33.0f + 34.0f + 35.0f);
  EXPECT_NEAR(w.wnd_dir, 10.0f, 1e-5);
  // s = 2.5: two bins, then half a bin.
  row();
  w.paz = 32.5f;
  testing::internal::CaptureStdout();
  wave_child_rotation();
  testing::internal::GetCapturedStdout();
  // After the two whole bins, bin 3 holds 1 and bin 4 holds 2; the half bin then mixes them to 1.5
  // in bin 4.
  EXPECT_NEAR(w.spectrum(1, 4), 0.5f * (1 + 2), 1e-5);
  // s = 0.005: nothing.
  row();
  w.paz = 20.025f;
  testing::internal::CaptureStdout();
  wave_child_rotation();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Child Grid"), std::string::npos);
  EXPECT_EQ(w.spectrum(1, 7), 7.0f);
  // paz 300 on a grid at 5 degrees: the parent is turned by -65 degrees, 13 bins down.
  row();
  w.paz = 300;
  w.azimuth = 5;
  w.wnd_dir = 0;
  testing::internal::CaptureStdout();
  wave_child_rotation();
  out = testing::internal::GetCapturedStdout();
  // 300 - 5 = 295 degrees is wrapped to -65 before it is divided by 5; unwrapped it would be a
  // shift of 59 bins, more than the table has.
  EXPECT_NE(out.find("Child Grid total rotation bin(s) = -13"), std::string::npos) << out;
  EXPECT_NEAR(w.wnd_dir, -65.0f, 1e-4);
  EXPECT_EQ(w.spectrum(1, 1), float(14 * 15 / 2));  // bins 1..14 gathered in bin 1
  EXPECT_EQ(w.spectrum(1, 2), 15.0f);
}

// ---- Multi-point rows ----

TEST_F(Driver, MultiPointRowsStandAtTheirCentres) {
  grid(4, 3, 10, [](int, int) { return 5.0f; });
  WAVE_GRID_DATA& w = wave;
  w.dys(1) = 10;
  w.dys(2) = 20;
  w.dys(3) = 30;
  w.ylen = 60;
  w.azimuth = 0;
  // Sine and cosine are stored apart from the azimuth, so a test that sets the angle by hand must
  // set them as well.
  w.sin_az = 0;
  w.cos_az = 1;
  w.x0 = 100;
  w.y0 = 200;
  w.npts = 3;
  for (auto* v : {&w.px, &w.py, &w.ph, &w.psum, &w.pdir}) v->assign(w.npts + 3, 0.0f);
  // One point on every row centre: 5, 20 and 45 m along the boundary.
  const float s[4] = {0, 5, 20, 45};
  for (int p = 1; p <= 3; ++p) {
    w.px[p] = 100;
    w.py[p] = 200 + s[p];
    // Factor and turn get opposite signs, so mixing up the two columns of the input would fail the
    // checks.
    w.psum[p] = static_cast<float>(p);
    w.pdir[p] = -static_cast<float>(p);
  }
  WAVE_MULTIPOINT_ROWS();
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(w.rowfac(j), static_cast<float>(j));
    EXPECT_EQ(w.rowshift(j), -static_cast<float>(j));
  }
}

TEST_F(Driver, MultiPointWeightsFollowTheCornerPoints) {
  grid(4, 21, 10, [](int, int) { return 5.0f; });
  WAVE_GRID_DATA& w = wave;
  w.azimuth = 0;
  w.sin_az = 0;
  w.cos_az = 1;
  w.npts = 1;
  // Six entries, counted from 1, leave room for the second point set further down.
  for (auto* v : {&w.px, &w.py, &w.ph, &w.psum, &w.pdir}) v->assign(6, 0.0f);
  w.psum[1] = 1;
  w.px[1] = 500;
  w.py[1] = 70;
  WAVE_MULTIPOINT_ROWS();
  // A single point gives its factor to each row, however far from the boundary it stands.
  for (int j = 1; j <= 21; ++j) EXPECT_EQ(w.rowfac(j), 1.0f);
  // Two points on the centres of the two end rows of the seaward side.
  w.npts = 2;
  w.px[1] = 0; w.py[1] = 5; w.psum[1] = 1.2f;
  w.px[2] = 0; w.py[2] = 205; w.psum[2] = 0.8f;
  WAVE_MULTIPOINT_ROWS();
  EXPECT_EQ(w.rowfac(1), 1.2f);
  EXPECT_EQ(w.rowfac(21), 0.8f);
  // Row 11 has its centre at 105 m, halfway between the points at 5 and 205, and so gets the mean
  // of 1.2 and 0.8.
  EXPECT_NEAR(w.rowfac(11), 1.0f, 1e-5);
  EXPECT_GT(w.rowfac(5), w.rowfac(6));
}

// ---- Depth conditioning, structures, column flags, nodes ----

TEST_F(Driver, DepthConditioningClosesTheGridEdges) {
  grid(5, 5, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  // The local depths must be built before they are edited, as building fills dtot from the grid's
  // own depths.
  wave_build_local(0);
  Array2<float>& d = w.dtot;
  d(1, 2) = 0.004f;
  d(1, 3) = -1.0f;
  d(5, 3) = -0.5f; d(5, 2) = 0.2f; d(5, 4) = 0.4f;  // last column between two wet cells
  d(3, 1) = 0.5f; d(3, 2) = 0.005f;                   // bottom row over a shallow cell
  d(2, 4) = 0.004f;                                   // inner puddle
  d(4, 3) = -0.004f;                                  // shallow land stays
  w.hs_in = 1;
  WAVE_DEPTH_CONDITION();
  // In the first column, where the waves enter, even land is raised to a thin layer of 0.01.
  EXPECT_EQ(d(1, 2), 0.01f);
  EXPECT_EQ(d(1, 3), 0.01f);
  // The dry cell takes the mean of its two wet neighbours in the column, (0.2 + 0.4) / 2.
  EXPECT_NEAR(d(5, 3), 0.3f, 1e-6);
  // The bottom cell was wet, but the cell above it holds only 0.005, so it is closed.
  EXPECT_EQ(d(3, 1), 0.0f);
  EXPECT_EQ(d(2, 4), 0.0f);
  EXPECT_EQ(d(4, 3), -0.004f);
}

TEST_F(Driver, ColumnFlagsAndNodeDepthsFollowTheBathymetry) {
  // A bar that varies along the rows in column 10 only.
  grid(14, 5, 10, [](int i, int j) { return i == 10 ? 2.0f + 0.1f * j : 3.0f; });
  WAVE_GRID_DATA& w = wave;
  wave_build_local(0);
  WAVE_STRUCTURE_REFRESH();
  EXPECT_EQ(w.istr, 9999);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(w.ivar3(i), 0) << i;
  // The flags come on ahead of the uneven column 10: ivar3 two columns before it, ivar2 one.
  EXPECT_EQ(w.ivar3(8), 1);
  EXPECT_EQ(w.ivar2(8), 0);
  EXPECT_EQ(w.ivar2(9), 1);
  EXPECT_EQ(w.dnode(1, 1), 3.0f);
  EXPECT_EQ(w.dnode(3, 3), 3.0f);
  // Nodes are the corners of cells, so 14 x 5 cells have 15 x 6 nodes and this is the last one.
  EXPECT_EQ(w.dnode(15, 6), 3.0f);
  // The shallowest cell of column 10 is its first, 2.0 + 0.1 * 1.
  EXPECT_NEAR(w.dcmin(10), 2.1f, 1e-6);
  EXPECT_EQ(w.dcmin(1), w.dcmin(2));
}

TEST_F(Driver, PorousBreakwaterDepthFollowsTheWaterLevel) {
  grid(6, 5, 10, [](int, int) { return 2.0f; });
  WAVE_GRID_DATA& w = wave;
  w.nbw = 1;
  w.ibw[1] = 3; w.jbw[1] = 2; w.kbw[1] = 6; w.dbw[1] = 1.0f;
  w.nmnd = 1;
  w.imnd[1] = 5; w.jmnd[1] = 3; w.kmnd[1] = 4; w.zmnd[1] = 1.0f;
  // The second level shows that the depth is worked out afresh from the 1.0 given: it must be 1.5,
  // where adding to the first result would give 1.8.
  for (float eta : {0.3f, 0.5f}) {
    w.eta_in = eta;
    w.istr = 10000;
    wave_build_local(0);
    WAVE_STRUCTURE_REFRESH();
    EXPECT_NEAR(w.dbw[1], 1.0f + eta, 1e-6);
  }
  // After the loop the level is 0.5, and the mound's crest at 1.0 stands above it: 0.5 - 1.0 =
  // -0.5. Its cell is left with the minimum depth of 0.01.
  EXPECT_NEAR(w.hmnd[1], -0.5f, 1e-6);
  EXPECT_EQ(w.dtot(5, 3), 0.01f);
  EXPECT_EQ(w.istr, 2);
}

TEST_F(Driver, CellClassificationAndOpenColumns) {
  grid(6, 5, 10, [](int i, int j) { return (i == 4 && j == 2) ? -1.0f : 6.0f; });
  WAVE_GRID_DATA& w = wave;
  w.dmin1 = 6.0f;
  wave_build_local(0);
  testing::internal::CaptureStdout();
  WAVE_CLASSIFY();
  testing::internal::GetCapturedStdout();
  // The dry cell is type 0 and marks its neighbours: 4 for the cell above it in the column, 8 for
  // the one behind it in the next. The bottom row has type 2.
  EXPECT_EQ(w.celltype(4, 2), 0);
  EXPECT_EQ(w.celltype(4, 3), 4);
  EXPECT_EQ(w.celltype(5, 2), 8);
  EXPECT_EQ(w.celltype(2, 1), 2);
  // Columns 1 to 3 are wet throughout; column 4 holds the dry cell.
  EXPECT_EQ(w.iopen, 3);
}

TEST_F(Driver, ReflectionListsAroundADryCell) {
  grid(14, 9, 10, [](int i, int j) { return (i == 10 && j == 5) ? -1.0f : 6.0f; });
  WAVE_GRID_DATA& w = wave;
  w.iark = 2;
  w.ark = 0.5f;
  w.iarkr = 1;
  w.arkr = 0.3f;
  // Values set per cell take precedence over the constant ark only while they are valid, so the
  // 0.7 of the next line is used as it is.
  w.frfl(10, 4) = 1.5f;  // above 1: the constant applies
  w.frfl(10, 6) = 0.7f;
  wave_build_local(0);
  testing::internal::CaptureStdout();
  WAVE_CLASSIFY();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.celltype(10, 4), 5);
  EXPECT_EQ(w.celltype(10, 6), 4);
  EXPECT_EQ(w.celltype(11, 5), 8);
  // The cells on either side of the dry cell within its column reflect forward, listed from low j
  // to high: 4 with the constant 0.5, then 6 with 0.7.
  ASSERT_EQ(w.nfr, 2);
  EXPECT_EQ(w.jfr[1], 4);
  EXPECT_EQ(w.cfr[1], 0.5f);
  EXPECT_EQ(w.cfr[2], 0.7f);
  ASSERT_EQ(w.nbr, 1);
  // Backward reflection comes from the cell in front of the dry one, in column 9 of the same row.
  EXPECT_EQ(w.ibr[1], 9);
  EXPECT_EQ(w.jbr[1], 5);
  EXPECT_EQ(w.cbr[1], 0.3f);
  EXPECT_NE(out.find("Total forward reflection cells  = 2"), std::string::npos);
}

TEST_F(Driver, BlockCellsOutsideTheLocalGridAreSkipped) {
  grid(6, 5, 10, [](int, int) { return 6.0f; });
  // The file holds a count and then one "i j" pair a line. The pair 9 2 lies beyond the six
  // columns and must be reported and passed over, not used as an index.
  write_file("./block.dat", "2\n3 3\n9 2\n");
  WAVE_GRID_DATA& w = wave;
  wave_build_local(0);
  testing::internal::CaptureStdout();
  WAVE_CLASSIFY();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.iblock, 1);
  EXPECT_EQ(w.celltype(3, 3), -1);
  EXPECT_EQ(w.dtot(3, 3), 0.0f);
  EXPECT_NE(out.find("outside the local grid"), std::string::npos);
}

}  // namespace
}  // namespace vrx::test

namespace vrx {
namespace {

TEST(WaveDirections, WrapToTheHalfTurnsAndToTheCompass) {
  struct Case {
    float in, half, compass;
  };
  // The half-turn range includes 180 but not -180, and the compass range starts at 0 and excludes
  // 360. Inputs a hair from a full turn, -1e-6 and 359.9999, must come out as 0 on the compass.
  const Case cases[] = {{-120.0f, -120.0f, 240.0f}, {190.0f, -170.0f, 190.0f}, {270.0f, -90.0f, 270.0f},
                        {-180.0f, 180.0f, 180.0f},  {-1e-6f, -1e-6f, 0.0f},    {359.9999f, -1e-4f, 0.0f},
                        {450.0f, 90.0f, 90.0f},     {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(wave_wrap_degrees(c.in), c.half, 1e-4f) << c.in;
    EXPECT_NEAR(wave_compass_degrees(c.in), c.compass, 1e-4f) << c.in;
  }
}

}  // namespace
}  // namespace vrx
