/*
 * Keeps the latest frame timings in three fixed-size rings and reports their medians and 95th
 * percentiles. Add fills the rings, and Summarise sorts copies of them, so the cost of ordering
 * falls on the reader and not on each frame. Describe turns that summary into the line the console
 * command prints.
 */
#include "common/frame_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/console/console.h"

namespace bf {

namespace {

void Push(std::vector<double>& ring, size_t& next, size_t capacity, double v) {
  if (ring.size() < capacity) {
    ring.push_back(v);
  } else {
    // While the ring fills, next stays 0, so the first value overwritten is the oldest.
    ring[next] = v;
    next = (next + 1) % capacity;
  }
}

// Nearest rank: the smallest value with at least q of the samples at or below it.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With 10 samples, q 0.95 gives 9.5, so rank 10, the largest; q 0.5 gives the fifth, not a mean
  // of the middle two.
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

}  // namespace

// At least 1, since Push writes to an existing slot and divides by the capacity.
FrameTimes::FrameTimes(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
  game_.reserve(capacity_);
  work_.reserve(capacity_);
  interval_.reserve(capacity_);
}

void FrameTimes::Add(double gameMs, double workMs, double intervalMs) {
  // A copy, so both pushes hit the same slot and the shared index advances once.
  size_t next = nextWork_;
  Push(game_, next, capacity_, gameMs);
  Push(work_, nextWork_, capacity_, workMs);
  if (intervalMs > 0) Push(interval_, nextInterval_, capacity_, intervalMs);
}

void FrameTimes::Reset() {
  game_.clear();
  work_.clear();
  interval_.clear();
  // Left over, an old index would make the refilled rings overwrite from the middle.
  nextWork_ = nextInterval_ = 0;
}

FrameTimes::Summary FrameTimes::Summarise() const {
  Summary s;
  s.frames = static_cast<int>(work_.size());
  s.gameMedian = Quantile(game_, 0.5);
  s.gameP95 = Quantile(game_, 0.95);
  s.workMedian = Quantile(work_, 0.5);
  s.workP95 = Quantile(work_, 0.95);
  s.intervals = static_cast<int>(interval_.size());
  s.intervalMedian = Quantile(interval_, 0.5);
  s.intervalP95 = Quantile(interval_, 0.95);
  return s;
}

std::string FrameTimes::Describe() const {
  const Summary s = Summarise();
  char buf[200];
  std::snprintf(
      buf, sizeof buf,
      "%d frames: game median %.2f ms, p95 %.2f ms; work median %.2f ms, p95 %.2f ms; interval median %.2f ms, "
      "p95 %.2f ms (%d)",
      s.frames, s.gameMedian, s.gameP95, s.workMedian, s.workP95, s.intervalMedian, s.intervalP95, s.intervals);
  return buf;
}

void FrameTimes::RegisterCommands(Console& console) {
  // The handler captures this, so the object must outlive any call of the command.
  console.Register("frame times",
                   "frame times [reset]: the last frames' game part, work and interval, median and 95th percentile",
                   [this](const ConsoleArgs& a) {
                     if (a.count() == 1 && a[0] == "reset") {
                       Reset();
                       return ConsoleResult::Ok("frame times reset");
                     }
                     if (a.count() != 0) return ConsoleResult::Error("usage: frame times [reset]");
                     return ConsoleResult::Ok(Describe());
                   });
}

}  // namespace bf
