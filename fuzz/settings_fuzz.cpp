// Fuzzes the settings reader: any text, with any environment, gives settings and log lines that
// name the file (or the variable), never a crash.
//
// The input is the file's text, then optionally a line "----" and environment lines NAME=VALUE
// (the names as the game reads them, e.g. BRICKFRONT_LOCAL_ADS_NO_FILL=yes).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "platform/services/settings.h"

namespace {

constexpr std::string_view kSource = "assets/settings.json";

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string>* lines = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bf;
  static std::vector<std::string> logged;
  static const bool sink = [] {
    lines = &logged;
    SetLogSink([](std::string_view line) { lines->emplace_back(line); });
    return true;
  }();
  (void)sink;
  logged.clear();

  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string, std::less<>> env;
  if (size_t sep = text.find("\n----\n"); sep != std::string::npos) {
    std::string rest = text.substr(sep + 6);
    text.resize(sep);
    size_t start = 0;
    while (start < rest.size()) {
      size_t end = rest.find('\n', start);
      std::string line = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (size_t eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  EnvLookup lookup = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(std::string_view(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };

  Settings s = ParseSettings(text, kSource, lookup);
  for (const std::string& line : logged) {
    const bool namesFile = line.rfind("settings: " + std::string(kSource) + ": ", 0) == 0;
    const bool namesVariable = line.rfind("settings: environment BRICKFRONT_", 0) == 0;
    Check(namesFile || namesVariable);
  }
  // What a run can be told to wait for is never negative, and a count of loads to fail is never below 0.
  const LocalAdBehaviour& a = s.localAds;
  for (double seconds : {a.initDelaySeconds, a.loadDelaySeconds, a.interstitialCountdownSeconds,
                         a.rewardedCountdownSeconds, a.bannerRefreshSeconds})
    Check(std::isfinite(seconds) && seconds >= 0);
  Check(a.failNextLoads >= 0);

  // The console's way in: every local ad setting, set from each environment value given.
  for (const std::string& name : LocalAdSettingNames()) {
    LocalAdBehaviour b = s.localAds;
    for (const auto& [key, value] : env) {
      std::string error;
      if (!SetLocalAdSetting(b, name, value, &error)) Check(!error.empty());
      (void)LocalAdSettingText(b, name);
    }
  }
  return 0;
}
