#include "base/output_begin.h"

#include <utility>
#include <vector>

namespace vrx {

namespace {

struct Waiting {
  bool held = false;
  std::vector<std::function<void()>> begins;
};

Waiting& waiting() {
  static Waiting w;
  return w;
}

}  // namespace

void OUTPUT_BEGIN(std::function<void()> begin) {
  Waiting& w = waiting();
  if (w.held)
    w.begins.push_back(std::move(begin));
  else
    begin();
}

void OUTPUT_BEGIN_HOLD() {
  Waiting& w = waiting();
  w.begins.clear();
  w.held = true;
}

void OUTPUT_BEGIN_RELEASE() {
  Waiting& w = waiting();
  w.held = false;
  // Taken out first: a begin that stops the run leaves nothing half-listed,
  // and one that asks for another begins it at once.
  std::vector<std::function<void()>> begins;
  begins.swap(w.begins);
  for (const auto& b : begins) b();
}

void OUTPUT_BEGIN_DROP() {
  Waiting& w = waiting();
  w.held = false;
  w.begins.clear();
}

}  // namespace vrx
