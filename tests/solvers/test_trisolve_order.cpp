// The triangular solve with the incomplete factors, bit for bit the sweeps
// written out in their order of operations (each row's products in two
// interleaved chains, their sum taken from the right-hand side, the backward
// rows times the reciprocal pivot), then each value put in its grid column:
// with and without exchanged columns, the result in place of y or apart,
// scaled or not, at one thread and several, with signed zeros and a NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "solvers/solver_test_grids.h"

namespace vrx::test::trisolve_order {
namespace {

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// x = (LU)^-1 y from the factors of solver.ilu, the sweeps written out.
std::vector<float> written_out(const std::vector<float>& y) {
  const ILU_FACTORS& f = solver.ilu;
  const int n = grid_sizes.NCELLS;
  std::vector<float> t(static_cast<std::size_t>(n));
  auto row_sum = [&](int b, int e) {
    float s0 = 0.0f, s1 = 0.0f;
    int k = b;
    for (; k + 1 < e; k += 2) {
      s0 += f.iluval(k) * t[static_cast<std::size_t>(f.iluidx(k) - 1)];
      s1 += f.iluval(k + 1) * t[static_cast<std::size_t>(f.iluidx(k + 1) - 1)];
    }
    if (k < e) s0 += f.iluval(k) * t[static_cast<std::size_t>(f.iluidx(k) - 1)];
    return s0 + s1;
  };
  for (int i = 1; i <= n; ++i)
    t[static_cast<std::size_t>(i - 1)] = y[static_cast<std::size_t>(i - 1)] - row_sum(f.iluidx(i), f.iluustart(i));
  for (int i = n; i >= 1; --i)
    t[static_cast<std::size_t>(i - 1)] =
        (t[static_cast<std::size_t>(i - 1)] - row_sum(f.iluustart(i), f.iluidx(i + 1))) * f.iluval(i);
  if (!f.permuted) return t;
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int j = 1; j <= n; ++j) x[static_cast<std::size_t>(f.iperm(j) - 1)] = t[static_cast<std::size_t>(j - 1)];
  return x;
}

class TriSolveOrder : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

TEST_F(TriSolveOrder, IsTheSweepsWrittenOut) {
  struct Case {
    const char* name;
    int nx, ny;
    bool exchange;
  };
  // A row coupled to its east neighbour more strongly than to itself makes
  // the factorisation exchange columns.
  const Case kCases[] = {
      {"plain", 40, 37, false},
      {"column exchange", 40, 37, true},
  };
  for (const Case& c : kCases) {
    make_cartesian_grid(c.nx, c.ny);
    use_solver(4);
    const int strong = 5 * c.nx + 9;
    TestSystem sys = assemble(
        [&](int k, int i, int) { return c.exchange && i == strong && k == 2 ? 10.0f : 1.0f; },
        [&](int i) { return c.exchange && i == strong ? 8.0f : -0.5f; });
    factorise(sys);
    ASSERT_EQ(solver.ilu.permuted, c.exchange) << c.name;
    const int n = grid_sizes.NCELLS;
    for (bool with_nan : {false, true}) {
      std::vector<float> y(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        y[static_cast<std::size_t>(i)] = std::ldexp(std::sin(0.37f * static_cast<float>(i)), i * 7 % 23 - 11);
      for (int i = 3; i < n; i += 17) y[static_cast<std::size_t>(i)] = i % 2 ? -0.0f : 0.0f;
      if (with_nan) y[static_cast<std::size_t>(n - 40)] = std::numeric_limits<float>::quiet_NaN();
      const float scale = -0.75f;
      std::vector<float> ys(y);
      for (float& v : ys) v *= scale;
      const std::vector<float> want = written_out(y), want_scaled = written_out(ys);
      for (int nt : {1, 3}) {
        SCOPED_TRACE(std::string(c.name) + (with_nan ? ", NaN" : "") + ", threads " + std::to_string(nt));
        with_threads(nt, [&] {
          std::vector<float> x(static_cast<std::size_t>(n), 7.0f), in_place(y), scaled(y),
              scaled_x(static_cast<std::size_t>(n), 7.0f);
          ILU_TRISOLVE(n, y.data(), x.data());
          ILU_TRISOLVE(n, in_place.data(), in_place.data());
          ILU_TRISOLVE_SCALED(n, scale, scaled.data(), scaled_x.data());
          int differ = 0;
          for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            differ += !same_bits(x[i], want[i]) + !same_bits(in_place[i], want[i]) +
                      !same_bits(scaled_x[i], want_scaled[i]) + !same_bits(scaled[i], ys[i]);
          EXPECT_EQ(differ, 0);
        });
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test::trisolve_order
