// Every block of the cards guide (docs/cards.md) and of the pages it links
// runs as the guide says. A block of cards goes into the bundled channel's
// control file (docs/cards/channel.vxcards) before END_PARAMETERS, a card
// that the file already has replacing that line; the spectrum block is the
// spectrum file and the options block the options file of the bundled wave
// simulation file, which then runs alone; a Python block is a script run in
// the folder (with h5py, to build XMDF input files). Each run must end with
// exit status 0 and no warning, and write the files that the block's fence
// names. The blocks run in the guide's order, then the linked pages' in the
// order of their first link, in one folder, so that a block finds the files
// of the blocks before it (the hot-start file, a built input file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx {
namespace {

#if defined(VRX2D_EXE) && defined(VRX_SOURCE_DIR)

namespace fs = std::filesystem;

struct Block {
  std::string kind;                 // "vxcards", "eng", "opt" or "python"
  std::vector<std::string> writes;  // files the run must write
  std::vector<std::string> lines;
  std::size_t line = 0;             // of the fence in its page
  std::string page;
};

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::size_t p = 0;
  while ((p = s.find_first_not_of(' ', p)) != std::string::npos) {
    const std::size_t e = s.find(' ', p);
    w.push_back(s.substr(p, e - p));
    p = e;
  }
  return w;
}

std::vector<Block> blocks_of(const std::string& guide, const std::string& page) {
  std::vector<Block> out;
  const auto lines = test::lines_of(guide);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0) continue;
    auto w = words(lines[i].substr(3));
    Block b;
    b.line = i + 1;
    b.page = page;
    if (!w.empty()) {
      b.kind = w[0];
      b.writes.assign(w.begin() + 1, w.end());
    }
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) b.lines.push_back(lines[i]);
    out.push_back(b);
  }
  return out;
}

// The pages of docs/ that a page links ("](salinity.md)"), in the order of
// their first link.
std::vector<std::string> linked_pages(const std::string& text) {
  std::vector<std::string> pages;
  for (std::size_t p = 0; (p = text.find("](", p)) != std::string::npos;) {
    p += 2;
    const std::size_t e = text.find(')', p);
    if (e == std::string::npos) break;
    std::string target = text.substr(p, e - p);
    if (target.rfind("docs/", 0) == 0) target = target.substr(5);
    const bool page = target.size() > 3 && target.find('/') == std::string::npos &&
                      target.compare(target.size() - 3, 3, ".md") == 0 && target != "cards.md";
    if (page && std::find(pages.begin(), pages.end(), target) == pages.end()) pages.push_back(target);
  }
  return pages;
}

std::string first_word(const std::string& line) {
  const auto w = words(line);
  return w.empty() ? "" : w[0];
}

// The base control file with the block's cards in it.
std::string with_block(const std::vector<std::string>& base, const std::vector<std::string>& block) {
  std::vector<std::string> file = base, added;
  for (const auto& l : block) {
    const std::string card = first_word(l);
    bool replaced = false;
    for (auto& b : file)
      if (!card.empty() && card[0] != '!' && first_word(b) == card) {
        b = l;
        replaced = true;
      }
    if (!replaced) added.push_back(l);
  }
  std::string text;
  for (const auto& l : file) {
    if (first_word(l) == "END_PARAMETERS")
      for (const auto& a : added) text += a + "\n";
    text += l + "\n";
  }
  return text;
}

TEST(DocsSnippets, EveryBlockOfTheCardsGuideRunsAsShown) {
  const fs::path docs = fs::path(VRX_SOURCE_DIR) / "docs";
  const std::string guide = test::read_file((docs / "cards.md").string());
  auto blocks = blocks_of(guide, "docs/cards.md");
  const auto pages = linked_pages(guide);
  for (const auto& page : pages) {
    ASSERT_TRUE(fs::exists(docs / page)) << "docs/cards.md links " << page << ", which does not exist";
    const auto more = blocks_of(test::read_file((docs / page).string()), "docs/" + page);
    blocks.insert(blocks.end(), more.begin(), more.end());
  }
  std::map<std::string, int> kinds;
  for (const auto& b : blocks) kinds[b.kind] += 1;
  // A fence whose kind went astray would drop its block from the test.
  ASSERT_GE(kinds["vxcards"], 16);
  ASSERT_EQ(kinds["eng"], 1);
  ASSERT_EQ(kinds["opt"], 1);
  ASSERT_GE(kinds["python"], 1);

  const std::string dir = test::make_temp_dir("docs_cards");
  for (const auto& e : fs::directory_iterator(docs / "cards"))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
  const auto base = test::lines_of(test::read_file(dir + "/channel.vxcards"));
  const std::string base_opt = test::read_file(dir + "/channel.opt");

  for (const auto& b : blocks) {
    SCOPED_TRACE("block at line " + std::to_string(b.line) + " of " + b.page);
    ASSERT_TRUE(b.kind == "vxcards" || b.kind == "eng" || b.kind == "opt" || b.kind == "python") << b.kind;
    ASSERT_FALSE(b.writes.empty()) << "the fence names no file the block writes";
    for (const auto& f : b.writes) fs::remove(fs::path(dir) / f);
    std::string text;
    for (const auto& l : b.lines) text += l + "\n";
    std::string run;
    if (b.kind == "vxcards") {
      test::write_file(dir + "/channel.vxcards", with_block(base, b.lines));
      run = std::string(VRX2D_EXE) + " channel.vxcards";
    } else if (b.kind == "python") {
      test::write_file(dir + "/block.py", text);
      run = "/usr/bin/python3 block.py";
    } else {
      test::write_file(dir + (b.kind == "eng" ? "/channel.eng" : "/channel.opt"), text);
      run = std::string(VRX2D_EXE) + " channel.sim";
    }
    const auto r = test::run_command("OMP_WAIT_POLICY=passive " + run, dir);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    for (const auto& f : b.writes) EXPECT_TRUE(fs::exists(fs::path(dir) / f)) << f;
    if (b.kind == "opt") test::write_file(dir + "/channel.opt", base_opt);
    bool continues = false;
    for (const auto& l : b.lines) continues = continues || first_word(l) == "INITIAL_STARTUP_FILE";
    if (continues) {
      // The continued run's report follows the first run's, below the line
      // that names its start.
      const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
      const auto mark = diag.find("Continued run: channel.vxcards continues from");
      ASSERT_NE(mark, std::string::npos) << diag;
      EXPECT_NE(diag.rfind("END OF SIMULATION", mark), std::string::npos);
      EXPECT_NE(diag.find("Continuing from", mark), std::string::npos);
    }
  }
}

#endif

}  // namespace
}  // namespace vrx
