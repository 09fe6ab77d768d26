// How long the running game's frames take, for the "frame times" console command of the window
// and the page: the game's part of a frame (the world's step, the services, the sound and the scene
// collection), the frame's whole own work (that and the draw calls), and the time from one frame's
// start to the next, which adds the display's pacing and whatever the GPU and the browser do
// between frames. The last `capacity` frames are kept.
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
  void Add(double gameMs, double workMs, double intervalMs);
  void Reset();

  struct Summary {
    int frames = 0;
    double gameMedian = 0, gameP95 = 0;
    double workMedian = 0, workP95 = 0;
    int intervals = 0;
    double intervalMedian = 0, intervalP95 = 0;
  };
  Summary Summarise() const;
  // "600 frames: game median 1.20 ms, p95 1.90 ms; work median 2.10 ms, p95 3.40 ms;
  //  interval median 16.70 ms, p95 17.90 ms (599)" on one line.
  std::string Describe() const;

  // "frame times" (the line above) and "frame times reset".
  void RegisterCommands(Console& console);

 private:
  size_t capacity_;
  std::vector<double> game_, work_, interval_;
  size_t nextWork_ = 0, nextInterval_ = 0;  // game_ and work_ fill together
};

}  // namespace bf
