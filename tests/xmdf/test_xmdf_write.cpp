// XMDF files, groups, attributes, properties and time-step writing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "xmdf/xmdf.h"
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_private.h"
#include "xmdf/xmdf_timestep.h"
#include "xmdf_test_util.h"

using namespace vrx;
using vrx::test::h5_attr_exists;
using vrx::test::h5_attr_int;
using vrx::test::h5_dims;
using vrx::test::h5_filters;
using vrx::test::h5_read;
using vrx::test::temp_h5;
using dims_t = std::vector<hsize_t>;

namespace {

// HDF5 reports an unlimited dimension as this value when the maximum extents are asked for. In
// h5_dims the third argument picks which extents come back: 1 gives the maximum ones, 2 the chunk,
// and leaving it out the current ones.
constexpr hsize_t kUnl = H5S_UNLIMITED;

// A scalar dataset group with a "nullvalue" property.
hid_t depth_group(hid_t file, const char* path, int level, float null_value) {
  hid_t g = -1;
  // A fatal ASSERT_ works only in a function returning void, so this helper checks with EXPECT_
  // and goes on after a failure. The group handle it returns stays open and belongs to the caller;
  // the properties handle is closed here.
  EXPECT_EQ(xfaScalarDsetCreate(file, path, "m", "Hours", level, g), 1);
  hid_t props = -1;
  EXPECT_EQ(xfaPropsGroupCreate(g, props), 1);
  EXPECT_GE(xfaPropWriteFloat(props, "nullvalue", 1, &null_value, -1), 0);
  xfaGroupClose(props);
  return g;
}

// Returns base, base + 1 and so on: ramp(100, 10) runs from 10 to 109. Whole numbers this small
// are exact in a float, so the tests can compare what they read back with plain equality.
std::vector<float> ramp(int n, float base) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = base + static_cast<float>(i);
  return v;
}

// Creates the file under a fresh temporary path, with overwrite switched on, and hands back an
// open handle that the test must close. A test that opens the file again, or gives it to h5dump,
// asks for the path through path_out.
hid_t new_write_file(const std::string& tag, std::string* path_out = nullptr) {
  std::string path = temp_h5(tag);
  if (path_out) *path_out = path;
  hid_t f = -1;
  EXPECT_EQ(xfaFileCreate(path, f, true), 1);
  return f;
}

int write_error_count() {
  int n = 0;
  xfaErrorCount(n);
  return n;
}

}  // namespace

// The layout that standard HDF5 tools see after three steps of 100 values.
TEST(XmdfLayout, ScalarDatasetAsSeenByH5dump) {
  std::string path;
  hid_t f = new_write_file("xmdf_layout", &path);
  hid_t g = depth_group(f, "Datasets/Depth", -1, -999.0f);
  for (int s = 0; s < 3; ++s) {
    auto v = ramp(100, 10.0f * static_cast<float>(s));
    v[0] = -999.0f;  // dry cells carry the null value
    v[99] = -999.0f;
    ASSERT_GE(xfaScalarStepWrite(g, 0.5 * s, 100, v.data()), 0);
  }
  EXPECT_EQ(write_error_count(), 0);  // no expected-absence probe left a message
  xfaGroupClose(g);
  // h5dump runs as another process and sees what is on disk, so the file has to be closed before
  // the commands below start.
  ASSERT_GE(xfaFileClose(f), 0);

  auto header = vrx::test::run_command("h5dump -H -p '" + path + "'");
  ASSERT_EQ(header.exit_code, 0) << header.out;
  const std::string& h = header.out;
  // These are plain substring searches over the whole dump, so a piece shows that something in the
  // file has that form and not which dataset has it. STRSIZE 5 is the four letters of "Xmdf" and
  // the closing null; a chunk of ( 1, 100 ) holds one step of values.
  for (const char* piece :
       {"DATASET \"File Type\"", "STRSIZE 5;", "STRPAD H5T_STR_NULLTERM;", "DATASET \"File Version\"",
        "H5T_IEEE_F32LE", "GROUP \"Datasets\"", "GROUP \"Depth\"", "ATTRIBUTE \"Grouptype\"",
        "DATASET \"Times\"", "DATASPACE  SIMPLE { ( 3 ) / ( H5S_UNLIMITED ) }",
        "DATASPACE  SIMPLE { ( 3, 100 ) / ( H5S_UNLIMITED, 100 ) }", "CHUNKED ( 1, 100 )", "CHUNKED ( 10 )",
        "DATASET \"Mins\"", "DATASET \"Maxs\"", "GROUP \"PROPERTIES\""})
    EXPECT_NE(h.find(piece), std::string::npos) << piece << "\n" << h;
  EXPECT_EQ(h.find("DEFLATE"), std::string::npos);  // compression -1: no filter anywhere
  auto type = vrx::test::run_command("h5dump -d '/File Type' -a /Datasets/Depth/Grouptype -d '/File Version' '" +
                                     path + "'");
  EXPECT_NE(type.out.find("\"Xmdf\""), std::string::npos) << type.out;
  EXPECT_NE(type.out.find("\"DATASET SCALAR\""), std::string::npos) << type.out;
  EXPECT_NE(type.out.find("(0): 2"), std::string::npos) << type.out;
  // Readers of the HDF5 1.8 series can open the file: no superblock or
  // object header newer than that format.
  auto boot = vrx::test::run_command("h5dump -B -H '" + path + "'");
  EXPECT_NE(boot.out.find("SUPERBLOCK_VERSION 0"), std::string::npos) << boot.out;

  // Values through the raw HDF5 API: minima and maxima skip the null value.
  hid_t raw = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  // Step s holds 10s to 10s + 99, with both ends overwritten by -999. The smallest value left is
  // at index 1 and the largest at index 98, so step 2 gives 21 and 118. If the null value were
  // counted, each minimum would be -999.
  EXPECT_EQ(h5_read<float>(raw, "Datasets/Depth/Mins", H5T_NATIVE_FLOAT), (std::vector<float>{1, 11, 21}));
  EXPECT_EQ(h5_read<float>(raw, "Datasets/Depth/Maxs", H5T_NATIVE_FLOAT), (std::vector<float>{98, 108, 118}));
  EXPECT_EQ(h5_read<double>(raw, "Datasets/Depth/Times", H5T_NATIVE_DOUBLE), (std::vector<double>{0, 0.5, 1.0}));
  EXPECT_EQ(h5_attr_int(raw, "Datasets/Depth", "Data Type"), 0);
  // The group was created from the path "Datasets/Depth". The type goes on the last group of the
  // path; the parent made on the way and the root stay without one.
  EXPECT_FALSE(h5_attr_exists(raw, "/", "Grouptype"));
  EXPECT_FALSE(h5_attr_exists(raw, "Datasets", "Grouptype"));
  H5Fclose(raw);
}

// The extremes of a vector step are taken over lengths, not components: (3, 4) has length 5, and
// the other 49 vectors have length 0. Extremes by component would give a maximum of 4 instead.
TEST(XmdfLayout, VectorStepStoresMagnitudeExtremes) {
  hid_t f = new_write_file("xmdf_vector");
  hid_t g = -1;
  ASSERT_EQ(xfaVectorDsetCreate(f, "Velocity", "m/s", "Hours", 4, g), 1);
  std::vector<float> v(100, 0.0f);
  v[0] = 3.0f;
  v[1] = 4.0f;  // (3,4) and 49 vectors (0,0)
  ASSERT_GE(xfaVectorStepWrite(g, 0.0, 50, 2, v.data()), 0);
  // The extents are steps, vectors and components, so the 100 floats passed in become one step of
  // 50 pairs. The chunk checked next spans exactly that one step.
  EXPECT_EQ(h5_dims(g, "Values"), (dims_t{1, 50, 2}));
  EXPECT_EQ(h5_dims(g, "Values", 2), (dims_t{1, 50, 2}));
  EXPECT_EQ(h5_filters(g, "Values"), 1);  // deflate at the group's level
  EXPECT_EQ(h5_read<float>(g, "Mins", H5T_NATIVE_FLOAT), std::vector<float>{0.0f});
  EXPECT_EQ(h5_read<float>(g, "Maxs", H5T_NATIVE_FLOAT), std::vector<float>{5.0f});
  xfaFileClose(f);
}

TEST(XmdfLayout, NewFileHoldsOnlyTheRootDatasets) {
  hid_t f = new_write_file("xmdf_root");
  H5G_info_t info;
  H5Gget_info(f, &info);
  // The two links are "File Type" and "File Version". A third would mean that creating a file also
  // makes a group or dataset nobody asked for.
  EXPECT_EQ(info.nlinks, 2u);
  float version = 0;
  EXPECT_GE(xfaFileVersionRead(f, version), 0);
  EXPECT_EQ(version, 2.0f);
  xfaFileClose(f);
}

// Minimum and maximum of a step: null values, all-null rows and NaN.
TEST(XmdfSteps, MinMaxRules) {
  hid_t f = new_write_file("xmdf_minmax");
  hid_t g = depth_group(f, "D", -1, -999.0f);
  // Each case is one step of three values, checked against the group's null value of -999. A row
  // of nothing but nulls has no real extreme, so the null value itself is returned as both minimum
  // and maximum.
  struct Case {
    std::vector<float> v;
    double min, max;
  } cases[] = {
      {{1.0f, -999.0f, 3.0f}, 1.0, 3.0},
      {{-999.0f, -999.0f, -999.0f}, -999.0, -999.0},
      {{2.0f, std::nanf(""), 1.0f}, 1.0, 2.0},  // NaN neither minimum nor maximum
  };
  for (const auto& c : cases) {
    double mn = 0, mx = 0;
    EXPECT_EQ(xfaScalarMinMax(g, 3, c.v.data(), XMDF_FLOAT, mn, mx), 1);
    EXPECT_EQ(mn, c.min);
    EXPECT_EQ(mx, c.max);
  }
  double mn, mx;
  // A count of zero has a status of its own and is refused even with a null value pointer; the two
  // outputs are not looked at afterwards.
  EXPECT_EQ(xfaScalarMinMax(g, 0, nullptr, XMDF_FLOAT, mn, mx), XMDF_ERR_NO_VALUES);
  xfaFileClose(f);
}

// Steps go to position "NumTimes" when the attribute exists, else to the end.
TEST(XmdfSteps, NumTimesPlacesTheStep) {
  hid_t f = new_write_file("xmdf_numtimes");
  hid_t with = -1, without = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "With", "m", "Hours", -1, with), 1);
  ASSERT_EQ(xfaScalarDsetCreate(f, "Without", "m", "Hours", -1, without), 1);
  for (int s = 0; s < 10; ++s) {
    auto v = ramp(4, static_cast<float>(s));
    ASSERT_GE(xfaScalarStepWrite(with, s, 4, v.data()), 0);
    ASSERT_GE(xfaScalarStepWrite(without, s, 4, v.data()), 0);
  }
  // The ten rows stay in the datasets, but from here 6 of them count as steps. The next step
  // therefore lands on row 6 counted from zero, over the old seventh step, instead of being added
  // as row 10.
  ASSERT_GE(xfaNumTimesWrite(with, 6), 0);
  auto v = ramp(4, 100.0f);
  int step = 0;
  // A step can be written in two halves. This call takes the time and the extremes (100 and 103)
  // and returns the step number counted from 1; the values follow in a second call that needs that
  // number. Step 7 is thus row 6 in the arrays read below.
  ASSERT_EQ(xfaStepPrepare(with, 99.0, 4, XMDF_FLOAT, 100, 103, step), 1);
  EXPECT_EQ(step, 7);
  ASSERT_GE(xfaScalarValuesWrite(with, step, 4, 1, XMDF_FLOAT, v.data()), 0);
  EXPECT_EQ(h5_dims(with, "Times"), dims_t{10});  // extent kept
  EXPECT_EQ(h5_read<double>(with, "Times", H5T_NATIVE_DOUBLE)[6], 99.0);
  // The values come back as one flat array of rows of 4, so row 6, column 3 is element 27. It
  // holds the last value of ramp(4, 100), which is 103.
  EXPECT_EQ(h5_read<float>(with, "Values", H5T_NATIVE_FLOAT)[6 * 4 + 3], 103.0f);
  EXPECT_EQ(h5_read<float>(with, "Maxs", H5T_NATIVE_FLOAT)[6], 103.0f);
  EXPECT_EQ(h5_dims(with, "Values"), (dims_t{10, 4}));
  EXPECT_EQ(h5_attr_int(with, ".", "NumTimes"), 7);
  int count = 0;
  EXPECT_EQ(xfaTimeCount(with, count), 1);
  EXPECT_EQ(count, 7);

  // This group has no "NumTimes", so its ten rows decide the place: the new step is number 11, row
  // 10, and the datasets grow by a row.
  ASSERT_EQ(xfaStepPrepare(without, 99.0, 4, XMDF_FLOAT, 0, 1, step), 1);
  EXPECT_EQ(step, 11);
  EXPECT_EQ(h5_dims(without, "Times"), dims_t{11});
  EXPECT_EQ(h5_read<double>(without, "Times", H5T_NATIVE_DOUBLE)[10], 99.0);

  // A logically empty group ("NumTimes" 0) starts again at the first row.
  ASSERT_GE(xfaNumTimesWrite(without, 0), 0);
  // The group has 11 rows by now, and the step replaces the first of them. Its time of -5 is
  // earlier than the times still stored behind it, and the write accepts that because those rows
  // no longer count as steps.
  ASSERT_GE(xfaScalarStepWrite(without, -5.0, 4, v.data()), 0);
  EXPECT_EQ(h5_read<double>(without, "Times", H5T_NATIVE_DOUBLE)[0], -5.0);
  EXPECT_EQ(h5_read<float>(without, "Values", H5T_NATIVE_FLOAT)[0], 100.0f);
  EXPECT_EQ(h5_attr_int(without, ".", "NumTimes"), 1);
  xfaFileClose(f);
}

// A refused step leaves every dataset and "NumTimes" as they were.
TEST(XmdfSteps, RefusedStepLeavesTheFileUnchanged) {
  hid_t f = new_write_file("xmdf_refused");
  hid_t g = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "D", "m", "Hours", -1, g), 1);
  auto v = ramp(5, 0.0f);
  ASSERT_GE(xfaScalarStepWrite(g, 0.0, 4, v.data()), 0);
  ASSERT_GE(xfaScalarStepWrite(g, 1.0, 4, v.data()), 0);
  ASSERT_GE(xfaNumTimesWrite(g, 2), 0);
  // Collects the extents of the four datasets and "NumTimes" in one vector, so a single comparison
  // shows whether a refused call made any of them grow. It reads the file afresh at each call and
  // holds extents, not stored values.
  auto snapshot = [&] {
    return std::vector<dims_t>{h5_dims(g, "Times"), h5_dims(g, "Values"), h5_dims(g, "Mins"), h5_dims(g, "Maxs"),
                               dims_t{static_cast<hsize_t>(h5_attr_int(g, ".", "NumTimes"))}};
  };
  auto before = snapshot();
  // Rows here are 4 wide and this step brings 5 values. The width has to be checked before "Times"
  // is extended, or the group would be left with a time that has no values.
  EXPECT_EQ(xfaScalarStepWrite(g, 2.0, 5, v.data()), XMDF_ERR_DSET);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(xfaScalarStepWrite(g, 2.0, 0, v.data()), XMDF_ERR_NO_VALUES);
  // "Mins" without "Maxs".
  H5Ldelete(g, "Maxs", H5P_DEFAULT);
  // Deleting "Maxs" changes the snapshot by itself, so a new one is taken to compare the next
  // refusal with.
  before = snapshot();
  EXPECT_EQ(xfaScalarStepWrite(g, 2.0, 4, v.data()), XMDF_ERR_BUFFER);
  EXPECT_EQ(snapshot(), before);
  // A vector step on a scalar group.
  EXPECT_EQ(xfaVectorStepWrite(g, 2.0, 2, 2, v.data()), XMDF_ERR_DSET);
  xfaFileClose(f);
}

TEST(XmdfSteps, FillValueLetsValuesGrowInColumns) {
  hid_t f = new_write_file("xmdf_fill");
  hid_t g = -1;
  ASSERT_EQ(xfaScalarDsetCreateFill(f, "D", "m", "Hours", 0.0f, -1, g), 1);
  auto v = ramp(120, 1.0f);
  ASSERT_GE(xfaScalarStepWrite(g, 0.0, 120, v.data()), 0);
  // With a fill value the second dimension is unlimited as well, unlike the fixed ( H5S_UNLIMITED,
  // 100 ) of an ordinary group. The chunk is then 50 columns wide although the row has 120.
  EXPECT_EQ(h5_dims(g, "Values", 1), (dims_t{kUnl, kUnl}));
  EXPECT_EQ(h5_dims(g, "Values", 2), (dims_t{1, 50}));
  // The row grows from 120 to 150 columns. Columns 120 to 149 were never written, so they read as
  // the fill value 0, while the last written value, 120 at index 119, stays where it was.
  ASSERT_EQ(xfaDsetExtendColumns(g, 150), 1);
  auto all = h5_read<float>(g, "Values", H5T_NATIVE_FLOAT);
  ASSERT_EQ(all.size(), 150u);
  EXPECT_EQ(all[119], 120.0f);
  EXPECT_EQ(all[120], 0.0f);
  EXPECT_EQ(all[149], 0.0f);
  xfaFileClose(f);
}

TEST(XmdfSteps, ActivityRowsAndReferenceTime) {
  hid_t f = new_write_file("xmdf_active");
  hid_t g = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "D", "m", "Hours", 2, g), 1);
  unsigned char flags[3] = {0, 1, 5};
  // This comes before any activity row exists. The two good rows written next give an extent of
  // exactly 2, so the refused call cannot have added one.
  EXPECT_EQ(xfaActivityStepWrite(g, 0, flags), XMDF_ERR_NO_VALUES);
  ASSERT_GE(xfaActivityStepWrite(g, 3, flags), 0);
  ASSERT_GE(xfaActivityStepWrite(g, 3, flags), 0);
  EXPECT_EQ(h5_dims(g, "Active"), (dims_t{2, 3}));
  // Element 5 is row 1, column 2. The flag 5 comes back as 5: activity bytes are stored as given
  // and not reduced to 0 or 1.
  EXPECT_EQ(h5_read<unsigned char>(g, "Active", H5T_NATIVE_UCHAR)[5], 5);
  EXPECT_EQ(xfaActivityStepWrite(g, 4, flags), XMDF_ERR_DSET);  // another row width
  ASSERT_GE(xfaReftimeWrite(g, 2451545.0), 0);
  EXPECT_LT(xfaReftimeWrite(g, 1.0), 0);  // written once
  bool exists = false;
  double jd = 0;
  EXPECT_EQ(xfaReftimeExists(g, exists), 1);
  EXPECT_TRUE(exists);
  EXPECT_GE(xfaReftimeRead(g, jd), 0);
  EXPECT_EQ(jd, 2451545.0);
  xfaFileClose(f);
}

TEST(XmdfSteps, RecreatingADatasetGroupReplacesIt) {
  hid_t f = new_write_file("xmdf_recreate");
  hid_t g = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "Depth", "m", "Hours", -1, g), 1);
  auto v = ramp(3, 0.0f);
  ASSERT_GE(xfaScalarStepWrite(g, 0.0, 3, v.data()), 0);
  xfaGroupClose(g);
  ASSERT_EQ(xfaScalarDsetCreate(f, "Depth", "ft", "Hours", -1, g), 1);
  // h5_dims gives an empty list here, so the new group has no "Times" until its first step is
  // written. Had the old content survived, the extent would be {1}.
  EXPECT_TRUE(h5_dims(g, "Times").empty());
  std::string units;
  EXPECT_GE(xfaDsetUnitsRead(g, units), 0);
  EXPECT_EQ(units, "ft");
  xfaFileClose(f);
}

// ---- Files, errors and groups -------------------------------------------------

TEST(XmdfFiles, OpenRefusesWhatIsNotXmdf) {
  std::string dir = vrx::test::make_temp_dir("xmdf_open");
  vrx::test::write_file(dir + "/text.h5", "not an HDF5 file\n");
  // A valid HDF5 file with no "File Type" dataset. It separates the status for a file that is not
  // XMDF from the one for a file that is not HDF5 at all, which a missing file gets too.
  hid_t raw = H5Fcreate((dir + "/plain.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  H5Fclose(raw);
  // Count of open files before the refused opens. HDF5 does open plain.h5 before its content can
  // be judged, so that refusal in particular must close it again.
  int before = vrx::test::open_file_count();
  struct Case {
    std::string path;
    int status;
  } cases[] = {{dir + "/text.h5", XMDF_ERR_NOT_HDF5},
               {dir + "/missing.h5", XMDF_ERR_NOT_HDF5},
               {dir + "/plain.h5", XMDF_ERR_NOT_XMDF}};
  for (const auto& c : cases) {
    // Starts from a value that is neither -1 nor set by the call, so the check below shows that a
    // refused open resets the handle itself.
    hid_t f = 123;
    EXPECT_EQ(xfaFileOpen(c.path, f, true), c.status) << c.path;
    EXPECT_EQ(f, -1);
    EXPECT_EQ(vrx::test::open_file_count(), before) << c.path;
  }
  EXPECT_EQ(vrx::test::read_file(dir + "/text.h5"), "not an HDF5 file\n");
  // Create without overwrite refuses an existing file.
  hid_t f = -1;
  EXPECT_LT(xfaFileCreate(dir + "/plain.h5", f, false), 0);
}

// A file from a writer of the newest HDF5 format (superblock version 3, as
// SWMR writers and h5py's libver="latest" make) opens read-only and
// read-write, and a dataset added to it reads back.
TEST(XmdfFiles, OpenTakesTheNewestHdf5Format) {
  std::string path = temp_h5("xmdf_latest");
  hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  ASSERT_GE(H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), 0);
  hid_t raw = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
  ASSERT_GE(raw, 0);
  H5Pclose(fapl);
  hid_t type = H5Tcopy(H5T_C_S1);
  // Five bytes hold "Xmdf" and its closing null. This one dataset is enough for the open to take
  // the file as XMDF, as no "File Version" is written here.
  H5Tset_size(type, 5);
  hsize_t one = 1;
  hid_t space = H5Screate_simple(1, &one, nullptr);
  hid_t ds = H5Dcreate2(raw, "File Type", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, "Xmdf"), 0);
  H5Dclose(ds);
  H5Sclose(space);
  H5Tclose(type);
  H5Fclose(raw);
  {
    hid_t check = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5F_info2_t info;
    ASSERT_GE(H5Fget_info2(check, &info), 0);
    EXPECT_EQ(info.super.version, 3u);  // the fixture really is in the newest format
    H5Fclose(check);
  }
  // The read-only pass comes first and leaves the file as the fixture made it; the second pass
  // adds a dataset and reads it back. Each pass closes its handle, so the second really opens the
  // file again.
  for (bool read_only : {true, false}) {
    hid_t f = -1;
    EXPECT_EQ(xfaFileOpen(path, f, read_only), 1) << "read-only " << read_only;
    ASSERT_GT(f, 0);
    if (!read_only) {
      double d = 2.5, back = 0.0;
      EXPECT_GE(xfaPropWriteDouble(f, "Added", 1, &d, -1), 0);
      EXPECT_GE(xfaPropReadDouble(f, "Added", 1, &back), 0);
      EXPECT_EQ(back, 2.5);
    }
    EXPECT_GE(xfaFileClose(f), 0);
  }
}

// The switch to big-endian file types, made before the file is created,
// holds for the files created and opened after it.
TEST(XmdfFiles, BigEndianSwitchOutlivesCreateAndOpen) {
  // Returns the byte order of the type stored in the file. The values read back cannot show it,
  // since HDF5 converts them to the machine's own order on reading.
  auto stored_order = [](hid_t loc, const char* name) {
    hid_t ds = H5Dopen2(loc, name, H5P_DEFAULT);
    hid_t t = H5Dget_type(ds);
    H5T_order_t order = H5Tget_order(t);
    H5Tclose(t);
    H5Dclose(ds);
    return order;
  };
  // The switch belongs to the library and not to one file, so it would carry over into later tests
  // of the same process. The shutdown at the end of this test puts it back, and has to stay there.
  xfaFileTypesBigEndian(true);
  EXPECT_EQ(xfaLibraryStart(), 0);  // a start after the switch keeps it
  std::string path;
  hid_t f = new_write_file("xmdf_bigendian", &path);
  double d = -2.25, back = 0.0;
  EXPECT_GE(xfaPropWriteDouble(f, "Before", 1, &d, -1), 0);
  hid_t other = new_write_file("xmdf_bigendian_other");  // a second create in between
  xfaFileClose(other);
  EXPECT_GE(xfaPropWriteDouble(f, "After", 1, &d, -1), 0);
  xfaFileClose(f);
  ASSERT_EQ(xfaFileOpen(path, f, false), 1);
  EXPECT_GE(xfaPropWriteDouble(f, "Reopened", 1, &d, -1), 0);
  for (const char* name : {"Before", "After", "Reopened"}) {
    EXPECT_EQ(stored_order(f, name), H5T_ORDER_BE) << name;
    EXPECT_GE(xfaPropReadDouble(f, name, 1, &back), 0);
    EXPECT_EQ(back, -2.25) << name;
  }
  xfaFileClose(f);
  // Shutting the library down forgets the choice: the next start writes
  // little-endian types again.
  EXPECT_EQ(xfaLibraryShutdown(), 0);
  EXPECT_EQ(xfaLibraryStart(), 0);
  EXPECT_EQ(H5Tget_order(xfaFloatFileType()), H5T_ORDER_LE);
  EXPECT_EQ(H5Tget_order(xfaDoubleFileType()), H5T_ORDER_LE);
  // H5Tequal returns a positive number for equal, 0 for different and a negative number on error.
  // Comparing with > 0 keeps an error from passing as true.
  EXPECT_TRUE(H5Tequal(xfaDoubleFileType(), H5T_IEEE_F64LE) > 0);
}

TEST(XmdfFiles, ManyFilesAndGroupsOpenAtOnce) {
  std::vector<hid_t> files(3);
  std::vector<hid_t> groups;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(xfaFileCreate(temp_h5("xmdf_many" + std::to_string(i)), files[i], true), 1);
  for (int k = 0; k < 200; ++k) {
    hid_t g = -1;
    // Groups are dealt out to the three files in turn. File 0 gets k = 0, 3, ... 198, which is 67
    // groups, and with the file itself the open object count below is 68.
    ASSERT_EQ(xfaGenericGroupCreate(files[k % 3], "G" + std::to_string(k), g), 1);
    groups.push_back(g);
  }
  // Attributes are written once the 200 handles exist and read back in a second loop. Two handles
  // that led to the same group would show up as a later number overwriting an earlier one.
  for (int k = 0; k < 200; ++k) {
    int v = k;
    ASSERT_GE(xfpAttrWriteInt(groups[k], "K", 1, &v), 0);
  }
  for (int k = 0; k < 200; ++k) {
    int v = -1;
    ASSERT_GE(xfpAttrReadInt(groups[k], "K", 1, &v), 0);
    EXPECT_EQ(v, k);
  }
  int count = 0;
  EXPECT_EQ(xfaOpenObjectCount(files[0], count), 68);  // the file and its 67 groups
  std::vector<XMDF_OPEN_OBJECT> objects;
  EXPECT_EQ(xfaOpenObjectList(files[0], count, objects), 1);
  // The caller passes the count it got from xfaOpenObjectCount, and the list is refused when that
  // number is not the real one. Objects opened or closed between the two calls thus make the count
  // out of date.
  EXPECT_EQ(xfaOpenObjectList(files[0], count + 1, objects), XMDF_ERR_OBJ_COUNT);
  for (hid_t f : files) EXPECT_GE(xfaFileClose(f), 0);  // closes the groups too
  EXPECT_LE(H5Iis_valid(groups[0]), 0);
}

TEST(XmdfFiles, ErrorListHoldsRealFailuresOnly) {
  hid_t f = new_write_file("xmdf_errors");
  EXPECT_EQ(write_error_count(), 0);
  hid_t g = -1;
  EXPECT_LT(xfaGroupOpen(f, "NoSuchGroup", g), 0);  // a real failure
  int n = write_error_count();
  EXPECT_GT(n, 0);
  std::vector<std::string> messages;
  // The number asked for must not exceed the messages there are. Asking for one too many returns
  // -1 and gives no partial list.
  EXPECT_EQ(xfaErrorMessages(n + 1, messages), -1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(xfaErrorMessages(n, messages), 1);
  EXPECT_NE(messages[0].find("#000"), std::string::npos) << messages[0];
  // Each stack entry is followed by its major and minor error texts as HDF5
  // names them, without a number made up from an identifier.
  ASSERT_GE(n, 3);
  // One stack entry takes three messages: the entry itself, its major text and its minor text. The
  // major text is fetched from HDF5 instead of being spelled out here, so the test does not depend
  // on its wording.
  char major[256] = "";
  H5Eget_msg(H5E_SYM, nullptr, major, sizeof major);
  EXPECT_EQ(messages[1], std::string("    major: ") + major + "\n");
  // rfind with position 0 can match at the start of the string and nowhere else, so this tests for
  // a prefix. The wording after it is left open.
  EXPECT_EQ(messages[2].rfind("    minor: ", 0), 0u) << messages[2];
  for (const auto& m : messages) {
    EXPECT_EQ(m.find("major("), std::string::npos) << m;
    EXPECT_EQ(m.find("minor("), std::string::npos) << m;
  }
  xfaFileClose(f);
}

TEST(XmdfFiles, DebugTraceGoesToTheChosenFile) {
  std::string path = vrx::test::make_temp_dir("xmdf_trace") + "/trace.txt";
  xfpDebugTrace("before", 1);  // no path chosen: nothing written anywhere
  xfpDebugTracePath(path);
  xfpDebugTrace("step", 5);
  xfpDebugTrace("step", 6);
  xfpDebugTracePath("");
  EXPECT_EQ(vrx::test::read_file(path), "step:5\nstep:6\n");
}

TEST(XmdfGroups, PathsAndGrouptypes) {
  hid_t f = new_write_file("xmdf_groups");
  hid_t a = -1, g = -1, again = -1;
  ASSERT_EQ(xfaGenericGroupCreate(f, "a", a), 1);
  // "b" does not exist yet and is made on the way, without a Grouptype. "a" was created beforehand
  // as a Generic group and keeps that type.
  ASSERT_EQ(xfaStationGroupCreate(f, "a/b/c", g), 1);
  std::string t;
  EXPECT_GE(xfpGrouptypeRead(g, t), 0);
  EXPECT_EQ(t, "Station");
  EXPECT_FALSE(h5_attr_exists(f, "a/b", "Grouptype"));
  EXPECT_TRUE(xfpHasGrouptype(a, "Generic"));
  EXPECT_EQ(xfaStationGroupCreate(f, "a/b/c/", again), 1);  // same group, trailing "/" ignored
  xfaGroupClose(again);
  // A group of another type at the same path is neither replaced nor given a new type. The call
  // fails, sets the handle to -1, and the group is still a Station group afterwards.
  EXPECT_EQ(xfaGenericGroupCreate(f, "a/b/c", again), XMDF_ERR_GENERIC);
  EXPECT_EQ(again, -1);
  EXPECT_TRUE(xfpHasGrouptype(g, "Station"));
  // An empty path never hands back (or closes) the caller's own handle.
  EXPECT_EQ(xfaGenericGroupCreate(a, "", again), 1);
  EXPECT_NE(again, a);
  xfaGroupClose(again);
  EXPECT_GT(H5Iis_valid(a), 0);
  // Leading and doubled slashes are dropped, so the path is taken from the group passed in and not
  // from the root of the file: "//x//y" under "a" becomes "a/x/y".
  EXPECT_EQ(xfaGenericGroupCreate(a, "//x//y", again), 1);
  EXPECT_TRUE(xfpGroupExists(f, "a/x/y"));
  xfaFileClose(f);
}

TEST(XmdfGroups, FindingDatasetGroups) {
  hid_t f = new_write_file("xmdf_find");
  hid_t g = -1;
  // One path for each way a dataset group can sit: directly in the root, below parents without a
  // type, inside a Generic group and inside a mesh. The search goes through the first three kinds
  // and stops at the mesh.
  const char* groups[] = {"Depth", "Results/Velocity/Mag", "Gen/Elev", "Mesh/Datasets/Hidden"};
  ASSERT_EQ(xfaGenericGroupCreate(f, "Gen", g), 1);
  xfaGroupClose(g);
  ASSERT_EQ(xfaMeshGroupCreate(f, "Mesh", g), 1);
  xfaGroupClose(g);
  for (const char* p : groups) {
    ASSERT_EQ(xfaScalarDsetCreate(f, p, "m", "Hours", -1, g), 1);
    xfaGroupClose(g);
  }
  int count = 0, width = 0;
  EXPECT_EQ(xfaScalarDsetCount(f, count, width), 1);
  EXPECT_EQ(count, 3);  // not the one inside the mesh
  // The width is the room for the longest path with its leading slash and closing null: 21
  // characters and 1, so 22. The paths returned below come without that slash.
  EXPECT_EQ(width, static_cast<int>(std::string("/Results/Velocity/Mag").size()) + 1);
  std::vector<std::string> paths;
  EXPECT_EQ(xfaScalarDsetPaths(f, count, width, paths), 1);
  // The order is by name at each level, not by creation: "Gen/Elev" was created after
  // "Results/Velocity/Mag" and is listed before it.
  EXPECT_EQ(paths, (std::vector<std::string>{"Depth", "Gen/Elev", "Results/Velocity/Mag"}));
  EXPECT_EQ(xfaScalarDsetPaths(f, count - 1, width, paths), XMDF_ERR_BUFFER);
  EXPECT_EQ(xfaScalarDsetPaths(f, count, 8, paths), XMDF_ERR_BUFFER);
  // With the last argument true the search also looks inside the mesh and finds the fourth group,
  // "Mesh/Datasets/Hidden".
  EXPECT_EQ(xfpGroupCount(f, "DATASET SCALAR", count, width, true), 1);
  EXPECT_EQ(count, 4);
  hid_t results = -1;
  ASSERT_EQ(xfaGroupOpen(f, "Results", results), 1);
  EXPECT_EQ(xfaScalarDsetCount(results, count, width), 1);
  EXPECT_EQ(xfaScalarDsetPaths(results, count, width, paths), 1);
  // Paths are relative to the group the search starts from, so "Results" is missing from the front
  // and the result can be opened from that same handle.
  EXPECT_EQ(paths, std::vector<std::string>{"Velocity/Mag"});
  xfaFileClose(f);
}

// ---- Attributes, properties and portions ----------------------------------------

TEST(XmdfAttributes, RewritesAndRefusals) {
  hid_t f = new_write_file("xmdf_attr");
  hid_t g = -1;
  ASSERT_EQ(xfaGenericGroupCreate(f, "G", g), 1);
  int a[2] = {1, 2}, b[2] = {3, 4}, r[2] = {};
  ASSERT_GE(xfpAttrWriteInt(g, "I", 2, a), 0);
  ASSERT_GE(xfpAttrWriteInt(g, "I", 2, b), 0);
  EXPECT_GE(xfpAttrReadInt(g, "I", 2, r), 0);
  EXPECT_EQ(r[1], 4);
  // The count must be the stored one. Asking for 1 of 2 values is refused instead of returning the
  // first.
  EXPECT_EQ(xfpAttrReadInt(g, "I", 1, r), XMDF_ERR_COUNT);
  EXPECT_LT(xfpAttrWriteStr(g, "Grouptype", "Other"), 0);
  float x = 1.5f;
  ASSERT_GE(xfpAttrWriteFloat(g, "F", 1, &x), 0);
  EXPECT_EQ(xfpAttrReadInt(g, "F", 1, r), XMDF_ERR_TYPE_CLASS);
  // The refusals above may have left messages. The list is emptied here so that the zero below
  // speaks for the missing attribute alone, which is reported by status and not as an HDF5 error.
  xfpErrListFree();
  EXPECT_EQ(xfpAttrReadFloat(g, "Missing", 1, &x), XMDF_ERR_GENERIC);
  EXPECT_EQ(write_error_count(), 0);
  xfaFileClose(f);
}

TEST(XmdfProperties, StorageFollowsCountAndLevel) {
  hid_t f = new_write_file("xmdf_props");
  hid_t p = -1;
  ASSERT_EQ(xfaPropsGroupCreate(f, p), 1);
  // An empty chunk stands for storage that is not chunked. At level 5 the 49 values stay that way,
  // while 5000 get chunks of 50 and 200000 chunks of 1000, both compressed. Levels -1 and 0 give
  // neither chunks nor a filter, even for 5000 and 100 values.
  struct Case {
    const char* name;
    int n, level;
    dims_t chunk;
    int filters;
  } cases[] = {{"small", 49, 5, {}, 0},        {"medium", 5000, 5, {50}, 1}, {"large", 200000, 5, {1000}, 1},
               {"plain", 5000, -1, {}, 0},     {"level0", 100, 0, {}, 0}};
  for (const auto& c : cases) {
    std::vector<int> v(c.n, 7);
    ASSERT_GE(xfaPropWriteInt(p, c.name, c.n, v.data(), c.level), 0) << c.name;
    EXPECT_EQ(h5_dims(p, c.name, 2), c.chunk) << c.name;
    EXPECT_EQ(h5_filters(p, c.name), c.filters) << c.name;
    int count = 0;
    EXPECT_EQ(xfaPropCount(p, c.name, count), 1);
    EXPECT_EQ(count, c.n);
  }
  std::vector<int> back(49);
  EXPECT_GE(xfaPropReadInt(p, "small", 49, back.data()), 0);
  // A property is read whole: the count has to equal the stored 49, and a smaller one does not
  // read the first part.
  EXPECT_EQ(xfaPropReadInt(p, "small", 48, back.data()), XMDF_ERR_DSET);
  float fl[49];
  EXPECT_EQ(xfaPropReadFloat(p, "small", 49, fl), XMDF_ERR_TYPE_CLASS);
  xfaFileClose(f);
}

// A deflate level outside 0 to 9 (other than -1, no compression) is an
// error: nothing is created, and no group records the level.
TEST(XmdfProperties, CompressionLevelOutsideItsRangeIsRefused) {
  hid_t f = new_write_file("xmdf_levels");
  hid_t mesh = -1;
  ASSERT_EQ(xfaMeshGroupCreate(f, "Mesh", mesh), 1);
  ASSERT_GE(xfaMeshNumElemsWrite(mesh, 60), 0);
  std::vector<int> many(5000, 3), few(10, 3);
  // Pairs a write at a given level with a look at whether its target exists, so the loop can show
  // that a refused level leaves nothing behind. The writers that create groups close a handle if
  // one comes back, which keeps a wrongly accepted level from leaving it open.
  struct Writer {
    const char* what;
    std::function<int(int)> write;
    std::function<bool()> exists;
  } writers[] = {
      {"scalar dataset group",
       [&](int level) {
         hid_t g = -1;
         int st = xfaScalarDsetCreate(f, "S", "m", "Hours", level, g);
         if (g >= 0) xfaGroupClose(g);
         return st;
       },
       [&] { return xfpGroupExists(f, "S"); }},
      {"vector dataset group",
       [&](int level) {
         hid_t g = -1;
         int st = xfaVectorDsetCreate(f, "V", "m/s", "Hours", level, g);
         if (g >= 0) xfaGroupClose(g);
         return st;
       },
       [&] { return xfpGroupExists(f, "V"); }},
      {"property of 5000 values",
       [&](int level) { return xfaPropWriteInt(f, "Many", 5000, many.data(), level); },
       [&] { return xfpDsetExists(f, "Many"); }},
      {"property of 10 values",
       [&](int level) { return xfaPropWriteInt(f, "Few", 10, few.data(), level); },
       [&] { return xfpDsetExists(f, "Few"); }},
      {"mesh element types",
       [&](int level) { return xfaMeshElemTypesWrite(mesh, 60, many.data(), level); },
       [&] { return xfpDsetExists(mesh, "Elements/Types"); }},
      {"geometric path group",
       [&](int level) {
         hid_t g = -1;
         int st = xfaGeomPathGroupCreate(f, "Paths", "guid", level, g, -99.0);
         if (g >= 0) xfaGroupClose(g);
         return st;
       },
       [&] { return xfpGroupExists(f, "Paths"); }},
  };
  for (const auto& w : writers) {
    // 10 and -2 lie one step outside the accepted values at either end; 100 is far outside.
    for (int level : {10, -2, 100}) {
      EXPECT_LT(w.write(level), 0) << w.what << " at level " << level;
      EXPECT_FALSE(w.exists()) << w.what << " at level " << level;
    }
  }
  // The ends of the range still hold: 9 compresses the values, -1 does not.
  hid_t g = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "Nine", "m", "Hours", 9, g), 1);
  std::vector<float> row(100, 1.0f);
  // The group keeps the level, but a filter can be seen only on a dataset, so one step is written
  // to bring "Values" into being.
  ASSERT_GE(xfaScalarStepWrite(g, 0.0, 100, row.data()), 0);
  EXPECT_EQ(h5_filters(g, "Values"), 1);
  xfaGroupClose(g);
  EXPECT_GE(xfaPropWriteInt(f, "Plain", 5000, many.data(), -1), 0);
  EXPECT_EQ(h5_filters(f, "Plain"), 0);
  xfaGroupClose(mesh);
  xfaFileClose(f);
}

TEST(XmdfProperties, TypesAndStrings) {
  hid_t f = new_write_file("xmdf_proptypes");
  double d = 1.0;
  unsigned u = 3;
  ASSERT_GE(xfaPropWriteDouble(f, "d", 1, &d, -1), 0);
  ASSERT_GE(xfaPropWriteUInt(f, "u", 1, &u, -1), 0);
  const char texts[2][6] = {"alpha", "beta"};
  // The length passed is that of the longest text without its null, 5 for "alpha". The slots in
  // memory are 6 bytes apart, and 6 is also the size stored and reported back by
  // xfaPropStringInfo.
  ASSERT_GE(xfaPropWriteStringArray(f, "s", 2, 5, &texts[0][0]), 0);
  int code = 0;
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"d", 3}, {"u", 5}, {"s", 4}, {"File Version", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(xfaPropType(f, c.name, code), 1);
    EXPECT_EQ(code, c.code) << c.name;
  }
  int count = 0, size = 0;
  EXPECT_EQ(xfaPropStringInfo(f, "s", count, size), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(size, 6);
  char buf[12] = {};
  // Reading takes the size with the null, unlike writing. The 5 that was right for the write is
  // refused here, and the caller should pass on the size it got from xfaPropStringInfo.
  EXPECT_EQ(xfaPropReadString(f, "s", 2, 5, buf), XMDF_ERR_DSET);
  EXPECT_GE(xfaPropReadString(f, "s", 2, 6, buf), 0);
  EXPECT_STREQ(buf + 6, "beta");
  bool exists = true;
  // A missing property is an answer and not a failure: the call returns 1 and puts false in the
  // flag, which starts as true so that the change shows.
  EXPECT_EQ(xfaPropExists(f, "nothing", exists), 1);
  EXPECT_FALSE(exists);
  xfaFileClose(f);
}

TEST(XmdfPortions, ReadersAndWritersCheckExtents) {
  hid_t f = new_write_file("xmdf_portions");
  XMDF_DSET_CREATE_TYPE rec;
  float three[3] = {1, 2, 3};
  // HDF5 lets a dataset grow only if it is chunked, so the unlimited dimension of "grow" goes with
  // true here and the fixed one of "fixed" with false. The same record is initialised again before
  // each new dataset.
  xfpDsetCreateInit(rec, 1, true, -1);
  xfpDsetCreateSetDim(rec, 0, 3, XFP_UNLIMITED, 3);
  ASSERT_GE(xfpDsetCreateWriteFloat(f, "grow", rec, three), 0);
  xfpDsetCreateInit(rec, 1, false, -1);
  xfpDsetCreateSetDim(rec, 0, 3, 3, 3);
  ASSERT_GE(xfpDsetCreateWriteFloat(f, "fixed", rec, three), 0);
  float x = 9;
  // Writing one value at index 5 of a dataset of 3 first extends it to 6. "fixed" has a maximum of
  // 3, so the same write is refused there and its extent stays.
  EXPECT_GE(xfpWriteDset1DFloatPortion(f, "grow", 5, 1, &x), 0);
  EXPECT_EQ(h5_dims(f, "grow"), dims_t{6});
  EXPECT_EQ(h5_read<float>(f, "grow", H5T_NATIVE_FLOAT)[5], 9.0f);
  EXPECT_EQ(xfpWriteDset1DFloatPortion(f, "fixed", 5, 1, &x), XMDF_ERR_DSET);
  EXPECT_EQ(h5_dims(f, "fixed"), dims_t{3});
  hsize_t start = 2, count = 2;
  float out[2];
  EXPECT_EQ(xfpReadPortion(f, "fixed", H5T_FLOAT, H5T_NATIVE_FLOAT, 1, &start, &count, out), XMDF_ERR_COUNT);
  // The block reaches past the end here too, but the status is that of the wrong type class, so
  // the class is judged before the extent.
  EXPECT_EQ(xfpReadPortion(f, "fixed", H5T_INTEGER, H5T_NATIVE_INT, 1, &start, &count, out), XMDF_ERR_DSET);

  // Rows of 4 refuse a block of 5 columns and stay as they were.
  xfpDsetCreateInit(rec, 2, true, -1);
  xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 1);
  xfpDsetCreateSetDim(rec, 1, 4, 4, 4);
  float row[5] = {};
  ASSERT_GE(xfpDsetCreateWriteFloat(f, "rows", rec, row), 0);
  EXPECT_EQ(xfpAppendDset2DFloatRows(f, "rows", 1, 5, row), XMDF_ERR_DSET);
  EXPECT_EQ(h5_dims(f, "rows"), (dims_t{1, 4}));
  EXPECT_GE(xfpAppendDset2DFloatRows(f, "rows", 1, 4, row), 0);
  EXPECT_EQ(h5_dims(f, "rows"), (dims_t{2, 4}));

  // A union of hyperslabs of a rank-4 dataset: two opposite corners of a
  // 2x2x2x2 block (per-dimension starts of both slabs side by side).
  xfpDsetCreateInit(rec, 4, false, -1);
  for (int i = 0; i < 4; ++i) xfpDsetCreateSetDim(rec, i, 2, 2, 2);
  float block[16];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<float>(i);
  ASSERT_GE(xfpDsetCreateWriteFloat(f, "block", rec, block), 0);
  // Starts are grouped by dimension: each pair holds the start of slab 0 and then of slab 1. That
  // makes the corners (0,0,0,0) and (1,1,1,1), which are elements 0 and 8 + 4 + 2 + 1 = 15 of the
  // flat block.
  hsize_t starts[8] = {0, 1, 0, 1, 0, 1, 0, 1}, counts[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float corners[2] = {-1, -1};
  EXPECT_GE(xfpPortionsIO(false, f, "block", H5T_NATIVE_FLOAT, 4, 2, starts, counts, corners), 0);
  EXPECT_EQ(corners[0], 0.0f);
  EXPECT_EQ(corners[1], 15.0f);

  // Write suppression: the append grows the dataset and writes nothing.
  xfpWriteSuppressSet(true, 1);
  double t = 5;
  EXPECT_EQ(xfpAppendDset1DDouble(f, "grow", 1, &t), 0);
  // Suppression names no file and so outlasts this one. It has to be switched off again here, or
  // writes made by later tests would be dropped.
  xfpWriteSuppressSet(false, 0);
  EXPECT_EQ(h5_dims(f, "grow"), dims_t{7});
  xfaFileClose(f);
}

// ---- Multi-dataset files -----------------------------------------------------------

TEST(XmdfMulti, FileSetupNeverTruncatesAFileItCannotOpen) {
  std::string dir = vrx::test::make_temp_dir("xmdf_multi");
  std::string text = dir + "/notes.h5";
  vrx::test::write_file(text, "precious\n");
  hid_t f = -1, g = -1;
  // The setup creates a file that does not exist and opens one that does. A file that is there but
  // cannot be opened must count as an error and not as absent, or creating it would wipe the text.
  EXPECT_LT(xfaMultiDsetFileSetup(text, "Sets", "Run1", "guid-1", 0, f, g), 0);
  EXPECT_EQ(vrx::test::read_file(text), "precious\n");

  std::string path = dir + "/m.h5";
  ASSERT_EQ(xfaMultiDsetFileSetup(path, "Sets", "Run1", "guid-1", 0, f, g), 1);
  hid_t d = -1;
  ASSERT_EQ(xfaScalarDsetCreate(g, "Depth", "m", "Hours", -1, d), 1);
  xfaFileClose(f);
  ASSERT_EQ(xfaMultiDsetFileSetup(path, "Sets", "Run1", "guid-1", 0, f, g), 1);
  EXPECT_TRUE(xfpGroupExists(g, "Depth"));  // opened, kept
  xfaFileClose(f);
  // With 0 the existing group was opened and its content kept; with 2 the same group is emptied
  // for reuse, which is why "Depth" is gone.
  ASSERT_EQ(xfaMultiDsetFileSetup(path, "Sets", "Run1", "guid-1", 2, f, g), 1);
  EXPECT_FALSE(xfpGroupExists(g, "Depth"));  // reused and cleared
  std::string guid;
  hid_t c = -1;
  ASSERT_EQ(xfaGroupOpen(f, "Sets", c), 1);
  EXPECT_GE(xfaMultiDsetGuidRead(c, guid), 0);
  EXPECT_EQ(guid, "guid-1");
  xfaFileClose(f);
  int before = vrx::test::open_file_count();
  // The GUID belongs to the container "Sets", so a setup with another one is refused although file
  // and group exist. The file opened to find that out is closed again.
  EXPECT_EQ(xfaMultiDsetFileSetup(path, "Sets", "Run1", "other", 0, f, g), XMDF_ERR_GENERIC);
  EXPECT_EQ(vrx::test::open_file_count(), before);

  // The dataset container of a mesh takes the mesh's own GUID.
  hid_t mf = new_write_file("xmdf_multi_mesh"), mesh = -1, props = -1, sets = -1;
  ASSERT_EQ(xfaMeshGroupCreate(mf, "Mesh", mesh), 1);
  ASSERT_EQ(xfaPropsGroupCreate(mesh, props), 1);
  // The mesh GUID has to be in place before the next call, which creates the dataset container and
  // copies the GUID into it.
  ASSERT_GE(xfpStrDsetWrite(props, "Guid", "mesh-guid"), 0);
  ASSERT_EQ(xfaDatasetsGroupOpen(mesh, sets), 1);
  EXPECT_TRUE(xfpHasGrouptype(sets, "MULTI DATASETS"));
  EXPECT_GE(xfaMultiDsetGuidRead(sets, guid), 0);
  EXPECT_EQ(guid, "mesh-guid");
  xfaFileClose(mf);
}

// ---- Locations, coordinates and calendar ------------------------------------------------

TEST(XmdfCoords, AttributesAndDefaults) {
  hid_t f = new_write_file("xmdf_coords");
  hid_t c = -1;
  ASSERT_EQ(xfaCoordsGroupCreate(f, c), 1);
  int version = 0;
  EXPECT_EQ(xfaCoordVersionRead(c, version), 1);
  EXPECT_EQ(version, 2);
  H5Adelete(c, "Version");
  // Without the attribute the version is taken as 1, and status 0 in place of 1 tells the caller
  // that this is the default and not a stored value.
  EXPECT_EQ(xfaCoordVersionRead(c, version), 0);
  EXPECT_EQ(version, 1);
  ASSERT_GE(xfaHorizUnitsWrite(c, 2), 0);
  ASSERT_GE(xfaWktWrite(c, "PROJCS[\"x\"]"), 0);
  int v = 0, len = 0;
  EXPECT_GE(xfaHorizUnitsRead(c, v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_GE(xfaWktLength(c, len), 0);
  // The length leaves out the closing null: six letters, two brackets, two quotes and the x make
  // 11. A caller that sizes a character buffer by it has to add one.
  EXPECT_EQ(len, 11);
  std::string wkt;
  EXPECT_GE(xfaWktRead(c, wkt), 0);
  EXPECT_EQ(wkt, "PROJCS[\"x\"]");
  bool local = true;
  // The flag starts as true, so the check shows that a failed read sets it to false and does not
  // leave the caller's old value.
  EXPECT_LT(xfaLocalCoordsRead(c, local), 0);
  EXPECT_FALSE(local);
  ASSERT_GE(xfaLocalCoordsWrite(c), 0);
  EXPECT_GE(xfaLocalCoordsRead(c, local), 0);
  EXPECT_TRUE(local);
  // This flag is stored apart from the one written just before: that one already reads true, and
  // this one is still missing.
  EXPECT_LT(xfaCoordLocalRead(c, local), 0);
  EXPECT_FALSE(local);
  ASSERT_GE(xfaCoordLocalWrite(c, true), 0);
  EXPECT_GE(xfaCoordLocalRead(c, local), 0);
  EXPECT_TRUE(local);
  EXPECT_GE(xfaDsetLocationIJKWrite(c, 1, 2, 3), 0);
  int i = 0, j = 0, k = 0;
  EXPECT_GE(xfaDsetLocationIJKRead(c, i, j, k), 0);
  // Puts the three indices into one number, so any two swapped between write and read give
  // something other than 123.
  EXPECT_EQ(i * 100 + j * 10 + k, 123);
  xfaFileClose(f);
}

TEST(XmdfCalendar, JulianDays) {
  struct Case {
    bool ad;
    int y, mo, d, h, mi, s;
    double jd;
  } cases[] = {
      {true, 2000, 1, 1, 12, 0, 0, 2451545.0}, {true, 2000, 1, 1, 0, 0, 0, 2451544.5},
      {true, 1582, 10, 15, 0, 0, 0, 2299160.5}, {true, 1582, 10, 4, 0, 0, 0, 2299159.5},
      {false, 4713, 1, 1, 12, 0, 0, 0.0},       {true, 2015, 9, 1, 6, 30, 0, 2457266.770833333},
  };
  for (const auto& c : cases) {
    double jd = -1;
    EXPECT_EQ(xfaJulianFromCal(c.ad, c.y, c.mo, c.d, c.h, c.mi, c.s, jd), 1);
    EXPECT_NEAR(jd, c.jd, 1e-8) << c.y << "-" << c.mo << "-" << c.d;
    bool ad = false;
    int y, mo, d, h, mi, s;
    // Converts the computed day, not the one in the table. A double near 2.4 million days resolves
    // about 40 microseconds, so the time can fall just short of a full second and has to be
    // rounded, not cut, for the fields to match.
    EXPECT_EQ(xfaCalFromJulian(ad, y, mo, d, h, mi, s, jd), 1);
    EXPECT_EQ(std::vector<int>({ad, y, mo, d, h, mi, s}), std::vector<int>({c.ad, c.y, c.mo, c.d, c.h, c.mi, c.s}));
  }
  double jd = 7;
  // There is no year 0 between 1 BC and AD 1, and 10 October 1582 lies in the gap left by the
  // calendar change. Both are refused, and the result keeps its old value of 7.
  EXPECT_EQ(xfaJulianFromCal(true, 0, 1, 1, 0, 0, 0, jd), -1);
  EXPECT_EQ(xfaJulianFromCal(true, 1582, 10, 10, 0, 0, 0, jd), -1);
  EXPECT_EQ(jd, 7);
  bool ad;
  int y, mo, d, h, mi, s;
  // A quarter of a day after noon is six hours, hence 18:00 on the same date.
  xfaCalFromJulian(ad, y, mo, d, h, mi, s, 2451545.25);
  EXPECT_EQ(std::vector<int>({ad, y, mo, d, h, mi, s}), std::vector<int>({1, 2000, 1, 1, 18, 0, 0}));
  // 31 December 1999 23:59:59.6 rounds to the next year, not to 32 December.
  xfaJulianFromCal(true, 1999, 12, 31, 23, 59, 59, jd);
  xfaCalFromJulian(ad, y, mo, d, h, mi, s, jd + 0.6 / 86400.0);
  EXPECT_EQ(std::vector<int>({ad, y, mo, d, h, mi, s}), std::vector<int>({1, 2000, 1, 1, 0, 0, 0}));
}

// A string type longer than any text of an XMDF file (a damaged type size
// would size the reader's buffer) is refused by every string reader, and a
// file whose "File Type" is such a string is not an XMDF file.
TEST(XmdfFiles, StringsLongerThanAnyTextAreRefused) {
  const std::string path = temp_h5("xmdf_long_text");
  // One byte over the limit, the smallest size that must be refused. The text is one character
  // shorter, so that with its closing null it fills the type exactly.
  const std::size_t n = XFP_MAX_STRING_BYTES + 1;
  const std::string text(n - 1, 'x');
  // The newer format stores an attribute beyond 64 KiB (densely).
  hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  H5Pset_libver_bounds(fapl, H5F_LIBVER_V18, H5F_LIBVER_LATEST);
  hid_t raw = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
  H5Pclose(fapl);
  hid_t st = H5Tcopy(H5T_C_S1);
  H5Tset_size(st, n);
  hsize_t one = 1;
  hid_t sp = H5Screate_simple(1, &one, nullptr);
  for (const char* name : {"File Type", "Long"}) {
    hid_t d = H5Dcreate2(raw, name, st, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.c_str());
    H5Dclose(d);
  }
  hid_t a = H5Acreate2(raw, "LongAttr", st, sp, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(a, st, text.c_str());
  H5Aclose(a);
  H5Sclose(sp);
  H5Tclose(st);
  std::string out = "unchanged";
  int count = 0, size = 0;
  EXPECT_EQ(xfpStrDsetRead(raw, "Long", out), XMDF_ERR_TYPE_CLASS);
  EXPECT_EQ(xfpAttrReadStr(raw, "LongAttr", out), XMDF_ERR_TYPE_CLASS);
  EXPECT_EQ(xfaPropStringInfo(raw, "Long", count, size), XMDF_ERR_TYPE_CLASS);
  EXPECT_EQ(out, "unchanged");
  H5Fclose(raw);
  hid_t f = 123;
  // The file is sound HDF5, so the refusal has to come from the content of "File Type" and carry
  // the status for a file that is not XMDF.
  EXPECT_EQ(xfaFileOpen(path, f, true), XMDF_ERR_NOT_XMDF);
  EXPECT_EQ(f, -1);
}

// A property array whose stored extent or value size the file cannot hold (a
// damaged header claiming a million values, or reals of 16 bytes) is refused
// by the count and the read before anything is sized by it; a sound one of
// the same file reads.
TEST(XmdfProperties, ExtentsBeyondTheFileAreRefused) {
  hid_t f = new_file("xmdf_prop_extent");
  const std::vector<float> ok{1.0f, 2.0f, 3.0f};
  ASSERT_GE(xfaPropWriteFloat(f, "Sound", 3, ok.data(), -1), 0);
  struct Case {
    const char* name;
    hid_t type;
    hsize_t n;
  } cases[] = {{"Unwritten", H5T_NATIVE_FLOAT, 1000000}, {"Wide", H5T_NATIVE_LDOUBLE, 3}};
  for (const Case& c : cases) {
    hid_t sp = H5Screate_simple(1, &c.n, nullptr);
    // Created but never written. HDF5 puts off the space of a contiguous dataset until the first
    // write, so "Unwritten" claims 4 million bytes that the file does not hold.
    hid_t d = H5Dcreate2(f, c.name, c.type, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dclose(d);
    H5Sclose(sp);
  }
  H5Fflush(f, H5F_SCOPE_GLOBAL);
  int count = -1;
  std::vector<float> buf(4, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xfaPropCount(f, c.name, count), XMDF_ERR_SPACE);
    EXPECT_EQ(count, -1);
    // The buffer has 4 places, so the read is tried for "Wide" with its 3 values and left out for
    // the million of "Unwritten", which would run past the buffer if it were not refused.
    if (c.n <= buf.size()) {
      EXPECT_EQ(xfaPropReadFloat(f, c.name, static_cast<int>(c.n), buf.data()), XMDF_ERR_TYPE_CLASS);
    }
  }
  // Nor a string array of more slots than the file holds bytes.
  {
    const hsize_t slots = 1000000;
    hid_t st = H5Tcopy(H5T_C_S1);
    // A million slots of 64 bytes claim 64 million bytes with none of them written. Both the count
    // and the slot size come from the header, and a caller would size its buffer by their product.
    H5Tset_size(st, 64);
    hid_t sp = H5Screate_simple(1, &slots, nullptr);
    H5Dclose(H5Dcreate2(f, "Texts", st, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Sclose(sp);
    H5Tclose(st);
    int size = -1;
    count = -1;
    EXPECT_EQ(xfaPropStringInfo(f, "Texts", count, size), XMDF_ERR_COUNT);
    EXPECT_EQ(count, -1);
  }
  // Nor does a reader of whole datasets take reals of 16 bytes.
  const hsize_t three = 3;
  // Rank and extent match the request here, so the size of the stored reals is the one thing left
  // to refuse.
  EXPECT_EQ(xfpReadDsetWhole(f, "Wide", H5T_FLOAT, XMDF_ERR_TYPE_CLASS, H5T_NATIVE_FLOAT, 1, &three, buf.data()),
            XMDF_ERR_TYPE_CLASS);
  // The same calls still accept the written array after the refusals, so the checks tell the
  // datasets apart and do not reject the file as a whole.
  EXPECT_EQ(xfaPropCount(f, "Sound", count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_GE(xfaPropReadFloat(f, "Sound", 3, buf.data()), 0);
  EXPECT_EQ(buf[2], 3.0f);
  xfaFileClose(f);
}
