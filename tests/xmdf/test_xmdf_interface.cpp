// Reading dataset groups and the model-side interface.
#include <gtest/gtest.h>

#include <cstring>

#include "xmdf/xmdf.h"
#include "xmdf/xmdf_interface.h"
#include "xmdf/xmdf_private.h"
#include "xmdf_test_util.h"

using namespace vrx;
using vrx::test::temp_h5;

namespace {

// Returns the count as a value so that it can stand directly inside an EXPECT.
int error_count() {
  int n = 0;
  xfaErrorCount(n);
  return n;
}

// A dataset group written with the raw HDF5 API the way other producers
// write sparse steps: each row of "Values" holds some values, and the same
// row of "Indices" names their 1-based value numbers (-1 for an empty slot).
std::string write_indexed_fixture() {
  std::string path = temp_h5("xmdf_indices");
  hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
  H5Pclose(fapl);
  // Writes a one-element dataset of fixed-length text. The type size includes the terminator, so
  // "Xmdf" takes 5 bytes.
  auto str_dset = [](hid_t loc, const char* name, const char* text) {
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, std::strlen(text) + 1);
    hsize_t one = 1;
    hid_t s = H5Screate_simple(1, &one, nullptr);
    hid_t d = H5Dcreate2(loc, name, t, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, text);
    H5Dclose(d);
    H5Sclose(s);
    H5Tclose(t);
  };
  str_dset(f, "File Type", "Xmdf");
  hid_t g = H5Gcreate2(f, "Sparse", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  {
    hid_t t = H5Tcopy(H5T_C_S1);
    // "DATASET SCALAR" has 14 characters, plus one for the terminator. This attribute marks the
    // group as a scalar dataset, which the readers tested below insist on.
    H5Tset_size(t, 15);
    hsize_t one = 1;
    hid_t s = H5Screate_simple(1, &one, nullptr);
    hid_t a = H5Acreate2(g, "Grouptype", t, s, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, t, "DATASET SCALAR");
    H5Aclose(a);
    H5Sclose(s);
    H5Tclose(t);
  }
  // Takes separate file and memory types: the file gets fixed little-endian types, the memory side
  // is native, and HDF5 converts between them on writing.
  auto dset = [&](const char* name, hid_t ftype, hid_t mtype, int rank, const hsize_t* dims, const void* data) {
    hid_t s = H5Screate_simple(rank, dims, nullptr);
    hid_t d = H5Dcreate2(g, name, ftype, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, mtype, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    H5Dclose(d);
    H5Sclose(s);
  };
  // Two steps of five slots each.
  hsize_t two = 2, rows[2] = {2, 5};
  double times[2] = {0.0, 1.0};
  // Read together with index: at step 1 value 3 is 30, value 1 is 10, value 7 is 70 and value 5 is
  // 50; at step 2 values 1, 3 and 5 are 11, 31 and 55. The 99 and 77 sit in slots marked -1, so
  // either of them in a result means an empty slot was used.
  float values[10] = {30, 99, 10, 70, 50, /* step 2 */ 11, 31, 77, 55, 0};
  int index[10] = {3, -1, 1, 7, 5, /* step 2 */ 1, 3, -1, 5, -1};
  dset("Times", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 1, &two, times);
  dset("Values", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, 2, rows, values);
  dset("Indices", H5T_STD_I32LE, H5T_NATIVE_INT, 2, rows, index);
  H5Gclose(g);
  H5Fclose(f);
  return path;
}

}  // namespace

// Five steps through the model-side interface, read back exactly.
TEST(XmdfInterface, RoundTripOfFiveSteps) {
  std::string path = temp_h5("xmdf_roundtrip");
  int ierr = 99;
  hid_t f = -1, d = -1;
  EXPECT_EQ(XMDF_LIB_INIT(ierr), 0);
  // The path is padded with blanks here and reopened without them below, so the padding must not
  // become part of the file name. The group name and units are treated in the same way.
  EXPECT_EQ(XMDF_FILE_CREATE(path + "   ", f, true, ierr), 1);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(XMDF_SCALAR_DSET_CREATE(f, "Datasets/Depth      ", "m   ", "Hours  ", -1, d, ierr), 1);
  std::vector<std::vector<float>> steps(5, std::vector<float>(7));
  for (int s = 0; s < 5; ++s) {
    // Thirds are mostly not exact in binary, and neighbouring values differ by a few float
    // spacings at most. Any rounding on the way to the file and back would show in the bitwise
    // comparison.
    for (int i = 0; i < 7; ++i) steps[s][i] = static_cast<float>(s + 1) / 3.0f + 1e-7f * static_cast<float>(i);
    int st = XMDF_SCALAR_STEP_WRITE(d, 0.25 * s, 7, steps[s], ierr);
    EXPECT_GE(st, 0);
    // The interface hands its status back twice, as the return value and in ierr, and the two must
    // agree.
    EXPECT_EQ(st, ierr);
  }
  double jd = 0;
  EXPECT_GE(XMDF_CAL_TO_JULIAN(true, 2015, 9, 1, 6, 30, 0, jd, ierr), 0);
  EXPECT_GE(XMDF_REFTIME_WRITE(d, jd, ierr), 0);
  EXPECT_GE(XMDF_LOCATION_IJ_WRITE(d, 1, 2, ierr), 0);
  XMDF_GROUP_CLOSE(d, ierr);
  EXPECT_GE(XMDF_FILE_CLOSE(f, ierr), 0);

  ASSERT_EQ(XMDF_FILE_OPEN(path, f, true, ierr), 1);
  ASSERT_EQ(XMDF_GROUP_OPEN(f, "Datasets/Depth  ", d, ierr), 1);
  int count = 0;
  EXPECT_EQ(XMDF_TIME_COUNT(d, count, ierr), 1);
  EXPECT_EQ(count, 5);
  std::vector<double> times(5);
  EXPECT_GE(XMDF_TIMES_READ(d, 5, times, ierr), 0);
  EXPECT_EQ(times, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
  std::vector<float> values(7);
  EXPECT_GE(XMDF_SCALAR_STEP_READ(d, 3, 7, values, ierr), 0);
  // Steps are numbered from 1, so step 3 is steps[2].
  EXPECT_EQ(0, std::memcmp(values.data(), steps[2].data(), sizeof(float) * 7));  // bit for bit
  double back = 0;
  EXPECT_GE(XMDF_REFTIME_READ(d, back, ierr), 0);
  EXPECT_EQ(back, jd);
  std::string units;
  EXPECT_GE(XMDF_TIME_UNITS_READ(d, units, ierr), 0);
  EXPECT_EQ(units, "Hours");
  XMDF_FILE_CLOSE(f, ierr);

  // With "NumTimes" 3 only three steps exist for the readers.
  ASSERT_EQ(XMDF_FILE_OPEN(path, f, false, ierr), 1);
  // This open passes false and is followed by a write; the opens in this file that pass true are
  // followed by reads alone.
  XMDF_GROUP_OPEN(f, "Datasets/Depth", d, ierr);
  EXPECT_GE(XMDF_NUMTIMES_WRITE(d, 3, ierr), 0);
  EXPECT_EQ(XMDF_TIME_COUNT(d, count, ierr), 1);
  EXPECT_EQ(count, 3);
  // The array has room for five times, but just three count now, so the request is refused as a
  // whole and not cut short.
  EXPECT_EQ(XMDF_TIMES_READ(d, 5, times, ierr), XMDF_ERR_DSET);
  EXPECT_EQ(ierr, XMDF_ERR_DSET);
  EXPECT_GE(XMDF_TIMES_READ(d, 3, times, ierr), 0);
  EXPECT_EQ(XMDF_SCALAR_STEP_READ(d, 4, 7, values, ierr), XMDF_ERR_COUNT);
  // Five steps were written, yet the limit is the count already lowered to 3, so this call cannot
  // bring the hidden steps back.
  EXPECT_EQ(XMDF_NUMTIMES_WRITE(d, 4, ierr), XMDF_ERR_GENERIC);  // above the time count
  XMDF_FILE_CLOSE(f, ierr);
}

// Arrays smaller than the count asked for are refused before any I/O.
TEST(XmdfInterface, CallerCapacityIsChecked) {
  hid_t f = -1, d = -1;
  int ierr = 0;
  ASSERT_EQ(XMDF_FILE_CREATE(temp_h5("xmdf_capacity"), f, true, ierr), 1);
  XMDF_VECTOR_DSET_CREATE(f, "V", "m/s", "Hours", -1, d, ierr);
  // Three values of two components need 3 * 2 = 6 floats, one more than this array has.
  std::vector<float> small(5);
  EXPECT_EQ(XMDF_VECTOR_STEP_WRITE(d, 0.0, 3, 2, small, ierr), XMDF_ERR_BUFFER);
  EXPECT_EQ(ierr, XMDF_ERR_BUFFER);
  // A refused step must not add its time either, or times and values would no longer match.
  EXPECT_FALSE(vrx::test::h5_dims(d, "Times").size());
  std::vector<float> six(6, 1.0f);
  EXPECT_GE(XMDF_VECTOR_STEP_WRITE(d, 0.0, 3, 2, six, ierr), 0);
  EXPECT_EQ(XMDF_VECTOR_STEP_READ(d, 1, 3, 2, small, ierr), XMDF_ERR_BUFFER);
  EXPECT_GE(XMDF_VECTOR_STEP_READ(d, 1, 3, 2, six, ierr), 0);
  std::vector<double> times(1);
  // Just one time is stored as well, but the status is the one for the array: capacity is checked
  // before the stored count.
  EXPECT_EQ(XMDF_TIMES_READ(d, 2, times, ierr), XMDF_ERR_BUFFER);
  std::vector<std::string> texts;
  EXPECT_EQ(XMDF_PROP_READ_STRING(f, "File Type", 1, 4, texts, ierr), XMDF_ERR_DSET);  // "Xmdf" needs 5
  EXPECT_GE(XMDF_PROP_READ_STRING(f, "File Type", 1, 5, texts, ierr), 0);
  EXPECT_EQ(texts, std::vector<std::string>{"Xmdf"});
  XMDF_FILE_CLOSE(f, ierr);
}

TEST(XmdfInterface, TextLogicalAndFlagConventions) {
  EXPECT_EQ(xmdf_trimmed("   "), "");
  EXPECT_EQ(xmdf_trimmed(""), "");
  // Blanks are dropped at the end and kept at the front and in the middle, so names that differ in
  // leading blanks stay different.
  EXPECT_EQ(xmdf_trimmed("  a b  "), "  a b");
  hid_t f = -1, p = -1, d = -1;
  int ierr = 0;
  ASSERT_EQ(XMDF_FILE_CREATE(temp_h5("xmdf_text"), f, true, ierr), 1);
  XMDF_PROPS_GROUP_CREATE(f, p, ierr);
  std::vector<float> cd{0.0025f};
  EXPECT_GE(XMDF_PROP_WRITE_FLOAT(p, "Drag coef   ", 1, cd, -1, ierr), 0);
  bool exists = false;
  // The name was written with three trailing blanks and is looked up with eight; both mean "Drag
  // coef".
  EXPECT_EQ(XMDF_PROP_EXISTS(p, "Drag coef        ", exists, ierr), 1);
  EXPECT_TRUE(exists);
  EXPECT_EQ(XMDF_PROP_EXISTS(p, "Drag", exists, ierr), 1);
  // A name that is merely the start of a stored one does not match.
  EXPECT_FALSE(exists);
  int count = 0;
  std::vector<float> back(1);
  EXPECT_EQ(XMDF_PROP_COUNT(p, "Drag coef", count, ierr), 1);
  EXPECT_EQ(count, 1);
  EXPECT_GE(XMDF_PROP_READ_FLOAT(p, "Drag coef", 1, back, ierr), 0);
  EXPECT_EQ(back[0], 0.0025f);
  std::vector<int> ints(1);
  // A float property is not converted for an integer reader; the type class has to match.
  EXPECT_EQ(XMDF_PROP_READ_INT(p, "Drag coef", 1, ints, ierr), XMDF_ERR_TYPE_CLASS);
  EXPECT_EQ(XMDF_PROP_READ_FLOAT(p, "Missing", 1, back, ierr), XMDF_ERR_DSET);

  XMDF_SCALAR_DSET_CREATE(f, "S", "m", "Hours", -1, d, ierr);
  std::vector<unsigned char> bytes{0, 1, 5};
  EXPECT_GE(XMDF_ACTIVE_WRITE(d, 3, bytes, ierr), 0);
  // The flags start as the opposite of what is expected, so the read has to change all three. The
  // byte 5 comes back as true, like 1.
  bool flags[3] = {true, false, false};
  EXPECT_GE(XMDF_ACTIVE_READ(d, 1, 3, flags, ierr), 0);
  EXPECT_EQ(std::vector<bool>(flags, flags + 3), (std::vector<bool>{false, true, true}));
  EXPECT_GE(XMDF_LOCATION_IJK_WRITE(d, 1, 2, 3, ierr), 0);
  int i = 0, j = 0, k = 0;
  EXPECT_GE(XMDF_LOCATION_IJK_READ(d, i, j, k, ierr), 0);
  EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({1, 2, 3}));
  int n = 0;
  // With an invalid id the negative status is put into the count as well as into ierr, so callers
  // must test for a negative count.
  EXPECT_LT(XMDF_OPEN_OBJECT_COUNT(-1, n, ierr), 0);
  EXPECT_EQ(n, ierr);
  XMDF_FILE_CLOSE(f, ierr);
}

TEST(XmdfInterface, ProjectionAttributesOfAGridFile) {
  hid_t f = -1, c = -1;
  int ierr = 0;
  std::string path = temp_h5("xmdf_projection");
  ASSERT_EQ(XMDF_FILE_CREATE(path, f, true, ierr), 1);
  ASSERT_EQ(XMDF_COORDS_GROUP_CREATE(f, c, ierr), 1);
  XMDF_HORIZ_UNITS_WRITE(c, 2, ierr);
  XMDF_VERT_DATUM_WRITE(c, 1, ierr);
  XMDF_VERT_UNITS_WRITE(c, 3, ierr);
  // ierr is overwritten by each call, so this covers just the last of the three writes; the values
  // read back after reopening cover the others.
  EXPECT_GE(ierr, 0);
  EXPECT_GE(xfaWktWrite(c, "GEOGCS[\"WGS 84\"]"), 0);
  XMDF_FILE_CLOSE(f, ierr);
  ASSERT_EQ(XMDF_FILE_OPEN(path, f, true, ierr), 1);
  ASSERT_EQ(XMDF_COORDS_GROUP_OPEN(f, c, ierr), 1);
  int v[4] = {}, length = 0;
  XMDF_COORD_VERSION_READ(c, v[0], ierr);
  XMDF_HORIZ_UNITS_READ(c, v[1], ierr);
  XMDF_VERT_DATUM_READ(c, v[2], ierr);
  XMDF_VERT_UNITS_READ(c, v[3], ierr);
  // The leading 2 is the version, which was never written in this test: it comes from creating the
  // coordinates group.
  EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>({2, 2, 1, 3}));
  EXPECT_GE(XMDF_WKT_LENGTH(c, length, ierr), 0);
  std::string wkt;
  EXPECT_GE(XMDF_WKT_READ(c, wkt, ierr), 0);
  // The length leaves out any terminator: this text has 16 characters.
  EXPECT_EQ(static_cast<int>(wkt.size()), length);
  EXPECT_EQ(wkt, "GEOGCS[\"WGS 84\"]");
  EXPECT_LT(XMDF_UTM_ZONE_READ(c, v[0], ierr), 0);  // never written
  XMDF_FILE_CLOSE(f, ierr);
}

// "Indices" rows written by another producer, read at any block size.
TEST(XmdfReading, IndicesFromAnotherProducer) {
  std::string path = write_indexed_fixture();
  hid_t f = -1, g = -1;
  ASSERT_EQ(xfaFileOpen(path, f, true), 1);
  ASSERT_EQ(xfaGroupOpen(f, "Sparse", g), 1);
  // The block size is shared by all readers in the process, so it is saved here and put back after
  // the loop. The loop uses EXPECT and not ASSERT, so a failed check cannot skip the restore.
  std::int64_t saved = xfaReadBlockSizeGet();
  // The sizes run from far above the ten stored values down to 1; results must not depend on where
  // a row is cut.
  for (std::int64_t block : {2000000, 2, 3, 1}) {
    xfaReadBlockSizeSet(block);
    // Filled with -1 so that places without a stored value can be told apart: value 2 has no slot
    // in either row, and the reader must leave it untouched.
    std::vector<float> v(3, -1.0f);
    EXPECT_GE(xfaScalarStepRead(g, 1, 3, v.data()), 0) << block;
    EXPECT_EQ(v, (std::vector<float>{10, -1, 30})) << block;  // 7 and 5 lie beyond the array
    std::vector<float> w(6, -1.0f);
    EXPECT_GE(xfaScalarStepRead(g, 2, 6, w.data()), 0);
    EXPECT_EQ(w, (std::vector<float>{11, -1, 31, -1, 55, -1})) << block;
    int n = 0;
    EXPECT_EQ(xfaValueCount(g, n), 1);
    // Five slots less the one marked -1. The count is not the highest value number, which is 7 in
    // that row, so it does not give the array size a full step needs.
    EXPECT_EQ(n, 4) << block;  // used slots of the first row
    float series[2] = {};
    EXPECT_GE(xfaScalarValueSeriesRead(g, 5, 1, 2, series), 0);  // slot 4 at step 1 (and step 2)
    EXPECT_EQ(series[0], 50.0f) << block;
    // The slot is found in the row of step 1 and then kept for step 2, where slot 4 holds 0. The
    // step reader, which follows the row of step 2, gives 55 for the same value number.
    EXPECT_EQ(series[1], 0.0f) << block;
    EXPECT_EQ(xfaScalarValueSeriesRead(g, 2, 1, 1, series), XMDF_ERR_GENERIC);  // not stored at step 1
  }
  xfaReadBlockSizeSet(saved);
  // The whole-dataset reader follows the same 1-based map (later rows win).
  std::vector<double> whole(6, -1.0);
  // Both rows land in the same six places: step 2 replaces 10, 30 and 50 with 11, 31 and 55, and
  // value 7 falls outside.
  hsize_t six = 6;
  EXPECT_GE(xfpReadDsetDoubleIndexed(g, "Values", 1, &six, whole.data()), 0);
  EXPECT_EQ(whole, (std::vector<double>{11, -1, 31, -1, 55, -1}));
  xfaFileClose(f);
}

// The two datasets differ in the length of their time units: 25 characters can be read back, 26
// are accepted at creation but refused by the reader.
TEST(XmdfReading, QueriesAndTheirRefusals) {
  hid_t f = -1, s = -1, v = -1, gen = -1;
  ASSERT_EQ(xfaFileCreate(temp_h5("xmdf_queries"), f, true), 1);
  ASSERT_EQ(xfaScalarDsetCreate(f, "S", "m", std::string(25, 'h'), -1, s), 1);
  ASSERT_EQ(xfaVectorDsetCreate(f, "V", "m/s", std::string(26, 'h'), -1, v), 1);
  ASSERT_EQ(xfaGenericGroupCreate(f, "G", gen), 1);
  float row[4] = {1, 2, 3, 4};
  ASSERT_GE(xfaScalarStepWrite(s, 0.0, 4, row), 0);
  ASSERT_GE(xfaScalarStepWrite(s, 1.0, 4, row), 0);
  ASSERT_GE(xfaVectorStepWrite(v, 0.0, 2, 2, row), 0);
  // Empties the error list so that the zero below is about the active count alone: a dataset
  // without activity data is a normal answer of 0, not an error.
  xfpErrListFree();
  int n = -1;
  EXPECT_EQ(xfaActiveCount(s, n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(error_count(), 0);
  std::string units;
  EXPECT_GE(xfaTimeUnitsRead(s, units), 0);
  EXPECT_EQ(units.size(), 25u);
  EXPECT_EQ(xfaTimeUnitsRead(v, units), XMDF_ERR_DSET);
  EXPECT_EQ(xfaVectorComponentCount(v, n), 1);
  EXPECT_EQ(n, 2);
  float out[8];
  double dout[8];
  // Every reader refuses a group that is not a dataset group, and the
  // scalar-only or vector-only readers the other kind.
  EXPECT_EQ(xfaTimeCount(gen, n), XMDF_ERR_DSET);
  EXPECT_EQ(xfaValueCount(gen, n), XMDF_ERR_DSET);
  EXPECT_EQ(xfaTimesRead(gen, 1, dout), XMDF_ERR_DSET);
  EXPECT_EQ(xfaMinsReadFloat(gen, 1, out), XMDF_ERR_DSET);
  EXPECT_EQ(xfaScalarStepRead(v, 1, 2, out), XMDF_ERR_DSET);
  EXPECT_EQ(xfaVectorStepRead(s, 1, 2, 2, out), XMDF_ERR_DSET);
  EXPECT_EQ(xfaVectorComponentCount(s, n), XMDF_ERR_DSET);
  // Series, listed values and in-place changes.
  EXPECT_GE(xfaScalarValueSeriesRead(s, 3, 1, 2, out), 0);
  EXPECT_EQ(out[0] + out[1], 6.0f);
  // Deliberately out of order: the results follow the list and not the storage order, repeated for
  // the two steps.
  int numbers[2] = {4, 1};
  EXPECT_GE(xfaScalarValuesAtIndicesRead(s, 2, numbers, 1, 2, out), 0);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{4, 1, 4, 1}));
  float repl[2] = {-7, 40};
  // Changes step 2 to 40, 2, 3, -7. The step's minimum and maximum must follow the new values,
  // while step 1 keeps 1 and 4.
  EXPECT_GE(xfaScalarValuesAtIndicesWrite(s, 2, 2, numbers, repl), 0);
  EXPECT_GE(xfaMinsReadFloat(s, 2, out), 0);
  EXPECT_GE(xfaMaxsReadFloat(s, 2, out + 2), 0);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, -7, 4, 40}));
  EXPECT_EQ(xfaStepMinMaxWrite(s, 1, 2, 0.0, 1.0), XMDF_ERR_GENERIC);
  // Step 3 has no time or values yet; its range can be stored ahead of them.
  EXPECT_GE(xfaStepMinMaxWrite(s, 3, XMDF_FLOAT, -1.0, 9.0), 0);  // extends Mins and Maxs
  EXPECT_EQ(vrx::test::h5_dims(s, "Mins"), std::vector<hsize_t>{3});
  int step = 0;
  // Reserves the step with its time and range but passes no values; the step number comes back for
  // the portion writes that follow.
  EXPECT_EQ(xfaScalarStepInit(s, 2.0, 4, 0.0f, 8.0f, step), 1);
  EXPECT_EQ(step, 3);
  float half[2] = {5, 6};
  // Two values from value number 3 onward, so they fill places 3 and 4. The first two places were
  // never written, and the check leaves them out.
  EXPECT_GE(xfaScalarStepPortionWrite(s, 3, 2, 3, half), 0);
  EXPECT_GE(xfaScalarStepRead(s, 3, 4, out), 0);
  EXPECT_EQ(out[2] + out[3], 11.0f);
  // Big-endian file types do not garble native values.
  xfaFileTypesBigEndian(true);
  hid_t b = -1;
  ASSERT_EQ(xfaScalarDsetCreate(f, "B", "m", "Hours", -1, b), 1);
  double drow[2] = {1.5, -2.25};
  EXPECT_GE(xfaScalarStepWriteD(b, 3.0, 2, drow), 0);
  // The switch affects later creations and writes across the process, so it is turned off before
  // reading. The reader must take the byte order from the dataset itself, not from the current
  // setting.
  xfaFileTypesBigEndian(false);
  EXPECT_GE(xfaScalarStepReadDouble(b, 1, 2, dout), 0);
  EXPECT_EQ(dout[1], -2.25);
  EXPECT_GE(xfaTimesRead(b, 1, dout), 0);
  EXPECT_EQ(dout[0], 3.0);
  xfaFileClose(f);
}
