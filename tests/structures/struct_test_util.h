// Shared fixtures of the structure tests: channel and basin runs of the
// program with structures, their series files and solution fields.
#pragma once
#include <string>
#include <vector>

#include "salinity/sal_test_util.h"

namespace vrx::test {

// The numbers of a series file "time discharge" per line.
struct SeriesRecord {
  double hours = 0, q = 0;
};
std::vector<SeriesRecord> read_series(const std::string& file);

// Initial levels (one per full cell, row by row) in "ic.h5" of dir, with
// velocity 0, at time 0, and the salinity and the sediment concentration
// when they are given.
void write_initial_levels(const std::string& dir, const std::vector<float>& eta,
                          const std::vector<float>& sal = {}, const std::vector<float>& conc = {});

// Offers every card of the text to the structure reader (after its
// defaults), as the card loop does; a card the reader does not own fails
// the test.
void read_structure_cards(const std::string& text);

// Fills the structure rows of the flow, boundary and step hook tables, as
// the program does (STRUCT_INIT checks them).
void install_structure_hooks();

// The last "   Culvert    k Flow ..." discharge of culvert k in a run's output.
std::vector<double> culvert_flows(const std::string& out, int k);

}  // namespace vrx::test
