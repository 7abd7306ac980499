// ASCII dataset files: keyword cards holding scalar ("BEGSCL") and vector
// ("BEGVEC") datasets, every time step of each.
#include <algorithm>
#include <string>
#include <vector>

#include "base/diag.h"
#include "readers/readers.h"
#include "readers/readers_messages.h"

namespace vrx {

namespace {

// Reads the card name of the next line; false at the end of the file.
bool card_name(FreeFormatFile& f, std::string& name) {
  f.begin();
  return f.get(name) == 0;
}

// The value of a card: the card's line read again, its name, then the value.
template <class T>
bool card_value(FreeFormatFile& f, T& v) {
  std::string name;
  f.backspace();
  f.begin();
  return f.get(name) == 0 && f.get(v) == 0;
}

// One dataset block, up to and including its "ENDDS" line; D is the scalar
// or vector record (ncomp values per point).
template <class D>
void read_block(FreeFormatFile& f, int ncomp, std::vector<D>& list) {
  list.emplace_back();
  D& d = list.back();
  const char* head = ncomp == 1 ? "Problem reading scalar dataset: " : "Problem reading vector dataset: ";
  auto fail = [&](std::string_view why) {
    DIAG_ERROR(head, d.name, file_line(f.name()), at_line(f.line_number()), "  " + std::string(why));
  };
  bool ts_seen = false;
  std::string card;
  for (;;) {
    if (!card_name(f, card)) fail("The file ends before ENDDS");
    if (card == "OBJTYPE") {
      if (!card_value(f, d.objtype)) fail("OBJTYPE needs an integer");
    } else if (card == "ND") {
      int nd = 0;
      if (!card_value(f, nd)) fail("ND needs an integer");
      if (nd < 0) nd = 0;
      if (ts_seen && nd != d.nd) fail("ND changes after the first time step");
      d.nd = nd;
    } else if (card == "NC") {
      if (!card_value(f, d.nc)) fail("NC needs an integer");
    } else if (card == "NAME") {
      std::string s;
      if (!card_value(f, s)) fail("NAME needs a text");
      d.name = s.substr(0, 50);
    } else if (card == "RT_JULIAN") {
      if (!card_value(f, d.reftime)) fail("RT_JULIAN needs a number");
      d.reftime_given = true;
    } else if (card == "TIMEUNITS") {
      std::string s;
      if (!card_value(f, s)) fail("TIMEUNITS needs a word");
      d.timeunits = s.substr(0, 10);
    } else if (card == "TS") {
      int flag = 0;
      float t = 0.0f;
      f.backspace();
      f.begin();
      std::string name;
      if (f.get(name) != 0 || f.get(flag) != 0 || f.get(t) != 0)
        fail("A TS line needs a status flag and a time");
      if (ts_seen && (flag == 1) != (d.istat == 1))
        fail("Time steps with and without status flags");
      ts_seen = true;
      d.istat = flag;
      // The values are read before ND is believed: a damaged count ends at
      // the file's end with its line and never sizes an array by itself.
      const std::size_t nd = static_cast<std::size_t>(d.nd);
      const std::size_t guess = std::min<std::size_t>(nd, 1u << 16);
      if (flag == 1) {
        std::vector<int>& st = d.stat.emplace_back();
        if (nd == 0) {
          if (!f.skip_line()) fail("The file ends before the status flags");
        } else {
          st.reserve(guess);
          f.begin();
          for (std::size_t i = 0; i < nd; ++i) {
            int x = 0;
            if (f.get(x) != 0) fail("Status flags missing or not integers");
            st.push_back(x);
          }
        }
      }
      std::vector<float>& v = d.vals.emplace_back();
      if (nd == 0) {
        if (!f.skip_line()) fail("The file ends before the values");
      } else {
        // Vector values come as x y pairs per point; they are kept as all x,
        // then all y.
        std::vector<float> second;
        v.reserve(guess);
        if (ncomp == 2) second.reserve(guess);
        f.begin();
        for (std::size_t i = 0; i < nd; ++i) {
          float a = 0.0f, b = 0.0f;
          if (f.get(a) != 0 || (ncomp == 2 && f.get(b) != 0)) fail("Values missing or not numbers");
          v.push_back(a);
          if (ncomp == 2) second.push_back(b);
        }
        v.insert(v.end(), second.begin(), second.end());
      }
      d.times.push_back(t);
      ++d.ntimes;
    } else if (card == "ENDDS") {
      return;
    }
  }
}

}  // namespace

void DATASET_ASCII_READ(const std::string& file, int& nscal,
                        std::vector<DATASET_ASCII_SCAL_TYPE>& scal, int& nvec,
                        std::vector<DATASET_ASCII_VEC_TYPE>& vec,
                        std::string_view given_by) {
  nscal = nvec = 0;
  scal.clear();
  vec.clear();
  FreeFormatFile f;
  if (!f.open(file, given_by, input_bytes::dataset)) DIAG_ERROR("Could not open file: ", file, file_open_problem(file));
  std::string card;
  while (card_name(f, card)) {
    if (card == "DATASET") {
    } else if (card == "BEGSCL") {
      read_block(f, 1, scal);
    } else if (card == "BEGVEC") {
      read_block(f, 2, vec);
    } else if (card == "OBJTYPE") {
      std::string word;
      if (!card_value(f, word)) break;
    }
  }
  nscal = static_cast<int>(scal.size());
  nvec = static_cast<int>(vec.size());
}

}  // namespace vrx
