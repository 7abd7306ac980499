// The coupling's run state that a hot-start file carries, so that a
// continued run makes the wave runs (or reads the dataset records) the
// uninterrupted run would make, at the same times and with the same fields.
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "coupling/steering_arrays.h"
#include "wave/wave_grid_data.h"

namespace vrx {

std::vector<STEERING_RAW> STEERING_CARRIED_CLOCK() {
  STEERING_DATA& s = steering;
  std::vector<STEERING_RAW> v;
  v.push_back({"steering_counter", nullptr, &s.steering_counter, 1});
  v.push_back({"last_steer_time", &s.last_steer_time, nullptr, 1});
  v.push_back({"next_steer_time", &s.next_steer_time, nullptr, 1});
  v.push_back({"tide_flow_time", &s.tide_flow_time, nullptr, 1});
  v.push_back({"tide_wave_time", &s.tide_wave_time, nullptr, 1});
  return v;
}

std::vector<STEERING_RAW> STEERING_CARRIED_FIELDS() {
  std::vector<STEERING_RAW> v;
  auto add1 = [&v](const std::string& name, Array1<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, a.size()});
  };
  auto add2 = [&v](const char* name, Array2<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, a.n1() * a.n2()});
  };
  // The fields the flow read at the last step and the blend's two ends; the
  // wet record since the last wave run and the current sent to the waves.
  WAVE_FORCING& w = wave_forcing;
  add1("Whgt", w.Whgt), add1("Wper", w.Wper), add1("Wlen", w.Wlen), add1("wavestrx", w.wavestrx);
  add1("wavestry", w.wavestry), add1("wunitx", w.wunitx), add1("wunity", w.wunity), add1("Worb", w.Worb);
  add1("Worbrep", w.Worbrep), add1("wdiss", w.wdiss), add1("wbrk", w.wbrk), add1("Wang", w.Wang);
  add1("roller", w.roller), add1("Wwet", w.Wwet), add1("ucur", w.ucur), add1("vcur", w.vcur);
  for (const WAVE_BLENDED_FIELD& f : wave_blended_fields()) {
    add1((std::string(f.name) + "_last").c_str(), *f.last);
    add1((std::string(f.name) + "_next").c_str(), *f.next);
  }
  // The roller's fields on the wave grid start the next solve; its
  // stresses and dissipation on the flow cells stand until then.
  ROLLER_DATA& r = roller_data;
  add2("roller_energy", r.roller_energy), add2("roller_diss", r.roller_diss);
  add2("roller_strx", r.roller_strx), add2("roller_stry", r.roller_stry);
  ROLLER_FLOW_FIELDS& rf = roller_flow;
  add1("rollstrx", rf.rollstrx), add1("rollstry", rf.rollstry), add1("rolldiss", rf.rolldiss);
  return v;
}

std::vector<STEERING_RAW> STEERING_CARRIED_BED() {
  std::vector<STEERING_RAW> v;
  auto add2 = [&v](const char* name, Array2<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, a.n1() * a.n2()});
  };
  // The wave model's exchange depth: each wave run over a moving bed
  // overwrites it at the wave cells the flow covers, and the cells it did
  // not reach keep what earlier runs left there. The flow's bed on the wave
  // grid goes with it.
  add2("wave_dep0", wave.dep0), add2("wg_dep", steering_wave.wg_dep);
  return v;
}

}  // namespace vrx
