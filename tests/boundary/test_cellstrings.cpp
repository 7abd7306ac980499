// Boundary-ID files: locating them at card time, reading cell strings from
// ".bid" and ".h5" files and node strings of a 2dm mesh, and the boundary
// faces of every string cell.
#include <filesystem>

#include "boundary/boundary_test_util.h"

namespace vrx::test {
namespace {

constexpr int kFaceN = 1, kFaceE = 2, kFaceS = 3, kFaceW = 4;  // Cartesian faces

struct Pairs {
  std::vector<int> cells;  // full ids
  std::vector<int> faces;
};

class CellStrings : public BoundaryTest {
 public:
  Pairs get(const std::string& file, const std::string& path, int idtype = 1) {
    int id = 0, n = 0;
    Array1<int> cells, faces;
    BOUND_CELLSTRING_GET(file, path, idtype, id, n, cells, faces);
    Pairs p;
    p.cells = full_ids(cells, n);
    for (int i = 1; i <= n; ++i) p.faces.push_back(faces(i));
    return p;
  }
  std::string strings_h5() {
    const std::string p = dir + "/strings.h5";
    write_cellstring_h5(p, {{"Cellstrings/Cellstring (1)", {25, 19, 13, 7, 1}},
                            {"Cellstrings/Cellstring (2)", {19, 13, 7, 1, 2, 3, 4}},
                            {"Cellstrings/Cellstring (3)", {7, 1, 2, 3}},
                            {"Cellstrings/Cellstring (4)", {20, 21, 22}}});
    return p;
  }
};

TEST_F(CellStrings, WestEdgeCornerAndShortTurnFromBidAndH5Agree) {
  read_grid_6x5();
  const std::string h5 = strings_h5();
  const std::string bid = data("bnd_strings.bid");
  // West edge, its last cell also on the south edge: west faces only.
  for (const auto& p : {get(bid, "1"), get(h5, "Cellstrings/Cellstring (1)")}) {
    EXPECT_EQ(p.cells, (std::vector<int>{25, 19, 13, 7, 1}));
    EXPECT_EQ(p.faces, (std::vector<int>{kFaceW, kFaceW, kFaceW, kFaceW, kFaceW}));
  }
  // Turning at the corner (4th cell): the corner stands twice, south then west.
  for (const auto& p : {get(bid, "2"), get(h5, "Cellstrings/Cellstring (2)")}) {
    EXPECT_EQ(p.cells, (std::vector<int>{19, 13, 7, 1, 1, 2, 3, 4}));
    EXPECT_EQ(p.faces, (std::vector<int>{kFaceW, kFaceW, kFaceW, kFaceS, kFaceW, kFaceS, kFaceS, kFaceS}));
  }
  // Turning at its 2nd cell: the first cell takes no face that leads into the
  // active corner cell, only its own west face onto a ghost.
  for (const auto& p : {get(bid, "3"), get(h5, "Cellstrings/Cellstring (3)")}) {
    EXPECT_EQ(p.cells, (std::vector<int>{7, 1, 1, 2, 3}));
    EXPECT_EQ(p.faces, (std::vector<int>{kFaceW, kFaceS, kFaceW, kFaceS, kFaceS}));
  }
}

TEST_F(CellStrings, EveryPairOpensOntoAGhostCell) {
  read_grid_6x5();
  for (const std::string id : {"1", "2", "3"}) {
    int idn = 0, n = 0;
    Array1<int> cells, faces;
    BOUND_CELLSTRING_GET(data("bnd_strings.bid"), id, 1, idn, n, cells, faces);
    for (int i = 1; i <= n; ++i)
      EXPECT_GT(grid.cell2cell(faces(i), cells(i)), grid_sizes.NCELLS) << "string " << id << " pair " << i;
  }
}

TEST_F(CellStrings, OneCellStringTakesItsOwnBoundaryFaces) {
  read_grid_6x5();
  const std::string p = put("one.bid", "2\n1\n1\n1\n15\n");
  const Pairs corner = get(p, "1");
  EXPECT_EQ(corner.cells, (std::vector<int>{1, 1}));
  EXPECT_EQ(corner.faces, (std::vector<int>{kFaceS, kFaceW}));
  EXPECT_FATAL(get(p, "2"), "Cell string cell has no boundary face");
}

TEST_F(CellStrings, InvalidStringsStopNamingTheFileAndId) {
  read_grid_6x5();
  const std::string h5 = strings_h5();
  EXPECT_FATAL(get(data("bnd_strings.bid"), "4"), "Problem mapping cell from full grid to active");
  EXPECT_FATAL(get(h5, "Cellstrings/Cellstring (4)"), "Problem mapping cell from full grid to active");
  EXPECT_FATAL(get(put("big.bid", "1\n2\n5 31\n"), "1"), "Cell id outside the grid: 31");
  EXPECT_FATAL(get(put("zero.bid", "1\n2\n0 5\n"), "1"), "Cell id outside the grid: 0");
  EXPECT_FATAL(get(put("empty.bid", "1\n0\n"), "1"), "Cell string holds no cells");
  EXPECT_FATAL(get(data("bnd_strings.bid"), "5"),
               "Boundary ID number is larger than the number of\n  strings in the Boundary ID File");
  EXPECT_FATAL(get(data("bnd_strings.bid"), "0"), "Could not read Boundary ID File");
  EXPECT_FATAL(get(put("text.bid", "1\n2\n5 x\n"), "1"), "Problem reading Boundary ID File:\n.*\n  Line 3");
  // A count line left blank: the next number becomes the count, and the file
  // ends before as many ids; the message names the string and the lines.
  EXPECT_FATAL(get(put("blank.bid", "2\n2\n5 6\n\n7\n8\n"), "2"),
               "Could not read Boundary ID File:\n.*blank.bid\n  String 2 of 2\n  Line 5 gives 7 cells; the file "
               "ends at line 6 after 1");
  EXPECT_FATAL(get(put("neg.bid", "1\n-3\n"), "1"), "String 1 of 1\n  Line 2: a negative cell count -3");
  EXPECT_FATAL(get(h5, "Cellstrings/Missing"), "Incorrect Boundary ID Path\n  File .*strings.h5\n  Path Cellstrings/Missing");
  EXPECT_FATAL(get(h5, "Cellstrings/Cellstring (1)", 2), "Only cellstrings allowed in \\*.h5 files");
  EXPECT_FATAL(get(put("nofile.h5", "not hdf5"), "A"), "Could not open XMDF Boundary ID File:\n.*nofile.h5");
  {
    const std::string f = dir + "/floats.h5";
    hid_t h = h5_create_xmdf(f);
    hid_t g = h5_group(h, "S");
    h5_floats(g, "Cells", {1.0f, 2.0f});
    H5Gclose(g);
    H5Fclose(h);
    EXPECT_FATAL(get(f, "S"), "Could not read the integer dataset Cells");
  }
}

TEST_F(CellStrings, BidFileLayoutFollowsCountsAcrossLines) {
  // Counts with comments after them, ids several to a line or one per line.
  const std::string p = put("layout.bid", "2 ! strings\n3 ids follow\n10 11\n12\n2\n20\n21\n");
  int n = 0;
  Array1<int> ids;
  BOUND_ID_READ_ASCII(p, 1, n, ids);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(ids.vec(), (std::vector<int>{10, 11, 12}));
  BOUND_ID_READ_ASCII(p, 2, n, ids);
  EXPECT_EQ(ids.vec(), (std::vector<int>{20, 21}));
  EXPECT_FATAL(BOUND_ID_READ_ASCII(p, 3, n, ids), "Boundary ID number is larger");
  EXPECT_FATAL(BOUND_ID_READ_ASCII(dir + "/none.bid", 1, n, ids), "Could not find the Boundary ID file:\n.*none.bid");
}

// Values after the last string a .bid file declares are warned with their
// line, whichever string a boundary reads; a file that ends with its last
// string (blank lines or a comment after it) is read without a word.
TEST_F(CellStrings, ValuesAfterTheLastStringAreWarnedWithTheirLine) {
  struct Case {
    const char* what;
    std::string text;
    int id;
    std::string warned;  // "" for no warning
  };
  const Case cases[] = {
      {"a line after the only string", "1\n2\n5 6\n7\n", 1, "line 4 holds values after the last of its 1 string"},
      {"a value after the last cell", "1\n2\n5 6 7\n", 1, "line 3 holds values after the last of its 1 string"},
      {"a string pasted twice, the first read", "2\n1\n5\n1\n6\n1\n6\n", 1,
       "line 6 holds values after the last of its 2 strings"},
      {"a string pasted twice, the second read", "2\n1\n5\n1\n6\n1\n6\n", 2,
       "line 6 holds values after the last of its 2 strings"},
      {"blank lines and a comment at the end", "2\n1\n5\n1\n6\n\n  \n! end\n", 1, ""},
      {"a later string cut short", "2\n1\n5\n3\n6\n", 1, ""},
  };
  for (const Case& c : cases) {
    const std::string p = put("tail.bid", c.text);
    int n = 0;
    Array1<int> ids;
    testing::internal::CaptureStdout();
    BOUND_ID_READ_ASCII(p, c.id, n, ids);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.warned.empty()) {
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << c.what << "\n" << out;
    } else {
      EXPECT_NE(out.find("Boundary ID file " + p + ": " + c.warned + "; they are not read"), std::string::npos)
          << c.what << "\n" << out;
    }
  }
}

TEST_F(CellStrings, IdParseOfGroupPaths) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Cellstrings/Cellstring (3)", 3}, {"Cellstrings/Cellstring #3", 3}, {"BC #12", 12},
      {"Cellstrings/Inflow", 1},         {"A(2)/B", 1},                    {"Cellstring ()", 1},
      {"", 1}};
  for (const auto& [path, id] : cases) EXPECT_EQ(BOUND_ID_PARSE(path), id) << path;
  EXPECT_FATAL(BOUND_ID_PARSE("Cellstring (x)"), "Could not read boundary ID from path");
}

TEST_F(CellStrings, CardTimeLookupCompletesNamesAndChecksTypes) {
  put("up.BID", "1\n1\n1\n");
  put("up.H5", "");
  put("x.txt", "");
  std::filesystem::create_directories(dir + "/sub");
  put("sub/s.bid", "1\n1\n1\n");
  struct Case {
    std::string line;
    std::string file;
    int id;
  };
  const std::vector<Case> cases = {
      {"CELLSTRING up.BID 1", dir + "/up.BID", 1},
      {"CELLSTRING up.H5 'Cellstrings/Cellstring (2)'", dir + "/up.H5", 2},
      {"CELLSTRING " + dir + "/sub/s.bid 7", dir + "/sub/s.bid", 7},
      // A relative name with a folder lies in the control file's folder too.
      {"CELLSTRING sub/s.bid 3", dir + "/sub/s.bid", 3},
  };
  for (const auto& c : cases) {
    control_set_text(c.line, run_files.control_file);
    std::string file, path;
    int id = 0;
    BOUND_ID_FILE_READ(run_files.flow_path, file, path, id);
    EXPECT_EQ(file, c.file) << c.line;
    EXPECT_EQ(id, c.id) << c.line;
  }
  control_set_text("CELLSTRING x.txt 1", run_files.control_file);
  std::string f, p;
  int id = 0;
  EXPECT_FATAL(BOUND_ID_FILE_READ(run_files.flow_path, f, p, id),
               "Unsupported Boundary ID File type:\n.*x.txt\n  File must be \\*.h5, \\*.2dm, or \\*.bid");
  // A name with a folder that is not there is named as looked for: in the
  // control file's folder.
  control_set_text("CELLSTRING sub2/s.bid 1", run_files.control_file);
  EXPECT_FATAL(BOUND_ID_FILE_READ(run_files.flow_path, f, p, id), "Could not find Boundary ID file:\n.*/sub2/s.bid");
  // A name cut at a space not in quotes.
  control_set_text("CELLSTRING my up.BID 1", run_files.control_file);
  EXPECT_FATAL(BOUND_ID_FILE_READ(run_files.flow_path, f, p, id),
               "CELLSTRING my up.BID 1\n  1 value more than CELLSTRING takes: a file or folder name that holds a "
               "space is written in double quotes: CELLSTRING \"my up.BID\" 1");
  control_set_text("CELLSTRING up.BID", run_files.control_file);
  EXPECT_FATAL(BOUND_ID_FILE_READ(run_files.flow_path, f, p, id), "Missing Card Value");
}

TEST_F(CellStrings, NodeStringsOfAMeshGiveTheFacesJoiningTheirNodes) {
  read_mesh();
  const std::string mesh = data("bnd_mesh.2dm");
  int id = 1, n = 0;
  Array1<int> cells, faces;
  BOUND_CELLSTRING_GET(mesh, "1", 2, id, n, cells, faces);
  ASSERT_EQ(n, 3);
  const int nodes[4] = {1, 2, 3, 6};
  for (int i = 1; i <= n; ++i) {
    const int c = cells(i), k = faces(i), nf = grid.ncface(c);
    const int a = grid.cell2node(k, c), b = grid.cell2node(k % nf + 1, c);
    EXPECT_TRUE((a == nodes[i - 1] && b == nodes[i]) || (b == nodes[i - 1] && a == nodes[i]))
        << "segment " << i;
    EXPECT_GT(grid.cell2cell(k, c), grid_sizes.NCELLS);
  }
  // A ".bid" string named by a NODESTRING line holds node ids.
  const std::string bid = put("nodes.bid", "1\n3\n7 8 9\n");
  id = 0;
  BOUND_CELLSTRING_GET(bid, "1", 2, id, n, cells, faces);
  EXPECT_EQ(n, 2);
  id = 0;
  EXPECT_FATAL(BOUND_CELLSTRING_GET(put("apart.bid", "1\n2\n1 9\n"), "1", 2, id, n, cells, faces),
               "Node string segment is not a face of an active cell\n  Nodes: 1 9");
  id = 3;
  EXPECT_FATAL(BOUND_CELLSTRING_GET(mesh, "3", 2, id, n, cells, faces), "Boundary ID does not exist");
  id = -2;
  EXPECT_FATAL(BOUND_CELLSTRING_GET(mesh, "-2", 2, id, n, cells, faces),
               "Boundary ID does not exist\n  File: .*bnd_mesh.2dm, boundary ID -2");
  id = 1;
  EXPECT_FATAL(BOUND_CELLSTRING_GET(mesh, "1", 1, id, n, cells, faces), "Only nodestrings allowed in \\*.2dm files");
  id = 0;
  EXPECT_FATAL(BOUND_CELLSTRING_GET(put("bad.bid", "1\n2\n7 99\n"), "1", 2, id, n, cells, faces),
               "Node id outside the mesh: 99");
}

TEST_F(CellStrings, AppendingRecordsKeepsEarlierRecordsAndTheirLists) {
  for (int i = 1; i <= 3; ++i) {
    BOUND_FLUX_ADD();
    BC_FLUX_TYPE& r = bnd.bcflux.back();
    r.idnum = i;
    r.ncells = i;
    r.cells.assign(i, 10 * i);
    r.qcurve.assign(100, static_cast<float>(i));
    BOUND_NESTWSEVEL_ADD();
    bnd.bcnestwsevel.back().uvals.assign(4, 3, static_cast<float>(i));
  }
  ASSERT_EQ(bnd.nbcflux(), 3);
  for (int i = 1; i <= 3; ++i) {
    const BC_FLUX_TYPE& r = rec(bnd.bcflux, i);
    EXPECT_EQ(r.idnum, i);
    EXPECT_EQ(r.cells.vec(), std::vector<int>(i, 10 * i));
    EXPECT_EQ(r.qcurve(100), static_cast<float>(i));
    EXPECT_EQ(rec(bnd.bcnestwsevel, i).uvals(4, 3), static_cast<float>(i));
  }
  // A new record holds its kind's defaults.
  BOUND_FLUX_ADD();
  const BC_FLUX_TYPE& f = bnd.bcflux.back();
  EXPECT_EQ(f.iqtype, 2);
  EXPECT_EQ(f.inc, 1);
  EXPECT_FLOAT_EQ(f.conv, 0.667f);
  EXPECT_FLOAT_EQ(f.angle, -999.0f);
  EXPECT_EQ(f.nti, 1);
  BOUND_PARENT_ADD();
  const BC_PARENT_TYPE& p = bnd.bcparent.back();
  EXPECT_EQ(p.startday, -999.0);
  EXPECT_EQ(p.starthrs, -999.0f);
  EXPECT_EQ(p.nti, 1);
  EXPECT_EQ(p.ntivel, 1);
  EXPECT_FALSE(p.usevel);
  EXPECT_EQ(p.proj.system, PROJ_LOCAL_SYSTEM);
  EXPECT_EQ(p.proj.datum, PROJ_LOCAL_DATUM);
  EXPECT_EQ(p.proj.units, PROJ_METERS);
  EXPECT_EQ(bnd.nbcparent(), 1);
}

}  // namespace
}  // namespace vrx::test
