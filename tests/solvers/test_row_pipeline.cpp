// The pipelined row loop on a recurrence with dependencies inside a block
// and on the block before it: the result is the serial one on any number of
// threads, also when the pipeline is abandoned part way and the serial loop
// finishes the rows left.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "solvers/row_pipeline.h"

namespace vrx::solver_detail {
namespace {

// x(o) = x(o-1) * 0.5 + x(o-width+3) * 0.25 + o: a five-point-like stencil
// of a grid of `width` cells per line, with a dependency 3 cells ahead on
// the line below.
double step(const std::vector<double>& x, int o, int width) {
  double v = static_cast<double>(o);
  if (o >= 1) v += 0.5 * x[o - 1];
  if (o - width + 3 >= 0) v += 0.25 * x[o - width + 3];
  return v;
}

TEST(RowPipeline, EqualsTheSerialRecurrenceAlsoWhenAbandoned) {
  const int width = 40, n = 40 * 37;
  std::vector<double> ref(n);
  for (int o = 0; o < n; ++o) ref[o] = step(ref, o, width);
  for (int nt : {2, 3, 4}) {
    for (int abandon_at : {-1, 5, 600, n - 10}) {
      SCOPED_TRACE(std::to_string(nt) + " threads, abandoned at " + std::to_string(abandon_at));
      std::vector<double> x(n, -1.0);
      RowPipeline p;
      p.setup(n, width);
      p.slack = 4;
      ASSERT_TRUE(p.worthwhile(nt));
      omp_set_num_threads(nt);
      const bool whole = pipeline_run(p, 3, [&](int o, PipelineWaiter& w, int) {
        if (o == abandon_at) {
          p.abandoned.store(true);  // as a wait that timed out would
          return false;
        }
        const int lo = (o / width) * width;
        if (o - width + 3 >= 0 && o - width + 3 < lo && !w.wait_for(o - width + 3)) return false;
        if (o >= 1 && o - 1 < lo && !w.wait_for(o - 1)) return false;
        x[o] = step(x, o, width);
        return true;
      });
      // Without a forced stop the pipeline may still give up on a crowded
      // machine (a wait beyond 2 ms); the result is the same either way.
      if (abandon_at >= 0) {
        EXPECT_FALSE(whole);
      }
      if (!whole) pipeline_finish(p, [&](int o) { x[o] = step(x, o, width); });
      for (int o = 0; o < n; ++o) ASSERT_EQ(x[o], ref[o]) << "row " << o;
    }
  }
}

}  // namespace
}  // namespace vrx::solver_detail
