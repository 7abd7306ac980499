// Solver-failure report.
#include "program/solver_dump.h"

#include <string>
#include <vector>

#include "coupling/steering.h"
#include "grid/grid_data.h"
#include "base/diag.h"
#include "coupling/coupling.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "sediment/sed_data.h"
#include "base/text_format.h"

namespace vrx {

namespace {

// A value of a field at index i, or "-" where the field has no such entry
// (not allocated in this run): the report must never read outside an array.
template <class T>
std::string at(const Array1<T>& a, long i) {
  // The index is one-based. Testing i < 1 first keeps a negative i from wrapping to a huge value
  // in the cast, and an array of size 0 fails the second test for every i, so it yields "-".
  if (i < 1 || static_cast<std::size_t>(i) > a.size()) return "-";
  if constexpr (std::is_integral_v<T>) return free_int(a(i));
  else if constexpr (std::is_same_v<T, double>) return free_double(a(i));
  else return free_real(a(i));
}
// The arguments follow the array's own index order, not a fixed meaning: face arrays are read as
// (face, cell), while the sediment arrays are read as (cell, class) or (cell, layer), so there the
// cell number arrives as k.
template <class T>
std::string at(const Array2<T>& a, long k, long i) {
  if (k < 1 || i < 1 || static_cast<std::size_t>(k) > a.n1() ||
      static_cast<std::size_t>(i) > a.n2())
    return "-";
  if constexpr (std::is_integral_v<T>) return free_int(a(k, i));
  else return free_real(a(k, i));
}

// One free-format record: values separated by one blank, after a blank.
std::string rec(const std::vector<std::string>& values) {
  // Two values "1" and "0" give " 1 0". An empty list gives an empty string, so a cell without
  // faces still gets a line under its label.
  std::string s;
  for (const auto& v : values) s += " " + v;
  return s;
}

// Gathers the report in print order. Nothing is output from here; dump joins the lines at its end,
// so label and value lines must be added in the order they are to be read.
struct Report {
  std::vector<std::string> lines;
  void label(std::string_view l) { lines.push_back(free_line(l)); }
  void values(const std::vector<std::string>& v) { lines.push_back(rec(v)); }
  void pair(std::string_view l, const std::vector<std::string>& v) {
    label(l);
    values(v);
  }
};

// Builds the report for cell i, the index used for every array here. The code picks the heading,
// and code 4 also adds the sediment section. A negative sed_iteration means the caller gave none.
void dump(int i, int code, int sed_iteration) {
  Report r;
  const int iter = flow_clock.FLOW_ITER;
  // As the first line is empty, the joined text begins with a line break and the heading starts on
  // a line of its own.
  r.lines.emplace_back("");
  switch (code) {
    case 1: r.lines.emplace_back("ERROR in solving the pressure equation"); break;
    case 2: r.lines.emplace_back("ERROR in solving the U-momentum equation"); break;
    case 3: r.lines.emplace_back("ERROR in solving the V-momentum equation"); break;
    case 4: r.lines.emplace_back("ERROR in solving the sediment transport equation"); break;
    case 5: r.lines.emplace_back("ERROR in solving the salinity transport equation"); break;
    // Any other code gets no heading, but the flow section is still reported.
    default: break;
  }
  r.lines.push_back(free_line("Flow Iteration: " + free_int(iter)));
  // The printed cell number goes through CELL_ACT2FULL when that map covers i, else it is i
  // itself. It can therefore differ from the index i behind the values below.
  const bool has_map = !grid.CELL_ACT2FULL.empty() && i >= 1 &&
                       static_cast<std::size_t>(i) <= grid.CELL_ACT2FULL.size();
  r.lines.push_back(free_line("Cell ID: " + (has_map ? free_int(grid.CELL_ACT2FULL(i))
                                                     : free_int(i))));
  if (grid_settings.MESH_TYPE == MESH_CARTESIAN) {
    r.lines.push_back(free_line("Global Coordinates: " + at(grid.xglob, i) + " " +
                                at(grid.yglob, i)));
    r.lines.push_back(free_line(" i: " + at(grid.CELL_I, i) + ", j: " + at(grid.CELL_J, i)));
  } else {
    r.lines.push_back(free_line("Global Coordinates: " + at(grid.x, i) + " " + at(grid.y, i)));
  }

  // Flow section.
  const FLOW_STATE& f = flow;
  const long nmax = static_cast<long>(grid.cell2cell.n1());
  long nf = 0;
  if (i >= 1 && static_cast<std::size_t>(i) <= grid.ncface.size()) nf = grid.ncface(i);
  // The face count is capped at the first extent of cell2cell, so the loops over k stay within its
  // rows: a count of 6 with an extent of 4 gives 4. For an i outside ncface it stays 0 and the
  // face rows are empty.
  if (nf > nmax) nf = nmax;
  std::vector<long> nbs;
  for (long k = 1; k <= nf; ++k)
    nbs.push_back(static_cast<std::size_t>(i) <= grid.cell2cell.n2() ? grid.cell2cell(k, i) : 0);
  // Keeps the order of the faces, so the third value in a neighbour row belongs to the same face
  // as the third value in the flux or acoef row. A neighbour number of 0 makes at() print "-".
  auto over_nbs = [&](auto&& get) {
    std::vector<std::string> v;
    for (long nb : nbs) v.push_back(get(nb));
    return v;
  };
  auto over_faces = [&](const Array2<float>& a) {
    std::vector<std::string> v;
    for (long k = 1; k <= nf; ++k) v.push_back(at(a, k, i));
    return v;
  };
  // The product is formed before formatting, so at() cannot guard this read and the same bounds
  // test is repeated here.
  std::string p_over_g = "-";
  if (i >= 1 && static_cast<std::size_t>(i) <= f.p.size())
    p_over_g = free_real(f.p(i) * flow_settings.gravinv);
  r.pair("iwet(i),iwet1(i)", {at(f.iwet, i), at(f.iwet1, i)});
  r.pair("u(i),v(i),uv(i),u1(i),v1(i)",
         {at(f.u, i), at(f.v, i), at(f.uv, i), at(f.u1, i), at(f.v1, i)});
  r.pair("zb(i),p(i)*gravinv,pp(i),h(i),h1(i)",
         {at(grid.zb, i), p_over_g, at(f.pp, i), at(f.h, i), at(f.h1, i)});
  r.pair("cell2cell(1:ncface(i),i)", over_nbs([](long nb) { return free_int(nb); }));
  r.pair("iwet(cell2cell(1:ncface(i),i))", over_nbs([&](long nb) { return at(f.iwet, nb); }));
  r.pair("pp(cell2cell(1:ncface(i),i)", over_nbs([&](long nb) { return at(f.pp, nb); }));
  r.pair("h(cell2cell(1:ncface(i),i)", over_nbs([&](long nb) { return at(f.h, nb); }));
  r.pair("p(cell2cell(1:ncface(i),i)", over_nbs([&](long nb) { return at(f.p, nb); }));
  r.pair("(flux(k,i),k=1,ncface(i))", over_faces(f.flux));
  r.pair("(acoef(k,i),k=1,ncface(i))", over_faces(f.acoef));
  r.pair("(hk(k,i),k=1,ncface(i))", over_faces(f.hk));
  r.pair("(dsxy(k,i),k=1,ncface(i))", over_faces(grid.dsxy));
  r.pair("(visk(k,i),k=1,ncface(i))", over_faces(f.visk));
  r.pair("su(i),sp(i)", {at(f.su, i), at(f.sp, i)});
  r.pair("cfrict(i)", {at(fric.cfrict, i)});
  r.pair("vis(i),uelwc(i)", {at(f.vis, i), at(fric.uelwc, i)});
  r.pair("dpx(i),dpy(i)", {at(f.dpx, i), at(f.dpy, i)});
  r.pair("dppx(i),dppy(i)", {at(f.dppx, i), at(f.dppy, i)});
  r.pair("dux(i),duy(i),dvx(i),dvy(i)", {at(f.dux, i), at(f.duy, i), at(f.dvx, i), at(f.dvy, i)});

  // Sediment section.
  if (code == 4) {
    const SED_CELL_DATA& s = sed_cell;
    const int nsed = sed_params.nsed;
    // An iteration of 0 is a given value and is printed as 0; only a negative one falls back to
    // the flow iteration.
    r.label("Sediment Iteration: " + free_int(sed_iteration >= 0 ? sed_iteration : iter));
    if (sed_params.singlesize) {
      r.pair("alphat(i),dzb(i)", {at(s.alphat, i), at(s.dzb, i)});
      r.pair("wsfall(1),varsigma(i,1),Sb(i,1)",
             {at(sed_class.wsfall, 1), at(s.varsigma, i, 1), at(s.Sb, i, 1)});
      r.pair("btk(i,1),btk1(i,1)", {at(s.btk, i, 1), at(s.btk1, i, 1)});
      r.pair("CtstarP(i,1),Ctkstar(i,1)", {at(s.CtstarP, i, 1), at(s.Ctkstar, i, 1)});
      r.pair("Ctk(i,1),Ctk1(i,1)", {at(s.Ctk, i, 1), at(s.Ctk1, i, 1)});
    } else {
      // One value per size class, 1 to nsed, for arrays indexed (cell, class).
      auto classes = [&](const Array2<float>& a) {
        std::vector<std::string> v;
        for (int ks = 1; ks <= nsed; ++ks) v.push_back(at(a, i, ks));
        return v;
      };
      std::vector<std::string> ws;
      for (int ks = 1; ks <= nsed; ++ks) ws.push_back(at(sed_class.wsfall, ks));
      r.pair("alphat(i)", {at(s.alphat, i)});
      r.pair("(wsfall(ks),ks=1,nsed)", ws);
      r.pair("(Sb(i,ks),ks=1,nsed)", classes(s.Sb));
      r.pair("(varsigma(i,ks),ks=1,nsed)", classes(s.varsigma));
      r.pair("(CtstarP(i,ks),ks=1,nsed)", classes(s.CtstarP));
      r.pair("(btk(i,ks),ks=1,nsed)", classes(s.btk));
      r.pair("(btk1(i,ks),ks=1,nsed)", classes(s.btk1));
      r.pair("(Ctk(i,ks),ks=1,nsed)", classes(s.Ctk));
      r.pair("(Ctk1(i,ks),ks=1,nsed)", classes(s.Ctk1));
      r.pair("dzb(i)", {at(s.dzb, i)});
      r.pair("(dzbk(i,ks),ks=1,nsed)", classes(s.dzbk));
      // Only the bed layers that exist are shown.
      const int nlay = sed_params.nlay;
      // Stands in for a layer that pbk does not hold: being empty, it makes at() give "-" for each
      // class.
      const Array2<float> none;
      for (int lay = 1; lay <= 2 && lay <= nlay; ++lay) {
        // Layers count from 1 but pbk from 0, so layer 2 is pbk[1]. The size is tested before the
        // element is touched.
        const Array2<float>& pb = static_cast<std::size_t>(lay) <= s.pbk.size() ? s.pbk[lay - 1] : none;
        r.pair("(pbk(i,ks," + std::to_string(lay) + "),ks=1,nsed)", classes(pb));
      }
      r.pair("(pbk1(i,ks),ks=1,nsed)", classes(s.pbk1));
      for (int lay = 1; lay <= 2 && lay <= nlay; ++lay) {
        const std::string l = std::to_string(lay);
        r.pair("db(i," + l + "),db1(i," + l + ")", {at(s.db, i, lay), at(s.db1, i, lay)});
      }
      r.pair("(rsk(i,ks),ks=1,nsed)", classes(s.rsk));
    }
  }

  // Wave section, in runs with waves.
  if (steering.run_mode > 2) {
    const WAVE_FORCING& w = wave_forcing;
    r.pair("Whgt(i),Wper(i),Wlen(i)", {at(w.Whgt, i), at(w.Wper, i), at(w.Wlen, i)});
    r.pair("wavestrx(i),wavestry(i)", {at(w.wavestrx, i), at(w.wavestry, i)});
    r.pair("wunitx(i),wunity(i)", {at(w.wunitx, i), at(w.wunity, i)});
    r.pair("Worb(i),Worbrep(i)", {at(w.Worb, i), at(w.Worbrep, i)});
    r.pair("us(i),vs(i)", {at(f.us, i), at(f.vs, i)});
  }

  // The whole report as one message: it is written whole, screen first.
  std::string text;
  // Line breaks go between lines only, so three lines get two breaks and the text ends without
  // one. The text is local to the call, which leaves just the message itself to be serialised
  // between threads.
  for (std::size_t k = 0; k < r.lines.size(); ++k) {
    if (k) text += '\n';
    text += rtrim(r.lines[k]);
  }
  // Whole reports from worker threads, one after the other.
#pragma omp critical(solver_dump_report)
  DIAG_MESSAGE(text);
}

}  // namespace

// Passes -1 as the mark for no sediment iteration, so a code 4 report shows the flow iteration in
// its place.
void DIAG_SOLVER_DUMP(int cell, int code) { dump(cell, code, -1); }
void DIAG_SOLVER_DUMP(int cell, int code, int sed_iteration) { dump(cell, code, sed_iteration); }

}  // namespace vrx
