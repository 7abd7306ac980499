// Shared set-up of the reader tests: a fresh directory for the diagnostic
// file and generated fixtures, death tests in the thread-safe style, and the
// hand-written fixtures of tests/data/readers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/diag.h"
#include "support/test_support.h"

namespace vrx::test {

inline std::string reader_fixture(const std::string& name) {
  return std::string(VRX_TEST_DATA) + "/readers/" + name;
}

class ReaderTest : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("readers");
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  }
  std::string put(const std::string& name, const std::string& text) {
    const std::string p = dir + "/" + name;
    write_file(p, text);
    return p;
  }
  std::string diag_text() const { return read_file(diag_file_data.diag_file); }
  std::string dir;
};

}  // namespace vrx::test

#include "base/run_files.h"
#include "grid/grid.h"
#include "support/run_dir.h"

namespace vrx::test {

// A reader test on a grid read from a fixture (".cart" or ".2dm"), with the
// grid module at its defaults first.
class GridReaderTest : public ReaderTest {
 public:
  void SetUp() override {
    ReaderTest::SetUp();
    run_in_dir(dir);
    GRID_DEFAULTS();
  }
  void read_grid(const std::string& path) {
    grid_settings.grid_file = path;
    if (path.size() > 4 && path.substr(path.size() - 4) == ".2dm") grid_settings.MESH_TYPE = MESH_2DM;
    GRID_READ();
  }
};

}  // namespace vrx::test
