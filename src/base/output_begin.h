// The outputs a run begins anew, held back until its set-up has read every
// input: a run that stops at its set-up on a bad input leaves the files of
// an earlier run in its folder (its hot-start file, results, records) as it
// found them.
#pragma once
#include <functional>

namespace vrx {

// Removes, cuts or begins an output: at once, or, between OUTPUT_BEGIN_HOLD
// and OUTPUT_BEGIN_RELEASE, when the set-up has read its inputs.
void OUTPUT_BEGIN(std::function<void()> begin);

// From here on OUTPUT_BEGIN waits (a run that begins its outputs anew, from
// the end of the card reading); what an earlier set-up left waiting is
// dropped.
void OUTPUT_BEGIN_HOLD();

// Every input read: the outputs are begun, in the order they were asked for.
void OUTPUT_BEGIN_RELEASE();

// A set-up left without its release (a fatal report a test's hook unwinds):
// what waits is dropped, begun never, and OUTPUT_BEGIN acts at once again.
void OUTPUT_BEGIN_DROP();

}  // namespace vrx
