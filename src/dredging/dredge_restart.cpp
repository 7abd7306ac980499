// The dredging state that a run continued from a hot-start file needs to go
// on as the uninterrupted run would: the time since the last update and,
// per operation, whether it is dredging, where the CELL marches stand, and
// the volumes so far. The bed itself is the hot start's "Depth"; the cell
// lists and limit depths come from the set-up, which sees the original bed.
//
// One 8-byte array "Restart/Dredging/State": the elapsed time, the number of
// operations, then per operation ACTIVE, SOURCE_INDEX, DREDGED_VOL,
// TOTAL_DREDGED_VOL, TOTAL_PLACED_VOL, TOTAL_EXCESS_VOL, NUM_AREAS and per
// area AREA_INDEX, VOL_PA, TOT_VOL_PA (4-byte values are held exactly).
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/diag.h"
#include "dredging/dredging.h"

namespace vrx {

namespace {

constexpr const char* kStatePath = "Restart/Dredging/State";

std::vector<double> state_values() {
  const DREDGE_DATA& d = dredge_data;
  std::vector<double> v = {d.DREDGE_ELAPSED_TIME, double(d.ndredge_operations)};
  for (const DREDGE_OP_TYPE& op : d.DREDGE_OPS) {
    v.insert(v.end(), {op.ACTIVE ? 1.0 : 0.0, double(op.SOURCE_INDEX), op.DREDGED_VOL, op.TOTAL_DREDGED_VOL,
                       op.TOTAL_PLACED_VOL, op.TOTAL_EXCESS_VOL, double(op.NUM_AREAS)});
    for (int j = 1; j <= op.NUM_AREAS; ++j) {
      const auto at = [j](const auto& a) { return a.size() >= std::size_t(j) ? double(a(std::size_t(j))) : 0.0; };
      v.insert(v.end(), {at(op.AREA_INDEX), at(op.VOL_PA), at(op.TOT_VOL_PA)});
    }
  }
  return v;
}

}  // namespace

bool DREDGE_RESTART_WRITE(std::int64_t file) {
  if (!dredge_data.dredging || !dredge_data.initialised) return true;
  const std::vector<double> v = state_values();
  const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(lcpl, 1);
  const hsize_t dims[1] = {v.size()};
  const hid_t space = H5Screate_simple(1, dims, nullptr);
  const hid_t ds = H5Dcreate2(static_cast<hid_t>(file), kStatePath, H5T_IEEE_F64LE, space, lcpl, H5P_DEFAULT,
                              H5P_DEFAULT);
  bool ok = ds >= 0 && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) >= 0;
  if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
  H5Sclose(space);
  H5Pclose(lcpl);
  return ok;
}

void DREDGE_RESTART_READ(std::int64_t file) {
  DREDGE_DATA& d = dredge_data;
  if (!d.dredging || !d.initialised) return;
  hid_t ds = -1;
  H5E_BEGIN_TRY { ds = H5Dopen2(static_cast<hid_t>(file), kStatePath, H5P_DEFAULT); }
  H5E_END_TRY;
  if (ds < 0) {
    DIAG_WARNING("The initial-condition file holds no dredging state (" + std::string(kStatePath) + ")",
                 "  The dredge operations start inactive with no volumes dredged; their totals count from",
                 "  this run's start.");
    return;
  }
  const hid_t space = H5Dget_space(ds);
  hsize_t n = 0;
  const bool one_d = H5Sget_simple_extent_ndims(space) == 1 && H5Sget_simple_extent_dims(space, &n, nullptr) == 1;
  H5Sclose(space);
  std::vector<double> v(one_d ? std::size_t(n) : 0);
  const bool ok = one_d && H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) >= 0;
  H5Dclose(ds);
  // A state that its run wrote whole holds a finite number in each place
  // and the length its count of operations and areas gives; one that does
  // not was damaged after the run wrote it.
  std::string name(1024, '\0');
  const ssize_t len = H5Fget_name(static_cast<hid_t>(file), name.data(), name.size());
  name.resize(len > 0 ? std::min<std::size_t>(static_cast<std::size_t>(len), name.size() - 1) : 0);
  auto damaged = [&name](const std::string& problem) {
    DIAG_ERROR("The hot-start file's stored state is damaged: " + name, "  Dataset: " + std::string(kStatePath),
               "  " + problem,
               "  The file was cut short or changed after its run wrote it. Continue from a whole hot-start",
               "  file of this run.");
  };
  if (!ok) damaged("It cannot be read as a list of values.");
  for (std::size_t k = 0; k < v.size(); ++k)
    if (!std::isfinite(v[k]))
      damaged("Value " + std::to_string(k + 1) + " is not a finite number.");
  if (v.size() < 2) damaged("It holds " + std::to_string(v.size()) + " values; a dredging state holds at least 2.");
  // The state's own counts of operations and areas give its length.
  std::size_t at = 2;
  double ops = v[1];
  for (; ops > 0.5 && at + 7 <= v.size(); ops -= 1.0)
    at += 7 + 3 * static_cast<std::size_t>(std::clamp(v[at + 6], 0.0, 1.0e6));
  const bool counted = v[1] >= 0.0 && ops <= 0.5 && at == v.size();
  if (!counted)
    damaged("It holds " + std::to_string(v.size()) + " values, not the length its counts of operations and areas give.");
  // The state of other operations or areas does not fit this run's.
  if (v.size() != state_values().size() || int(v[1]) != d.ndredge_operations) {
    DIAG_WARNING("The dredging state of the initial-condition file does not fit the dredge operations",
                 "  The dredge operations start inactive with no volumes dredged.");
    return;
  }
  std::size_t p = 2;
  bool fits = true;
  for (const DREDGE_OP_TYPE& op : d.DREDGE_OPS) {
    fits = fits && p + 6 < v.size() && int(v[p + 6]) == op.NUM_AREAS;
    p += 7 + 3 * std::size_t(op.NUM_AREAS);
  }
  if (!fits) {
    DIAG_WARNING("The dredging state of the initial-condition file does not fit the dredge operations",
                 "  The dredge operations start inactive with no volumes dredged.");
    return;
  }
  p = 0;
  d.DREDGE_ELAPSED_TIME = static_cast<float>(v[p++]);
  ++p;
  for (DREDGE_OP_TYPE& op : d.DREDGE_OPS) {
    op.ACTIVE = v[p++] != 0.0;
    op.SOURCE_INDEX = static_cast<int>(v[p++]);
    op.DREDGED_VOL = static_cast<float>(v[p++]);
    op.TOTAL_DREDGED_VOL = static_cast<float>(v[p++]);
    op.TOTAL_PLACED_VOL = static_cast<float>(v[p++]);
    op.TOTAL_EXCESS_VOL = static_cast<float>(v[p++]);
    ++p;  // NUM_AREAS, equal by the size test
    for (int j = 1; j <= op.NUM_AREAS; ++j) {
      op.AREA_INDEX(std::size_t(j)) = static_cast<int>(v[p++]);
      op.VOL_PA(std::size_t(j)) = static_cast<float>(v[p++]);
      op.TOT_VOL_PA(std::size_t(j)) = static_cast<float>(v[p++]);
    }
  }
  DIAG_MESSAGE("Read the dredging state: " + std::string(kStatePath));
}

}  // namespace vrx
