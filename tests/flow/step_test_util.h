// Set-up and time loop of the implicit-step tests: the set-up of a flow run
// on a grid made by the FlowTest fixture, an initial water surface set where
// an initial condition is read, and a loop of whole steps (clock advance,
// FLOW_IMP, FLOW_UPDATE).
#pragma once
#include <functional>

#include "flow/flow_test_util.h"

namespace vrx::test {

class StepTest : public FlowTest {
 public:
  void TearDown() override;
  // Cards and set-up (init), gradient operators, then the surface eta0(i)
  // (m) on every active cell (none: level 0), then the first quantities of
  // the run (wet/dry, face bed, gradients, fluxes, friction, viscosity).
  void start(const std::string& cards, const std::function<float(int)>& eta0 = nullptr);
  // One whole step; `after` runs after FLOW_IMP and before FLOW_UPDATE.
  void step();
  // Steps until the model time reaches t_end seconds.
  void run_until(double t_end, const std::function<void()>& each = nullptr);
  // Water volume sum of areap (p/g - zb) over the wet active cells, in double.
  static double wet_volume();
  // Water volume of every active cell, wet or dry: sum of areap (p/g - zb)
  // in double (dry land starts with its level at its bed).
  static double total_volume();
};

}  // namespace vrx::test
