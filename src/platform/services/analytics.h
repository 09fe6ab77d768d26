// The analytics SDK (events with ordered parameters, and a send-now call) and the social network's
// event log. The local analytics sink writes one JSON object per event to <saveDir>/analytics.jsonl:
//   {"event":"level_start","params":[["level_number",3],["level_name","等级 : 3"]],"time":"..."}
// Parameters keep the order they were given in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/device.h"

namespace bf {

// A parameter value: a 32-bit integer, a boolean or a text. The constructors are explicit about
// each kind so a string literal never turns into a boolean.
class AnalyticsValue {
 public:
  enum class Type { Integer, Boolean, Text };

  AnalyticsValue(std::int32_t v) : type_(Type::Integer), integer_(v) {}
  AnalyticsValue(bool v) : type_(Type::Boolean), integer_(v ? 1 : 0) {}
  AnalyticsValue(const char* v) : type_(Type::Text), text_(v) {}
  AnalyticsValue(std::string v) : type_(Type::Text), text_(std::move(v)) {}
  AnalyticsValue(std::string_view v) : type_(Type::Text), text_(v) {}

  Type type() const { return type_; }
  std::int32_t integer() const { return integer_; }
  bool boolean() const { return integer_ != 0; }
  const std::string& text() const { return text_; }

  bool operator==(const AnalyticsValue&) const = default;

 private:
  Type type_;
  std::int32_t integer_ = 0;
  std::string text_;
};

using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

struct AnalyticsEvent {
  std::string name;
  AnalyticsParams params;
};

// The event as one line of JSON (no newline): event, params as [name, value] pairs, time.
std::string AnalyticsEventLine(std::string_view name, const AnalyticsParams& params, const DateTime& time);
// The same line appended to out: an event reported every few seconds reuses one buffer.
void AppendAnalyticsEventLine(std::string& out, std::string_view name, const AnalyticsParams& params,
                              const DateTime& time);
// "name key=value key=value", the one-line form the log echoes.
std::string DescribeAnalyticsEvent(std::string_view name, const AnalyticsParams& params);
void AppendAnalyticsDescription(std::string& out, std::string_view name, const AnalyticsParams& params);

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  virtual void ReportEvent(std::string_view name, const AnalyticsParams& params) = 0;
  // Sends the buffered events at once.
  virtual void Flush() = 0;
};

// Buffers lines and appends them to <saveDir>/analytics.jsonl on Flush (and when destroyed).
// A folder that cannot be written is reported once; its events are dropped, never kept growing.
class FileAnalyticsSink : public AnalyticsSink {
 public:
  explicit FileAnalyticsSink(std::string saveDir, std::function<DateTime()> clock = SystemLocalNow);
  ~FileAnalyticsSink() override;

  void ReportEvent(std::string_view name, const AnalyticsParams& params) override;
  void Flush() override;
  const std::string& Path() const { return path_; }

 private:
  std::string saveDir_;
  std::string path_;
  std::function<DateTime()> clock_;
  std::string buffer_;
  bool reportedFailure_ = false;
};

// Keeps every event in memory, for tests of the game's reporting.
class MemoryAnalyticsSink : public AnalyticsSink {
 public:
  void ReportEvent(std::string_view name, const AnalyticsParams& params) override {
    events.push_back({std::string(name), params});
  }
  void Flush() override { ++flushes; }

  std::vector<AnalyticsEvent> events;
  int flushes = 0;
};

// The social network's SDK: initialise with a completion handler, is-initialised, app active, and
// its event log.
class SocialLog {
 public:
  virtual ~SocialLog() = default;
  virtual bool IsInitialized() const = 0;
  // `onInitialized` comes later, on the game thread; IsInitialized() tells whether it worked.
  // `onHideGame` is called when the SDK covers the game (true = the game is shown again).
  virtual void Initialize(std::function<void()> onInitialized, std::function<void(bool gameShown)> onHideGame = {}) = 0;
  virtual void ActivateApp() = 0;
  virtual void LogEvent(std::string_view name, const AnalyticsParams& params = {}) = 0;
  // Delivers the completion of Initialize.
  virtual void Update() {}
};

// Writes what it is told as log lines ("social: ...") and keeps the newest kKept logged events for
// tests, in room made at the first one, so a long run neither grows nor allocates per event.
class LocalSocialLog : public SocialLog {
 public:
  static constexpr size_t kKept = 256;

  bool IsInitialized() const override { return initialized_; }
  void Initialize(std::function<void()> onInitialized, std::function<void(bool gameShown)> onHideGame = {}) override;
  void ActivateApp() override;
  void LogEvent(std::string_view name, const AnalyticsParams& params = {}) override;
  void Update() override;

  void SetInitializationFails(bool fails) { initFails_ = fails; }
  int ActivateCount() const { return activations_; }
  const std::vector<AnalyticsEvent>& Events() const { return events_; }

 private:
  bool initialized_ = false;
  bool initFails_ = false;
  bool completionDue_ = false;
  std::function<void()> onInitialized_;
  std::function<void(bool)> onHideGame_;
  int activations_ = 0;
  std::vector<AnalyticsEvent> events_;
  std::string line_;  // the log line, reused
};

}  // namespace bf
