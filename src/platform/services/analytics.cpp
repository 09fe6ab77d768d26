/*
 * Turns game events into text and passes them on in two ways. FileAnalyticsSink formats each event
 * as one JSON line in a memory buffer, and Flush appends the buffer to a file. LocalSocialLog
 * writes a plain "name key=value" line to the log and keeps the latest events; it accepts them
 * only after Initialize and a following Update have succeeded. Both formats share AppendValue and
 * append to a string supplied by the caller, so a buffer can be reused from one event to the next.
 */
#include "platform/services/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"

namespace bf {

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view s) {
  // Read as unsigned bytes, since plain char may be signed and bytes from 0x80 up would then
  // compare as negative.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // Lead bytes C0 and C1 could only begin overlong forms, so they fall through to the refusal
    // below.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // The second byte's range is narrowed where a lead byte allows bad values: after E0 anything
      // below A0 is overlong, and after ED anything above 9F is a surrogate. F0 and F4 below are
      // narrowed in the same way, for overlong forms and for values past U+10FFFF.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so a text cut off in the middle of a character is refused
    // before the bytes past its end are read. E2 82 AC passes: length 3, 82 within 80 to BF, and
    // AC checked by the loop.
    if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

// A JSON string as the library writes it (no ASCII escaping, control characters escaped). Text
// that is not UTF-8 goes through the library itself, which replaces what it cannot read.
void AppendJsonString(std::string& out, std::string_view s) {
  // The replace handler matters: the library's default throws on bad UTF-8. Its output already has
  // its quotes, hence the early return.
  if (!IsUtf8(s)) {
    out +=
        nlohmann::ordered_json(std::string(s)).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return;
  }
  out += '"';
  for (const char ch : s) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, bytes of multi-byte characters could be negative and be escaped as
        // control characters. The longest escape is six characters plus the terminator, which fits
        // in code.
        if (static_cast<unsigned char>(ch) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
          out += code;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void AppendInteger(std::string& out, std::int32_t v) {
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and ec needs no check.
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, end);
}

// A parameter's value: texts as they stand in the log's description, quoted in the JSON line.
void AppendValue(std::string& out, const AnalyticsValue& value, bool quoteText) {
  switch (value.type()) {
    case AnalyticsValue::Type::Integer:
      AppendInteger(out, value.integer());
      break;
    case AnalyticsValue::Type::Boolean:
      out += value.boolean() ? "true" : "false";
      break;
    case AnalyticsValue::Type::Text:
      if (quoteText) {
        AppendJsonString(out, value.text());
      } else {
        out += value.text();
      }
      break;
  }
}

}  // namespace

std::string DescribeAnalyticsEvent(std::string_view name, const AnalyticsParams& params) {
  std::string line;
  AppendAnalyticsDescription(line, name, params);
  return line;
}

// An event "start" with level 3 and a true flag "new" gives "start level=3 new=true". Texts are
// not quoted, so this form is for reading, not for parsing back.
void AppendAnalyticsDescription(std::string& out, std::string_view name, const AnalyticsParams& params) {
  out += name;
  for (const auto& [key, value] : params) {
    out += ' ';
    out += key;
    out += '=';
    AppendValue(out, value, false);
  }
}

std::string AnalyticsEventLine(std::string_view name, const AnalyticsParams& params, const DateTime& time) {
  std::string line;
  AppendAnalyticsEventLine(line, name, params, time);
  return line;
}

void AppendAnalyticsEventLine(std::string& out, std::string_view name, const AnalyticsParams& params,
                              const DateTime& time) {
  // "event", "params", "time" in that order on every line, with no spaces, as the library dumps an
  // ordered object.
  out += "{\"event\":";
  AppendJsonString(out, name);
  out += ",\"params\":[";
  bool first = true;
  // Parameters are written as an array of [key,value] pairs, not as an object, so their order is
  // kept: [["level",3],["new",true]].
  for (const auto& [key, value] : params) {
    if (!first) out += ',';
    first = false;
    out += '[';
    AppendJsonString(out, key);
    out += ',';
    AppendValue(out, value, true);
    out += ']';
  }
  out += "],\"time\":\"";
  time.AppendIso(out);
  out += "\"}";
}

// The path is built from the member because the parameter has already been moved from, so saveDir_
// must be declared before path_. An empty clock falls back to the system's local time.
FileAnalyticsSink::FileAnalyticsSink(std::string saveDir, std::function<DateTime()> clock)
    : saveDir_(std::move(saveDir)),
      path_((std::filesystem::path(saveDir_) / "analytics.jsonl").string()),
      clock_(clock ? std::move(clock) : std::function<DateTime()>(SystemLocalNow)) {}

FileAnalyticsSink::~FileAnalyticsSink() { Flush(); }

void FileAnalyticsSink::ReportEvent(std::string_view name, const AnalyticsParams& params) {
  // The time is taken now, not at the flush, so buffering does not shift an event's timestamp.
  AppendAnalyticsEventLine(buffer_, name, params, clock_());
  buffer_ += '\n';
}

namespace {

// Appends all of data to the file at path, made if missing; false when it cannot be opened or
// written. Plain descriptors: a flush every few seconds allocates no stream.
bool AppendToFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    // A write may take only part of the data: if 6 of 10 bytes go out, the next round sends the
    // remaining 4. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The close stands first so that it runs even after a failed write; the other way round, &&
  // would skip it and leak the descriptor.
  return ::close(fd) == 0 && done == data.size();
}

}  // namespace

void FileAnalyticsSink::Flush() {
  if (buffer_.empty()) return;
  bool written = AppendToFile(path_, buffer_);
  if (!written) {
    // The save folder may not be there yet.
    std::error_code ec;
    // The error code overload does not throw, and ec is not read because the second attempt shows
    // whether the folder is usable.
    std::filesystem::create_directories(saveDir_, ec);
    written = AppendToFile(path_, buffer_);
  }
  if (!written) {
    // Logged once per run of failures; the next successful write re-arms the message.
    if (!reportedFailure_) {
      Log("analytics: cannot write " + path_ + "; events are dropped until it can be written");
      reportedFailure_ = true;
    }
  } else {
    reportedFailure_ = false;
  }
  // Cleared after a failure too, so the buffer does not grow without end while the file cannot be
  // written.
  buffer_.clear();
}

// Stores the handlers and leaves the completion to the next Update, so onInitialized never runs
// inside this call.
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
  // The handler runs after a failed start as well, so being called does not mean that the SDK is
  // initialised.
  if (onInitialized_) {
    // Moved out and cleared before the call, so the handler may itself call Initialize: that would
    // otherwise replace the function while it runs, or have its new handler wiped afterwards.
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
  if (events_.capacity() < kKept) events_.reserve(kKept);
  // Drops the oldest event to make room, so events_ stays in order and within kKept, and the
  // single reserve above is enough.
  if (events_.size() == kKept) events_.erase(events_.begin());
  events_.push_back({std::string(name), params});
  // Assigning to the member replaces the last line's text but can reuse its storage.
  line_ = "social: event ";
  AppendAnalyticsDescription(line_, name, params);
  Log(line_);
}

}  // namespace bf
