// Result files of the wave model: the output files opened at the set-up and
// the records written after every solve (wave field and companions,
// breaking, radiation stress, set-up, selected points, nest spectra,
// "wave.pts"); WAVE_OUT_XMDF is in wave_xmdf.cpp.
//
// Results live on the local grid of the pass; every gridded record is one
// row of the grid's own orientation, the top row first, each from its first
// to its last column (the local (i, j) of own cell (I, J) by irot).
#include <algorithm>
#include <cmath>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "wave/wave_driver.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

// The counts come from dep, the own grid, not from nis and njs, which belong to the local grid of
// the pass and may be swapped against it.
std::string header_line() {
  const WAVE_GRID_DATA& w = wave;
  return " " + free_int(static_cast<long long>(w.dep.n1())) + " " +
         free_int(static_cast<long long>(w.dep.n2())) + " " + free_real(w.dx) + "\n";
}

// A failed open ends in wave_error with the file's name. The header goes in only on request, so a
// file continued by append does not get a second one in its middle.
void open_with_header(WaveTextOut& f, const std::string& name, bool append, bool header) {
  if (!f.open(name, append)) wave_error("Could not open the wave output file ", name);
  if (header) f.write(header_line());
}

// Identifier record of a field file. kind 0: wave field, breaking, radiation
// stress; 1: "total.wav", "swell.wav", "sea.wav"; 2: "setup.wav".
}  // namespace

// The date is idate and the time itime. Under steering, the kinds above 0 carry the cycle number
// iidate instead, as long as itime has at most four digits. Without a date only the time is
// printed, except in "setup.wav", which keeps both fields.
std::string wave_id_record(int kind) {
  const WAVE_GRID_DATA& w = wave;
  const int hi = w.idate, lo = w.itime;
  if (kind > 0 && w.isteer == 1 && lo <= 9999) return " " + free_int(w.iidate) + "\n";
  if (hi == 0 && kind != 2) return fortran_format(kind == 1 ? "(1X,I8)" : "(I8)", {double(lo)});
  if (lo > 9999)
    return fortran_format(kind == 2 ? "(I8,I10)" : "(I8,I5)", {double(hi), double(lo)});
  // The last digit of the date moves to the front of the zero-padded time field, so the two fields
  // read as one unbroken number. For idate 12345678 and itime 900 they hold 1234567 and 800900,
  // printed 1234567800900.
  return fortran_format("(I7,I6.6)", {double(hi / 10), double(lo + 100000 * (hi % 10))});
}

namespace {

// The local cells of each own-grid row, top row first.
template <class F>
void for_rows(F&& row) {
  // The row callback gets the same vector each time, refilled for the next row, so it must use the
  // cells at once and not keep the reference.
  const WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  std::vector<std::pair<int, int>> cells(ni0);
  for (int J = nj0; J >= 1; --J) {
    for (int I = 1; I <= ni0; ++I) wave_local_of(w.irot, w.nis, w.njs, I, J, cells[I - 1].first, cells[I - 1].second);
    row(cells);
  }
}

// A file that is not open is skipped, so field_files can call this without repeating the
// conditions under which each file was opened. The format's repeat count breaks a long row over
// several lines.
template <class T>
void write_block(WaveTextOut& f, const Array2<T>& a, const char* fmt) {
  if (!f.is_open()) return;
  std::vector<double> v;
  for_rows([&](const std::vector<std::pair<int, int>>& cells) {
    v.clear();
    for (auto [i, j] : cells) v.push_back(a(i, j));
    f.write(fortran_format(fmt, v));
  });
}

void write_list_block(WaveTextOut& f, const Array2<float>& a) {
  std::vector<double> v;
  for_rows([&](const std::vector<std::pair<int, int>>& cells) {
    v.clear();
    for (auto [i, j] : cells) v.push_back(a(i, j));
    f.write(list_record(v));
  });
}

// The solver's spectrum at output point p; zero when the pass was not
// solved (calm, or a second pass left out) or the point lies beyond it.
double spec_at(int p, int f, int m) {
  const WAVE_GRID_DATA& w = wave;
  if (wave_run.calm || p > w.spt_np || f > w.col_nf || m > w.col_nd) return 0.0;
  return wave_spec_pt(p, f, m);
}

// Spectrum record values of working frequency f at output point p, on the
// input direction bins.
void point_row(int p, int f, std::vector<double>& out) {
  const WAVE_GRID_DATA& w = wave;
  out.assign(w.nd, 0.0);
  // Below fastflag 2 the working directions are copied bin by bin; input bins beyond ndw stay
  // zero.
  if (w.fastflag < 2) {
    for (int d = 1; d <= std::min(w.nd, w.ndw); ++d) out[d - 1] = spec_at(p, f, d);
    return;
  }
  // r is the number of input bins per working bin, measured between the end bins, so both ends
  // coincide; s scales the interpolated values. With nd 35 and ndw 7, r is 34/6 = 5.667 and s is
  // 36/8 = 4.5.
  const double r = w.ndw > 1 ? double(w.nd - 1) / (w.ndw - 1) : 1.0;
  const double s = double(w.nd + 1) / (w.ndw + 1);
  for (int m = 0; m < w.nd; ++m) {
    const int q = static_cast<int>(m / r);
    // L and U are the 1-based working bins on either side of input bin m. Continuing nd 35 and ndw
    // 7, m = 10 gives m / r = 1.765, so L = 2, U = 3 and wt = 0.235. At the last input bin q + 2
    // would pass ndw, hence the limit on U.
    const int L = q + 1, U = std::min(q + 2, w.ndw);
    const double wt = L - m / r;
    out[m] = (wt * spec_at(p, f, L) + (1 - wt) * spec_at(p, f, U)) * s;
  }
}

// The nf input-frequency records of point p.
std::string point_spectrum(int p) {
  const WAVE_GRID_DATA& w = wave;
  std::string s;
  std::vector<double> a, b, v(w.nd);
  for (int n = 1; n <= w.nf; ++n) {
    const float fn = w.freq[n];
    if (fn < w.freqw[1]) {
      std::fill(v.begin(), v.end(), 0.0);
    } else if (fn == w.freqw[1]) {
      point_row(p, 1, v);
    } else if (fn > w.freqw[w.nfw]) {
      point_row(p, w.nfw, v);
      // The tail starts from the row of the highest working frequency and reaches zero at the last
      // input frequency. With freqw ending at 0.30 and freq at 0.40, an input frequency of 0.35
      // gets half that row.
      const double den = w.freq[w.nf] - w.freqw[w.nfw];
      const double t = den != 0 ? (w.freq[w.nf] - fn) / den : 0.0;
      for (auto& x : v) x *= t;
    } else {
      int k = 0;
      // The bracket is open below and closed above, so a frequency equal to freqw[q + 1] belongs
      // to bracket q and takes that row with full weight.
      for (int q = 1; q <= w.nfw - 1; ++q)
        if (w.freqw[q] < fn && fn <= w.freqw[q + 1]) { k = q; break; }
      if (k == 0) continue;
      point_row(p, k, a);
      point_row(p, k + 1, b);
      const double d = w.freqw[k + 1] - w.freqw[k];
      // Each row is weighted by the distance to the other frequency: between 0.10 and 0.12, fn =
      // 0.115 gives al = 0.75 for the upper row and om = 0.25 for the lower.
      const double al = (fn - w.freqw[k]) / d, om = (w.freqw[k + 1] - fn) / d;
      for (int m = 0; m < w.nd; ++m) v[m] = a[m] * om + b[m] * al;
    }
    s += fortran_format("(17(1X,F8.3))", v);
  }
  return s;
}

// The leading identifier values of a point record. The branches must stay in step with id_prefix,
// which supplies the matching edit descriptors; a change in one alone would shift every later
// value into the wrong field.
std::vector<double> id_items() {
  const WAVE_GRID_DATA& w = wave;
  if (w.idate < 1) return {double(w.itime)};
  if (w.itime > 9999) return {double(w.idate), double(w.itime)};
  return {double(w.idate / 10), double(w.itime + 100000 * (w.idate % 10))};
}

// Each of the three forms is 13 characters wide, so the columns after the identifier start at the
// same place whichever one applies.
const char* id_prefix() {
  const WAVE_GRID_DATA& w = wave;
  if (w.idate < 1) return "5X,I8";
  if (w.itime > 9999) return "I8,I5";
  return "I7,I6.6";
}

// One record per nest point, followed by its spectrum. WAVE_OUT_ASCII calls this ahead of
// combine_fields, so the height and period are still those in hs_fld and tp_fld, before reflected
// waves or the first pass are merged in.
void nest_spectra() {
  WAVE_GRID_DATA& w = wave;
  if (w.nnest < 1) return;
  const int nk = std::abs(w.kout);
  const std::string fmt = std::string("(") + id_prefix() + ",2F8.2,F8.4,F8.2,2F15.2,F8.3)";
  for (int p = 1; p <= w.nnest; ++p) {
    const int io = w.nest_i[p], jo = w.nest_j[p];
    // The cell centre is the sum of the spacings before the cell plus half its own, measured on
    // the own grid. It is turned by the grid azimuth and shifted by (x0, y0) further down to give
    // world coordinates.
    double xc = 0, yc = 0;
    for (int k = 1; k < io; ++k) xc += w.dxs(k);
    xc += 0.5 * w.dxs(std::clamp(io, 1, static_cast<int>(w.dxs.size())));
    for (int k = 1; k < jo; ++k) yc += w.dys(k);
    yc += 0.5 * w.dys(std::clamp(jo, 1, static_cast<int>(w.dys.size())));
    int i, j;
    wave_local_of(w.irot, w.nis, w.njs, io, jo, i, j);
    std::vector<double> v = id_items();
    const float tp = w.tp_fld(i, j);
    // The record holds the peak frequency, not the period, and a zero period gives 0 instead of a
    // division by zero. The wind direction goes out unchanged when iprpw is 1 and is otherwise
    // converted from radians to degrees.
    v.insert(v.end(), {double(w.wnd_spd), w.iprpw == 1 ? double(w.wnd_dir) : double(w.wnd_dir / w.deg2rad),
                       tp != 0 ? 1.0 / tp : 0.0, double(w.eta_in),
                       w.x0 + w.cos_az * xc - w.sin_az * yc, w.y0 + w.sin_az * xc + w.cos_az * yc,
                       double(w.hs_fld(i, j))});
    // The solver's output points list the |kout| selected points first and the nest points after
    // them, hence the offset nk. With kout = -3 the first nest point is output point 4.
    std::string rec = fortran_format(fmt, v) + point_spectrum(nk + p);
    if (w.ipass <= 1) {
      wave_units.nest.write(rec);
      if (w.nstout == 1) wave_units.nst.write(rec);
    } else {
      wave_units.wavspc.write(rec);
    }
  }
}

// Fills hout_fld, the height the later records use. In pass 1 it also keeps height, direction (in
// radians) and period, which pass 2 merges with its own; heights of 3 and 4 combine to 5.
void combine_fields() {
  WAVE_GRID_DATA& w = wave;
  const float d2r = w.deg2rad;
  for (int j = 1; j <= w.njs; ++j)
    for (int i = 1; i <= w.nis; ++i) {
      // forward and reflected waves add their energies
      const float H = std::sqrt(w.hs_fld(i, j) * w.hs_fld(i, j) + w.hb_fld(i, j) * w.hb_fld(i, j));
      // With reflection active, the mean direction comes from summing both waves as vectors
      // weighted by height. Averaging the angles themselves would fail across the 180 degree jump.
      if (w.ibwd == 1 && w.nbr > 0) {
        const float hb = w.hb_fld(i, j), hs = w.hs_fld(i, j);
        const float db = w.db_fld(i, j) * d2r, ds = w.dir_fld(i, j) * d2r;
        w.dir_fld(i, j) = std::atan2(hb * std::sin(db) + hs * std::sin(ds), hb * std::cos(db) + hs * std::cos(ds)) / d2r;
      }
      if (w.ipass == 1) {
        w.hout_fld(i, j) = H;
        w.h1st_fld(i, j) = H;
        w.d1st_fld(i, j) = w.dir_fld(i, j) * d2r;
        w.t1st_fld(i, j) = w.tp_fld(i, j);
      } else if (w.ipass == 2) {
        // The second pass runs on the grid turned by half a circle, so its cell (i, j) is the
        // first pass's (nis + 1 - i, njs + 1 - j). On a 10 by 5 grid, (1, 1) matches (10, 5).
        // First-pass directions are turned by pi for the same reason.
        const int ip = w.nis + 1 - i, jp = w.njs + 1 - j;
        const float H2 = H * H, H1 = w.h1st_fld(ip, jp) * w.h1st_fld(ip, jp);
        const float d2 = w.dir_fld(i, j) * d2r, d1 = w.d1st_fld(ip, jp);
        w.hout_fld(i, j) = std::sqrt(H2 + H1);
        w.dir_fld(i, j) = std::atan2(H1 * std::sin(d1 + w.pi) + H2 * std::sin(d2),
                                     H1 * std::cos(d1 + w.pi) + H2 * std::cos(d2)) / d2r;
        // The period is the energy-weighted mean: 8 s at height 3 and 6 s at height 4 give (72 +
        // 96) / 25 = 6.72 s. The 1e-10 keeps a cell without waves in either pass from dividing
        // zero by zero and leaves it a period of 0.
        w.tp_fld(i, j) = (w.tp_fld(i, j) * H2 + w.t1st_fld(ip, jp) * H1) / (H2 + 1e-10f + H1);
      } else {
        w.hout_fld(i, j) = H;
      }
    }
}

// Sets the output height to zero in the first local column for the rows listed in "block.dat", a
// count followed by pairs of column and row. Pairs for other columns are passed over; if the file
// ends early, the cells read so far stay zeroed.
void block_heights() {
  WAVE_GRID_DATA& w = wave;
  if (w.iblock != 1 || !file_exists("block.dat")) return;
  WaveTextIn f;
  f.open("block.dat");
  int n = 0;
  if (f.read_record(&n, 1) != 0) return;
  for (int k = 0; k < n; ++k) {
    int v[2];
    if (f.read_record(v, 2) != 0) return;
    if (v[0] != 1) continue;
    if (v[1] < 1 || v[1] > w.njs) {
      wave_warning("Block cell file block.dat: row " + std::to_string(v[1]) +
                   " is outside the grid and is skipped");
      continue;
    }
    w.hout_fld(1, v[1]) = 0.0f;
  }
}

// Interpolates height, period and direction to the points of a regular square grid described in
// "simgrid.dat". It runs for unrotated grids only, and not in pass 1, whose fields still lack the
// second pass.
void wave_pts() {
  WAVE_GRID_DATA& w = wave;
  if (w.irot != 0 || w.ipass == 1 || !file_exists("simgrid.dat")) return;
  WaveTextIn g;
  double a[3];
  double b[3];
  if (!g.open("simgrid.dat") || g.read_record(a, 3) != 0 || g.read_record(b, 3) != 0) return;
  const int nx = static_cast<int>(b[0]), ny = static_cast<int>(b[1]);
  const double ds = b[2];
  std::vector<double> xc(w.nis + 1), yc(w.njs + 1);
  xc[1] = w.dxl(1) / 2;
  for (int i = 2; i <= w.nis; ++i) xc[i] = xc[i - 1] + (w.dxl(i - 1) + w.dxl(i)) / 2;
  yc[1] = w.dyl(1) / 2;
  for (int j = 2; j <= w.njs; ++j) yc[j] = yc[j - 1] + (w.dyl(j - 1) + w.dyl(j)) / 2;
  // The file is opened at the first solve and stays open in wave_run, so later solves add their
  // records below.
  WaveTextOut& f = wave_run.wavepts;
  if (!f.is_open() && !f.open("wave.pts", false)) wave_error("Could not open wave.pts");
  f.write(wave_id_record(0));
  const double th = w.azimuth * w.deg2rad, c = std::cos(th), s = std::sin(th);
  for (int m = 1; m <= nx; ++m)
    for (int n = 1; n <= ny; ++n) {
      const double X = a[0] + (m - 0.5) * ds, Y = a[1] + (n - 0.5) * ds;
      // The world offset from the grid origin is turned back by the azimuth into local grid axes,
      // where the cell centres xc and yc are measured.
      const double xl = c * (X - w.x0) + s * (Y - w.y0), yl = c * (Y - w.y0) - s * (X - w.x0);
      int cc = 0, rr = 0;
      // A non-positive product means the point lies between two neighbouring centres or on one of
      // them; the first match wins. A point within half a cell of the outer edge has no such pair
      // and keeps the default values.
      for (int r = 1; r <= w.njs - 1 && !cc; ++r)
        for (int q = 1; q <= w.nis - 1; ++q)
          if ((yl - yc[r]) * (yl - yc[r + 1]) <= 0 && (xl - xc[q]) * (xl - xc[q + 1]) <= 0) {
            cc = q;
            rr = r;
            break;
          }
      double H = 0, T = 1, D = 0;
      if (cc) {
        // Points outside the grid keep H 0, T 1, D 0.
        double W = 0, sh = 0, st = 0, ss = 0, sc = 0;
        for (int dj = 0; dj <= 1; ++dj)
          for (int di = 0; di <= 1; ++di) {
            const int i = cc + di, j = rr + dj;
            // Bilinear weights: each corner gets the area of the rectangle towards the opposite
            // corner, so the nearest one counts most. Between centres at 5 and 15, xl = 7 gives
            // the left corner a factor 8 and the right one 2. Corners without waves get no weight,
            // and dividing by W makes up for them.
            const double wt = std::fabs((xl - xc[cc + 1 - di]) * (yl - yc[rr + 1 - dj]));
            const double wgt = (w.hout_fld(i, j) < 0.001f && w.tp_fld(i, j) < 1.01f) ? 0.0 : wt;
            // Directions are averaged as vectors weighted by height as well as by area, after
            // adding the azimuth to refer them to the world axes.
            const double d = (w.dir_fld(i, j) + w.azimuth) * w.deg2rad;
            W += wgt;
            sh += wgt * w.hout_fld(i, j);
            st += wgt * w.tp_fld(i, j);
            ss += wgt * w.hout_fld(i, j) * std::sin(d);
            sc += wgt * w.hout_fld(i, j) * std::cos(d);
          }
        if (W > 0.01) {
          H = sh / W;
          T = st / W;
          D = std::atan2(ss, sc) / w.deg2rad;
        }
      }
      f.write(fortran_format("(2F12.3,F7.2,2F7.1)", {X, Y, H, T, D}));
    }
}

// The first column of the local grid whose inputs besides the depth vary
// across the rows (the friction, mud, wind and current fields), 1 when the
// boundary's rows differ; nis + 1 when none does. A column's waves hang on
// the columns before it and on its own, so the rows of the columns before
// the first varying one are alike but for the side walls.
int first_varying_column() {
  const WAVE_GRID_DATA& w = wave;
  const int ni = w.nis, nj = w.njs;
  // The comparisons here and below are exact, so the smallest difference between rows counts as
  // variation.
  for (int j = 2; j <= nj && j <= static_cast<int>(w.rowfac.size()); ++j)
    if (w.rowfac(j) != w.rowfac(1)) return 1;
  if (!w.rowshape.empty()) return 1;
  const Array2<float>* inputs[] = {&w.fric, &w.mud, &w.uwnd, &w.vwnd, &w.ucur, &w.vcur};
  for (int i = 1; i <= ni; ++i)
    for (const Array2<float>* a : inputs) {
      // An array smaller than the local grid is passed over, as it cannot be compared over all the
      // rows.
      if (static_cast<int>(a->n1()) < ni || static_cast<int>(a->n2()) < nj) continue;
      for (int j = 2; j <= nj; ++j)
        if ((*a)(i, j) != (*a)(i, 1)) return i;
    }
  return ni + 1;
}

// Where nothing makes the rows differ, the middle row is copied over the others, which removes the
// influence of the side walls. It needs the merged heights of combine_fields and must precede the
// breaking and force records. Current, a wind direction other than 0, active reflection, blocked
// cells or structures rule it out.
void uniform_fields() {
  WAVE_GRID_DATA& w = wave;
  if (w.icur > 0 || w.wnd_dir != 0.0f || (w.ibwd == 1 && w.nbr > 0) || w.iblock != 0 || w.nfeat != 0 ||
      w.nis < 2)
    return;
  const int r0 = std::max(1, w.njs / 2);
  const int varying = first_varying_column();
  // The loop ends at the first column marked in ivar2 or found varying, and does not resume behind
  // it, because the waves there already depend on that column. The last column is left as solved.
  for (int i = 1; i <= w.nis - 1 && w.ivar2(i) != 1 && i < varying; ++i)
    for (int j = 1; j <= w.njs; ++j) {
      w.tp_fld(i, j) = w.tp_fld(i, r0);
      w.hout_fld(i, j) = w.hout_fld(i, r0);
      w.dir_fld(i, j) = w.dir_fld(i, r0);
      if (w.ibk == 1) w.ibrk(i, j) = w.ibrk(i, r0);
      if (w.ibk > 1) w.dbrk_fld(i, j) = w.dbrk_fld(i, r0);
      if (w.irs > 0 && (i >= w.nis - 1 || w.ivar3(i) != 1)) {
        w.wfx(i, j) = w.wfx(i, r0);
        w.wfy(i, j) = w.wfy(i, r0);
      }
    }
}

// Builds wl_peak, the setup plus half the wave height or a larger run-up level, and adjusts
// setup_fld. With irs of 2 or more the two passes are also joined through "setup.dat": pass 1
// writes it, pass 2 reads it and keeps the larger values.
void peak_level_and_setup() {
  WAVE_GRID_DATA& w = wave;
  Array2<float>& wl = wave_run.wl_peak;
  wl.assign(w.nis, w.njs, 0.0f);
  if (w.irs < 2) {
    for (int j = 1; j <= w.njs; ++j)
      for (int i = 1; i <= w.nis; ++i)
        wl(i, j) = w.setup_fld(i, j) + 0.5f * w.hout_fld(i, j) + (w.irunup == 2 ? 0.0f : w.eta_in);
    return;
  }
  if (w.kout >= 0 && w.ipass != 1 && w.ixmdf == 0) wave_units.setup.write(wave_id_record(2));
  if (w.ipass == 2) {
    WaveTextIn f;
    double v = 0;
    if (f.open("setup.dat") && f.read_record(&v, 1) == 0) {
      // The label is date * 100000 + time, so 1234567800900 splits into time 900 and date
      // 12345678. The open file then moves to wave_run.setup_in, placed just before the three
      // blocks that are read further down.
      w.itime = static_cast<int>(std::fmod(v, 100000.0));
      w.idate = static_cast<int>(v / 100000.0);
      wave_run.setup_in = std::move(f);
    }
  }
  // The depth grid as read, with the structure and run-up levels.
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  // A copy, so dep0 itself keeps its values. Run-up levels are elevations and change sign to
  // become depths; they are set last and win where a cell is in both lists.
  Array2<float> d0 = w.dep0;
  for (int k = 1; k <= w.nfeat; ++k) d0(w.ifeat[k], w.jfeat[k]) = w.dfeat[k];
  for (int k = 1; k <= w.nrun; ++k) d0(w.irun[k], w.jrun[k]) = -w.zrun[k];
  const float hs = w.hs_in;
  // setup_fld is updated in place, so the neighbour at i - 1 already holds its adjusted level when
  // a cell looks at it, while the one at i + 1 does not. Another loop order would change the
  // results.
  for (int j = 1; j <= w.njs; ++j)
    for (int i = 1; i <= w.nis; ++i) {
      int I, J;
      wave_own_of(w.irot, ni0, nj0, i, j, I, J);
      const float D = std::max(-20.0f, d0(I, J));
      const float s_in = w.setup_fld(i, j);
      float S = s_in;
      const float H = w.hout_fld(i, j);
      // A cell with waves but no setup, shallower than the incident height, gets half its wave
      // height as setup and as total depth: H = 0.6 gives S = 0.3 and then R = 0.6.
      if (S == 0 && H > 0.001f && hs > w.dtot(i, j)) {
        S = 0.5f * H;
        w.setup_fld(i, j) = S;
        w.dtot(i, j) = S;
      }
      float R = S + 0.5f * H;
      if (S == 0 && H < 0.25f * hs) R = 0;
      // The run-up level is 2.5 times the setup if that exceeds S + H / 2: S = 0.2 and H = 0.5
      // give 0.5 instead of 0.45. The test uses s_in, so setup filled in just above does not
      // qualify. Side rows need a neighbour with almost no setup as well; inner rows only need
      // waves.
      if (s_in > 0.01f && i > 1 && i < w.nis) {
        if (j == 1 || j == w.njs) {
          const int jin = j == 1 ? std::min(2, w.njs) : std::max(1, w.njs - 1);
          if (w.celltype(i + 1, j) != 2 &&
              (w.setup_fld(i + 1, j) < 0.01f || w.setup_fld(i - 1, j) < 0.01f || w.setup_fld(i, jin) < 0.01f))
            R = std::max(2.5f * S, R);
        } else {
          R = H > 1e-5f ? std::max(2.5f * S, R) : 0.0f;
        }
      }
      // If the still level plus setup lies below the bed although the cell holds water, the setup
      // is raised to match the total depth. With eta_in 0.5, S 0.1, D -1.0 and dtot 0.2, S becomes
      // 0.7, and 0.5 + 0.7 - 1.0 is again 0.2.
      if (w.eta_in + S + D < 0 && w.dtot(i, j) > 0) {
        S = w.dtot(i, j) - w.eta_in - D;
        w.setup_fld(i, j) = S;
      }
      // Cells without a peak level, and runs with irunup 2, stay free of eta_in; elsewhere both
      // setup and peak level are raised by it.
      if (R < 1e-7f || w.irunup == 2) {
        wl(i, j) = R;
      } else {
        w.setup_fld(i, j) = S + w.eta_in;
        wl(i, j) = R + w.eta_in;
      }
    }
  if (w.ipass == 1) {
    WaveTextOut f;
    f.open("setup.dat", false);
    // The whole identifier travels, so the second pass writes the same label.
    const double id = w.isteer == 1 && w.itime < 10000
                          ? double(w.iidate)
                          : double(w.idate) * 100000.0 + double(w.itime);
    f.line(" " + free_int(static_cast<long long>(id)));
    auto block = [&](auto get, const char* fmt) {
      std::vector<double> v;
      // Columns and rows are written backwards, so pass 2, reading forwards, finds each value at
      // its own turned cell: with nis = 10 the first record is column 10 here and column 1 there.
      // The order of the three blocks must match the reading below.
      for (int i = w.nis; i >= 1; --i) {
        v.clear();
        for (int j = w.njs; j >= 1; --j) v.push_back(get(i, j));
        f.write(fortran_format(fmt, v));
      }
    };
    block([&](int i, int j) { return w.setup_fld(i, j); }, "(16F7.3)");
    block([&](int i, int j) { return wl(i, j); }, "(16F9.4)");
    block([&](int i, int j) { return double(w.ibrk(i, j)); }, "(16F6.0)");
  } else if (w.ipass == 2 && wave_run.setup_in.is_open()) {
    WaveTextIn& f = wave_run.setup_in;
    std::vector<float> col(w.njs);
    for (int blk = 0; blk < 3; ++blk)
      for (int r = 1; r <= w.nis; ++r) {
        if (f.read_record(col.data(), w.njs) != 0) break;
        for (int j = 1; j <= w.njs; ++j) {
          const float v = col[j - 1];
          // Setup and peak level keep the larger of the two passes; a cell that broke only in the
          // first pass is marked with 1.
          if (blk == 0) w.setup_fld(r, j) = std::max(w.setup_fld(r, j), v);
          else if (blk == 1) wl(r, j) = std::max(wl(r, j), v);
          else if (w.ibrk(r, j) < std::lround(v)) w.ibrk(r, j) = 1;
        }
      }
    f.close();
  }
}

// Turns directions from the local axes to those of the own grid, 90 degrees per step of irot. The
// fields change in place, so this must run once per solve; pass 1 returns before it, as its saved
// directions have to stay local.
void rotate_directions() {
  WAVE_GRID_DATA& w = wave;
  const float A = 90.0f * w.irot;
  for (int j = 1; j <= w.njs; ++j)
    for (int i = 1; i <= w.nis; ++i) {
      w.dir_fld(i, j) = wave_wrap_degrees(w.dir_fld(i, j) + A);
      if (w.iwet == -1 || w.iwet == -3) {
        w.dsw_fld(i, j) = wave_wrap_degrees(w.dsw_fld(i, j) + A);
        w.dsea_fld(i, j) = wave_wrap_degrees(w.dsea_fld(i, j) + A);
      }
    }
}

void field_files() {
  WAVE_GRID_DATA& w = wave;
  WAVE_UNITS& u = wave_units;
  if (w.ibk == 1) {
    u.brk.write(wave_id_record(0));
    write_block(u.brk, w.ibrk, "(16I5)");
  }
  u.wavfld.write(wave_id_record(0));
  // An iwet of -1 gives the swell and sea files, -2 the total file and -3 all three. In each file
  // the heights, periods and directions follow the identifier in that order.
  const bool tot = w.iwet < 0 && w.iwet != -1, sw = w.iwet < 0 && w.iwet != -2;
  if (tot) u.total.write(wave_id_record(1));
  if (sw) {
    u.swell.write(wave_id_record(1));
    u.sea.write(wave_id_record(1));
  }
  const bool st = w.irs >= 2 && w.kout >= 0;
  write_block(u.wavfld, w.hout_fld, "(16F7.3)");
  if (tot) write_block(u.total, w.hout_fld, "(16F7.3)");
  if (sw) {
    write_block(u.swell, w.hsw_fld, "(16F7.3)");
    write_block(u.sea, w.hsea_fld, "(16F7.3)");
  }
  if (st) write_block(u.setup, w.setup_fld, "(16F7.3)");
  // When dmax is below 1 the periods get three decimals, as one would be too coarse for short
  // waves.
  write_block(u.wavfld, w.tp_fld, w.dmax >= 1.0f ? "(16F5.1)" : "(16F7.3)");
  if (tot) write_block(u.total, w.tp_fld, "(16F5.1)");
  if (sw) {
    write_block(u.swell, w.tsw_fld, "(16F5.1)");
    write_block(u.sea, w.tsea_fld, "(16F5.1)");
  }
  if (st) write_block(u.setup, wave_run.wl_peak, "(16F9.4)");
  write_block(u.wavfld, w.dir_fld, "(16F6.1)");
  if (tot) write_block(u.total, w.dir_fld, "(16F6.1)");
  if (sw) {
    write_block(u.swell, w.dsw_fld, "(16F6.1)");
    write_block(u.sea, w.dsea_fld, "(16F6.1)");
  }
  if (st && u.setup.is_open()) {
    Array2<float> d(w.nis, w.njs);
    // The direction block of "setup.wav" also carries the sign of the setup: a cell with negative
    // setup has its direction turned back by 180 degrees, so 30 becomes -150. The result is not
    // wrapped again.
    for (int j = 1; j <= w.njs; ++j)
      for (int i = 1; i <= w.nis; ++i)
        d(i, j) = w.dir_fld(i, j) - 90.0f + 90.0f * (w.setup_fld(i, j) < 0 ? -1.0f : 1.0f);
    write_block(u.setup, d, "(16F6.0)");
  }
}

// Writes one summary record per selected point, and its spectrum too when kout is positive. It
// comes after rotate_directions, so the directions refer to the own grid. A point outside the
// local grid is left out.
void selected_points() {
  WAVE_GRID_DATA& w = wave;
  if (w.kout == 0 || w.ixmdf == 2) return;
  const int n = std::abs(w.kout);
  const std::string pre = id_prefix();
  for (int k = 1; k <= n; ++k) {
    const int io = w.kout_i[k], jo = w.kout_j[k];
    int i, j;
    wave_local_of(w.irot, w.nis, w.njs, io, jo, i, j);
    if (i < 1 || i > w.nis || j < 1 || j > w.njs) continue;
    if (w.kout > 0) {
      std::vector<double> v = id_items();
      v.insert(v.end(), {double(io), double(jo), double(90 * w.irot), double(w.hout_fld(i, j))});
      wave_units.selspc.write(fortran_format("(" + pre + ",3I5,F8.3)", v) + point_spectrum(k));
    }
    // q stays 0 unless a current is present or the point is a listed run-up cell, and the point
    // itself is wet.
    double q = 0;
    bool qual = w.icur > 0;
    for (int r = 1; r <= w.nrun && !qual; ++r) qual = w.irun[r] == io && w.jrun[r] == jo;
    if (w.dtot(i, j) > 0.001f && qual) {
      double s = 0;
      int c = 0;
      // The mean covers up to 15 columns ending at the point, fewer near the first column, and
      // leaves out nearly dry cells. With a current each term is depth times speed; otherwise it
      // is a formula in height and period with a larger factor in breaking cells. Both have the
      // unit of a discharge per width.
      for (int cc = std::max(1, i - 14); cc <= i; ++cc) {
        if (w.dtot(cc, j) < 0.01f) continue;
        if (w.icur > 0)
          s += w.dtot(cc, j) * std::sqrt(w.ucur(cc, j) * w.ucur(cc, j) + w.vcur(cc, j) * w.vcur(cc, j));
        else
          s += (w.ibrk(cc, j) != 0 ? 2.2 : 0.18) * std::pow(w.grav, 0.55) *
               std::pow(w.hout_fld(cc, j), 1.45) * std::pow(w.tp_fld(cc, j), 0.1);
        ++c;
      }
      q = c ? s / c : 0.0;
    }
    std::vector<double> v = id_items();
    v.insert(v.end(), {double(io), double(jo), w.hout_fld(i, j), w.tp_fld(i, j), w.dir_fld(i, j),
                       w.hsw_fld(i, j), w.tsw_fld(i, j), w.dsw_fld(i, j), w.hsea_fld(i, j),
                       w.tsea_fld(i, j), w.dsea_fld(i, j), double(w.ibrk(i, j)),
                       wave_run.wl_peak(i, j), q});
    wave_units.selhts.write(fortran_format(
        "(" + pre + ",2(1X,I4),F7.3,F6.2,F7.1,2(1X,F7.2,F6.2,F7.1),I6,F7.3,3F7.2)", v));
  }
}

}  // namespace

// The conditions match those in selected_points. The spectra file is started anew at each call,
// while the heights file is continued unless fresh_selhts is set.
void WAVE_OPEN_SELECTED() {
  WAVE_GRID_DATA& w = wave;
  if (std::abs(w.kout) > 0 && w.ixmdf != 2) {
    if (w.kout > 0) open_with_header(wave_units.selspc, w.files[6], false, false);
    open_with_header(wave_units.selhts, w.files[5], !wave_run.fresh_selhts, false);
  }
}

void WAVE_OPEN_OUTPUTS() {
  WAVE_GRID_DATA& w = wave;
  WAVE_UNITS& u = wave_units;
  if (w.nnest != 0) open_with_header(u.nest, w.files[7], false, false);
  // A coupled run sets irs itself, and this has to come before the force and setup files below,
  // which are opened according to it.
  if (wave_coupled()) w.irs = w.nrun > 0 ? 2 : 1;
  if (w.ixmdf == 0) open_with_header(u.wavfld, w.files[4], false, true);
  if (w.ixmdf <= 0) {
    if (w.ibk > 0) open_with_header(u.brk, w.files[8], false, true);
    // The presence of these files selects the output, and "swell.wav" wins if both exist. The
    // tests must come before the files are opened, since opening creates them.
    if (file_exists("total.wav")) w.iwet = -2;
    if (file_exists("swell.wav")) w.iwet = -3;
    int cycle = 0;
    w.isteer = wave_steer_name(w.sim_name, cycle) ? 1 : 0;
    w.iidate = w.isteer ? cycle : 0;
    // Without steering, or in its first cycle, the files start new with a header; later cycles
    // append without one.
    const bool fresh = w.isteer == 0 || wave_cycle1_name(w.sim_name);
    if (w.iwet < 0) {
      if (w.iwet != -1) open_with_header(u.total, "total.wav", !fresh, fresh);
      if (w.iwet != -2) {
        open_with_header(u.swell, "swell.wav", !fresh, fresh);
        open_with_header(u.sea, "sea.wav", !fresh, fresh);
      }
    }
    if (w.ixmdf == 0 && w.kout >= 0 && w.irs > 0) {
      open_with_header(u.rads, w.files[9], false, true);
      if (w.irs >= 2) {
        if (w.iwet == -2) {
          if (w.isteer == 0) open_with_header(u.setup, "setup.wav", false, true);
          else if (fresh) open_with_header(u.setup, w.files[19], false, true);
          else open_with_header(u.setup, "setup.wav", true, false);
        } else {
          open_with_header(u.setup, "setup.wav", false, true);
        }
      }
    }
  }
  WAVE_OPTIONS_OUTPUT_RESETS();
}

// Brings an angle into the range above -180 up to and including 180: 190 becomes -170, and -180
// becomes 180.
float wave_wrap_degrees(float d) {
  double a = std::fmod(static_cast<double>(d), 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return static_cast<float>(a);
}

// Brings an angle into the range from 0 to below 360, so -90 becomes 270.
float wave_compass_degrees(float d) {
  double a = std::fmod(static_cast<double>(d), 360.0);
  if (a < 0.0) a += 360.0;
  // a direction a rounding below north is north, not 360
  if (a >= 360.0 - 1e-3) a = 0.0;
  return static_cast<float>(a);
}

// Turns the force vector by 90 degrees per step of irot, the same turn rotate_directions gives the
// angles: with irot 1, a local force (1, 0) becomes (0, 1).
std::pair<float, float> wave_force_own(int i, int j) {
  const WAVE_GRID_DATA& w = wave;
  const float fx = w.wfx(i, j), fy = w.wfy(i, j);
  switch (w.irot) {
    case 1: return {-fy, fx};
    case 2: return {-fx, -fy};
    case 3: return {fy, -fx};
    default: return {fx, fy};
  }
}

// Runs once after each pass, and the order of the calls matters, as each step works on fields the
// previous ones changed. Pass 1 writes only the nest spectra and "setup.dat"; the field and point
// records wait for the merged results of pass 2.
void WAVE_OUT_ASCII() {
  WAVE_GRID_DATA& w = wave;
  // Without local dimensions the sizes NI and NJ are used, so the loops below still cover the
  // grid.
  if (w.nis < 1 || w.njs < 1) {
    w.nis = w.NI;
    w.njs = w.NJ;
  }
  nest_spectra();
  combine_fields();
  block_heights();
  wave_pts();
  uniform_fields();
  if (w.ipass != 1 && w.ixmdf == 0) {
    if (w.ibk > 1) {
      wave_units.brk.write(wave_id_record(0));
      write_list_block(wave_units.brk, w.dbrk_fld);
    }
    // Each row holds the two force components of a cell side by side, already turned to the own
    // grid's axes.
    if (w.kout >= 0 && w.irs > 0) {
      wave_units.rads.write(wave_id_record(0));
      std::vector<double> v;
      for_rows([&](const std::vector<std::pair<int, int>>& cells) {
        v.clear();
        for (auto [i, j] : cells) {
          auto [a, b] = wave_force_own(i, j);
          v.push_back(a);
          v.push_back(b);
        }
        wave_units.rads.write(list_record(v));
      });
    }
  }
  peak_level_and_setup();
  if (w.ipass == 1) {
    for (int j = 1; j <= w.njs; ++j)
      for (int i = 1; i <= w.nis; ++i) {
        // The reflected energy of pass 1 is already contained in h1st_fld, so the reflected fields
        // are reset before the next pass.
        w.hb_fld(i, j) = 0;
        w.db_fld(i, j) = 0;
        w.tb_fld(i, j) = w.tp_in;
      }
    return;
  }
  rotate_directions();
  if (w.ixmdf <= 0) field_files();
  selected_points();
}

}  // namespace vrx
