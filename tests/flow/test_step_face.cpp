// The step-face rule's quick test for drowned faces against the rule worked
// out in full, face by face: the same depth, level and drowned share to the
// bit, on flat faces, on steps up and down from either side, free, partly
// free and drowned, and at the edges between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "flow/flow_imp.h"

namespace vrx::test {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The rule with no shortcut: which cell stands on the lower bed, that
// cell's water over the crest, and the free, partly free or drowned face.
StepFace full_rule(float hk, float pk, float eta_i, float eta_j, float zb_i, float zb_j, float grav, float md) {
  if (zb_i == zb_j) return {hk, pk, 1.0f};
  const bool below = zb_i < zb_j;
  const float crest = below ? zb_j : zb_i;
  const float low = (below ? eta_i : eta_j) - crest;
  if (low >= md) return {hk, pk, 1.0f};
  const float over = std::max(std::max(eta_i, eta_j) - crest, kFilmFraction * md);
  const float s = std::max(low, 0.0f) / md;
  const float free = std::min(hk, over + std::max(low, 0.0f));
  const float level = below ? grav * eta_i : std::max(pk, grav * crest);
  return {free + s * (hk - free), level + s * (pk - level), s};
}

TEST(StepFace, QuickDrownedTestGivesTheFullRule) {
  const float grav = 9.806f, md = 0.05f;
  const struct {
    float zb_i, zb_j;
    const char* name;
  } beds[] = {{-2.0f, -2.0f, "flat"},
              {-2.0f, -0.4f, "the cell below a ledge"},
              {-0.4f, -2.0f, "the cell on a ledge"},
              {0.3f, std::nextafter(0.3f, 1.0f), "a step of one rounding"},
              {-1.0f, -0.97f, "a step lower than the minimum depth"}};
  int free = 0, partly = 0, drowned = 0;
  for (const auto& b : beds) {
    SCOPED_TRACE(b.name);
    const float crest = std::max(b.zb_i, b.zb_j), low_bed = std::min(b.zb_i, b.zb_j);
    // Levels of either cell from its own bed to two metres above the
    // crest, finely around the crest and its first minimum depth, with the
    // rounding neighbours of the drowned edge.
    float levels[96];
    int n = 0;
    for (int k = 0; k < 40; ++k) levels[n++] = crest - 2.0f * md + 0.1f * md * static_cast<float>(k);
    for (const float x : {crest + md, crest, low_bed, crest + 2.0f})
      for (const float y : {std::nextafter(x, -10.0f), x, std::nextafter(x, 10.0f)}) levels[n++] = y;
    for (int k = 0; k < 8; ++k) levels[n++] = low_bed + 0.3f * static_cast<float>(k);
    for (int a = 0; a < n; ++a)
      for (int c = 0; c < n; ++c) {
        const float eta_i = std::max(levels[a], b.zb_i), eta_j = std::max(levels[c], b.zb_j);
        for (const float hk : {0.02f, 0.7f, 3.0f}) {
          const float pk = grav * (0.5f * (eta_i + eta_j) + 0.01f);
          const StepFace want = full_rule(hk, pk, eta_i, eta_j, b.zb_i, b.zb_j, grav, md);
          const StepFace got = STEP_FACE(hk, pk, eta_i, eta_j, b.zb_i, b.zb_j, grav, md);
          const std::string at = "levels " + std::to_string(eta_i) + ", " + std::to_string(eta_j) + ", hk " +
                                 std::to_string(hk);
          ASSERT_EQ(bits(got.hk), bits(want.hk)) << at;
          ASSERT_EQ(bits(got.seen), bits(want.seen)) << at;
          ASSERT_EQ(bits(got.drowned), bits(want.drowned)) << at;
          free += want.drowned == 0.0f;
          partly += want.drowned > 0.0f && want.drowned < 1.0f;
          drowned += want.drowned == 1.0f && b.zb_i != b.zb_j;
        }
      }
  }
  // The table reaches every kind of step face.
  EXPECT_GT(free, 0);
  EXPECT_GT(partly, 0);
  EXPECT_GT(drowned, 0);
}

}  // namespace
}  // namespace vrx::test
