// Time-step layer of the XMDF library: grows the datasets of a dataset group
// by whole steps, consistent with the optional "NumTimes" attribute (the
// logical number of steps). Stored rows are never removed; a step written at
// the logical end overwrites rows beyond "NumTimes".
#pragma once

#include "xmdf/xmdf_private.h"

namespace vrx {

// Clip modes of the logical length: for reading (N = "NumTimes") and for
// appending, after N was already increased for the step being written.
enum class XftClip { current, minus_one };

// Rank, extents and maxima of a dataset of the group, with the first extent
// replaced by its logical length. 0, or the failure of the open.
int xftGetSimpleDataspaceInfoFromName(hid_t group, std::string_view name, XftClip clip, XfpDims& d);
int xftNumTimesRead(hid_t group, int& num_times);  // -1 when absent; returns 1
int xftNumTimesIncrement(hid_t group);
int xftAppendDouble(hid_t group, std::string_view name, int count, const double* values);
int xftAppendFloat(hid_t group, std::string_view name, int count, const float* values);
int xftExtendRows(hid_t group, std::string_view name, int rows, int columns, hid_t elem_type);
int xftExtendRows3D(hid_t group, std::string_view name, int rows, int second, int third, hid_t elem_type);
int xftAppendRowsDouble(hid_t group, std::string_view name, int rows, int columns, const double* values);
int xftAppendRowsFloat(hid_t group, std::string_view name, int rows, int columns, const float* values);
int xftAppendRowsUChar(hid_t group, std::string_view name, int rows, int columns, const unsigned char* values);
int xftAppendRows3DDouble(hid_t group, std::string_view name, int rows, int second, int third,
                          const double* values);
int xftAppendRows3DFloat(hid_t group, std::string_view name, int rows, int second, int third,
                         const float* values);

// Readers limited to the logical length.
int xftReadDset1DDouble(hid_t group, std::string_view name, int n, double* out);
int xftReadDset1DFloat(hid_t group, std::string_view name, int n, float* out);
int xftReadPortion(hid_t group, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank,
                   const hsize_t* start, const hsize_t* count, void* out, const char* trace = nullptr);

}  // namespace vrx
