// How long the running game's frames take, for the "frame times" console command of the window
// and the page: each frame's own work (the world's step, the scene collection and the draw calls)
// and the time from one frame's start to the next, which adds the display's pacing and whatever
// the GPU and the browser do between frames. The last `capacity` frames are kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bf {

class Console;

class FrameTimes {
 public:
  explicit FrameTimes(size_t capacity = 600);

  // intervalMs is 0 for a frame with no frame before it (the first, or the first after a pause):
  // its interval is not counted.
  void Add(double workMs, double intervalMs);
  void Reset();

  struct Summary {
    int frames = 0;
    double workMedian = 0, workP95 = 0;
    int intervals = 0;
    double intervalMedian = 0, intervalP95 = 0;
  };
  Summary Summarise() const;
  // "600 frames: work median 2.1 ms, p95 3.4 ms; interval median 16.7 ms, p95 17.9 ms (599)"
  std::string Describe() const;

  // "frame times" (the line above) and "frame times reset".
  void RegisterCommands(Console& console);

 private:
  size_t capacity_;
  std::vector<double> work_, interval_;
  size_t nextWork_ = 0, nextInterval_ = 0;
};

}  // namespace bf
