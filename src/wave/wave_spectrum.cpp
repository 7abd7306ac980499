// The input spectrum: file records, derived quantities, fast mode,
// conditioning, the multi-point distribution and the wind-sea check.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "wave/wave_driver.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

std::string join_reals(const float* v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += " " + free_real(v[k]);
  return s;
}

// The physical ranges of a spectrum file's values: frequencies of waves up
// to 10 Hz, energy densities up to 1e8 m^2/Hz/rad (far above any sea),
// wind speeds up to 200 m/s, directions within a turn either way, water
// levels within 10 km of the datum.
constexpr VALUE_RANGE kFrequency{0.0, 10.0, "wave frequency (Hz)"};
constexpr VALUE_RANGE kEnergy{0.0, 1.0e8, "spectral energy density (m^2/Hz/rad)"};
constexpr VALUE_RANGE kWindSpeed{0.0, 200.0, "wind speed from 0 to 200 m/s (m/s)"};
constexpr VALUE_RANGE kDirection{-360.0, 360.0, "direction (deg)"};
constexpr VALUE_RANGE kLevel{-1.0e4, 1.0e4, "water level within 10 km of the datum (m)"};

// The wind speed and direction, peak frequency and water level of a
// spectrum's header line (n: how many of the values the line gives, from
// the wind speed on).
void check_header(const std::string& file, int line, int n, double speed, double dir, double fp, double level) {
  if (n >= 1) wave_value_check(speed, kWindSpeed, file, "the wind speed of the spectrum header", line);
  if (n >= 2) wave_value_check(dir, kDirection, file, "the wind direction of the spectrum header", line);
  if (n >= 3) wave_value_check(fp, kFrequency, file, "the peak frequency of the spectrum header", line);
  if (n >= 4) wave_value_check(level, kLevel, file, "the water level of the spectrum header", line);
}

void eof_table_message() { wave_say(" end of file encountered reading boundary spectrum"); }

// Reads one nf x nd table into spectrum (or into dst when given). An energy
// that is not a finite number of at least zero stops the run, naming the
// table's lines and the value's frequency and direction.
int read_table(WaveTextIn& f, float* dst) {
  WAVE_GRID_DATA& w = wave;
  std::vector<float> t(static_cast<std::size_t>(w.nf) * w.nd);
  const int first = f.line_number() + 1;
  int s = f.read_record(t.data(), w.nf * w.nd);
  if (s != 0) return s;
  for (int i = 1; i <= w.nf; ++i)
    for (int k = 1; k <= w.nd; ++k) {
      float v = t[static_cast<std::size_t>(i - 1) * w.nd + (k - 1)];
      if (!(std::isfinite(v) && v >= 0.0f))
        wave_file_error(f.name(), "Wave spectrum file ", f.name(),
                   ": lines " + std::to_string(first) + "-" + std::to_string(f.line_number()) +
                       ": the energy of frequency " + std::to_string(i) + ", direction " +
                       std::to_string(k) + " is " + free_real(v),
                   "; energies must be finite and not negative");
      wave_value_check(v, kEnergy, f.name(),
                       "lines " + std::to_string(first) + "-" + std::to_string(f.line_number()) +
                           ", the energy of frequency " + std::to_string(i) + ", direction " + std::to_string(k),
                       0);
      if (dst) dst[static_cast<std::size_t>(i - 1) * WAVE_MAX_DIR + (k - 1)] = v;
      else w.spectrum(i, k) = v;
    }
  return 0;
}

// An eight-value header line of the multi-point form. Returns the number of values parsed.
int parse_point_header(const std::string& line, double* v) {
  bool bad;
  return free_values(std::string_view(line).substr(0, 150), v, 8, &bad);
}

void print_index(int idate, int itime) {
  WAVE_GRID_DATA& w = wave;
  if (idate <= 0) w.itime = std::max({itime, w.itms, w.iidate});
  wave_say(wave_index_text());
  wave_say("");
}

// A peak frequency outside the spectrum's frequencies cannot be the peak of
// its table: the period is still taken from it and the peak bin is the
// nearest frequency, so the user is told.
void check_peak_frequency(const char* kind, const std::string& file, int line, double fp) {
  const WAVE_GRID_DATA& w = wave;
  if (!(fp > 0.0) || w.nf < 1) return;
  // Compared as stored: a peak written as one of the frequencies is theirs.
  const float lo = w.freq[1], hi = w.freq[w.nf], f = static_cast<float>(fp);
  if (f >= lo && f <= hi) return;
  wave_file_warning(file, kind, file, ": line " + std::to_string(line) + ": the peak frequency " +
                               free_real(static_cast<float>(fp)) + " Hz lies outside the spectrum's frequencies " +
                               free_real(lo) + " to " + free_real(hi) +
                               " Hz; the nearest frequency is taken as the peak bin");
}

// One nf x nd table of the spectrum file: a table the file ends inside, or
// a value that does not read, stops the run naming the line.
void table_or_stop(WaveTextIn& f, float* dst) {
  const WAVE_GRID_DATA& w = wave;
  const int s = read_table(f, dst);
  if (s < 0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": the file ends inside a spectrum table",
               " of " + std::to_string(w.nf) + " x " + std::to_string(w.nd) + " values");
  if (s > 0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": a spectrum value does not read");
}

// One spectrum of the one-spectrum form: its header record of five values
// (index, wind speed and direction, peak frequency, water level) and its
// table, both checked; `at` is the header's line. False at the end of the
// file; every fault stops the run naming the line.
bool spectrum_record(WaveTextIn& f, double h[5], float* dst, int& at) {
  const int s = f.read_record(h, 5);
  if (s > 0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": the spectrum header does not read");
  if (s < 0) return false;
  at = f.line_number();
  for (int k = 0; k < 5; ++k)
    if (!std::isfinite(h[k]))
      wave_file_error(f.name(), "Wave spectrum file ", f.name(),
                 ": line " + std::to_string(at) + ": value " + std::to_string(k + 1) +
                     " of the spectrum header is not a number");
  if (h[1] < 0.0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(at) + ": the wind speed is negative");
  if (h[3] < 0.0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(at) + ": the peak frequency is negative");
  check_header(f.name(), at, 4, h[1], h[2], h[3], h[4]);
  table_or_stop(f, dst);
  return true;
}

// Every spectrum record after the header, read through on a copy of the
// reader before the run begins an output or advances a cycle counter: a
// fault in a later record would otherwise stop the run after the earlier
// spectra had replaced the results of the run before. In the form of
// boundary points a record cut short ends the spectra where it stands, as
// the wave runs do; the values of every whole record are checked.
void spectrum_records_check(const WaveTextIn& from) {
  const WAVE_GRID_DATA& w = wave;
  WaveTextIn f = from;
  std::vector<float> table(static_cast<std::size_t>(w.nf) * WAVE_MAX_DIR);
  if (w.ibnd == 0) {
    double h[5];
    int at = 0;
    while (spectrum_record(f, h, table.data(), at)) {
    }
    return;
  }
  const char* kind = w.nestfile ? "Nested spectrum file " : "Wave spectrum file ";
  std::string line;
  for (long long k = 0; f.read_line(line, 150); ++k) {
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int n = parse_point_header(line, v);
    if (n >= 4 && v[3] < 0.0)
      wave_file_error(f.name(), kind, f.name(),
                      ": line " + std::to_string(f.line_number()) + ": the peak frequency is negative");
    if (k % std::max(1, w.npts) == 0) check_header(f.name(), f.line_number(), n - 1, v[1], v[2], v[3], v[4]);
    if (read_table(f, table.data()) != 0) return;
  }
}

}  // namespace

std::string wave_index_text() {
  const WAVE_GRID_DATA& w = wave;
  if (w.idate <= 0) return "Wave Input Index =" + fmt_I(w.itime, 8);
  if (w.itime <= 9999)
    return "Wave Input Index =" + fmt_I(w.idate / 10, 7) + fmt_I((w.idate % 10) * 100000 + w.itime, 6, 6);
  return "Wave Input Index =" + fmt_I(w.idate, 8) + fmt_I(w.itime, 5);
}

void wave_index_split(double x, int& idate, int& itime) {
  if (!(x > -2.0e9 && x < 2147483647.0 * 100000.0)) {  // no date an integer can hold
    idate = itime = 0;
    return;
  }
  if (x < 1e8) {
    idate = 0;
    itime = static_cast<int>(x);
  } else {
    idate = static_cast<int>(x / 100000.0);
    itime = static_cast<int>(std::fmod(x, 100000.0));
  }
}

void wave_dfreq() {
  WAVE_GRID_DATA& w = wave;
  const int n = w.nfw;
  for (int i = 2; i <= n - 1; ++i) w.dfreq[i] = 0.5f * (w.freqw[i + 1] - w.freqw[i - 1]);
  if (n >= 3) {
    w.dfreq[1] = w.dfreq[2];
    w.dfreq[n] = w.dfreq[n - 1];
  } else if (n == 2) {
    // Two bins: each is as wide as the gap between them.
    w.dfreq[1] = w.dfreq[2] = w.freqw[2] - w.freqw[1];
  } else if (n == 1) {
    // One bin: a width of a tenth of its frequency.
    w.dfreq[1] = 0.1f * w.freqw[1];
  }
}

float wave_hs_of_spec() {
  WAVE_GRID_DATA& w = wave;
  double e = 0;
  for (int k = 1; k <= w.ndw; ++k)
    for (int i = 1; i <= w.nfw; ++i) e += w.spectrum(i, k) * w.dfreq[i];
  return 4.0f * std::sqrt(static_cast<float>(w.dth * e));
}

void WAVE_SPECTRUM_START() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.spc;
  if (w.iprp == 1 && w.wave2 == 0) w.iview = 0;
  if (w.ibnd < 0)
    wave_file_error(w.files[0], "Wave options file ", w.files[0], ": option ibnd is " + std::to_string(w.ibnd),
                    "; it must be 0 (one spectrum) or more (spectra of boundary points)");
  const bool cycle1 = wave_cycle1_name(w.sim_name);
  if (w.ibnd != 0) {
    if (file_exists("nest.dat")) {
      w.nestfile = true;
      f.open("nest.dat", wave_named_by("nest.dat"));
      wave_say(" ");
      wave_say(" *** nest.dat FILE FOUND ***");
      wave_say("     Read new nested spectral input file");
      wave_say(" ");
    }
    // the counter belongs to runs that read nest.dat; it is read here and
    // advanced once every input has been checked
    w.ncycle = 0;
    if (w.nestfile) {
      if (const int c = wave_counter_read("nest1.dat"); c >= 0) {
        w.ncycle = c;
        if (cycle1) {
          w.ncycle = 0;
          wave_say("*** Start Steering No.1 Cycle ***");
        }
      }
    }
  }
  // Record 1.
  std::string line;
  if (!f.read_line(line)) wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": the first record is missing");
  {
    double v[4] = {0, 0, 1, 0};
    bool bad;
    int n = free_values(line, v, w.ibnd != 0 ? 4 : 2, &bad);
    if (n < 2 || bad)
      wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: the first record must hold nf and nd");
    // counts are checked as numbers before they become integers
    auto count = [](double x) { return std::isfinite(x) && x == std::floor(x) && std::fabs(x) <= 1e6; };
    if (!count(v[0]) || !count(v[1]) || (w.ibnd != 0 && n >= 3 && !count(v[2])))
      wave_file_error(f.name(), "Wave spectrum file ", f.name(),
                 ": line 1: nf, nd (and the number of points) must be whole numbers");
    if (w.ibnd != 0 && n >= 4 && !std::isfinite(v[3]))
      wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: the azimuth is not a number");
    w.nf = static_cast<int>(v[0]);
    w.nd = static_cast<int>(v[1]);
    if (w.ibnd != 0) {
      w.npts = std::max(1, static_cast<int>(v[2]));
      w.paz = static_cast<float>(v[3]);
      if (w.azimuth >= 330 && std::fabs(w.paz) <= 10) w.paz += 360;
      if (std::fabs(w.azimuth) <= 10 && w.paz >= 330) w.paz -= 360;
    }
  }
  if (w.nf > WAVE_MAX_FREQ) {
    wave_note("ERROR: Number of input frequencies " + free_int(w.nf));
    wave_note("  is larger than then maximum value of " + free_int(WAVE_MAX_FREQ));
    wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: " + std::to_string(w.nf) +
               " frequencies, more than 50");
  }
  if (w.nf < 2)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: at least 2 frequencies are needed");
  if (w.nd < 1 || w.nd > WAVE_MAX_DIR)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: the number of directions must be 1 to 50");
  if (w.npts > WAVE_MAX_POINTS)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(), ": line 1: more than 2500 boundary points");
  std::vector<float> fr(w.nf);
  if (f.read_record(fr.data(), w.nf) != 0)
    wave_file_error(f.name(), "Wave spectrum file ", f.name(),
               ": line " + std::to_string(f.line_number()) + ": the frequency record does not read");
  for (int i = 1; i <= w.nf; ++i) {
    if (!(std::isfinite(fr[i - 1]) && fr[i - 1] > 0.0f))
      wave_file_error(f.name(), "Wave spectrum file ", f.name(),
                 ": line " + std::to_string(f.line_number()) + ": frequency " + std::to_string(i) +
                     " is " + free_real(fr[i - 1]),
                 "; frequencies must be positive numbers (Hz)");
    wave_value_check(fr[i - 1], kFrequency, f.name(), "frequency " + std::to_string(i), f.line_number());
    if (i > 1 && !(fr[i - 1] > fr[i - 2]))
      wave_file_error(f.name(), "Wave spectrum file ", f.name(),
                 ": line " + std::to_string(f.line_number()) + ": frequency " + std::to_string(i) +
                     " (" + free_real(fr[i - 1]) + ") does not exceed the one before",
                 "; frequencies must rise");
    w.freq[i] = fr[i - 1];
  }
  const int nall = w.npts + 2;
  for (auto* v : {&w.px, &w.py, &w.ph, &w.psum, &w.pdir}) v->assign(nall + 1, 0.0f);
  if (w.ibnd > 0 && w.npts > 1) w.pspec.assign(static_cast<std::size_t>(w.npts) * WAVE_MAX_FREQ * WAVE_MAX_DIR, 0.0f);
  if (w.wave2 == 1 && (wave_run.nf2 != w.nf || wave_run.nd2 != w.nd))
    wave_file_error(w.files[16], "Second wave spectrum file ", w.files[16], ": its nf and nd differ from those of ",
               f.name());
  spectrum_records_check(f);
}

void WAVE_SPECTRUM_BEGIN() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.spc;
  int cycle;
  const bool steer = wave_steer_name(w.sim_name, cycle);
  const bool cycle1 = wave_cycle1_name(w.sim_name);

  // Nest output headers and "wav.spc".
  if (w.nnest > 0) {
    std::vector<double> fv(w.freq.begin() + 1, w.freq.begin() + 1 + w.nf);
    std::string head = " " + free_int(w.nf) + " " + free_int(w.nd) + " " + free_int(w.nnest) + " " +
                       free_real(w.azimuth) + "\n" + fortran_format("(5E15.7)", fv);
    wave_units.nest.write(head);
    if (w.iview > 0) {
      const bool exists = file_exists("wav.spc");
      if (exists && !cycle1 && steer) wave_units.wavspc.open("wav.spc", true);
      else {
        wave_units.wavspc.open("wav.spc", false);
        wave_units.wavspc.write(head);
      }
    }
    w.nstout = 0;
    if (cycle1) {
      WaveTextOut n;
      n.open("nst.dat", false);
      n.write(head);
    }
    if (file_exists("nst.dat")) {
      w.nstout = 1;
      wave_units.nst.open("nst.dat", true);
    }
  }

  // A coupled run that does not start cold skips the spectra before its time.
  if (wave_coupled() && (!wave_run.cold_start || wave_run.spectra_used >= 0)) {
    const float t = wave_run.flow_time;
    const int n = wave_run.spectra_used >= 0 ? wave_run.spectra_used
                  : wave_settings.steering_interval > 0
                      ? static_cast<int>(t / wave_settings.steering_interval) : 0;
    wave_note("");
    wave_note("Skipping " + free_int(n) + " spectra");
    for (int k = 0; k < n; ++k) {
      double h[5];
      if (f.read_record(h, 5) != 0 || read_table(f, nullptr) != 0) {
        eof_table_message();
        wave_run.spectra_done = true;
        return;
      }
    }
  }
}

// One spectrum of the pass. False ends the wave run.
bool WAVE_SPECTRUM_READ() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.spc;
  w.nfw = w.nf;
  w.ndw = w.nd;
  std::copy(w.freq.begin(), w.freq.end(), w.freqw.begin());
  w.mid = (w.nd + 1) / 2;
  if (w.ipass == 2) {
    if (w.wave2 == 1) {
      WaveTextIn& g = wave_units.spc2;
      std::string line;
      const bool header = g.read_line(line, 150);
      if (header) {
        double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        bool bad;
        int n = free_values(line, v, 8, &bad);
        if (n == 8) {
          w.px[1] = static_cast<float>(v[5]);
          w.py[1] = static_cast<float>(v[6]);
          w.ph[1] = std::fabs(v[7]) > 900 ? 0.0f : static_cast<float>(v[7]);
          const float u2 = static_cast<float>(v[1]);
          w.wnd_dir = std::fabs(u2) < 0.001f ? 0.0f : static_cast<float>(v[2]);
          w.wnd_spd = u2;
          if (v[3] < 0.0)
            wave_file_error(g.name(), "Second wave spectrum file ", g.name(),
                       ": line " + std::to_string(g.line_number()) + ": the peak frequency is negative");
          check_header(g.name(), g.line_number(), 4, v[1], v[2], v[3], v[4]);
          if (std::fabs(v[3]) > 0.001) w.fp_in = static_cast<float>(v[3]);
          check_peak_frequency("Second wave spectrum file ", g.name(), g.line_number(), v[3]);
          if (w.iprp == 1 || w.iprp == -2) w.wnd_spd = 0;
          wave_say("Wave Spc Input Index = " + free_double(v[0]));
        }
      }
      int s = read_table(g, nullptr);
      if (s < 0 && header)
        wave_file_error(g.name(), "Second wave spectrum file ", g.name(),
                   ": line " + std::to_string(g.line_number()) + ": the file ends inside a spectrum table");
      if (s > 0)
        wave_file_error(g.name(), "Second wave spectrum file ", g.name(),
                   ": line " + std::to_string(g.line_number()) + ": a spectrum value does not read");
      if (s != 0) {
        eof_table_message();
        return false;
      }
    } else {
      w.hs_in = 0;
    }
    return true;
  }
  if (w.ibnd != 0) {
    // Multi-point form: skip the blocks of earlier cycles, then point 1.
    std::string line;
    auto skip_blocks = [&](int nblocks) {
      for (int k = 0; k < nblocks * w.npts; ++k)
        if (!f.read_line(line) || read_table(f, nullptr) != 0) return false;
      return true;
    };
    // point 1's header line; with "nest.dat" its table must read too (it is
    // read again below)
    auto point_one = [&]() {
      if (!f.read_line(line, 150)) return false;
      if (!w.nestfile) return true;
      std::vector<float> t(static_cast<std::size_t>(w.nf) * WAVE_MAX_DIR);
      if (read_table(f, t.data()) != 0) return false;
      f.step_back();
      return true;
    };
    // the blocks of earlier cycles lie before the run's first spectrum only
    bool skipped = w.itms > 1 || skip_blocks(w.ncycle);
    bool ok = skipped && point_one();
    if (!ok && w.nestfile && w.itms <= 1) {
      // a nested run whose block cannot be read starts again from the last
      // complete block before it
      int block = std::max(0, w.ncycle) + 1;
      while (!ok) {
        if (block <= 1)
          wave_file_error(f.name(), "Nested spectrum file ", f.name(), ": its first time block cannot be read");
        wave_say(" ");
        wave_say(" *** Reset Input Spectrum to No." + free_int(block - 1));
        wave_say(" ");
        f.rewind();
        std::vector<float> fr(w.nf);
        if (!f.read_line(line) || f.read_record(fr.data(), w.nf) != 0)
          wave_file_error(f.name(), "Nested spectrum file ", f.name(), ": its first two records cannot be read again");
        const int skip = std::max(block - 2, 0);
        block = skip > 0 ? block - 1 : 1;
        ok = skip_blocks(skip) && point_one();
      }
    }
    if (!ok) {
      if (!skipped) {
        if (w.nestfile)
          wave_file_error(f.name(), "Nested spectrum file ", f.name(),
                     ": no complete time block can be read for this cycle");
        eof_table_message();
      }
      return false;
    }
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int n = parse_point_header(line, v);
    if (n >= 1) w.index_value = v[0];
    if (n >= 2) w.wnd_spd = static_cast<float>(v[1]);
    if (n >= 3) w.wnd_dir = static_cast<float>(v[2]);
    if (n >= 4 && v[3] < 0.0)
      wave_file_error(f.name(), w.nestfile ? "Nested spectrum file " : "Wave spectrum file ", f.name(),
                 ": line " + std::to_string(f.line_number()) + ": the peak frequency is negative");
    check_header(f.name(), f.line_number(), n - 1, v[1], v[2], v[3], v[4]);
    if (n >= 4) w.fp_in = static_cast<float>(v[3]);
    if (n >= 4)
      check_peak_frequency(w.nestfile ? "Nested spectrum file " : "Wave spectrum file ", f.name(), f.line_number(),
                           v[3]);
    if (n >= 5) w.eta_in = static_cast<float>(v[4]);
    if (n >= 6) w.px[1] = static_cast<float>(v[5]);
    if (n >= 7) w.py[1] = static_cast<float>(v[6]);
    w.ph[1] = 0;
    if (n >= 8) {
      w.ph[1] = std::fabs(v[7]) > 900 ? 0.0f : static_cast<float>(v[7]);
      wave_index_split(v[0], w.idate, w.itime);
    }
  } else {
    double h[5];
    int at = 0;
    if (!spectrum_record(f, h, nullptr, at)) {
      if (wave_coupled()) {
        // The spectra are used up: the pass goes on with a calm table.
        if (!wave_run.eof_warned)
          wave_file_warning(f.name(), "Wave spectrum file ", f.name(),
                       " is exhausted: the waves of the later wave runs are calm");
        wave_run.eof_warned = true;
        return true;
      }
      return false;
    }
    w.index_value = h[0];
    w.wnd_spd = static_cast<float>(h[1]);
    w.wnd_dir = static_cast<float>(h[2]);
    w.fp_in = static_cast<float>(h[3]);
    check_peak_frequency("Wave spectrum file ", f.name(), at, h[3]);
    w.eta_in = static_cast<float>(h[4]);
    wave_index_split(h[0], w.idate, w.itime);
  }
  if (w.iprp == 1 || w.iprp == -2) w.wnd_spd = 0;
  print_index(w.idate, w.itime);
  if (w.ibnd != 0) table_or_stop(f, nullptr);
  return true;
}

void WAVE_SPECTRUM_DERIVED() {
  WAVE_GRID_DATA& w = wave;
  const float d = w.iview <= 0 ? 180.0f / (w.nd + 1) : 180.0f / w.nd;
  w.dth = d * w.deg2rad;
  if (w.wnd_dir > 270) w.wnd_dir -= 360;
  if (w.wnd_dir < -270) w.wnd_dir += 360;
  wave_dfreq();
  if (!(w.ipass == 2 && w.wave2 == 0)) w.hs_in = wave_hs_of_spec();
  if (w.hs_in < 0.01f && w.fp_in > w.freqw[1]) w.fp_in = 0.04f;
  if (w.ibnd <= 0 && w.hs_in < 0.02f && w.wnd_spd >= 0.1f) {
    int r = 1;
    bool found = false;
    for (int i = 1; i <= w.nfw; ++i)
      if (w.freqw[i] >= 0.1f) { r = i; found = true; break; }
    if (!found) r = 1;
    for (int i = r; i <= w.nfw; ++i) w.freqw[i - r + 1] = w.freqw[i];
    w.nfw = w.nfw - r + 1;
    if (w.freqw[1] != 0.1f) {
      if (w.nfw >= WAVE_MAX_FREQ) {
        wave_warning("Wave spectrum: a frequency bin at 0.1 Hz would exceed 50 bins; it is skipped");
      } else {
        for (int i = w.nfw; i >= 1; --i) w.freqw[i + 1] = w.freqw[i];
        w.freqw[1] = 0.1f;
        w.nfw += 1;
      }
    }
    wave_dfreq();
  }
  if (std::fabs(w.wnd_spd - 2.0f) < 1.99f && (w.hs_in < 0.01f || w.iview > 0)) w.wnd_spd = 4.0f;
  if (w.iprp < 0 && w.nd == 35) WAVE_FAST_MODE();
  const float b = w.iview <= 0 ? w.pi2 : w.pi2 + 0.5f * w.dth;
  for (int k = 1; k <= w.ndw; ++k) {
    w.theta[k] = k * w.dth - b;
    w.costh[k] = std::cos(w.theta[k]);
    w.sinth[k] = std::sin(w.theta[k]);
  }
  double sum = 0;
  for (int k = 1; k <= w.ndw; ++k)
    for (int i = 1; i <= w.nfw; ++i) sum += w.spectrum(i, k);
  if (sum < 1e-4) {
    w.fseed = w.wnd_spd > 0 ? std::min(0.36f, 0.9f * w.grav / w.wnd_spd) : 0.36f;
    int k = w.nfw;
    for (int i = 1; i <= w.nfw; ++i)
      if (w.freqw[i] > w.fseed) { k = i; break; }
    w.spectrum(k, (1 + w.ndw) / 2) = 1e-4f;
  }
}

void WAVE_FAST_MODE() {
  WAVE_GRID_DATA& w = wave;
  wave_say("********************** ");
  wave_say("* FAST MODE SELECTED * ");
  wave_say("********************** ");
  w.ndw = w.wnd_spd >= 0.1f ? 7 : 5;
  const int g = 35 / w.ndw;
  for (int j = 1; j <= 35; ++j) {
    const int k = (j - 1) / g + 1;
    for (int i = 1; i <= WAVE_MAX_FREQ; ++i) {
      if ((j - 1) % g == 0) w.spectrum(i, k) = w.spectrum(i, j);
      else w.spectrum(i, k) += w.spectrum(i, j);
    }
  }
  for (int k = w.ndw + 1; k <= 35; ++k)
    for (int i = 1; i <= WAVE_MAX_FREQ; ++i) w.spectrum(i, k) = 0.0f;
  // Each new bin is g input bins wide: the density over it is the sum
  // times the ratio of the bin widths (one or two passes alike).
  const float old_dth = w.dth;
  const float d = w.iview <= 0 ? 180.0f / (w.ndw + 1) : 180.0f / w.ndw;
  w.dth = d * w.deg2rad;
  const float scale = old_dth / w.dth;
  for (int k = 1; k <= w.ndw; ++k)
    for (int i = 1; i <= WAVE_MAX_FREQ; ++i) w.spectrum(i, k) *= scale;
  w.mid = (w.ndw + 1) / 2;
  w.fastflag = 2;
  wave_say("New Total Direction Bins = " + free_int(w.ndw));
}

// Multi-point form: points 2..npts of the block, the mean table and the
// per-point energy and direction offsets.
bool wave_multipoint_reduce() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = w.ipass == 2 ? wave_units.spc2 : wave_units.spc;
  auto moments = [&](auto get, float& sum, float& dir) {
    double s = 0, ss = 0, sc = 0;
    for (int k = 1; k <= w.ndw; ++k)
      for (int i = 1; i <= w.nfw; ++i) {
        const float v = get(i, k);
        s += v;
        ss += v * w.sinth[k];
        sc += v * w.costh[k];
      }
    sum = static_cast<float>(s);
    dir = static_cast<float>(std::atan2(ss, sc));
    return std::pair<double, double>(ss, sc);
  };
  auto spec_get = [&](int i, int k) { return w.spectrum(i, k); };
  auto [ss0, sc0] = moments(spec_get, w.psum[1], w.pdir[1]);
  double ssum = ss0, csum = sc0;
  if (w.ipass == 2 && w.wave2 == 0) return true;  // nothing more to read
  for (int p = 2; p <= w.npts; ++p) {
    std::string line;
    if (!f.read_line(line, 150)) return false;
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int n = parse_point_header(line, v);
    w.ph[p] = 0;
    if (n >= 8) {
      w.ph[p] = std::fabs(v[7]) > 900 ? 0.0f : static_cast<float>(v[7]);
      int id, it;
      wave_index_split(v[0], id, it);
      if (id == 0) it = std::max({static_cast<int>(v[0]), w.itms, w.iidate});
    }
    if (n >= 6) w.px[p] = static_cast<float>(v[5]);
    if (n >= 7) w.py[p] = static_cast<float>(v[6]);
    if (n >= 2) w.wnd_spd = std::max(w.wnd_spd, static_cast<float>(v[1]));
    if (n >= 4 && v[3] < 0.0)
      wave_file_error(f.name(), w.nestfile ? "Nested spectrum file " : "Wave spectrum file ", f.name(),
                 ": line " + std::to_string(f.line_number()) + ": the peak frequency is negative");
    if (n >= 4) w.fp_in = w.ipass == 2 ? static_cast<float>(v[3]) : std::min(w.fp_in, static_cast<float>(v[3]));
    if (n >= 4)
      check_peak_frequency(w.nestfile ? "Nested spectrum file " : "Wave spectrum file ", f.name(), f.line_number(),
                           v[3]);
    if (n >= 5) w.eta_in = std::max(w.eta_in, static_cast<float>(v[4]));
    float* dst = &w.pspec[static_cast<std::size_t>(p - 1) * WAVE_MAX_FREQ * WAVE_MAX_DIR];
    if (read_table(f, dst) != 0) {
      eof_table_message();
      return false;
    }
    auto get = [&](int i, int k) { return dst[static_cast<std::size_t>(i - 1) * WAVE_MAX_DIR + (k - 1)]; };
    for (int k = 1; k <= w.nd; ++k)
      for (int i = 1; i <= w.nf; ++i) w.spectrum(i, k) += get(i, k);
    auto [ssp, scp] = moments(get, w.psum[p], w.pdir[p]);
    ssum += ssp;
    csum += scp;
  }
  const float thm = static_cast<float>(std::atan2(ssum, csum));
  for (int k = 1; k <= w.nd; ++k)
    for (int i = 1; i <= w.nf; ++i) w.spectrum(i, k) /= static_cast<float>(w.npts);
  double mean = 0, h2 = 0;
  for (int p = 1; p <= w.npts; ++p) {
    mean += w.psum[p];
    h2 += w.ph[p] * w.ph[p];
  }
  mean /= w.npts;
  for (int p = 1; p <= w.npts; ++p) {
    w.pdir[p] = (w.pdir[p] - thm) / w.dth;
    w.psum[p] = mean > 0 ? static_cast<float>(w.psum[p] / mean) : 1.0f;
  }
  w.h_rms = static_cast<float>(std::sqrt(h2 / w.npts));
  w.hbmax1 = w.h_rms;
  return true;
}

void WAVE_MULTIPOINT_ROWS() {
  WAVE_GRID_DATA& w = wave;
  const int np = w.npts;
  const float sa = w.sin_az, ca = w.cos_az;
  const float x0 = static_cast<float>(w.x0), y0 = static_cast<float>(w.y0);
  const int nj = static_cast<int>(w.dys.size());
  auto nearest = [&](float x, float y, int slot) {
    int best = 1;
    float bd = (x - w.px[1]) * (x - w.px[1]) + (y - w.py[1]) * (y - w.py[1]);
    for (int p = 2; p <= np; ++p) {
      float d = (x - w.px[p]) * (x - w.px[p]) + (y - w.py[p]) * (y - w.py[p]);
      if (d < bd) { bd = d; best = p; }
    }
    w.px[slot] = x;
    w.py[slot] = y;
    w.psum[slot] = w.psum[best];
    w.pdir[slot] = w.pdir[best];
  };
  float b = 0;
  for (int j = 1; j <= nj; ++j) b += w.dys(j);
  nearest(x0, y0, np + 1);
  nearest(x0 - b * sa, y0 + b * ca, np + 2);
  float xc = 0, yc = 0;
  if (w.ipass == 2) {
    xc = x0 + w.xlen * ca - w.ylen * sa;
    yc = y0 + w.xlen * sa + w.ylen * ca;
  }
  float s = 0;
  for (int j = 1; j <= nj; ++j) {
    // Rows stand at their centres along the seaward boundary.
    float x, y;
    if (w.ipass == 2) {
      const int r = nj + 1 - j;
      s = j == 1 ? 0.5f * w.dys(r) : s + 0.5f * (w.dys(r + 1) + w.dys(r));
      x = xc + s * sa;
      y = yc - s * ca;
    } else {
      s = (j == 1 ? 0.5f * w.dys(1) : s + 0.5f * (w.dys(j - 1) + w.dys(j)));
      x = x0 - s * sa;
      y = y0 + s * ca;
    }
    int close = 0;
    double sw = 0, sf = 0, sd = 0;
    for (int p = 1; p <= np + 2; ++p) {
      const float d2 = (x - w.px[p]) * (x - w.px[p]) + (y - w.py[p]) * (y - w.py[p]);
      if (d2 < 25.0f) close = p;
      if (d2 > 0) {
        const double wt = 1.0 / d2;
        sw += wt;
        sf += wt * w.psum[p];
        sd += wt * w.pdir[p];
      }
    }
    if (close > 0) {
      w.rowfac(j) = w.psum[close];
      w.rowshift(j) = w.pdir[close];
    } else {
      w.rowfac(j) = static_cast<float>(sf / sw);
      w.rowshift(j) = static_cast<float>(sd / sw);
    }
  }
}

namespace {

void form_s1d(float& smax) {
  WAVE_GRID_DATA& w = wave;
  double m = -1;
  w.ipk = w.nfw;
  bool found = false;
  for (int i = 1; i <= w.nfw; ++i) {
    double s = 0;
    for (int k = 1; k <= w.ndw; ++k) s += w.spectrum(i, k);
    w.s1d[i] = static_cast<float>(s);
    if (s > m) m = s;
  }
  for (int i = 1; i <= w.nfw; ++i)
    if (w.s1d[i] == static_cast<float>(m)) { w.ipk = i; found = true; break; }
  if (!found) w.ipk = w.nfw;
  smax = static_cast<float>(m);
}

std::string normalized(int a, int b, float smax) {
  std::string s = "Normalized 1-D spectrum =";
  for (int i = a; i <= b; ++i) s += " " + free_real(smax > 0 ? wave.s1d[i] / smax : 0.0f);
  return s;
}

// Moves bins a..b of the working list down so that a becomes 1.
void shift_down(int a, int b) {
  WAVE_GRID_DATA& w = wave;
  for (int i = a; i <= b; ++i) {
    w.freqw[i - a + 1] = w.freqw[i];
    w.dfreq[i - a + 1] = w.dfreq[i];
    w.s1d[i - a + 1] = w.s1d[i];
    for (int k = 1; k <= WAVE_MAX_DIR; ++k) w.spectrum(i - a + 1, k) = w.spectrum(i, k);
  }
  for (int i = b - a + 2; i <= WAVE_MAX_FREQ; ++i)
    for (int k = 1; k <= WAVE_MAX_DIR; ++k) w.spectrum(i, k) = 0.0f;
}

// Groups the working list's bins by threes. The columns of `extra` (by
// bin, 1-based, as the spectrum's) are frequency profiles grouped alike.
void regroup(float& smax, Array2<float>* extra = nullptr) {
  WAVE_GRID_DATA& w = wave;
  if (w.dfreq[2] > 2.0f) return;
  const int np = extra ? static_cast<int>(extra->n2()) : 0;
  int z = w.ipk % 3;
  if (z == 0) {
    z = 3;
    for (int k = 1; k <= w.ndw; ++k) w.spectrum(2, k) += w.spectrum(1, k);
    for (int p = 1; p <= np; ++p) (*extra)(2, p) += (*extra)(1, p);
    w.s1d[2] += w.s1d[1];
  }
  const int n = w.nfw;
  std::array<float, WAVE_MAX_FREQ + 2> f = w.freqw, s1 = w.s1d;
  Array2<float> sp = w.spectrum;
  const Array2<float> ex = extra ? *extra : Array2<float>{};
  int k = 0, newpk = 1;
  float last_br = 0, last_sum = 1;
  int last_c = 0;
  for (int c = z; c <= n; c += 3) {
    ++k;
    auto mix = [&](float a0, float a1, float a2, float den, int cc) {
      w.s1d[k] = (a0 * (cc > 1 ? s1[cc - 1] : 0) + a1 * s1[cc] + a2 * (cc < n ? s1[cc + 1] : 0)) / den;
      for (int j = 1; j <= w.ndw; ++j)
        w.spectrum(k, j) = (a0 * (cc > 1 ? sp(cc - 1, j) : 0) + a1 * sp(cc, j) +
                        a2 * (cc < n ? sp(cc + 1, j) : 0)) / den;
      for (int p = 1; p <= np; ++p)
        (*extra)(k, p) = (a0 * (cc > 1 ? ex(cc - 1, p) : 0) + a1 * ex(cc, p) +
                                a2 * (cc < n ? ex(cc + 1, p) : 0)) / den;
    };
    if (c == 1) {
      mix(0, 1, 1, 3, c);
      w.freqw[k] = f[1];
    } else if (c == n) {
      mix(1, 1, 0, 3, c);
      w.freqw[k] = f[n];
    } else {
      const float a = 0.5f * (f[c + 1] - f[c - 1]);
      const float bl = c == 2 ? a : 0.5f * (f[c] - f[c - 2]);
      const float br = c + 1 == n ? a : 0.5f * (f[c + 2] - f[c]);
      mix(bl, a, br, a + bl + br, c);
      w.freqw[k] = f[c];
      last_br = br;
      last_sum = a + bl + br;
    }
    last_c = c;
    if (c - 1 <= w.ipk && w.ipk <= c + 1) newpk = k;
  }
  if (last_c + 2 == n && last_c != n) {
    // One bin left above the last group.
    w.s1d[k] += s1[n] * last_br / last_sum;
    for (int j = 1; j <= w.ndw; ++j) w.spectrum(k, j) += sp(n, j) * last_br / last_sum;
    for (int p = 1; p <= np; ++p) (*extra)(k, p) += ex(n, p) * last_br / last_sum;
  }
  for (int i = k + 1; i <= WAVE_MAX_FREQ; ++i)
    for (int j = 1; j <= WAVE_MAX_DIR; ++j) w.spectrum(i, j) = 0.0f;
  for (int p = 1; p <= np; ++p)
    for (int i = k + 1; i <= static_cast<int>(extra->n1()); ++i) (*extra)(i, p) = 0.0f;
  w.nfw = k;
  w.ipk = newpk;
  smax = w.s1d[w.ipk];
  wave_say(" ");
  wave_say("New group total frequency bin = " + free_int(w.nfw));
  wave_say("New group fixed frequency bin =" + join_reals(&w.freqw[1], w.nfw));
  wave_say(normalized(1, w.nfw, smax));
  wave_say("New Peak Index= " + free_int(std::min(w.nfw, w.ipk)) + " " + free_real(w.freqw[w.ipk]));
  if (w.ibnd >= 1) w.fp_in = w.freqw[w.ipk];
}

// Frequency width (Hz) that sets the level of the wind-sea seed of a calm
// boundary: the seed is the density of a list 0.02 Hz apart.
constexpr float kSeedBinWidth = 0.02f;

// Under a wind field, the seed of a calm boundary is the sea of the wind at
// the boundary, row by row: each row takes the seed of its own boundary
// cell's wind along the seed's direction (`along`), so that it grows with
// that wind, smoothly from rows of a breeze to rows of a gale; a row whose
// boundary cell is calm (below 0.1 m/s), or blows away from the grid, takes
// none. Laid on every row, the seed of the field's standing wind filled a
// calm basin with its sea, even upwind of its only windy cell; taken whole
// by every row that blew, it filled a breezy basin with a squall's sea.
float boundary_wind(int j) {
  const WAVE_GRID_DATA& w = wave;
  const float u = w.uwnd(1, j), v = w.vwnd(1, j);
  const float along = u * std::cos(w.wnd_dir) + v * std::sin(w.wnd_dir);
  return std::sqrt(u * u + v * v) >= 0.1f && along > 0.0f ? along : 0.0f;
}
bool field_on_rows() {
  const WAVE_GRID_DATA& w = wave;
  return w.windflag && static_cast<int>(w.uwnd.n1()) >= 1 && static_cast<int>(w.uwnd.n2()) >= w.NJ;
}

}  // namespace

// The limit frequency is 3 wp / 2 pi of the wind's peak angular frequency
// wp = 0.9 g / U, held at or below 0.33 Hz.
float wave_seed_limit(float speed) {
  const WAVE_GRID_DATA& w = wave;
  return std::min(0.33f, 3 * std::min(w.twopi, 0.9f * w.grav / speed) / w.twopi);
}

// From kSeedFullWind up the seed holds its full level, its energy growing
// as its limit frequency falls; below it the seed's height falls in
// proportion to the wind, as the height of a sea raised over a short fetch
// does (its energy as the square of the wind). Held at the full level down
// to 0.1 m/s, it gave a breeze of 0.15 m/s the sea of 12 m/s.
constexpr float kSeedFullWind = 10.0f;
float wave_seed_share(float speed) {
  const float r = speed / kSeedFullWind;
  return r >= 1.0f ? 1.0f : r > 0.0f ? r * r : 0.0f;
}

void WAVE_CONDITION_SPECTRUM() {
  WAVE_GRID_DATA& w = wave;
  if (w.hs_in < 1e-4f) {
    int kdir = w.mid;
    if (w.wnd_spd >= 0.1f)
      kdir = std::clamp(static_cast<int>((w.wnd_dir * w.deg2rad + w.pi2) / w.dth), 1, w.ndw);
    w.spectrum(w.nfw, kdir) = 1e-4f;
    w.fp_in = w.freqw[w.nfw];
  }
  float smax;
  form_s1d(smax);
  {
    std::vector<std::string> rep = {
        "Total frequency bin = " + free_int(w.nfw),
        "exist frequency bin =" + join_reals(&w.freqw[1], w.nfw), normalized(1, w.nfw, smax),
        "Peak Index= " + free_int(w.ipk) + " " + free_real(w.fp_in) + " " + free_real(w.freqw[w.ipk])};
    for (auto& l : rep) {
      if (wave_coupled() && wave_run.steering_counter == 1) DIAG_MESSAGE(l);
      else wave_say(l);
    }
  }
  if (w.fp_in == 0.0f) w.fp_in = w.freqw[w.ipk];
  if (w.wnd_spd > 10.0f || w.windflag == 1) w.iwvbk = 2;
  w.wnd_dir *= w.deg2rad;
  w.rowshape.clear();
  Array2<float> own;    // seed profiles over the list, by wind (below)
  std::vector<int> col;  // a row's column of `own`, 0: the laid-out seed's
  if (w.wnd_spd >= 0.1f) {
    const float g = w.grav;
    const float wp = std::min(w.twopi, 0.9f * g / w.wnd_spd);
    w.fpm = wp;
    const float c2 = 0.0002666f * g / w.pi;
    const float b = w.iview <= 0 ? w.wnd_dir + w.pi2 : w.wnd_dir + w.pi2 + 0.5f * w.dth;
    for (int j = 1; j <= w.ndw; ++j) {
      const float c = std::cos((j * w.dth - b) / 2);
      w.wsw[j] = c2 * c * c * c * c;
    }
    if (w.hs_in < 0.05f && w.nfw >= 2) {
      // The sea is spread about the wind as the tenth power of the cosine of
      // half the angle, the directional factor of the wind input, not as the
      // seed weights (fourth power): the march's wind sea holds little energy
      // near crosswind, and a sea spread as broadly as the weights would lose
      // its crosswind bins in the first solved column. There they travel
      // along the march at a small fraction of the group velocity while the
      // diffraction term turns their action past the ends of the direction
      // range, and the wind's reach over the first cells is too short to
      // make up the loss.
      float spread[WAVE_MAX_DIR + 2];
      for (int j = 1; j <= w.ndw; ++j) {
        const float c = std::cos((j * w.dth - b) / 2);
        const float c3 = c * c * c;
        spread[j] = w.wsw[j] * c3 * c3;
      }
      // The seed is a density: the same sea whatever the list's bins. Its
      // shape in frequency is f^-5 above the limit frequency, damped below
      // it as exp(-0.74 (flim/f)^4) all the way down (a sea this young holds
      // nothing at long periods), and over the seaward column's depth it
      // holds the share of the deep-water level that the depth lets a
      // saturated sea carry at each frequency, (k0/k)^3 cg0/cg.
      float dbnd = 0.0f;
      for (int j = 1; j <= w.NJ; ++j) dbnd = std::max(dbnd, w.dtot(1, j));
      // The seed laid out is that of the windiest boundary row (of the
      // record's wind without a field). A row of another wind takes its
      // own seed: its own limit frequency and energy, kept as its energy
      // over the laid-out seed's (rowfac) and the shape of its bins against
      // those of the laid-out seed (rowshape). Its shape is followed, as a
      // profile over the list (column c of `own`; column 1 the laid-out
      // seed's), through the regrouping and the added bins below. In the
      // laid-out seed's shape a lighter wind's sea, which holds its energy
      // at higher frequencies, grew far more slowly than under a uniform
      // field of that wind.
      float useed = w.wnd_spd;
      if (field_on_rows()) {
        useed = 0.0f;
        for (int j = 1; j <= w.NJ; ++j) useed = std::max(useed, boundary_wind(j));
      }
      std::vector<float> speeds = {useed};      // by column of `own`
      col.assign(w.NJ + 1, 0);
      if (field_on_rows())
        for (int j = 1; j <= w.NJ; ++j) {
          const float u = boundary_wind(j);
          if (!(u > 0.0f) || u == useed) continue;
          const auto at = std::find(speeds.begin(), speeds.end(), u);
          col[j] = static_cast<int>(at - speeds.begin()) + 1;
          if (at == speeds.end()) speeds.push_back(u);
        }
      if (speeds.size() > 1) own.assign(WAVE_MAX_FREQ + 2, speeds.size(), 0.0f);
      std::array<double, WAVE_MAX_FREQ + 2> weight{};  // a bin's depth share and width
      auto energy = [&](float speed) {
        const float flim = wave_seed_limit(speed);
        double e = 0.0;
        for (int i = 1; i <= w.nfw; ++i) {
          const float x = 0.74f * std::pow(flim / w.freqw[i], 4.0f);
          if (x < 80.0f) e += weight[i] * std::exp(-x) / std::pow(w.twopi * w.freqw[i], 5.0f);
        }
        return e * wave_seed_share(speed);
      };
      const float flim = wave_seed_limit(useed), share = wave_seed_share(useed);
      for (int i = 1; i <= w.nfw; ++i) {
        const float om = w.twopi * w.freqw[i];
        const float x = 0.74f * std::pow(flim / w.freqw[i], 4.0f);
        float depth_share = 1.0f;
        if (dbnd > 0.01f) {
          float cp, cg, sg, k;
          WAVE_DISPERSION(0.0f, dbnd, 0.0f, 0.0f, om, cp, cg, sg, k);
          const float k0 = om * om / g, cg0 = 0.5f * g / om;
          depth_share = std::min(1.0f, (k0 / k) * (k0 / k) * (k0 / k) * cg0 / cg);
        }
        weight[i] = static_cast<double>(depth_share) * w.dfreq[i];
        const float level =
            x < 80.0f ? share * w.dth * kSeedBinWidth * std::exp(-x) / std::pow(om, 5.0f) : 0.0f;
        for (int j = 1; j <= w.ndw; ++j)
          if (std::fabs(j * w.dth - w.pi2 - 0.5f * w.dth - 0.5f * w.wnd_dir) < w.pi2)
            w.spectrum(i, j) = 2000 * g * spread[j] * level * depth_share;
        for (std::size_t c = 1; c <= own.n2(); ++c) {
          const float u = speeds[c - 1];
          const float xu = 0.74f * std::pow(wave_seed_limit(u) / w.freqw[i], 4.0f);
          own(i, c) = xu < 80.0f ? wave_seed_share(u) * std::exp(-xu) / std::pow(om, 5.0f) * depth_share : 0.0f;
        }
      }
      if (field_on_rows()) {
        const double e0 = energy(useed);
        for (int j = 1; j <= w.NJ; ++j) {
          const float u = boundary_wind(j);
          w.rowfac(j) = u > 0.0f && e0 > 0.0 ? static_cast<float>(energy(u) / e0) : 0.0f;
          w.rowseed(j) = u;
        }
      }
    }
    if (w.nfw >= 18) regroup(smax, own.empty() ? nullptr : &own);
    // Tail: one bin above the list.
    if (w.nfw < WAVE_MAX_FREQ) {
      const int n = w.nfw;
      for (int j = 1; j <= w.ndw; ++j) w.spectrum(n + 1, j) = 0.5f * w.spectrum(n, j);
      for (std::size_t c = 1; c <= own.n2(); ++c) own(n + 1, c) = 0.5f * own(n, c);
      w.freqw[n + 1] = 2 * w.freqw[n] - w.freqw[n - 1];
      w.s1d[n + 1] = 0.5f * w.s1d[n];
      w.nfw += 1;
    } else {
      wave_warning("Wave spectrum: the tail bin would exceed 50 frequencies; it is skipped");
    }
    if (w.wnd_spd >= 25.0f) {
      const float f0 = 2 * w.freqw[1] - w.freqw[2];
      if (f0 > 0.001f && w.freqw[1] > 0.1f) {
        if (w.nfw < WAVE_MAX_FREQ) {
          for (int i = w.nfw; i >= 1; --i) {
            w.freqw[i + 1] = w.freqw[i];
            w.s1d[i + 1] = w.s1d[i];
            for (int j = 1; j <= WAVE_MAX_DIR; ++j) w.spectrum(i + 1, j) = w.spectrum(i, j);
            for (std::size_t c = 1; c <= own.n2(); ++c) own(i + 1, c) = own(i, c);
          }
          for (std::size_t c = 1; c <= own.n2(); ++c) own(1, c) = 0.0f;
          w.freqw[1] = f0;
          w.s1d[1] = 0;
          for (int j = 1; j <= WAVE_MAX_DIR; ++j) w.spectrum(1, j) = 0;
          w.nfw += 1;
          w.ipk += 1;
        } else {
          wave_warning("Wave spectrum: the low-frequency bin would exceed 50 frequencies; it is skipped");
        }
      }
    }
    if (!own.empty()) {
      // Each row of its own wind: its seed's bins over the laid-out seed's,
      // over its energy factor.
      w.rowshape.assign(WAVE_MAX_FREQ, w.NJ, 1.0f);
      for (int j = 1; j <= w.NJ; ++j) {
        const int c = col[j];
        if (c < 2) continue;
        for (int i = 1; i <= w.nfw; ++i)
          w.rowshape(i, j) = own(i, 1) > 0.0f && w.rowfac(j) > 0.0f ? own(i, c) / own(i, 1) / w.rowfac(j) : 0.0f;
      }
    }
    wave_say(" ");
    wave_say("Final total frequency bin = " + free_int(w.nfw));
    wave_say("Final fixed frequency bin =" + join_reals(&w.freqw[1], w.nfw));
    wave_say(normalized(1, w.nfw, smax));
    wave_say("New Peak Index= " + free_int(w.ipk) + " " + free_real(w.freqw[w.ipk]));
    if (w.ibnd >= 1) w.fp_in = w.freqw[w.ipk];
  } else {
    // Calm: weak tails are folded into the peak bin and cut off.
    double L = 0, H = 0;
    int k1 = 1, k2 = w.nfw;
    const int pk = w.ipk;
    if (pk >= 3) {
      int last = 0;
      for (int i = 1; i <= pk - 2 && w.s1d[i] / smax <= 0.05f; ++i) {
        const float r = w.dfreq[i] / w.dfreq[pk];
        L += r * w.s1d[i];
        for (int j = 1; j <= w.ndw; ++j) w.spectrum(pk, j) += r * w.spectrum(i, j);
        last = i;
      }
      k1 = last + 1;
      if (k1 == pk) k1 = pk - 1;
      k1 = std::max(k1, 1);
    }
    if (w.nfw >= pk + 2) {
      int last = w.nfw + 1;
      for (int i = w.nfw; i >= pk + 2 && w.s1d[i] / (smax + L) <= 0.05f; --i) {
        const float r = w.dfreq[i] / w.dfreq[pk];
        H += r * w.s1d[i];
        for (int j = 1; j <= w.ndw; ++j) w.spectrum(pk, j) += r * w.spectrum(i, j);
        last = i;
      }
      k2 = last - 1;
      if (k2 == pk) k2 = pk + 1;
      k2 = std::min(k2, w.nfw);
    }
    w.s1d[pk] = static_cast<float>(smax + L + H);
    smax = w.s1d[pk];
    if (k2 - k1 + 1 >= w.nfw) {
      wave_say(" NO CHANGE OF INPUT SPECTRUM");
    } else {
      wave_say(" ");
      wave_say("Renew frequency bin = " + free_int(k2 - k1 + 1));
      wave_say("Write frequency bin =" + join_reals(&w.freqw[k1], k2 - k1 + 1));
      wave_say(normalized(k1, k2, smax));
      wave_say("New Peak Index= " + free_int(pk - k1 + 1) + " " + free_real(w.freqw[pk]));
      if (w.ibnd >= 1) w.fp_in = w.freqw[pk];
      double e = 0;
      for (int j = 1; j <= w.ndw; ++j)
        for (int i = k1; i <= k2; ++i) e += w.spectrum(i, j) * w.dfreq[i];
      wave_say("Truncated 4*sqrt(E) = " + free_real(4.0f * std::sqrt(static_cast<float>(w.dth * e))) + " m");
      shift_down(k1, k2);
      w.nfw = k2 - k1 + 1;
      w.ipk = pk - k1 + 1;
    }
    if (w.nfw >= 18) regroup(smax);
  }
  wave_dfreq();
}

void WAVE_WINDSEA_CHECK() {
  WAVE_GRID_DATA& w = wave;
  double e = 0, ss = 0, sc = 0;
  for (int i = 1; i <= w.nfw; ++i)
    for (int j = 1; j <= w.ndw; ++j) {
      w.spectrum(i, j) *= w.dth * w.dfreq[i];
      e += w.spectrum(i, j);
      ss += w.spectrum(i, j) * w.sinth[j];
      sc += w.spectrum(i, j) * w.costh[j];
    }
  w.th_mean = static_cast<float>(std::atan2(ss, sc));
  w.hs_in = 4.0f * std::sqrt(static_cast<float>(e));
  wave_say(" ");
  wave_say(" Check 4*sqrt(E) = " + free_real(w.hs_in) + " m, wind speed,dirs = " + free_real(w.wnd_spd) +
           " " + free_real(w.wnd_dir) + " " + free_real(w.th_mean));
  if (w.hs_orig > 0.01f && w.ibnd == 0 && w.wnd_spd >= 5.0f && w.iwnd <= 1) {
    w.wnd_spd = std::min(w.wnd_spd, 50.0f);
    const float c = std::cos(w.wnd_dir - w.th_mean);
    const float hw = c * c * c * c * std::fabs(std::sin(w.wnd_dir)) * std::pow(w.wnd_spd, 1.5f) /
                     (17.8f * std::sqrt(w.grav * w.fp_in));
    const float hmax = std::min(2 * w.hs_in, hw);
    if (hmax > w.hs_in) {
      wave_say(" Max Windwave(m) = " + free_real(hmax) + " m, wind speed = " + free_real(w.wnd_spd));
      wave_say("*** Inflat incident wave ***");
      const float r = (hmax / w.hs_in) * (hmax / w.hs_in);
      for (int i = 1; i <= WAVE_MAX_FREQ; ++i)
        for (int j = 1; j <= WAVE_MAX_DIR; ++j) w.spectrum(i, j) *= r;
      w.hs_in = hmax;
      float dmx = w.dtot(1, 1);
      for (int j = 1; j <= w.NJ; ++j) dmx = std::max(dmx, w.dtot(1, j));
      for (int j = 1; j <= w.NJ; ++j) w.rowfac(j) *= std::pow(std::fabs(w.dtot(1, j)) / dmx, 0.25f);
    }
  }
  // The incident height of each row, which eases the wind's growth and the
  // whitecapping of the row: a row seeded by its own wind starts at the
  // height of its own seed, not at that of the seed laid out.
  for (std::size_t j = 1; j <= w.rowhs.size(); ++j)
    w.rowhs(j) = j <= w.rowseed.size() && w.rowseed(j) > 0.0f && j <= w.rowfac.size()
                     ? w.hs_in * std::sqrt(w.rowfac(j))
                     : w.hs_in;
  w.hfac = 4.0f;
  wave_say("");
  if (!(w.ipass == 2 && w.wave2 == 0)) {
    wave_say(" *** Completion of Reading Spectrum ***");
    wave_say("");
  }
  w.TP = w.fp_in > 0 ? 1.0f / w.fp_in : 0.0f;
  w.TS = w.TP / 1.05f;
  wave_say(" TS(=TP/1.05) " + free_real(w.TS));
  wave_say("");
  w.wlen0s = 1.56f * w.TS * w.TS;
}

void wave_peak_index() {
  WAVE_GRID_DATA& w = wave;
  w.ipkf = 1;
  float best = 1e30f;
  for (int i = 1; i <= w.nfw; ++i) {
    const float d = std::fabs(w.freqw[i] - w.fp_in);
    if (d < best) { best = d; w.ipkf = i; }
  }
}

}  // namespace vrx
