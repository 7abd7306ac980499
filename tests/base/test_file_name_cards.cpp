// The one reading rule of the cards that name a file or folder: a name cut
// at a space not in quotes stops the card, and the line the stop shows reads
// back as the name and the values the card takes after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cards.h"
#include "base/tokens.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// A card of the table as it stands in a control file (a "#" a digit, a "?"
// any character: D50_DATASET for ?##_DATASET).
std::string card_name(std::string_view pattern) {
  std::string c(pattern);
  for (char& ch : c) ch = ch == '#' ? '5' : ch == '?' ? 'D' : ch;
  return c;
}

TEST(FileNameCards, EveryCardStopsOnANameCutAtASpaceAndShowsALineThatReadsBackWhole) {
  ASSERT_GT(file_name_cards().size(), 150u);
  for (const FILE_NAME_CARD& f : file_name_cards()) {
    const std::string card = card_name(f.card);
    SCOPED_TRACE(std::string(f.kind) + " " + card);
    // The name and, where the card takes one, a path that holds a space of
    // its own, as a user would write the path (in quotes) and not the name.
    const std::string after = f.after > 0 ? " \"Group/Cell string (1)\"" : "";
    const std::vector<std::string> whole =
        f.after > 0 ? std::vector<std::string>{card, "my file.h5", "Group/Cell string (1)"}
                    : std::vector<std::string>{card, "my file.h5"};

    control_set_text("  " + card + " my file.h5" + after);
    const std::string shown = CARD_FILE_NAME_SHOWN(f.kind, card);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(tokenize(shown), whole) << shown;
    // The line shown holds its values whole: it passes.
    control_set_text(shown);
    EXPECT_EQ(CARD_FILE_NAME_SHOWN(f.kind, card), "");
    // A name without a space, and the same card in another kind of block
    // (a card of that name there means something else), pass.
    control_set_text(card + " file.h5" + after);
    EXPECT_EQ(CARD_FILE_NAME_SHOWN(f.kind, card), "");
    control_set_text(card + " my file.h5" + after);
    EXPECT_EQ(CARD_FILE_NAME_SHOWN("Observation cell", card), "");
  }
}

TEST(FileNameCards, TheLineShownQuotesTheNameAndEachValueAfterIt) {
  struct Case {
    const char* kind;
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      // A dataset card whose first value names no file: the file ends at
      // the HDF5 file's name, the path after it stands alone.
      {"", "HARDBOTTOM_DATASET my hb.h5 \"Datasets/Hard\"", "HARDBOTTOM_DATASET \"my hb.h5\" \"Datasets/Hard\""},
      {"Dredge", "DEPTH_DATASET my areas.h5 \"Datasets/Source\"", "DEPTH_DATASET \"my areas.h5\" \"Datasets/Source\""},
      // Its file cut in two values, no path after it.
      {"Dredge", "DEPTH_DATASET my areas.h5", "DEPTH_DATASET \"my areas.h5\""},
      // A file of another kind holds the name's last value.
      {"", "WIND_SPEED_CURVE my speed.xys", "WIND_SPEED_CURVE \"my speed.xys\""},
      // A cell string: the path of an HDF5 file in quotes, a number as it is.
      {"Boundary", "CELLSTRING my bnd.h5 \"Cellstrings/Cellstring (1)\"",
       "CELLSTRING \"my bnd.h5\" \"Cellstrings/Cellstring (1)\""},
      {"Boundary", "CELLSTRING my bnd.h5 Cellstrings/Cellstring (1)",
       "CELLSTRING \"my bnd.h5\" \"Cellstrings/Cellstring (1)\""},
      {"Boundary", "CELLSTRING my up.bid 1", "CELLSTRING \"my up.bid\" 1"},
      {"Met station", "MET_FILE my pier", "MET_FILE \"my pier\""},
      {"", "WAVE_SIM_FILE my waves.sim", "WAVE_SIM_FILE \"my waves.sim\""},
      {"", "OUTPUT_PATH out extra/", "OUTPUT_PATH \"out extra/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    control_set_text(c.line);
    EXPECT_EQ(CARD_FILE_NAME_SHOWN(c.kind, card_name_of(c.line)), c.shown);
  }
}

TEST(FileNameCards, TheStopNamesTheCardItsLineAndTheLineShown) {
  control_set_text("GRID_FILE g.cart\n  DEPTH_DATASET my areas.h5 \"Datasets/Source\"", "bay.vxcards");
  control.cur = 1;
  EXPECT_FATAL(CARD_FILE_NAME_HEARD("Dredge", "DEPTH_DATASET"),
               "DEPTH_DATASET my areas.h5 \"Datasets/Source\"\n  1 value more than "
               "DEPTH_DATASET takes: a file or folder name that holds a space is written in double quotes: "
               "DEPTH_DATASET \"my areas.h5\" \"Datasets/Source\"\n  Control file: bay.vxcards, line 2");
  control_set_text("HARDBOTTOM_DATASET my hb.h5", "bay.vxcards");
  EXPECT_FATAL(CARD_FILE_NAME_HEARD("", "HARDBOTTOM_DATASET"),
               "the file name of HARDBOTTOM_DATASET stands in two values: a file or folder name that holds a space "
               "is written in double quotes: HARDBOTTOM_DATASET \"my hb.h5\"\n  Control file: bay.vxcards, line 1");
  // A path alone, in the dataset card's default file, stops as its reader
  // takes it.
  control_set_text("MANNINGS_N_DATASET Datasets/Man ning", "bay.vxcards");
  std::string file, path;
  EXPECT_FATAL(CARD_DATASET("g.h5", "", file, path),
               "1 value more than MANNINGS_N_DATASET takes: a file or folder name that holds a space is written in "
               "double quotes: MANNINGS_N_DATASET \"Datasets/Man ning\"\n");
  // A card that names no file passes whatever its values.
  control_set_text("MANNINGS_N_CONSTANT 0.025 0.03");
  EXPECT_FALSE(CARD_FILE_NAME_HEARD("", "MANNINGS_N_CONSTANT"));
}

}  // namespace
}  // namespace vrx
