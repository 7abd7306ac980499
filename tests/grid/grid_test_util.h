// Shared set-up of the grid tests: a fresh temporary run directory, the grid
// module at its defaults, fixture writing and the geometry invariants every
// grid must satisfy whatever its format.
#pragma once
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "grid/grid.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "support/test_support.h"

namespace vrx::test {

// A fresh temporary directory that receives the diagnostic file; death
// tests run in the thread-safe style.
class DiagTest : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("grid");
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  }
  std::string dir;
};

class GridTest : public DiagTest {
 public:
  void SetUp() override {
    DiagTest::SetUp();
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = "case";
    run_files.control_file = dir + "/case.vxcards";
    run_files.grid_file = dir + "/case_grid.h5";
    run_files.tel_file = dir + "/case.tel";
    run_files.mp_file = dir + "/case_mp.h5";
    GRID_DEFAULTS();
  }
  std::string put(const std::string& name, const std::string& text) {
    const std::string p = dir + "/" + name;
    write_file(p, text);
    return p;
  }
  // Offers every card of the control text to GRID_CARDS.
  void cards(const std::string& text) {
    control_set_text(text, run_files.control_file);
    for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
      const std::string name = card_name_of(control.lines[control.cur]);
      if (name.empty()) continue;
      bool found = false;
      GRID_CARDS(name, found);
    }
  }
  void read_cart(const std::string& text) {
    grid_settings.grid_file = put("g.cart", text);
    GRID_CART_READ();
  }
  void read_tel(const std::string& text) {
    grid_settings.tel_file = put("g.tel", text);
    grid_settings.MESH_TYPE = MESH_TELESCOPING;
    GRID_TEL_READ();
  }
  void read_2dm(const std::string& text) {
    grid_settings.grid_file = put("g.2dm", text);
    grid_settings.MESH_TYPE = MESH_2DM;
    GRID_2DM_READ();
  }
  std::string diag_text() const { return read_file(diag_file_data.diag_file); }
};

// The geometry every grid must have after GEO_INIT: closed cells (face
// vectors sum to zero), cell areas that add up to the domain's, every face
// seen from both sides with the same length and opposite normals, every face
// owned once, and r = rn + rp with rn along the normal.
void expect_geometry_invariants(double domain_area);

}  // namespace vrx::test
