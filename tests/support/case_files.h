// Fixtures of whole runs of the program: XMDF files written through the raw
// HDF5 API.
#pragma once
#include <hdf5.h>

#include <string>
#include <vector>

namespace vrx::test {

// Raw HDF5 writers of XMDF fixtures: a file with its "File Type" marker, a
// group (with the groups above it), one-dimensional datasets, a 2-D float
// dataset of rows x cols, and string and integer attributes.
hid_t h5_create_xmdf(const std::string& path);
hid_t h5_group(hid_t parent, const std::string& name);
void h5_floats(hid_t loc, const std::string& name, const std::vector<float>& v);
void h5_doubles(hid_t loc, const std::string& name, const std::vector<double>& v);
void h5_ints(hid_t loc, const std::string& name, const std::vector<int>& v);
void h5_floats_2d(hid_t loc, const std::string& name, int rows, int cols, const std::vector<float>& v);
void h5_attr_string(hid_t loc, const std::string& name, const std::string& text);
void h5_attr_int(hid_t loc, const std::string& name, int v);

}  // namespace vrx::test
