// fort.14 grids (read, window extraction, write) and fort.63/fort.64
// solution levels read from a stream the caller holds.
#include <string>
#include <vector>

#include "readers/readers.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

using AdcircFiles = ReaderTest;

// Receives what ADCIRC_GRID_READ returns, so that two reads can be compared member by member.
// Nodes and elements count from 1: with np = 5 the last node is x(5), and conn(k, e) is corner k
// of element e.
struct Mesh {
  int ne = 0, np = 0;
  Array1<double> x, y;
  Array1<float> z;
  Array2<int> conn;
  void read(const std::string& f) { ADCIRC_GRID_READ(f, ne, np, x, y, z, conn); }
};

// Flattens the connectivity element by element, the corner index running fastest, so entries 0 to
// 2 are element 1 and entries 3 to 5 element 2. This lets a whole mesh be compared with a plain
// list.
std::vector<int> conn_of(const Array2<int>& c) {
  std::vector<int> v;
  for (std::size_t e = 1; e <= c.n2(); ++e)
    for (int k = 1; k <= 3; ++k) v.push_back(c(k, e));
  return v;
}

TEST_F(AdcircFiles, GridReadsBackIdenticalAfterWriting) {
  Mesh a, b;
  a.read(reader_fixture("mesh_small.14"));
  ASSERT_EQ(a.ne, 3);
  ASSERT_EQ(a.np, 5);
  EXPECT_EQ(a.x(5), 20.0);
  EXPECT_EQ(a.z(4), -3.0f);
  EXPECT_EQ(conn_of(a.conn), (std::vector<int>{1, 2, 3, 1, 3, 4, 2, 5, 3}));
  const std::string out = dir + "/copy.14";
  ADCIRC_GRID_WRITE(out, "copy", a.ne, a.np, a.x, a.y, a.z, a.conn);
  // Index 2 is the first node record, after the title and the counts. The five nodes fill indices
  // 2 to 6, which puts the first element at index 7.
  EXPECT_EQ(lines_of(read_file(out))[2], "     1         0.0000000000         0.0000000000        -1.5000000000");
  EXPECT_EQ(lines_of(read_file(out))[7], "     1   3      1      2      3");
  b.read(out);
  EXPECT_EQ(b.ne, a.ne);
  EXPECT_EQ(b.np, a.np);
  EXPECT_EQ(b.x.vec(), a.x.vec());
  EXPECT_EQ(b.y.vec(), a.y.vec());
  EXPECT_EQ(b.z.vec(), a.z.vec());
  EXPECT_EQ(conn_of(b.conn), conn_of(a.conn));
}

TEST_F(AdcircFiles, GridConnectivityFailures) {
  Mesh m;
  EXPECT_FATAL(m.read(reader_fixture("mesh_elements_124.14")),
               "ERROR: Problem reading ADCIRC grid connectivity at\n   Element:            3\n");
  const std::string nodes = "t\n1 3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n";
  // Node numbers must lie in 1 to np, here 3: this case tries 0, just below the range, and the
  // next tries 4, just above it.
  EXPECT_FATAL(m.read(put("n0.14", nodes + "1 3 1 0 3\n")),
               "Problem reading ADCIRC grid connectivity at\n   Element:            1\n");
  EXPECT_FATAL(m.read(put("n4.14", nodes + "1 3 1 2 4\n")),
               "Problem reading ADCIRC grid connectivity at\n   Element:            1\n");
  EXPECT_FATAL(m.read(put("neg.14", "t\n-1 3\n")), "Problem reading ADCIRC grid file:\n.*neg.14\n  line 2");
  EXPECT_FATAL(m.read(put("short.14", nodes)), "Problem reading ADCIRC grid file:\n.*short.14\n  line 6");
  EXPECT_FATAL(m.read(put("text.14", "t\n1 3\n1 0 0 0\n2 x 0 0\n")),
               "Problem reading ADCIRC grid file:\n.*text.14\n  line 4");
  EXPECT_FATAL(m.read(dir + "/none.14"), "Could not find ADCIRC grid file:");
  // Counts the file cannot hold end at its end, never size the arrays
  // (300,000,000 nodes would take 6 GB; the child may use 256 MB more).
  EXPECT_FATAL((limit_address_space(std::size_t{256} << 20),
                m.read(put("big.14", "t\n300000000 300000000\n1 0 0 0\n"))),
               "Problem reading ADCIRC grid file:\n.*big.14\n  line 4");
}

// An element is kept when at least one of its nodes lies in the window, and its other nodes come
// along. map lists the old number of each new node in ascending order.
TEST_F(AdcircFiles, SubgridAroundAWindow) {
  Mesh m;
  m.read(reader_fixture("mesh_small.14"));
  int ne = 0, np = 0;
  Array1<double> x, y;
  Array1<float> z;
  Array2<int> c;
  Array1<int> map;
  // Node 1 alone: both elements around it, with their nodes outside.
  ADCIRC_SUBGRID(m.ne, m.np, m.x, m.y, m.z, m.conn, -1, 1, -1, 1, ne, np, x, y, z, c, map);
  EXPECT_EQ(ne, 2);
  EXPECT_EQ(map.vec(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(conn_of(c), (std::vector<int>{1, 2, 3, 1, 3, 4}));
  // Node 5 on the window's edge: its one element, renumbered.
  ADCIRC_SUBGRID(m.ne, m.np, m.x, m.y, m.z, m.conn, 20, 30, 0, 10, ne, np, x, y, z, c, map);
  // Element 3 has the old nodes 2, 5, 3. With map {2, 3, 5} these become 1, 3, 2, so the corner
  // order survives the renumbering. Node 5 has x = 20, equal to the window's lower bound, so the
  // bounds are inclusive.
  EXPECT_EQ(ne, 1);
  EXPECT_EQ(map.vec(), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(conn_of(c), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(x(3), 20.0);
  EXPECT_EQ(z(3), -4.0f);
  // The whole grid: identity.
  ADCIRC_SUBGRID(m.ne, m.np, m.x, m.y, m.z, m.conn, -100, 100, -100, 100, ne, np, x, y, z, c, map);
  EXPECT_EQ(ne, 3);
  EXPECT_EQ(map.vec(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(conn_of(c), conn_of(m.conn));
  // Nothing inside.
  ADCIRC_SUBGRID(m.ne, m.np, m.x, m.y, m.z, m.conn, 50, 60, 50, 60, ne, np, x, y, z, c, map);
  // The outputs still hold the whole grid from the call before, so this also checks that an empty
  // result clears them.
  EXPECT_EQ(ne, 0);
  EXPECT_EQ(np, 0);
  EXPECT_TRUE(map.empty());
}

TEST_F(AdcircFiles, WaterLevelsOneLevelPerCall) {
  FreeFormatFile f;
  ASSERT_TRUE(f.open(reader_fixture("levels.63")));
  // The reader starts at a time record, so the caller must pass the two heading lines first. Each
  // call then continues where the last one left the stream.
  f.skip_line();
  f.skip_line();
  float t = 0;
  int st = -1;
  std::vector<float> a(5), b(5);
  ADCIRC_FORT63_READ(f, 5, t, a, st);
  EXPECT_EQ(t, 3600.0f);
  EXPECT_EQ(st, 0);
  ADCIRC_FORT63_READ(f, 5, t, b, st);  // several pairs per line
  EXPECT_EQ(t, 7200.0f);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(b[k], a[k] + 0.01f);
  // The two calls above used up the levels in the file, so a third finds no data and is fatal.
  EXPECT_FATAL(ADCIRC_FORT63_READ(f, 5, t, b, st),
               "ERROR: Could not read water level data in\n  ADCIRC fort.63 file\n");
}

TEST_F(AdcircFiles, VelocitiesWarnAboveFiveAndStopAtAMissingLevel) {
  FreeFormatFile f;
  ASSERT_TRUE(f.open(reader_fixture("velocities.64")));
  f.skip_line();
  f.skip_line();
  float t = 0;
  int st = -1;
  std::vector<float> u(3), v(3);
  ADCIRC_FORT64_READ(f, 3, t, u, v, st);  // -5.0 and 5.0: no warning
  EXPECT_EQ(diag_text().find("Large velocities"), std::string::npos);
  EXPECT_EQ(u[1], -5.0f);
  ADCIRC_FORT64_READ(f, 3, t, u, v, st);
  EXPECT_EQ(t, 7200.0f);
  // The limit applies to the magnitude and is strict: -5.0 passed above, -5.01 is reported. u[1]
  // counts from 0, while the report's k = 2 counts from 1.
  EXPECT_EQ(u[1], -5.01f);
  const std::string d = diag_text();
  const auto at = d.find("WARNING: Large velocities found in\n  ADCIRC fort.64 file\n   k=           2\n"
                         "   un(k)=  -5.010000\n   vn(k)=   1.000000\n");
  EXPECT_NE(at, std::string::npos) << d;
  // The phrase starts 9 characters after at, behind "WARNING: ", so a search from at + 20 skips
  // this report and would find only a second one.
  EXPECT_EQ(d.find("Large velocities", at + 20), std::string::npos);
  // No third time stamp can be read, so the message shows 7200, the time left in t by the level
  // before.
  EXPECT_FATAL(ADCIRC_FORT64_READ(f, 3, t, u, v, st),
               "ERROR: Could not read time stamp information in\n  ADCIRC fort.64 file\n   timesec=   7200.000\n"
               "   ierr=          -1\n");
}

}  // namespace
}  // namespace vrx::test
