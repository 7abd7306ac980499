// Defaults of the sediment settings.
#include "sediment/sed_data.h"

#include <utility>

namespace vrx {

// Works by saving a few fields in locals, overwriting the whole global with a fresh SED_PARAMS and
// putting the saved fields back. Values the cards have already written to other settings are lost,
// so it must run before the cards are read.
void SED_DEFAULTS() {
  SED_PARAMS& p = sed_params;
  // Kept: the fields without a default and the cell-string path lists.
  const float grain = p.CONSTANT_GRAIN_SIZE, mix = p.SEDIMENT_CONSTANT_MIX_COEFFICIENT;
  const float inflow = p.SEDIMENT_INFLOW_TRANSPORT_RATE;
  // Moving avoids copies; the emptied members are not read again before the reset replaces them.
  std::string alf = std::move(p.ADAPTATION_LENGTH_DATASET_FILE), alp = std::move(p.ADAPTATION_LENGTH_DATASET_PATH);
  std::string bff = std::move(p.BED_FRACTIONAL_COMPOSITION_DATASET_FILE);
  std::string bfp = std::move(p.BED_FRACTIONAL_COMPOSITION_DATASET_PATH);
  std::string hbf = std::move(p.HARDBOTTOM_DATASET_FILE), hbp = std::move(p.HARDBOTTOM_DATASET_PATH);
  auto flux = std::move(p.SED_FLUX_PATHS), src = std::move(p.SED_SOURCE_PATHS);
  const bool coh = p.COHESIVE_SEDIMENT, cons = p.BED_CONSOLIDATION;
  const auto cohp = p.COHESIVE_PARAMETERS;
  const auto consp = p.CONSOLIDATION_PARAMETERS;
  auto consl = std::move(p.CONSOLIDATION_LAYER_LISTS);
  // Resets every member, derived values and counters included. A new field that must survive needs
  // both a save above and a restore below.
  p = SED_PARAMS{};
  p.CONSTANT_GRAIN_SIZE = grain;
  p.SEDIMENT_CONSTANT_MIX_COEFFICIENT = mix;
  p.SEDIMENT_INFLOW_TRANSPORT_RATE = inflow;
  p.ADAPTATION_LENGTH_DATASET_FILE = std::move(alf);
  p.ADAPTATION_LENGTH_DATASET_PATH = std::move(alp);
  p.BED_FRACTIONAL_COMPOSITION_DATASET_FILE = std::move(bff);
  p.BED_FRACTIONAL_COMPOSITION_DATASET_PATH = std::move(bfp);
  p.HARDBOTTOM_DATASET_FILE = std::move(hbf);
  p.HARDBOTTOM_DATASET_PATH = std::move(hbp);
  p.SED_FLUX_PATHS = std::move(flux);
  p.SED_SOURCE_PATHS = std::move(src);
  p.COHESIVE_SEDIMENT = coh;
  p.BED_CONSOLIDATION = cons;
  p.COHESIVE_PARAMETERS = cohp;
  p.CONSOLIDATION_PARAMETERS = consp;
  p.CONSOLIDATION_LAYER_LISTS = std::move(consl);
  // The size-class and bed-layer records of an earlier set-up in this
  // process go: each set-up reads its own.
  sed_sizeclasses.clear();
  sed_layers.clear();
  p.PERCENTILE_SLOT.fill(0);
  // Slots count from 1 because 0 means not in the list: percentile 50 sits at k = 7, so
  // PERCENTILE_SLOT[50] becomes 8, while PERCENTILE_SLOT[51] stays 0.
  for (std::size_t k = 0; k < SED_PERCENTILE_LIST.size(); ++k)
    p.PERCENTILE_SLOT[static_cast<std::size_t>(SED_PERCENTILE_LIST[k])] = static_cast<int>(k + 1);
}

}  // namespace vrx
