// 2dm meshes: reading, node strings, connectivity, ghost cells, the mesh
// geometry and the connectivity and geometry dumps.
#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>
#include <sstream>
#include <string>

#include "grid/grid_test_util.h"

namespace vrx::test {
namespace {

using MeshGrid = GridTest;

const char* kTwoTriangles =
    "MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 2\nND 4 0 1 2\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\n";

// A fan of n triangles around node 1.
std::string fan(int n) {
  std::ostringstream s;
  s << "MESH2D\nND 1 0 0 5\n";
  for (int k = 0; k < n; ++k)
    s << "ND " << k + 2 << " " << std::cos(6.283185307 * k / n) << " " << std::sin(6.283185307 * k / n)
      << " 5\n";
  for (int k = 0; k < n; ++k) s << "E3T " << k + 1 << " 1 " << k + 2 << " " << (k + 1) % n + 2 << " 1\n";
  return s.str();
}

// An n x n square of cells, each split into two triangles.
std::string triangles(int n) {
  std::ostringstream s;
  s << "MESH2D\n";
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) s << "ND " << id(i, j) << " " << 10 * i << " " << 7 * j << " " << i + j << "\n";
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " 1\n";
      s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << " 1\n";
    }
  return s.str();
}

// A triangulation of points on rings about a centre node, each ring joined
// to the next by the triangles a Delaunay triangulation of such points
// makes (the next node by angle, inner or outer, closes each triangle). With
// 20, 10, 30, 12 and 24 nodes on the rings the centre joins 20 triangles and
// the nodes of the sparse rings 9. Node 1 is the centre; (x0, y0) shifts the
// whole mesh. area receives the mesh's area.
std::string ring_mesh(double x0, double y0, double* area = nullptr) {
  const int counts[] = {20, 10, 30, 12, 24};
  std::vector<double> xs{0.0}, ys{0.0};
  std::vector<std::vector<int>> rings;
  for (int k = 1; k <= 5; ++k) {
    const int n = counts[k - 1];
    rings.emplace_back();
    for (int i = 0; i < n; ++i) {
      xs.push_back(10.3 * k * std::cos(6.283185307179586 * i / n));
      ys.push_back(10.3 * k * std::sin(6.283185307179586 * i / n));
      rings.back().push_back(static_cast<int>(xs.size()));
    }
  }
  std::vector<std::array<int, 3>> tri;
  const std::vector<int>& c = rings[0];
  for (std::size_t i = 0; i < c.size(); ++i) tri.push_back({1, c[i], c[(i + 1) % c.size()]});
  for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
    const std::vector<int>& a = rings[r];
    const std::vector<int>& b = rings[r + 1];
    const std::size_t na = a.size(), nb = b.size();
    std::size_t i = 0, j = 0;
    while (i < na || j < nb) {
      if (j == nb || (i < na && double(i + 1) / na < double(j + 1) / nb)) {
        tri.push_back({a[i % na], b[j % nb], a[(i + 1) % na]});
        ++i;
      } else {
        tri.push_back({a[i % na], b[j % nb], b[(j + 1) % nb]});
        ++j;
      }
    }
  }
  std::ostringstream s;
  s.precision(17);
  s << "MESH2D\n";
  for (std::size_t n = 0; n < xs.size(); ++n)
    s << "ND " << n + 1 << " " << x0 + xs[n] << " " << y0 + ys[n] << " " << 3 + 0.01 * n << "\n";
  double sum = 0.0;
  for (std::size_t e = 0; e < tri.size(); ++e) {
    s << "E3T " << e + 1 << " " << tri[e][0] << " " << tri[e][1] << " " << tri[e][2] << " 1\n";
    const int p = tri[e][0] - 1, q = tri[e][1] - 1, t = tri[e][2] - 1;
    sum += 0.5 * ((xs[q] - xs[p]) * (ys[t] - ys[p]) - (xs[t] - xs[p]) * (ys[q] - ys[p]));
  }
  if (area) *area = sum;
  return s.str();
}

// An n x n lattice of irregular quadrilaterals, each split into two
// triangles, shifted by (x0, y0).
std::string jittered(int n, double x0, double y0) {
  std::ostringstream s;
  s.precision(17);
  s << "MESH2D\n";
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      s << "ND " << id(i, j) << " " << x0 + 10.37 * i + 2.1 * std::sin(1.7 * i + 2.3 * j) << " "
        << y0 + 7.13 * j + 1.9 * std::cos(2.9 * i + 1.1 * j) << " " << 0.1 * (i + j) << "\n";
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " 1\n";
      s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << " 1\n";
    }
  return s.str();
}

TEST_F(MeshGrid, TwoTrianglesGetFourBoundaryGhosts) {
  read_2dm(kTwoTriangles);
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS, 2);
  EXPECT_EQ(grid_sizes.NCELLS_D, 6);
  EXPECT_EQ(grid_sizes.NMAXFACES, 3);
  EXPECT_EQ(grid_sizes.NNODES, 4);
  EXPECT_EQ(grid_sizes.NCELLS_FULL, 4);
  EXPECT_EQ(g.cell2cell(3, 1), 2);  // the edge 3-1
  EXPECT_EQ(g.cell2cell(1, 2), 1);
  for (int t = 3; t <= 6; ++t) {
    EXPECT_EQ(g.ncface(t), 1);
    EXPECT_EQ(g.cell2cell(g.FACE_BACK(1, t), g.cell2cell(1, t)), t);
  }
  EXPECT_FLOAT_EQ(g.zbnode(3), -2.0f);
}

TEST_F(MeshGrid, NodeStringsMakeTheFirstGhostCells) {
  read_2dm(std::string(kTwoTriangles) + "NS 1 -2\n");
  EXPECT_EQ(grid_sizes.NCELLS_D, 6);
  EXPECT_EQ(grid.cell2cell(1, 1), 3);  // edge 1-2 is the string's segment
  EXPECT_EQ(grid.cell2node(1, 3), 1);
  EXPECT_EQ(grid.cell2node(2, 3), 2);
  EXPECT_EQ(grid.cell2cell(1, 3), 1);
  ASSERT_EQ(grid.NODESTRINGS.size(), 1u);
  EXPECT_EQ(grid.NODESTRINGS[0].nsegs, 1);

  GRID_DEFAULTS();
  read_2dm(std::string(kTwoTriangles) + "NS 1 2 3 -4 name\n");
  EXPECT_EQ(grid.NODESTRINGS[0].nodes, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(grid_sizes.NCELLS_D, 2 + 3 + 1);
  EXPECT_EQ(grid.cell2cell(2, 2), 5);  // edge 3-4: the string's third segment
}

TEST_F(MeshGrid, NodeStringContinuesOverSeveralLinesAndQuadsRaiseTheFaceCount) {
  std::ostringstream s;
  for (int i = 1; i <= 12; ++i) s << "ND " << i << " " << i << " 0 1\n";
  for (int i = 1; i <= 12; ++i) s << "ND " << i + 12 << " " << i << " 1 1\n";
  for (int k = 1; k <= 11; ++k) s << "E4Q " << k << " " << k << " " << k + 1 << " " << k + 13 << " " << k + 12 << " 1\n";
  s << "NS 1 2 3 4 5 6 7 8 9 10\nNS 11 -12\n";
  read_2dm(s.str());
  EXPECT_EQ(grid_sizes.NMAXFACES, 4);
  ASSERT_EQ(grid.NODESTRINGS.size(), 1u);
  EXPECT_EQ(grid.NODESTRINGS[0].nodes.size(), 12u);
  EXPECT_EQ(grid.NODESTRINGS[0].nsegs, 11);
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(grid.cell2cell(1, k), 11 + k);
}

TEST_F(MeshGrid, InvalidMeshesStopWithTheLineOrNode) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"ND 1 0 0 0\nND 2 1 0 0\nND 4 1 1 0\n", "Node id 4 out of sequence; expected 3\n  File: .*\n  Line: 3"},
      {std::string(kTwoTriangles) + "E4R 3 1 2 3 4\n", "Element type E4R is not supported"},
      {std::string(kTwoTriangles) + "E5J 3 1 2 3 4\n", "Element type E5J is not supported"},
      {"ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nE3T 1 1 2 5 1\n", "Element 1 uses node 5, which is not defined"},
      {"ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nE3T 2 1 2 3 1\n", "Element id 2 outside 1..1"},
      {std::string(kTwoTriangles) + "E3T 2 1 2 3 1\n", "Element id 2 given twice"},
      {std::string(kTwoTriangles) + "NS 1 3\n", "Node string not ended"},
      {std::string(kTwoTriangles) + "NS 1 -7\n", "Node string 1 uses node 7, which is not defined"},
      {std::string(kTwoTriangles) + "NS 1 -3\n", "Node string segment lies between two cells"},
      {std::string(kTwoTriangles) + "NS 2 -4\n", "Node string segment matches no cell edge\n  Node string 1, nodes 2 and 4"},
      {std::string(kTwoTriangles) + "NS 1 -2\nNS 2 1 -3\n", "repeats a segment of another node string"},
      // Two squares whose common edge is made of two pairs of coincident
      // nodes (one pair a micrometre apart): an internal wall.
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 1\nND 4 0 1 1\nND 5 1.000001 0 1\nND 6 2 0 1\n"
       "ND 7 2 1 1\nND 8 1 1 1\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\nE3T 3 5 6 7 1\nE3T 4 5 7 8 1\n",
       "Coincident nodes in the 2dm mesh: the cells on either side are not connected\n"
       "  Nodes: 2 and 5\n  File: .*g.2dm\n  Lines: 3 and 6"},
      // A triangle that touches the square at one node only has no face
      // neighbour.
      {std::string(kTwoTriangles) + "ND 5 2 1 1\nND 6 2 2 1\nE3T 3 3 5 6 1\n",
       "Invalid ocean cell\n  id=     3\n   Coordinates: 1.66.*\n.*\n  Grid file: .*g.2dm, line 10 \\(element 3\\)"},
      // Node 4 lies on the same side of the edge 1-3 as node 2: element 2
      // is turned over onto element 1.
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 1\nND 4 0.9 0.2 1\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\n",
       "Element 2 is folded over element 1: both lie on the same side of their common edge \\(nodes 1 and 3\\).*"
       "\n  File: .*g.2dm\n  Line: 7"},
  };
  for (const Case& c : cases) EXPECT_FATAL(read_2dm(c.text), c.message) << c.text;
  grid_settings.grid_file = dir + "/none.2dm";
  EXPECT_FATAL(GRID_2DM_READ(), "Could not open 2dm file: .*none.2dm");
  // A node moved far away flattens its elements: the geometry names the
  // element and its line.
  EXPECT_FATAL((read_2dm("ND 1 0 0 0\nND 2 1 0 0\nND 3 1e12 1 0\nND 4 0 1 0\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\n"),
                GEO_INIT()),
               "Cell of zero area in the mesh\n  Cell: +[12]\n.*\n  Grid file: .*g.2dm, line [56] \\(element [12]\\)");
}

TEST_F(MeshGrid, GeometryOfATriangleAndQuadMeshWithAConcaveCell) {
  grid_settings.grid_file = std::string(VRX_TEST_DATA) + "/grid_tri_quad.2dm";
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_READ();
  GEO_INIT();
  expect_geometry_invariants(4.0);
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS_POLY, 6);
  EXPECT_EQ(grid_sizes.NMAXFACES, 4);
  EXPECT_FLOAT_EQ(g.zb(3), -(2.0f + 3.0f + 3.5f) / 3.0f);
  // Every cell's face vectors close and their moments give twice the area.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    double div = 0;
    for (int k = 1; k <= g.ncface(i); ++k) div += g.ds(k, i) * (g.fnx(k, i) * g.rx(k, i) + g.fny(k, i) * g.ry(k, i));
    EXPECT_NEAR(div, 2.0 * g.areap(i), 1e-5) << "cell " << i;
  }
  // Ghost cells mirror their cell across the face and share its dn (where
  // the face's normal part was not clipped to keep rp inside the cell).
  int mirrored = 0;
  for (int t = grid_sizes.NCELLS + 1; t <= grid_sizes.NCELLS_D; ++t) {
    const int u = g.cell2cell(1, t), v = g.FACE_BACK(1, t);
    EXPECT_FLOAT_EQ(g.dn(1, t), g.dn(v, u));
    EXPECT_FLOAT_EQ(g.xglob(t), g.x(t));
    const float nr = g.fnx(v, u) * g.rx(v, u) + g.fny(v, u) * g.ry(v, u);
    if (std::fabs(g.rnx(v, u) - nr * g.fnx(v, u)) + std::fabs(g.rny(v, u) - nr * g.fny(v, u)) > 1e-6) continue;
    ++mirrored;
    const int a = g.cell2node(v, u), b = g.cell2node(v % g.ncface(u) + 1, u);
    const double ax = g.xnode(a), ay = g.ynode(a), dx = g.xnode(b) - ax, dy = g.ynode(b) - ay;
    const double s = ((g.x(u) - ax) * dx + (g.y(u) - ay) * dy) / (dx * dx + dy * dy);
    const double fx = ax + s * dx, fy = ay + s * dy;  // foot of the centre on the face line
    EXPECT_NEAR(g.x(t), 2 * fx - g.x(u), 1e-5) << t;
    EXPECT_NEAR(g.y(t), 2 * fy - g.y(u), 1e-5) << t;
  }
  EXPECT_GE(mirrored, 6);
  EXPECT_EQ(g.cell2cell(1, 1), 7);  // the node string's ghost
}

TEST_F(MeshGrid, ExtendedStencilHoldsTheCellsMetOnlyAtANode) {
  read_2dm(fan(8));
  GEO_INIT();
  const GRID_ARRAYS& g = grid;
  // Triangle 1 touches triangles 3..7 at the centre and the ghosts of
  // triangles 2 and 8 at its outer nodes.
  std::multiset<int> ext;
  for (int m = 1; m <= g.ncext(1); ++m) ext.insert(g.cell2ext(m, 1));
  const int ghost2 = g.cell2cell(2, 2), ghost8 = g.cell2cell(2, 8);
  EXPECT_EQ(ext, (std::multiset<int>{3, 4, 5, 6, 7, ghost2, ghost8}));
  expect_geometry_invariants(g.areap(1) * 8);
}

TEST_F(MeshGrid, DumpsOfConnectivityAndGeometry) {
  grid_output.cell2cell = grid_output.cell2node = grid_output.node2cell = grid_output.geometry = true;
  read_2dm(std::string(kTwoTriangles) + "NS 1 -2\n");
  GEO_INIT();
  EXPECT_EQ(read_file(dir + "/case_cell2cell.txt"),
            "i,(cell2cell(j,i),j=1,ncface(i))\n 1 3 4 2\n 2 1 5 6\n 3 1\n 4 1\n 5 2\n 6 2\n");
  EXPECT_EQ(read_file(dir + "/case_cell2node.txt"),
            "i,(cell2node(j,i),j=1,ncface(i))\n 1 1 2 3\n 2 1 3 4\n 3 1 2\n 4 2 3\n 5 3 4\n 6 4 1\n");
  EXPECT_EQ(read_file(dir + "/case_node2cell.txt"),
            "j,(node2cell(i,j),i=1,nncell(j))\n"
            "     1       1       2       3       6\n"
            "     2       1       3       4\n"
            "     3       1       2       4       5\n"
            "     4       2       5       6\n");
  std::istringstream geo(read_file(dir + "/case_geo.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(geo, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1u + 3 * 6 + 10);
  EXPECT_EQ(lines[0], " 6 3");
  EXPECT_EQ(lines[1], "     i,       x,          y,        areap,   ncface");
  // Triangle 1: centroid (2/3, 1/3), area 1/2, three faces.
  EXPECT_EQ(lines[2], "     1  6.6667E-01  3.3333E-01  5.0000E-01   3");
  EXPECT_EQ(lines[3].size(), 168u);
  // Face 1 of cell 1: the edge 1-2, ghost 3, normal (0, -1), length 1.
  EXPECT_EQ(lines[4].substr(0, 40), "         1       3     0.00000  -1.00000");
  EXPECT_EQ(lines[4].size(), 8u + 2 + 8 + 2 + 10 + 10 + 11 * 12);
  EXPECT_EQ(lines[4].substr(40, 12), "  1.0000E+00");
}

TEST_F(MeshGrid, EveryFaceLeadsBackOnALargerMeshAndThreadsDoNotChangeTheGeometry) {
  const std::string text = triangles(20);
  read_2dm(text);
  const GRID_ARRAYS& g = grid;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    for (int j = 1; j <= g.ncface(i); ++j) ASSERT_EQ(g.cell2cell(g.FACE_BACK(j, i), g.cell2cell(j, i)), i);
  omp_set_num_threads(1);
  GEO_INIT();
  const GRID_ARRAYS one = grid;
  GRID_DEFAULTS();
  read_2dm(text);
  omp_set_num_threads(4);
  GEO_INIT();
  EXPECT_EQ(grid.x.vec(), one.x.vec());
  EXPECT_EQ(grid.areap.vec(), one.areap.vec());
  const std::size_t nf = static_cast<std::size_t>(grid_sizes.NMAXFACES) * grid_sizes.NCELLS_D;
  for (auto m : {&GRID_ARRAYS::dn, &GRID_ARRAYS::rpx, &GRID_ARRAYS::dsxy, &GRID_ARRAYS::fnx})
    EXPECT_EQ(std::vector<float>((grid.*m).data(), (grid.*m).data() + nf),
              std::vector<float>((one.*m).data(), (one.*m).data() + nf));
  expect_geometry_invariants(200.0 * 140.0);
}

TEST_F(MeshGrid, NodesOfManyCellsAreSizedFromTheMeshAndNoStencilIsCut) {
  double area = 0.0;
  read_2dm(ring_mesh(0.0, 0.0, &area));
  const GRID_ARRAYS& g = grid;
  const int nd = grid_sizes.NCELLS_D;
  EXPECT_EQ(grid_sizes.NCELLS, 20 + 30 + 40 + 42 + 36);
  EXPECT_EQ(g.nncell(1), 20);
  EXPECT_EQ(grid_sizes.NMAXNODES, 20);
  // Every node lists exactly the cells (ghosts included) that use it.
  std::vector<std::vector<int>> users(grid_sizes.NNODES + 1);
  int nine = 0;
  for (int i = 1; i <= nd; ++i)
    for (int m = 1; m <= (i > grid_sizes.NCELLS ? 2 : g.ncface(i)); ++m) users[g.cell2node(m, i)].push_back(i);
  for (int n = 1; n <= grid_sizes.NNODES; ++n) {
    ASSERT_EQ(g.nncell(n), static_cast<int>(users[n].size())) << "node " << n;
    for (int l = 1; l <= g.nncell(n); ++l) EXPECT_EQ(g.node2cell(l, n), users[n][l - 1]) << "node " << n;
    nine += g.nncell(n) == 9;
  }
  EXPECT_GE(nine, 10);

  GEO_INIT();
  expect_geometry_invariants(area);
  EXPECT_EQ(diag_text().find("Reached limit for extended stencil"), std::string::npos);
  // The triangles at the centre meet 17 others there only: every one of
  // them is in the stencil, as is every other node-only neighbour.
  EXPECT_GE(grid_sizes.NMAXEXT, 17);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    std::set<int> expected;
    for (int m = 1; m <= g.ncface(i); ++m)
      for (int c : users[g.cell2node(m, i)]) {
        bool face = c == i;
        for (int f = 1; f <= g.ncface(i); ++f) face = face || g.cell2cell(f, i) == c;
        if (!face) expected.insert(c);
      }
    ASSERT_LE(g.ncext(i), grid_sizes.NMAXEXT);
    const std::set<int> got(&g.cell2ext(1, i), &g.cell2ext(1, i) + g.ncext(i));
    EXPECT_EQ(got, expected) << "cell " << i;
  }
  for (int i = 1; i <= 20; ++i) EXPECT_GE(g.ncext(i), 17) << "cell " << i;
}

TEST_F(MeshGrid, MeshInProjectedCoordinatesHasTheGeometryOfTheSameMeshAtTheOrigin) {
  constexpr double kX = 5.0e5, kY = 4.4e6;
  for (const auto& make : {+[](double x, double y) { return jittered(12, x, y); },
                           +[](double x, double y) { return ring_mesh(x, y); }}) {
    GRID_DEFAULTS();
    read_2dm(make(0.0, 0.0));
    GEO_INIT();
    const GRID_ARRAYS at0 = grid;
    const double ox0 = grid_settings.GRID_ORIGIN_X, oy0 = grid_settings.GRID_ORIGIN_Y;
    GRID_DEFAULTS();
    read_2dm(make(kX, kY));
    GEO_INIT();
    const GRID_ARRAYS& g = grid;
    const int nd = grid_sizes.NCELLS_D;
    EXPECT_NEAR(grid_settings.GRID_ORIGIN_X, ox0 + kX, 1e-6);
    EXPECT_NEAR(grid_settings.GRID_ORIGIN_Y, oy0 + kY, 1e-6);
    auto rel = [](double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); };
    double worst_area = 0.0, worst_face = 0.0, worst_centre = 0.0;
    for (int i = 1; i <= nd; ++i) {
      worst_area = std::max(worst_area, rel(g.areap(i), at0.areap(i)));
      // Global centres keep the millimetre.
      worst_centre = std::max({worst_centre, std::fabs(g.xglob(i) - kX - at0.xglob(i)),
                               std::fabs(g.yglob(i) - kY - at0.yglob(i))});
      for (int k = 1; k <= g.ncface(i); ++k)
        for (auto m : {&GRID_ARRAYS::ds, &GRID_ARRAYS::dn, &GRID_ARRAYS::dcc})
          worst_face = std::max(worst_face, rel((g.*m)(k, i), (at0.*m)(k, i)));
    }
    EXPECT_LT(worst_area, 1e-6);
    EXPECT_LT(worst_face, 1e-6);
    EXPECT_LT(worst_centre, 1e-3);
    EXPECT_NEAR(g.xnode(1), at0.xnode(1) + kX, 1e-9);
  }
}

}  // namespace
}  // namespace vrx::test
