// The wave results of one spectrum as one time step of the wave XMDF file:
// group "Dataset" with Wave, RadStress, Height, Period, Direction,
// Breaking_Dissipation and, in a coupled run, Depth, Water_Level and
// Currents. Values are stored on the grid's own orientation, column fastest.
#include <cmath>
#include <cstdio>

#include "base/diag.h"
#include "base/files.h"
#include "wave/wave_driver.h"
#include "xmdf/xmdf.h"

namespace vrx {

namespace {

hid_t open_or_create(hid_t parent, const char* name, bool vector) {
  hid_t g = -1;
  if (xfaGroupOpen(parent, name, g) >= 0 && g > 0) return g;
  int st = vector ? xfaVectorDsetCreate(parent, name, "none", "Hours", 0, g)
                  : xfaScalarDsetCreate(parent, name, "none", "Hours", 0, g);
  if (st < 0 || g <= 0) {
    screen_line(std::string(" COULD NOT CREATE DATASET - ") + name);
    wave_error("Wave XMDF file ", wave.files[18], std::string(": could not create dataset ") + name);
  }
  screen_line(std::string(" CREATED DATASET - ") + name);
  if (vector) xfaDsetLocationIJWrite(g, 0, std::string_view(name) == "Currents" ? 4 : 0);
  else xfaDsetLocationWrite(g, 0);
  return g;
}

}  // namespace

void WAVE_OUT_XMDF() {
  WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  const int n = ni0 * nj0;
  const std::string& name = w.files[18];
  std::vector<float> hgt(n), per(n), dir(n), brk(n), dep(n), wl(n), wave_v(2 * n), rad(2 * n), cur(2 * n);
  const float ca = std::cos(w.azimuth * w.deg2rad), sa = std::sin(w.azimuth * w.deg2rad);
  const bool coupled = wave_coupled();
  const double datum = wave_settings.datum;
  for (int J = 1; J <= nj0; ++J)
    for (int I = 1; I <= ni0; ++I) {
      const int k = (J - 1) * ni0 + (I - 1);
      int i, j;
      wave_local_of(w.irot, w.nis, w.njs, I, J, i, j);
      const float H = w.hout_fld(i, j);
      hgt[k] = H;
      per[k] = w.tp_fld(i, j);
      const float d = wave_compass_degrees(w.dir_fld(i, j) + w.azimuth);
      dir[k] = d;
      wave_v[2 * k] = H * std::cos(d * w.deg2rad);
      wave_v[2 * k + 1] = H * std::sin(d * w.deg2rad);
      const auto [X, Y] = wave_force_own(i, j);
      rad[2 * k] = X * ca - Y * sa;
      rad[2 * k + 1] = X * sa + Y * ca;
      brk[k] = w.ibk == 1 ? static_cast<float>(w.ibrk(i, j)) : w.dbrk_fld(i, j);
      // Depth of the input grid at every cell, whatever the orientation.
      // Given against the user's datum (the grid holds them against its
      // reference height).
      dep[k] = static_cast<float>(static_cast<double>(w.dep0(I, J)) - datum);
      wl[k] = static_cast<float>(static_cast<double>(w.eta(I, J)) + datum);
      const float u = w.ucur0(I, J), v = w.vcur0(I, J);
      cur[2 * k] = u * ca - v * sa;
      cur[2 * k + 1] = u * sa + v * ca;
    }
  double t;
  if (coupled)
    t = static_cast<double>(
        static_cast<float>((wave_run.steering_counter - 1) * wave_settings.steering_interval) / 3600.0f);
  else t = static_cast<double>(static_cast<float>(w.itime));
  xfaLibraryStart();
  if (w.itms == 1 && file_exists(name)) {
    // An old file is replaced, never appended to.
    if (std::remove(name.c_str()) != 0)
      wave_error("Could not access: ", name, "the old wave XMDF file cannot be replaced");
  }
  // The record's datasets, in the order they are written.
  struct Part {
    const char* name;
    const std::vector<float>* values;
    bool vector;
  };
  std::vector<Part> parts{{"Wave", &wave_v, true}};
  if (w.irs > 0) parts.push_back({"RadStress", &rad, true});
  parts.push_back({"Height", &hgt, false});
  parts.push_back({"Period", &per, false});
  parts.push_back({"Direction", &dir, false});
  if (w.ibk > 0) parts.push_back({"Breaking_Dissipation", &brk, false});
  if (coupled && wave_settings.depth_dataset) parts.push_back({"Depth", &dep, false});
  if (coupled) {
    parts.push_back({"Water_Level", &wl, false});
    parts.push_back({"Currents", &cur, true});
  }
  // A full disk must not leave a record in some datasets and not in others:
  // room for the whole record (its values, their chunk indexes and the
  // time, minimum and maximum entries: twice the values and 16 KB per
  // dataset) is reserved before the file is touched.
  long long bytes = 0;
  for (const Part& p : parts) bytes += 8LL * static_cast<long long>(p.values->size()) + 16384;
  bool created = false;
  auto disk_full = [&](const char* dn) {
    const std::string why = file_room_problem(name, bytes);
    // a file begun with this record holds no record at all
    if (created) std::remove(name.c_str());
    wave_error("Could not write a record of the wave XMDF file ", name, std::string(": dataset ") + dn,
               ". " + why + "; the records written before this one are kept.");
  };
  if (!file_reserve_room(name, bytes)) disk_full(parts.front().name);
  hid_t file = -1;
  if (xfaFileOpen(name, file, false) < 0 || file <= 0) {
    wave_say("");
    if (xfaFileCreate(name, file, false) < 0 || file <= 0) {
      wave_say(" ERROR CREATING XMDF FILE " + name);
      wave_error("Could not create the wave XMDF file ", name);
    }
    wave_say(" BINARY FILE CREATED: " + name);
    created = true;
  }
  hid_t grp = -1;
  if (xfaGroupOpen(file, "Dataset", grp) < 0 || grp <= 0) {
    if (xfaGenericGroupCreate(file, "Dataset", grp) < 0 || grp <= 0) {
      wave_say(" COULD NOT CREATE DATASET - Dataset");
      wave_error("Wave XMDF file ", name, ": could not create the group Dataset");
    }
  }
  for (const Part& p : parts) {
    hid_t g = open_or_create(grp, p.name, p.vector);
    bool ok = !(coupled && wave_run.reftime > 0) || xfaReftimeWrite(g, wave_run.reftime) >= 0;
    // A coupled run continued from a hot start writes each time once: steps
    // at or after this one that the run it continues left are dropped.
    ok = ok && (!coupled || xfaStepsCut(g, t, false) >= 0);
    ok = ok && (p.vector ? xfaVectorStepWrite(g, t, n, 2, p.values->data())
                         : xfaScalarStepWrite(g, t, n, p.values->data())) >= 0;
    ok = xfaGroupClose(g) >= 0 && ok && !xfaWriteFailed();
    if (!ok) {
      // part of the record is written: the file is left as the last
      // record's close left it, never flushed with this one half done
      xfaFileAbandon(file);
      disk_full(p.name);
    }
  }
  if (xfaGroupClose(grp) < 0 || xfaFileClose(file) < 0) disk_full(parts.back().name);
}

}  // namespace vrx
