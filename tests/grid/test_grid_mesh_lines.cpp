// Lines of a 2dm mesh that hold more than the reader takes: a node line
// holds its id, x, y and z, an element line its id, its node ids and its
// material ids; a value left over (a number split by a space inside it, a
// line run together) stops the run naming the file and the line, where it
// would have moved a node or dropped a corner without a word.
#include <gtest/gtest.h>

#include <string>

#include "grid/grid_test_util.h"

namespace vrx::test {
namespace {

using MeshLines = GridTest;

const std::string kNodes = "MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 2\nND 4 0 1 2\n";

TEST_F(MeshLines, OnlyLinesWithValuesTheyDoNotTakeStop) {
  const std::string nnbsp = "\xE2\x80\xAF";  // a narrow no-break space, as locale formats write thousands
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"MESH2D\nND 1 0.000 0.000 3.000 7.0\n",
       "Problem reading 2dm file\n  Node 1 holds more than its id, x, y and z: \"7.0\" is left over .*\n"
       "  File: .*g.2dm\n  Line: 2"},
      {"MESH2D\nND 1 0 0 1\nND 2 2" + nnbsp + "000.000 0.000 3.000\n",
       "Node 2 holds more than its id, x, y and z: \"3.000\" is left over \\(a number with a space inside it reads "
       "as two\\)\n  File: .*g.2dm\n  Line: 3"},
      {kNodes + "E3T 1 1 2 3 1 7\n", "Element 1: E3T holds the id, 3 node ids and a material id \\(whole numbers\\): "
                                     "\"1 7\" does not read as that\n  File: .*g.2dm\n  Line: 6"},
      {kNodes + "E3T 1 1 2 3 1.5\n", "Element 1: E3T .*: \"1.5\" does not read as that\n.*\n  Line: 6"},
      {kNodes + "E4Q 1 1 2 3 4 2 1\n", "Element 1: E4Q holds the id, 4 node ids and a material id .*\"2 1\""},
      {kNodes + "NUM_MATERIALS_PER_ELEM 2\nE3T 1 1 2 3 1 4 9\n",
       "Element 1: E3T holds the id, 3 node ids and 2 material ids .*\"1 4 9\" .*\n.*\n  Line: 7"},
      {kNodes + "NUM_MATERIALS_PER_ELEM two\n", "NUM_MATERIALS_PER_ELEM takes one whole number.*\n.*\n  Line: 6"},
  };
  for (const Case& c : cases) EXPECT_FATAL(read_2dm(c.text), c.message) << c.text;

  // What the lines may hold: an element without its material id or with
  // one, as many as NUM_MATERIALS_PER_ELEM gives, a comment or a "/" after
  // the values, any white space between them, a name after a node string's
  // last id.
  const std::string nbsp = "\xC2\xA0";
  for (const std::string& text : {
           kNodes + "E3T 1 1 2 3\nE3T 2 1 3 4\n",
           kNodes + "E3T 1 1 2 3 1\nE3T 2 1 3 4 2\n",
           kNodes + "NUM_MATERIALS_PER_ELEM 2\nE3T 1 1 2 3 1 5\nE3T 2 1 3 4 2\n",
           "MESH2D\nND 1 0 0 1 ! the first node\nND 2 1 0 1 /\nND 3" + nbsp + "1\t1 2\nND 4 0 1 2\n" +
               "E3T 1 1 2 3 1 ! material 1\nE3T 2 1 3 4 1\nNS 1 -2 inflow\n",
       }) {
    GRID_DEFAULTS();
    read_2dm(text);
    EXPECT_EQ(grid_sizes.NNODES, 4) << text;
    EXPECT_EQ(grid_sizes.NCELLS, 2) << text;
    EXPECT_EQ(grid.xnode(3), 1.0) << text;
    EXPECT_EQ(grid.ynode(3), 1.0) << text;
    EXPECT_FLOAT_EQ(grid.zbnode(3), -2.0f) << text;
    EXPECT_EQ(grid.cell2node(3, 2), 4) << text;
  }
}

}  // namespace
}  // namespace vrx::test
