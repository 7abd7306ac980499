// ASCII dataset files: blocks in file order, flags and values per step,
// vectors as pairs, and the read failures of a dataset.
#include <string>
#include <vector>

#include "readers/readers.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

using DatasetAscii = ReaderTest;

TEST_F(DatasetAscii, BlocksInFileOrderWithAllTheirSteps) {
  // Counts start at -1, which no file can give, so the checks below show that the reader set them.
  int ns = -1, nv = -1;
  std::vector<DATASET_ASCII_SCAL_TYPE> s;
  std::vector<DATASET_ASCII_VEC_TYPE> v;
  DATASET_ASCII_READ(reader_fixture("two_scalar_one_vector.dat"), ns, s, nv, v);
  ASSERT_EQ(ns, 2);
  ASSERT_EQ(nv, 1);
  // A wrong size must end the test here, because s[0] and s[1] are indexed below.
  ASSERT_EQ(s.size(), 2u);

  const DATASET_ASCII_SCAL_TYPE& a = s[0];
  EXPECT_EQ(a.name, "Water Level");
  EXPECT_EQ(a.objtype, 3);
  EXPECT_EQ(a.nd, 3);
  EXPECT_EQ(a.nc, 3);
  EXPECT_TRUE(a.reftime_given);
  EXPECT_DOUBLE_EQ(a.reftime, 2455211.5);
  EXPECT_EQ(a.timeunits, "hours");
  EXPECT_EQ(a.istat, 1);
  ASSERT_EQ(a.ntimes, 2);
  EXPECT_EQ(a.times, (std::vector<float>{0.5f, 1.5f}));
  // The outer index is the time step: flags 1, 0, 1 belong to time 0.5 and 0, 1, 1 to time 1.5.
  EXPECT_EQ(a.stat, (std::vector<std::vector<int>>{{1, 0, 1}, {0, 1, 1}}));
  EXPECT_EQ(a.vals, (std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}}));  // 7 and 8 stay unread
  // val counts from 1, so val(2, 2) is vals[1][1], the 5 of the second step.
  EXPECT_EQ(a.val(2, 2), 5.0f);

  const DATASET_ASCII_SCAL_TYPE& b = s[1];
  EXPECT_EQ(b.name, "wse");
  EXPECT_EQ(b.timeunits, "seconds");
  EXPECT_FALSE(b.reftime_given);
  // Without a reference time in the block the field holds -1.0; reftime_given tells the two cases
  // apart.
  EXPECT_EQ(b.reftime, -1.0);
  EXPECT_EQ(b.istat, 0);
  // With istat 0 there are no flags per step, so stat must not be indexed.
  EXPECT_TRUE(b.stat.empty());
  ASSERT_EQ(b.ntimes, 3);
  EXPECT_EQ(b.val(1, 1), 10.0f);
  EXPECT_EQ(b.val(3, 2), 22.0f);
  EXPECT_EQ(b.val(3, 3), 32.0f);

  const DATASET_ASCII_VEC_TYPE& c = v[0];
  EXPECT_EQ(c.name, "Current_Velocity");
  ASSERT_EQ(c.ntimes, 1);
  EXPECT_EQ(c.times[0], 3600.0f);
  // The last index is the step, and this block has only one; the first two select among its four
  // values.
  EXPECT_EQ(c.val(1, 1, 1), 1.0f);
  EXPECT_EQ(c.val(1, 2, 1), 2.0f);
  EXPECT_EQ(c.val(2, 1, 1), 3.0f);
  EXPECT_EQ(c.val(2, 2, 1), 4.0f);
}

TEST_F(DatasetAscii, FileWithoutBlocks) {
  int ns = -1, nv = -1;
  // Both vectors start with one element, so the final check shows that the reader drops old
  // contents even when it finds no block.
  std::vector<DATASET_ASCII_SCAL_TYPE> s(1);
  std::vector<DATASET_ASCII_VEC_TYPE> v(1);
  DATASET_ASCII_READ(put("none.dat", "DATASET\nOBJTYPE 'grid'\nOTHER 1 2\n"), ns, s, nv, v);
  EXPECT_EQ(ns, 0);
  EXPECT_EQ(nv, 0);
  EXPECT_TRUE(s.empty() && v.empty());
}

// Every read failure of a block stops with the dataset's name as read so far.
TEST_F(DatasetAscii, ReadFailuresOfADataset) {
  const std::string head = "BEGSCL\nND 2\nNAME \"depth a\"\n";
  struct Case {
    const char* what;
    std::string text;
    // A regular expression, in which each .* stands for text that the case leaves open. The vector
    // block has no NAME, so its message has an empty line there.
    const char* expect;
  } cases[] = {
      {"no ENDDS", head + "TS 0 1.0\n1 2\n", "Problem reading scalar dataset:\ndepth a\n"},
      {"ND changed", head + "TS 0 1.0\n1 2\nND 3\nTS 0 2.0\n1 2 3\nENDDS\n",
       "Problem reading scalar dataset:\ndepth a\n.*\n.*\n  ND changes"},
      {"bad TS line", head + "TS zero 1.0\n1 2\nENDDS\n", "Problem reading scalar dataset:\ndepth a\n"},
      {"mixed flags", head + "TS 1 1.0\n1 1\n1 2\nTS 0 2.0\n1 2\nENDDS\n",
       "Problem reading scalar dataset:\ndepth a\n.*\n.*\n  Time steps with and without"},
      {"word as OBJTYPE", head + "OBJTYPE 'mesh2d'\nENDDS\n", "Problem reading scalar dataset:\ndepth a\n"},
      {"too few values", head + "TS 0 1.0\n1\nENDDS\n",
       "Problem reading scalar dataset:\ndepth a\n.*\n   at line           6\n"},
      {"vector block", "BEGVEC\nND 1\nTS 0 1.0\n1\nENDDS\n", "Problem reading vector dataset:\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ns = 0, nv = 0;
    std::vector<DATASET_ASCII_SCAL_TYPE> s;
    std::vector<DATASET_ASCII_VEC_TYPE> v;
    const std::string f = put("bad.dat", c.text);
    EXPECT_FATAL(DATASET_ASCII_READ(f, ns, s, nv, v), c.expect);
  }
}

}  // namespace
}  // namespace vrx::test
