// Every sound the render folder's tests play goes through OpenAL Soft's wave back end into one WAV
// file, so a test hears what the game played. OpenAL Soft reads its configuration once per process,
// at its first use, and the folder's tests share one process: the configuration is named here, once,
// before any test runs, and each test reads the recording its own device wrote.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace wave_recording {

// One folder per process: ctest runs the folder's tests side by side.
inline const std::filesystem::path kDir =
    std::filesystem::temp_directory_path() / ("bf_wave_recording_" + std::to_string(getpid()));
inline const std::filesystem::path kWav = kDir / "heard.wav";
inline constexpr int kRate = 44100;

inline const bool kConfigured = [] {
  std::filesystem::create_directories(kDir);
  std::ofstream conf(kDir / "alsoft.conf");
  conf << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=" << kRate
       << "\n[wave]\nfile=" << kWav.string() << "\n";
  setenv("ALSOFT_CONF", (kDir / "alsoft.conf").c_str(), 1);
  return true;
}();

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    std::filesystem::remove_all(kDir, ec);
  }
};
inline RemoveAtExit removeAtExit;

}  // namespace wave_recording
