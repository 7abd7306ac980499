// A pipelined loop over the rows of a triangular recurrence (the incomplete
// LU factorisation and its triangular solves), giving exactly the result of
// the serial loop on any number of threads.
//
// The rows, in the order of the recurrence (order index o = 0 .. n-1), are
// cut into blocks of `block` consecutive rows; block b belongs to thread
// b mod T, and every thread runs its blocks in increasing order and the rows
// of a block in order. A row that needs a row of an earlier block waits until
// the owner of that block has published it. Since a thread's blocks come in
// order, the thread holding the lowest unfinished row never waits, so the
// loop always progresses; every row is computed from the same finished rows
// with the same operations as in the serial loop.
//
// With the block at least the bandwidth of the matrix (a Cartesian grid: one
// grid line), a row only waits for the block before its own, and the threads
// sweep successive grid lines a few cells apart, like a wavefront.
#pragma once
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/threads.h"

namespace vrx::solver_detail {

struct alignas(64) PipelineCounter {
  std::atomic<int> done{0};  // rows of the block finished, from its start
};

struct RowPipeline {
  int n = 0;
  int block = 1;
  int nblocks = 0;
  int slack = 64;  // rows a waiting thread keeps behind the owner of the block
  std::unique_ptr<PipelineCounter[]> counters;
  int ncounters = 0;
  // Set when a thread waited too long (its owner has no core): every thread
  // stops at once and the unfinished rows are done by the serial loop.
  std::atomic<bool> abandoned{false};

  // n rows in blocks of `blk` (at least 1); allocates only when the block
  // count grows.
  void setup(int nrows, int blk) {
    n = nrows;
    block = std::max(1, blk);
    nblocks = n > 0 ? (n + block - 1) / block : 0;
    if (nblocks > ncounters) {
      counters = std::make_unique<PipelineCounter[]>(static_cast<std::size_t>(nblocks));
      ncounters = nblocks;
    }
  }
  // Enough blocks to keep nthreads busy.
  bool worthwhile(int nthreads) const { return nthreads > 1 && nblocks >= 2 * nthreads; }
};

// Chooses between the pipelined and the serial loop of one recurrence by
// their measured times. Both give the same result bitwise; a pipeline only
// pays while its threads have cores of their own (on a machine crowded with
// other work every waiting thread stalls the wavefront), so each call takes
// the mode with the shorter recent time, and now and then tries the other:
// after 16 calls, and after twice as many each time the trial loses (up to
// 4096), so that trials of a much slower mode cost little.
class PipelineChooser {
 public:
  // force: 1 always the pipeline, -1 never, 0 by the measured times.
  bool use_pipeline(int force) {
    if (force != 0) return force > 0;
    if (time_[1] < 0.0) return trial(true);
    if (time_[0] < 0.0) return trial(false);
    const bool faster = time_[1] <= time_[0];
    if (++calls_ >= interval_) {
      calls_ = 0;
      return trial(!faster);
    }
    return faster;
  }
  // Records the wall time in seconds of a call in the given mode.
  void record(bool pipelined, double seconds) {
    double& t = time_[pipelined ? 1 : 0];
    const bool was_trial = trial_ && pipelined == trial_mode_;
    trial_ = false;
    t = t < 0.0 ? seconds : 0.5 * (t + seconds);
    if (was_trial && time_[0] >= 0.0 && time_[1] >= 0.0) {
      const bool won = pipelined ? time_[1] <= time_[0] : time_[0] < time_[1];
      interval_ = won ? 16 : std::min(2 * interval_, 4096);
    }
  }

 private:
  bool trial(bool pipelined) {
    trial_ = true;
    trial_mode_ = pipelined;
    return pipelined;
  }
  double time_[2] = {-1.0, -1.0};  // recent time of the serial and the pipelined loop
  long calls_ = 0;
  int interval_ = 16;
  bool trial_ = false, trial_mode_ = false;
};

// Wall clock in seconds.
inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for rows of other blocks; remembers the last block it looked at.
class PipelineWaiter {
 public:
  explicit PipelineWaiter(const RowPipeline& p) : p_(p) {}
  // Returns true once the row of order index d (of an earlier block) is
  // finished, false when the pipeline is abandoned. It waits for `slack` rows
  // more where the block has them, so that the thread runs that far behind
  // the owner and rarely has to wait again.
  bool wait_for(int d) {
    const int b = d / p_.block;
    if (b == block_ && d < limit_) return true;
    const int lo = b * p_.block;
    const int want = std::min(d - lo + 1 + p_.slack, std::min(p_.n, lo + p_.block) - lo);
    int spins = 0;
    double yield_start = -1.0;
    auto& pipe = const_cast<RowPipeline&>(p_);
    for (;;) {
      const int done = p_.counters[b].done.load(std::memory_order_acquire);
      if (done >= want) {
        block_ = b;
        limit_ = lo + done;
        return true;
      }
      if (pipe.abandoned.load(std::memory_order_relaxed)) return false;
      // A short spin (the owner is usually a few rows ahead), then a yield
      // at every look: a waiting thread never holds its core for long.
      if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        continue;
      }
      // The owner is not running: after 2 ms give the rest to the serial loop.
      const double now = std::chrono::duration<double>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
      if (yield_start < 0.0) yield_start = now;
      if (now - yield_start > 2.0e-3) {
        pipe.abandoned.store(true, std::memory_order_relaxed);
        return false;
      }
      std::this_thread::yield();
    }
  }

 private:
  const RowPipeline& p_;
  int block_ = -1;
  int limit_ = 0;
};

// Runs row(o, waiter, thread) for every order index o = 0 .. n-1 in the
// pipelined schedule; a row publishes its block's progress every
// `publish_every` rows. row returns false when a wait was abandoned, before
// it changed anything; then every thread publishes its exact progress and
// stops. Returns false when the pipeline was abandoned: the rows not done
// are then to be finished by pipeline_finish. Opens its own parallel region.
template <class RowFn>
bool pipeline_run(RowPipeline& p, int publish_every, RowFn&& row) {
  p.abandoned.store(false, std::memory_order_relaxed);
  PARALLEL_REGION(true, [&] {
    const int nt = omp_get_num_threads();
    const int t = omp_get_thread_num();
    for (int b = t; b < p.nblocks; b += nt) p.counters[b].done.store(0, std::memory_order_relaxed);
#pragma omp barrier
    PipelineWaiter waiter(p);
    bool stop = false;
    for (int b = t; b < p.nblocks && !stop; b += nt) {
      const int lo = b * p.block;
      const int hi = std::min(p.n, lo + p.block);
      std::atomic<int>& done = p.counters[b].done;
      int next_publish = lo + publish_every;
      int o = lo;
      for (; o < hi; ++o) {
        if (p.abandoned.load(std::memory_order_relaxed) || !row(o, waiter, t)) {
          stop = true;
          break;
        }
        if (o + 1 == next_publish) {
          done.store(o + 1 - lo, std::memory_order_release);
          next_publish += publish_every;
        }
      }
      done.store(o - lo, std::memory_order_release);
    }
  });
  return !p.abandoned.load();
}

// After an abandoned pipeline: runs row(o) for the rows not finished, block
// after block in order (the finished rows of a block are a prefix of it and
// used only rows finished before them), on the calling thread.
template <class RowFn>
void pipeline_finish(const RowPipeline& p, RowFn&& row) {
  for (int b = 0; b < p.nblocks; ++b) {
    const int lo = b * p.block;
    const int hi = std::min(p.n, lo + p.block);
    for (int o = lo + p.counters[b].done.load(); o < hi; ++o) row(o);
  }
}

}  // namespace vrx::solver_detail
