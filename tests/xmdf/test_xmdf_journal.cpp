// The undo journal of written files and the cut of time steps: a file
// caught part-way through a write (its bytes and journal as a stop left
// them) is put back by the next open as its last close left it; a file's
// time steps are cut back to a time and to the steps every dataset holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xmdf/xmdf.h"
#include "xmdf_test_util.h"

using namespace vrx;
using vrx::test::h5_dims;
using vrx::test::temp_h5;
using dims_t = std::vector<hsize_t>;

namespace {

std::vector<float> values(int n, float base) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = base + static_cast<float>(i);
  return v;
}

// Writes steps at the given times to scalar group "S" of the file (created
// when absent), one open and close for all.
void write_steps(const std::string& path, const std::vector<double>& times) {
  hid_t f = -1;
  if (xfaFileOpen(path, f, false) < 0) {
    ASSERT_EQ(xfaFileCreate(path, f, false), 1);
  }
  hid_t g = -1;
  if (xfaGroupOpen(f, "S", g) < 0) {
    ASSERT_EQ(xfaScalarDsetCreate(f, "S", "m", "Hours", -1, g), 1);
  }
  for (const double t : times) ASSERT_GE(xfaScalarStepWrite(g, t, 50, values(50, float(t)).data()), 0);
  xfaGroupClose(g);
  ASSERT_GE(xfaFileClose(f), 0);
}

std::vector<double> times_of(const std::string& path) {
  const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_GE(f, 0);
  std::vector<double> t = vrx::test::h5_read<double>(f, "S/Times", H5T_NATIVE_DOUBLE);
  H5Fclose(f);
  return t;
}

}  // namespace

// Caught with a step written and flushed but the file not closed: the
// copies of the file and its journal are what a kill at that instant
// leaves. The next open puts the file back to its two steps, readable
// whole, and removes the journal; the step is then written once.
TEST(XmdfJournal, AFileCaughtPartWayIsPutBackByTheNextOpen) {
  const std::string path = temp_h5("xmdf_journal");
  const std::string caught = path + ".caught.h5";
  write_steps(path, {0.0, 1.0});
  const auto before = std::filesystem::file_size(path);
  {
    hid_t f = -1;
    ASSERT_EQ(xfaFileOpen(path, f, false), 1);
    hid_t g = -1;
    ASSERT_GE(xfaGroupOpen(f, "S", g), 0);
    ASSERT_GE(xfaScalarStepWrite(g, 2.0, 50, values(50, 2.0f).data()), 0);
    ASSERT_GE(H5Fflush(f, H5F_SCOPE_GLOBAL), 0);
    ASSERT_TRUE(std::filesystem::exists(path + ".undo"));
    std::filesystem::copy_file(path, caught);
    std::filesystem::copy_file(path + ".undo", caught + ".undo");
    xfaGroupClose(g);
    ASSERT_GE(xfaFileClose(f), 0);
  }
  // A clean close leaves no journal.
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 1.0, 2.0}));
  EXPECT_EQ(xfaFileRecover(caught), 1);
  EXPECT_FALSE(std::filesystem::exists(caught + ".undo"));
  EXPECT_EQ(std::filesystem::file_size(caught), before);
  EXPECT_EQ(times_of(caught), (std::vector<double>{0.0, 1.0}));
  write_steps(caught, {2.0});
  EXPECT_EQ(times_of(caught), (std::vector<double>{0.0, 1.0, 2.0}));
  // Nothing to put back.
  EXPECT_EQ(xfaFileRecover(caught), 0);
}

// A file begun by a write that never reached its close holds nothing
// whole: the next open removes it; a journal whose header was cut short
// belongs to a file not yet touched and only goes.
TEST(XmdfJournal, AFileBegunByACaughtWriteIsRemoved) {
  const std::string path = temp_h5("xmdf_journal_new");
  {
    hid_t f = -1;
    ASSERT_EQ(xfaFileCreate(path, f, false), 1);
    ASSERT_GE(H5Fflush(f, H5F_SCOPE_GLOBAL), 0);
    std::filesystem::copy_file(path, path + ".c.h5");
    std::filesystem::copy_file(path + ".undo", path + ".c.h5.undo");
    ASSERT_GE(xfaFileClose(f), 0);
  }
  EXPECT_EQ(xfaFileRecover(path + ".c.h5"), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".c.h5"));
  hid_t f = -1;
  EXPECT_LT(xfaFileOpen(path + ".c.h5", f, true), 0);

  write_steps(path, {0.0});
  vrx::test::write_file(path + ".undo", "VRXUND");
  EXPECT_EQ(xfaFileRecover(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0}));
}

// The steps kept are those at or before the time that every dataset of the
// group holds: a group whose times are a step ahead of its values (as a
// stop between the two left it in a file of an earlier writer) loses that
// time too.
TEST(XmdfStepsCut, KeepsTheWholeStepsAtOrBeforeTheTime) {
  const std::string path = temp_h5("xmdf_cut");
  write_steps(path, {0.0, 0.25, 0.5, 0.75});
  std::string problem;
  EXPECT_EQ(xfaFileStepsCut(path, 0.5, problem), 1) << problem;
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 0.25, 0.5}));
  EXPECT_EQ(xfaFileStepsCut(path, 0.5, problem), 0) << problem;
  {
    // Values one row short of the times.
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, "S/Values", H5P_DEFAULT);
    const hsize_t two[2] = {2, 50};
    ASSERT_GE(H5Dset_extent(d, two), 0);
    H5Dclose(d);
    H5Fclose(f);
  }
  EXPECT_EQ(xfaFileStepsCut(path, 10.0, problem), 1) << problem;
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 0.25}));
  const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_EQ(h5_dims(f, "S/Values"), (dims_t{2, 50}));
  EXPECT_EQ(h5_dims(f, "S/Mins"), (dims_t{2}));
  EXPECT_EQ(h5_dims(f, "S/Maxs"), (dims_t{2}));
  H5Fclose(f);
  // A file that is not HDF5 is said so.
  vrx::test::write_file(path + ".txt.h5", "not a file of data\n");
  EXPECT_LT(xfaFileStepsCut(path + ".txt.h5", 1.0, problem), 0);
  EXPECT_NE(problem.find("HDF5"), std::string::npos) << problem;
}
