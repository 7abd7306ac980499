// Geometric paths, meshes, grids, cross sections and metadata records.
#include <gtest/gtest.h>

#include <cstring>

#include "xmdf/xmdf.h"
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_interface.h"
#include "xmdf/xmdf_private.h"
#include "xmdf_test_util.h"

using namespace vrx;
using vrx::test::h5_dims;
using vrx::test::h5_filters;
using vrx::test::temp_h5;
using dims_t = std::vector<hsize_t>;

namespace {
// Checks with EXPECT because the ASSERT macros need a function that returns void. A failed create
// is reported, but the test then runs on with whatever id xfaFileCreate left in f, -1 if it set
// none.
hid_t new_file(const std::string& tag) {
  hid_t f = -1;
  EXPECT_EQ(xfaFileCreate(temp_h5(tag), f, true), 1);
  return f;
}
}  // namespace

// Writes two steps with different path counts, reads them back by time, by path and by list, then
// tries steps that must be refused. Locations are laid out as time, path, coordinate, so adding
// paths later leaves cells of older steps without data; these read as the null value -99.0 given
// at creation.
TEST(XmdfGeomPaths, PathsGrowAndRefuseToShrink) {
  hid_t f = new_file("xmdf_geompath");
  hid_t g = -1;
  int ierr = 0;
  ASSERT_GE(XMDF_GEOMPATH_GROUP_CREATE(f, "Particles  ", "guid", -1, g, -99.0, ierr), 0);
  std::vector<double> step1{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_GE(XMDF_GEOMPATH_STEP_WRITE(g, 3, 0.0, 3, step1, ierr), 0);
  EXPECT_EQ(h5_dims(g, "Locations"), (dims_t{1, 3, 3}));
  // Mode 2 of h5_dims gives the chunk shape, not the extent: one time by 20 paths by 3
  // coordinates, although just three paths are stored so far.
  EXPECT_EQ(h5_dims(g, "Locations", 2), (dims_t{1, 20, 3}));
  std::vector<double> step2(15, 0.5);
  ASSERT_GE(xfaGeomPathStepWrite(g, 3, 1.0, 5, step2.data()), 0);
  EXPECT_EQ(h5_dims(g, "Locations"), (dims_t{2, 5, 3}));
  int n = 0;
  EXPECT_GE(XMDF_GEOMPATH_COUNT(g, n, ierr), 0);
  EXPECT_EQ(n, 5);
  EXPECT_GE(XMDF_GEOMPATH_TIME_COUNT(g, n, ierr), 0);
  EXPECT_EQ(n, 2);
  std::vector<double> at(6);
  // The 1 is the time, 3 the first path and 2 the path count, so 2 * 3 = 6 values fill the array
  // exactly.
  EXPECT_GE(XMDF_GEOMPATH_LOCS_AT_TIME(g, 1, 3, 2, at, ierr), 0);  // path 3, then an added path
  EXPECT_EQ(at, (std::vector<double>{7, 8, 9, -99, -99, -99}));
  std::vector<double> over(6);
  // Here the path comes first, then the first time and the number of times: path 2 is 4, 5, 6 at
  // step 1 and three values of 0.5 at step 2.
  EXPECT_GE(XMDF_GEOMPATH_LOCS_OF_PATH(g, 2, 1, 2, over, ierr), 0);
  EXPECT_EQ(over, (std::vector<double>{4, 5, 6, 0.5, 0.5, 0.5}));
  std::vector<double> listed(12);
  // Listed paths come back time by time, in list order within a time. Step 1 gives path 1 and then
  // nulls for path 4, step 2 gives 0.5 for both: 2 times * 2 paths * 3 coordinates = 12 values.
  std::vector<int> which{1, 4};
  EXPECT_GE(XMDF_GEOMPATH_LOCS_SELECT(g, 2, which, 1, 2, listed, ierr), 0);
  EXPECT_EQ(listed, (std::vector<double>{1, 2, 3, -99, -99, -99, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
  double mins[3], maxs[3];
  xfpAttrReadDouble(g, "GeompathMins", 3, mins);
  xfpAttrReadDouble(g, "GeompathMaxs", 3, maxs);
  // The stored range spans both steps, per coordinate: the lows come from step 2, the highs from
  // path 3 of step 1. The null fill has to stay out of it, or the minimum would be -99.
  EXPECT_EQ(std::vector<double>(mins, mins + 3), (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(std::vector<double>(maxs, maxs + 3), (std::vector<double>{7, 8, 9}));

  // Fewer paths than stored: refused with its message, and no time added.
  xfpErrListFree();
  // Four paths need 12 values and step2 holds 15, so the array is long enough and the refusal
  // comes from the five paths already stored.
  EXPECT_EQ(xfaGeomPathStepWrite(g, 3, 2.0, 4, step2.data()), XMDF_ERR_GENERIC);
  std::vector<std::string> messages;
  int count = 0;
  xfaErrorCount(count);
  ASSERT_EQ(xfaErrorMessages(count, messages), 1);
  EXPECT_EQ(messages.back(), "Error-Can't reduce the number of Geometric Paths");
  EXPECT_EQ(h5_dims(g, "Times"), dims_t{2});
  EXPECT_EQ(xfaGeomPathStepWrite(g, 3, 2.0, 0, step2.data()), XMDF_ERR_GENERIC);
  EXPECT_EQ(XMDF_GEOMPATH_LOCS_AT_TIME(g, 1, 1, 5, at, ierr), XMDF_ERR_BUFFER);  // 15 values asked, room for 6
  xfaFileClose(f);
}

// The order of the writes matters: the element and node counts go in before the arrays that are
// checked against them, and x goes in before y and z.
TEST(XmdfMesh, NodesElementsAndCounts) {
  hid_t f = new_file("xmdf_mesh");
  hid_t m = -1, grid = -1;
  int ierr = 0;
  ASSERT_EQ(XMDF_MESH_GROUP_CREATE(f, "Mesh", m, ierr), 1);
  // The grid group serves further down as a group of the wrong kind for a mesh reader.
  ASSERT_EQ(xfaGridGroupCreate(f, "Grid", grid), 1);
  ASSERT_GE(XMDF_MESH_ELEM_COUNT_WRITE(m, 10, ierr), 0);
  // The array really holds 12 types, so the refusal comes from the mismatch with the stored count
  // of 10. It has to happen before the dataset is created, as the next check shows.
  std::vector<int> twelve(12, 3);
  EXPECT_EQ(XMDF_MESH_ELEM_TYPES_WRITE(m, 12, twelve, 5, ierr), XMDF_ERR_ELEM_COUNT);
  EXPECT_FALSE(xfpDsetExists(m, "Elements/Types"));
  std::vector<int> types{1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  ASSERT_GE(XMDF_MESH_ELEM_TYPES_WRITE(m, 10, types, 5, ierr), 0);
  EXPECT_TRUE(h5_dims(m, "Elements/Types", 2).empty());  // 10 < 50: contiguous
  std::vector<int> ids(30);
  for (int i = 0; i < 30; ++i) ids[i] = i + 1;
  ASSERT_GE(XMDF_MESH_ELEM_NODES_WRITE(m, 10, 3, ids, 0, ierr), 0);
  EXPECT_EQ(h5_dims(m, "Elements/Nodeids", 2), (dims_t{10, 3}));  // level 0: chunked
  ASSERT_GE(XMDF_MESH_NODE_COUNT_WRITE(m, 4, ierr), 0);
  std::vector<double> x{0, 1, 1, 0}, y{0, 0, 1, 1}, z{-1, -2, -3, -4};
  EXPECT_EQ(XMDF_MESH_NODE_Y_WRITE(m, 4, y, ierr), XMDF_ERR_ELEM_TYPES);  // x creates the locations
  ASSERT_GE(XMDF_MESH_NODE_X_WRITE(m, 4, x, -1, ierr), 0);
  ASSERT_GE(XMDF_MESH_NODE_Y_WRITE(m, 4, y, ierr), 0);
  ASSERT_GE(XMDF_MESH_NODE_Z_WRITE(m, 4, z, ierr), 0);
  EXPECT_EQ(XMDF_MESH_NODE_Z_WRITE(m, 3, z, ierr), XMDF_ERR_NODE_COUNT);

  int n = 0, maxnodes = 0;
  EXPECT_GE(XMDF_MESH_ELEM_COUNT_READ(m, n, ierr), 0);
  EXPECT_EQ(n, 10);
  std::vector<int> tback(10), idback(30);
  EXPECT_GE(XMDF_MESH_ELEM_TYPES_READ(m, 10, tback, ierr), 0);
  EXPECT_EQ(tback, types);
  EXPECT_GE(XMDF_MESH_ELEM_NODES_MAX(m, maxnodes, ierr), 0);
  EXPECT_EQ(maxnodes, 3);
  EXPECT_GE(XMDF_MESH_ELEM_NODES_READ(m, 10, 3, idback, ierr), 0);
  EXPECT_EQ(idback, ids);
  std::vector<double> zback(4);
  EXPECT_GE(XMDF_MESH_NODE_Z_READ(m, 4, zback, ierr), 0);
  EXPECT_EQ(zback, z);
  // Five nodes are asked for with room for four. The caller's capacity decides the status here,
  // not the stored node count.
  EXPECT_EQ(XMDF_MESH_NODE_X_READ(m, 5, zback, ierr), XMDF_ERR_BUFFER);
  // tback has room for ten, so asking for nine is refused because ten are stored: a shorter
  // request is an error, not a partial read.
  EXPECT_EQ(XMDF_MESH_ELEM_TYPES_READ(m, 9, tback, ierr), XMDF_ERR_ELEM_TYPES);
  EXPECT_EQ(XMDF_MESH_ELEM_COUNT_READ(grid, n, ierr), XMDF_ERR_NOT_MESH);
  hid_t p1 = -1, p2 = -1;
  // The open succeeds before this test has made any create call for the properties, and the create
  // that follows also returns 1. Callers can use either without checking first whether the group
  // is there.
  EXPECT_EQ(XMDF_MESH_NODE_PROPS_OPEN(m, p1, ierr), 1);
  EXPECT_EQ(XMDF_MESH_NODE_PROPS_CREATE(m, p2, ierr), 1);
  EXPECT_TRUE(xfpHasGrouptype(p2, "PROPERTIES"));

  // One type shared by every element of another mesh.
  hid_t m2 = -1;
  ASSERT_EQ(xfaMeshGroupCreate(f, "Mesh2", m2), 1);
  xfaMeshNumElemsWrite(m2, 10);
  ASSERT_GE(xfaMeshElemTypeWrite(m2, 7), 0);
  bool same = false;
  EXPECT_GE(XMDF_MESH_ELEM_TYPE_SINGLE(m2, same, ierr), 0);
  EXPECT_TRUE(same);
  // The reader spreads the one stored type over all ten places. tback still holds the mixed types
  // read above, so ten sevens show that the whole array was overwritten.
  EXPECT_GE(xfaMeshElemTypesRead(m2, 10, tback.data()), 0);
  EXPECT_EQ(tback, std::vector<int>(10, 7));
  xfaFileClose(f);
}

TEST(XmdfGrid, AttributesCoordinatesAndExtrusion) {
  hid_t f = new_file("xmdf_grid");
  hid_t g = -1;
  int ierr = 0;
  ASSERT_EQ(XMDF_GRID_GROUP_CREATE(f, "Grid", g, ierr), 1);
  // An out-of-range type must not leave an attribute behind, so its absence is checked before the
  // valid type 3 is written.
  EXPECT_EQ(XMDF_GRID_TYPE_WRITE(g, 4, ierr), XMDF_ERR_GRID_VALUE);
  EXPECT_FALSE(vrx::test::h5_attr_exists(g, ".", "Gridtype"));
  EXPECT_GE(XMDF_GRID_TYPE_WRITE(g, 3, ierr), 0);
  EXPECT_EQ(XMDF_GRID_DIMS_WRITE(g, 1, ierr), XMDF_ERR_GRID_DIMS);
  EXPECT_EQ(XMDF_GRID_ORIENTATION_WRITE(g, 2, ierr), XMDF_ERR_GRID_VALUE);
  EXPECT_GE(XMDF_GRID_DIMS_WRITE(g, 2, ierr), 0);
  std::vector<double> k{0, 1};
  // The grid was given two dimensions just above, so a K axis is refused even though the array and
  // its count agree.
  EXPECT_EQ(XMDF_GRID_COORDSK_WRITE(g, 2, k, ierr), XMDF_ERR_GRID_DIMS);
  std::vector<double> ci(11);
  for (int i = 0; i < 11; ++i) ci[i] = 10.0 * i;
  EXPECT_GE(XMDF_GRID_COORDSI_WRITE(g, 11, ci, ierr), 0);
  std::vector<double> back(11);
  EXPECT_GE(XMDF_GRID_COORDSI_READ(g, 11, back, ierr), 0);
  EXPECT_EQ(back, ci);
  // Eleven coordinates are stored, so a request for ten fails although the array has room for it.
  EXPECT_EQ(XMDF_GRID_COORDSI_READ(g, 10, back, ierr), XMDF_ERR_DSET);
  EXPECT_GE(XMDF_GRID_NUMI_WRITE(g, 5, ierr), 0);
  EXPECT_GE(XMDF_GRID_NUMI_WRITE(g, 4, ierr), 0);  // rewritten
  EXPECT_GE(XMDF_GRID_NUMJ_WRITE(g, 3, ierr), 0);
  EXPECT_GE(XMDF_GRID_ORIGIN_WRITE(g, 1, 2, 3, ierr), 0);
  EXPECT_LT(XMDF_GRID_ORIGIN_WRITE(g, 4, 5, 6, ierr), 0);  // written once
  // The sum tells the two origin writes apart: the first gives 1 + 2 + 3 = 6, the second would
  // give 4 + 5 + 6 = 15.
  double x = 0, y = 0, z = 0;
  EXPECT_GE(XMDF_GRID_ORIGIN_READ(g, x, y, z, ierr), 0);
  EXPECT_EQ(x + y + z, 6.0);
  // Starts as true so that the false must come from the call. A missing bearing is reported
  // through the flag, while the status is still 1.
  bool exists = true;
  EXPECT_EQ(XMDF_GRID_BEARING_EXISTS(g, exists, ierr), 1);
  EXPECT_FALSE(exists);

  // With 4 by 3 cells and 2 layers, type 2 accepts (4 + 1) * (3 + 1) * 2 = 40 values and refuses
  // 39, type 3 accepts 4 * 3 * 2 = 24, and type 0 accepts one value per layer, 2. Type 1 is
  // refused for the type itself, with a status different from the wrong count.
  struct Case {
    int type, count, status;
  } cases[] = {{2, 40, 0}, {2, 39, XMDF_ERR_EXTRUDE_COUNT}, {3, 24, 0}, {0, 2, 0}, {1, 2, XMDF_ERR_EXTRUDE_TYPE}};
  int i = 0;
  for (const auto& c : cases) {
    hid_t h = -1;
    // A new group per case keeps the attributes and values of one case from deciding the next.
    ASSERT_EQ(xfaGridGroupCreate(f, "E" + std::to_string(i++), h), 1);
    xfaGridExtrudeTypeWrite(h, c.type);
    xfaGridNumIWrite(h, 4);
    xfaGridNumJWrite(h, 3);
    std::vector<double> vals(c.count, 1.5);
    int st = XMDF_GRID_EXTRUDE_WRITE(h, 2, c.count, vals, ierr);
    if (c.status == 0) {
      EXPECT_GE(st, 0) << c.type;
      int layers = 0;
      EXPECT_GE(XMDF_GRID_EXTRUDE_LAYERS_READ(h, layers, ierr), 0);
      EXPECT_EQ(layers, 2);
      std::vector<double> vb(c.count);
      EXPECT_GE(XMDF_GRID_EXTRUDE_VALUES_READ(h, c.count, vb, ierr), 0);
      EXPECT_EQ(vb, vals);
    } else {
      EXPECT_EQ(st, c.status) << c.type << " " << c.count;
      // A refusal must leave no values dataset, so a caller can correct the count and write again.
      EXPECT_FALSE(xfpDsetExists(h, "Extrudevals"));
    }
  }
  xfaFileClose(f);
}

// Every item of a cross-section set reads back what was written.
TEST(XmdfXsec, EveryItemRoundTrips) {
  hid_t f = new_file("xmdf_xsec");
  hid_t x = -1;
  int ierr = 0;
  ASSERT_EQ(XMDF_XSEC_GROUP_CREATE(f, "Sections", x, ierr), 1);
  // Writing the count creates the numbered groups in all three branches at once. Three sections
  // get the suffixes 0, 1 and 2, hence the check that 3 is absent.
  ASSERT_GE(XMDF_XSEC_COUNT_WRITE(x, 3, -1, ierr), 0);
  for (int i = 0; i < 3; ++i)
    for (const char* p : {"CrossSectionGeometry", "LineProperties", "PointProperties"})
      EXPECT_TRUE(xfpGroupExists(x, std::string(p) + "/" + p + std::to_string(i)));
  EXPECT_FALSE(xfpGroupExists(x, "CrossSectionGeometry/CrossSectionGeometry3"));
  ASSERT_GE(XMDF_XSEC_ENUMSET_COUNT_WRITE(x, 2, -1, ierr), 0);
  // Two enum sets get the suffixes 0 and 1, so this is the last of them.
  EXPECT_TRUE(xfpGroupExists(x, "LineProperties/Material Enums1"));
  ASSERT_GE(XMDF_XSEC_ENUM_COUNT_WRITE(x, 1, 4, -1, ierr), 0);
  int count = 0;
  EXPECT_GE(XMDF_XSEC_COUNT_READ(x, count, ierr), 0);
  EXPECT_EQ(count, 3);
  EXPECT_GE(XMDF_XSEC_ENUMSET_COUNT_READ(x, count, ierr), 0);
  EXPECT_EQ(count, 2);
  EXPECT_GE(XMDF_XSEC_ENUM_COUNT_READ(x, 1, count, ierr), 0);
  EXPECT_EQ(count, 4);

  // One counter feeds all the generators, so items get different values and a read that lands on
  // another item's dataset fails the comparison. Braced lists are evaluated left to right: with
  // seed at 0, ints gives 1, -1, 101.
  int seed = 0;
  auto ints = [&] { return std::vector<int>{++seed, -seed, 100 + seed}; };
  auto doubles = [&] { return std::vector<double>{0.5 * ++seed, -1.25, 1e10}; };
  // The second text is at least as long as the first: "left bank" has 9 characters, and so has
  // "thalweg " with one digit. The slot size expected below can therefore be taken from w[1]. The
  // empty third text must keep its place in the list.
  auto texts = [&] { return std::vector<std::string>{"left bank", "thalweg " + std::to_string(++seed), ""}; };
  // The tag's type picks the generator. The branches return different vector types, which if
  // constexpr allows because the branch not taken is discarded when the generic lambda is
  // instantiated.
  auto make = [&](auto tag) {
    if constexpr (std::is_same_v<decltype(tag), int>) return ints();
    else return doubles();
  };
// The item lists are macros that apply XMDF_CHECK to their entries. NAME is pasted into the
// function names, T selects the data, and the trailing dots swallow further arguments. The macro
// is undefined and redefined for each list because the call shapes differ.
#define XMDF_CHECK(Name, NAME, T, ...)                                  \
  {                                                                     \
    auto w = make(T{});                                                 \
    std::vector<T> r;                                                   \
    EXPECT_GE(XMDF_XSEC_##NAME##_WRITE(x, w, -1, ierr), 0) << #NAME;    \
    EXPECT_GE(XMDF_XSEC_##NAME##_READ(x, r, ierr), 0) << #NAME;         \
    EXPECT_EQ(r, w) << #NAME;                                           \
  }
  // An entry added to the list gets its write and read check here without further edits. The
  // numbered variants below pass 1 as the section number and, for numeric items, also expect
  // reading number 0 to fail.
  XMDF_XSEC_NUMERIC(XMDF_CHECK)
#undef XMDF_CHECK
#define XMDF_CHECK(Name, NAME, T, ...)                                    \
  {                                                                       \
    auto w = make(T{});                                                   \
    std::vector<T> r;                                                     \
    EXPECT_GE(XMDF_XSEC_##NAME##_WRITE(x, 1, w, -1, ierr), 0) << #NAME;   \
    EXPECT_GE(XMDF_XSEC_##NAME##_READ(x, 1, r, ierr), 0) << #NAME;        \
    EXPECT_EQ(r, w) << #NAME;                                             \
    EXPECT_LT(XMDF_XSEC_##NAME##_READ(x, 0, r, ierr), 0) << #NAME;        \
  }
  XMDF_XSEC_NUMBERED(XMDF_CHECK)
#undef XMDF_CHECK
#define XMDF_CHECK(Name, NAME, ...)                                       \
  {                                                                       \
    auto w = texts();                                                     \
    std::vector<std::string> r;                                           \
    int n = 0, size = 0;                                                  \
    EXPECT_GE(XMDF_XSEC_##NAME##_WRITE(x, w, ierr), 0) << #NAME;          \
    EXPECT_GE(XMDF_XSEC_##NAME##_SIZE(x, n, size, ierr), 0) << #NAME;     \
    EXPECT_EQ(n, 3);                                                      \
    EXPECT_EQ(size, static_cast<int>(w[1].size()) + 1) << #NAME;          \
    EXPECT_GE(XMDF_XSEC_##NAME##_READ(x, r, ierr), 0) << #NAME;           \
    EXPECT_EQ(r, w) << #NAME;                                             \
  }
  XMDF_XSEC_TEXT(XMDF_CHECK)
#undef XMDF_CHECK
#define XMDF_CHECK(Name, NAME, ...)                                       \
  {                                                                       \
    auto w = texts();                                                     \
    std::vector<std::string> r;                                           \
    EXPECT_GE(XMDF_XSEC_##NAME##_WRITE(x, 1, w, ierr), 0) << #NAME;       \
    EXPECT_GE(XMDF_XSEC_##NAME##_READ(x, 1, r, ierr), 0) << #NAME;        \
    EXPECT_EQ(r, w) << #NAME;                                             \
  }
  XMDF_XSEC_NUMBERED_TEXT(XMDF_CHECK)
#undef XMDF_CHECK
  xfaFileClose(f);
}

// Failed calls must change neither the file nor the caller's array.
TEST(XmdfXsec, RefusalsLeaveStoredValues) {
  hid_t f = new_file("xmdf_xsec_err");
  hid_t x = -1;
  ASSERT_EQ(xfaXsecGroupCreate(f, "S", x), 1);
  ASSERT_GE(xfaXsecCountWrite(x, 1, -1), 0);
  std::vector<double> v{1, 2};
  EXPECT_LT(xfaXsecGeomXWrite(x, 3, v, -1), 0);  // no section 3
  EXPECT_FALSE(xfpGroupExists(x, "CrossSectionGeometry/CrossSectionGeometry3"));
  // back starts with a marker value, so the check after the failed read shows that the array was
  // left alone.
  std::vector<int> ids{5, 6}, other{7, 8}, back{-1};
  EXPECT_EQ(xfaXsecIdsRead(x, back), XMDF_ERR_DSET);  // missing is a failure
  EXPECT_EQ(back, std::vector<int>{-1});
  ASSERT_GE(xfaXsecIdsWrite(x, ids, -1), 0);
  // Ids can be written once. The second write has the same length, so it is the existing dataset
  // that stops it, and the read below must still give 5, 6.
  EXPECT_LT(xfaXsecIdsWrite(x, other, -1), 0);
  EXPECT_GE(xfaXsecIdsRead(x, back), 0);
  EXPECT_EQ(back, ids);
  std::vector<std::string> one{"Reach"};
  ASSERT_GE(xfaXsecNamesWrite(x, one), 0);
  int n = 0, size = 0;
  EXPECT_GE(xfaXsecNamesSize(x, n, size), 0);
  // Both results are packed into one number: 1 text * 10 + a slot size of 6 gives 16.
  EXPECT_EQ(n * 10 + size, 16);  // one slot of 5 characters and the terminator
  xfaFileClose(f);
}

// Renders the record at three stages: no group, an empty group, and a filled one. Title, abstract,
// purpose and start date appear even when nothing is stored, whereas topics, comments and the
// three subgroups appear once they exist.
TEST(XmdfMetadata, RecordRendersAsTaggedText) {
  hid_t f = new_file("xmdf_metadata");
  std::string text;
  EXPECT_LT(xfaMetadataText(f, text), 0);  // no record
  EXPECT_TRUE(text.empty());
  hid_t g = H5Gcreate2(f, "Metadata", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_GE(xfaMetadataText(f, text), 0);
  // Without a stored date the text shows 1/1/4713, the origin of Julian day numbers. Month and day
  // are padded with a blank to two places.
  EXPECT_EQ(text,
            "<metadata><title></title><abstract></abstract><purpose></purpose>"
            "<startdate> 1/ 1/4713</startdate></metadata>");
  // Packs the texts into equal slots of the longest length plus one. For "tide", "waves" and
  // "sediment" that is 8 + 1 = 9 bytes each, 27 in all. The zero fill supplies the terminators,
  // and the length passed on leaves the terminator out. The ASSERT inside leaves just this lambda,
  // not the test.
  auto texts = [&](hid_t loc, const char* name, std::vector<std::string> v) {
    std::size_t len = 0;
    for (auto& s : v) len = std::max(len, s.size());
    std::vector<char> buf(v.size() * (len + 1), '\0');
    for (std::size_t i = 0; i < v.size(); ++i) std::memcpy(&buf[i * (len + 1)], v[i].data(), v[i].size());
    ASSERT_GE(xfaPropWriteStringArray(loc, name, static_cast<int>(v.size()), static_cast<int>(len), buf.data()), 0);
  };
  texts(g, "Title", {"Bay study"});
  texts(g, "Generic Topics", {"tide", "waves", "sediment"});
  texts(g, "Generic Comments", {"first", "second"});
  // The date is stored as a Julian day number and must come back as month, day and year.
  double jd = 0;
  xfaJulianFromCal(true, 2015, 9, 1, 0, 0, 0, jd);
  xfaPropWriteDouble(g, "Start Date", 1, &jd, -1);
  // One field is enough to bring out the whole profile block; its seven other fields are rendered
  // as empty elements.
  hid_t profile = H5Gcreate2(g, "Profile", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  texts(profile, "Email", {"a@b.c"});
  hid_t source = H5Gcreate2(g, "Source", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  texts(source, "User Defined", {"survey"});
  hid_t spatial = H5Gcreate2(g, "Spatial", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  // The bounds pair up with the names by position, and the values differ so that a swapped pair
  // would show. They are rendered with six decimals.
  double bounds[4] = {1.5, 2, -3.25, 4};
  const char* names[4] = {"Bottom Bound", "Left Bound", "Right Bound", "Top Bound"};
  for (int i = 0; i < 4; ++i) xfaPropWriteDouble(spatial, names[i], 1, &bounds[i], -1);
  EXPECT_GE(xfaMetadataText(f, text), 0);
  // text still holds the result of the previous call, so full equality also shows that the
  // function replaces its contents and does not append.
  EXPECT_EQ(text,
            "<metadata><title>Bay study</title><abstract></abstract><purpose></purpose>"
            "<startdate> 9/ 1/2015</startdate>"
            "<generictopic>tide</generictopic><generictopic>waves</generictopic>"
            "<generictopic>sediment</generictopic><genericcomment>first</genericcomment>"
            "<genericcomment>second</genericcomment>"
            "<profile><address></address><addresstype></addresstype><contactperson></contactperson>"
            "<contactposition></contactposition><email>a@b.c</email><fax></fax><organization></organization>"
            "<phone></phone></profile>"
            "<source><userdefined>survey</userdefined></source>"
            "<spatial><bottombound>1.500000</bottombound><leftbound>2.000000</leftbound>"
            "<rightbound>-3.250000</rightbound><topbound>4.000000</topbound></spatial></metadata>");
  xfaFileClose(f);
}
