#include "platform/services/analytics.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"

namespace bf {

namespace {

nlohmann::ordered_json ToJson(const AnalyticsValue& v) {
  switch (v.type()) {
    case AnalyticsValue::Type::Integer:
      return v.integer();
    case AnalyticsValue::Type::Boolean:
      return v.boolean();
    case AnalyticsValue::Type::Text:
      return v.text();
  }
  return nullptr;
}

}  // namespace

std::string DescribeAnalyticsEvent(std::string_view name, const AnalyticsParams& params) {
  std::string line(name);
  for (const auto& [key, value] : params) {
    line += ' ';
    line += key;
    line += '=';
    switch (value.type()) {
      case AnalyticsValue::Type::Integer:
        line += std::to_string(value.integer());
        break;
      case AnalyticsValue::Type::Boolean:
        line += value.boolean() ? "true" : "false";
        break;
      case AnalyticsValue::Type::Text:
        line += value.text();
        break;
    }
  }
  return line;
}

std::string AnalyticsEventLine(std::string_view name, const AnalyticsParams& params, const DateTime& time) {
  // An ordered object keeps "event", "params", "time" in that order on every line.
  nlohmann::ordered_json line;
  line["event"] = std::string(name);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [key, value] : params) list.push_back({key, ToJson(value)});
  line["params"] = std::move(list);
  line["time"] = time.ToIso();
  // Invalid UTF-8 in a text is replaced rather than failing the whole line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

FileAnalyticsSink::FileAnalyticsSink(std::string saveDir, std::function<DateTime()> clock)
    : saveDir_(std::move(saveDir)),
      path_((std::filesystem::path(saveDir_) / "analytics.jsonl").string()),
      clock_(clock ? std::move(clock) : std::function<DateTime()>(SystemLocalNow)) {}

FileAnalyticsSink::~FileAnalyticsSink() { Flush(); }

void FileAnalyticsSink::ReportEvent(std::string_view name, const AnalyticsParams& params) {
  buffer_ += AnalyticsEventLine(name, params, clock_());
  buffer_ += '\n';
}

void FileAnalyticsSink::Flush() {
  if (buffer_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(saveDir_, ec);
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  if (out) out.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  if (!out) {
    if (!reportedFailure_) {
      Log("analytics: cannot write " + path_ + "; events are dropped until it can be written");
      reportedFailure_ = true;
    }
  } else {
    reportedFailure_ = false;
  }
  buffer_.clear();
}

void LocalSocialLog::Initialize(std::function<void()> onInitialized, std::function<void(bool)> onHideGame) {
  onInitialized_ = std::move(onInitialized);
  onHideGame_ = std::move(onHideGame);
  completionDue_ = true;
}

void LocalSocialLog::Update() {
  if (!completionDue_) return;
  completionDue_ = false;
  if (!initFails_) {
    initialized_ = true;
    Log("social: initialised");
  }
  if (onInitialized_) {
    std::function<void()> done = std::move(onInitialized_);
    onInitialized_ = nullptr;
    done();
  }
}

void LocalSocialLog::ActivateApp() {
  if (!initialized_) {
    Log("social: app active ignored, the SDK is not initialised");
    return;
  }
  ++activations_;
  Log("social: app active");
}

void LocalSocialLog::LogEvent(std::string_view name, const AnalyticsParams& params) {
  if (!initialized_) {
    Log("social: event " + std::string(name) + " dropped, the SDK is not initialised");
    return;
  }
  events_.push_back({std::string(name), params});
  Log("social: event " + DescribeAnalyticsEvent(name, params));
}

}  // namespace bf
