// The roller results of one wave run as one time step of four datasets in
// the wave model's XMDF output file, group "Dataset", beside the wave
// model's own datasets: Roller_Energy (E / 2), Roller_Stress_Mag,
// Dissipation (wave plus roller) and the vector Roller_Stress, all on the
// wave grid with the column index fastest.
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "output/out_settings.h"
#include "wave/wave_grid_data.h"
#include "xmdf/xmdf.h"

namespace vrx {

namespace {

[[noreturn]] void roller_write_failed(const std::string& file, std::string_view dataset,
                                      std::string_view what) {
  DIAG_ERROR("Roller datasets: " + std::string(what), "  File:    " + file,
             "  Dataset: " + std::string(dataset));
}

}  // namespace

void ROLLER_DATASETS_WRITE() {
  const ROLLER_DATA& r = roller_data;
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = steering.wave_nx, ny = steering.wave_ny;
  const int n = nx * ny;
  // Without the wave model's XMDF output the roller stays in memory only.
  if (wave.ixmdf != 1) return;
  std::vector<float> energy(n), mag(n), diss(n), stress(2 * static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float sx = r.roller_strx.data()[k], sy = r.roller_stry.data()[k];
    energy[k] = r.roller_energy.data()[k] / 2.0f;
    mag[k] = std::sqrt(sx * sx + sy * sy);
    diss[k] = a.wg_diss.data()[k];
    stress[2 * k] = sx;
    stress[2 * k + 1] = sy;
  }
  const float hours =
      static_cast<float>(steering.steering_counter - 1) * steering.steering_interval / 3600.0f;
  const double t = static_cast<double>(hours);

  const std::string name(rtrim(wave.files[18]));
  xfaLibraryStart();
  hid_t file = -1;
  if (xfaFileOpen(name, file, false) < 0 || file <= 0) {
    screen_line("");
    if (xfaFileCreate(name, file, false) < 0 || file <= 0) {
      screen_line(" ERROR CREATING XMDF FILE " + name);
      roller_write_failed(name, "Dataset", "the XMDF file could not be opened or created");
    }
    screen_line(" BINARY FILE CREATED: " + name);
  }
  hid_t grp = -1;
  if (xfaGroupOpen(file, "Dataset", grp) < 0 || grp <= 0) {
    if (xfaGenericGroupCreate(file, "Dataset", grp) < 0 || grp <= 0) {
      screen_line(" COULD NOT CREATE DATASET - Dataset");
      xfaFileClose(file);
      roller_write_failed(name, "Dataset", "the group could not be created");
    }
  }
  auto write = [&](const char* dn, bool vector, const std::vector<float>& v) {
    hid_t g = -1;
    if (xfaGroupOpen(grp, dn, g) < 0 || g <= 0) {
      const int st = vector ? xfaVectorDsetCreate(grp, dn, "none", "Hours", 0, g)
                            : xfaScalarDsetCreate(grp, dn, "none", "Hours", 0, g);
      if (st < 0 || g <= 0) {
        screen_line(std::string(" COULD NOT CREATE DATASET - ") + dn);
        xfaGroupClose(grp);
        xfaFileClose(file);
        roller_write_failed(name, dn, "the dataset could not be created");
      }
      screen_line(std::string(" CREATED DATASET - ") + dn);
      xfaReftimeWrite(g, out_settings.reftime);
      if (vector) xfaDsetLocationIJWrite(g, 3, 4);
      else xfaDsetLocationWrite(g, 0);
    }
    // Steps at or after this one that a run continued here left are dropped
    // first: each time is written once.
    int st = xfaStepsCut(g, t, false);
    if (st >= 0) st = vector ? xfaVectorStepWrite(g, t, n, 2, v.data()) : xfaScalarStepWrite(g, t, n, v.data());
    xfaGroupClose(g);
    if (st < 0) {
      xfaGroupClose(grp);
      xfaFileClose(file);
      roller_write_failed(name, dn, "the time step could not be written");
    }
  };
  write("Roller_Energy", false, energy);
  write("Roller_Stress_Mag", false, mag);
  write("Dissipation", false, diss);
  write("Roller_Stress", true, stress);
  xfaGroupClose(grp);
  xfaFileClose(file);
}

}  // namespace vrx
