/*
 * Fills a Settings from a JSON file and then from environment variables, and gives text access to
 * the local ad settings by name. One table, kFields, ties each file path and variable name to a
 * kind and to the place of the value, and the reading, listing and setting code here works from
 * it. Values start as defaults, the file overwrites them, and the environment comes last and wins.
 * A value that does not fit its kind is logged or reported and leaves the earlier one in place, so
 * loading yields a complete Settings even from a broken file.
 */
#include "platform/services/settings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/json_text.h"
#include "platform/base/log.h"

namespace bf {

namespace {

// Ordered, so problems are reported in the order the file has them.
using Json = nlohmann::ordered_json;

// The kind also fixes the C++ type behind Field::at: Text is std::string, Seconds is double, Count
// and Integer are int, Flag is bool. A table row whose kind and member disagree would be written
// through the wrong pointer type.
enum class Kind { Text, Seconds, Count, Integer, Flag };

// One row of the table. `at` returns the address of the value inside the Settings it is given, so
// the same row serves any instance; the caller casts the pointer according to `kind`.
struct Field {
  const char* path;
  const char* env;
  Kind kind;
  void* (*at)(Settings&);
};

// The member is a template argument, so each instance is a plain function whose address fits
// Field::at.
template <auto Member>
void* At(Settings& s) {
  return &(s.*Member);
}
template <auto Member>
void* AtLocal(Settings& s) {
  return &(s.localAds.*Member);
}

// The one list of settings: file path, variable name, type and where the value lives.
const Field kFields[] = {
    {"/ads/sdk_key", "BRICKFRONT_AD_SDK_KEY", Kind::Text, At<&Settings::adSdkKey>},
    {"/ads/interstitial_id", "BRICKFRONT_AD_INTERSTITIAL_ID", Kind::Text, At<&Settings::interstitialAdUnitId>},
    {"/ads/rewarded_id", "BRICKFRONT_AD_REWARDED_ID", Kind::Text, At<&Settings::rewardedAdUnitId>},
    {"/ads/banner_id", "BRICKFRONT_AD_BANNER_ID", Kind::Text, At<&Settings::bannerAdUnitId>},
    {"/ads/local/init_delay_seconds", "BRICKFRONT_LOCAL_ADS_INIT_DELAY", Kind::Seconds,
     AtLocal<&LocalAdBehaviour::initDelaySeconds>},
    {"/ads/local/load_delay_seconds", "BRICKFRONT_LOCAL_ADS_LOAD_DELAY", Kind::Seconds,
     AtLocal<&LocalAdBehaviour::loadDelaySeconds>},
    {"/ads/local/load_fails", "BRICKFRONT_LOCAL_ADS_LOAD_FAILS", Kind::Flag, AtLocal<&LocalAdBehaviour::loadFails>},
    {"/ads/local/fail_next_loads", "BRICKFRONT_LOCAL_ADS_FAIL_NEXT_LOADS", Kind::Count,
     AtLocal<&LocalAdBehaviour::failNextLoads>},
    {"/ads/local/load_error_code", "BRICKFRONT_LOCAL_ADS_LOAD_ERROR_CODE", Kind::Integer,
     AtLocal<&LocalAdBehaviour::loadErrorCode>},
    {"/ads/local/load_error_message", "BRICKFRONT_LOCAL_ADS_LOAD_ERROR_MESSAGE", Kind::Text,
     AtLocal<&LocalAdBehaviour::loadErrorMessage>},
    {"/ads/local/no_fill", "BRICKFRONT_LOCAL_ADS_NO_FILL", Kind::Flag, AtLocal<&LocalAdBehaviour::noFill>},
    {"/ads/local/display_fails", "BRICKFRONT_LOCAL_ADS_DISPLAY_FAILS", Kind::Flag,
     AtLocal<&LocalAdBehaviour::displayFails>},
    {"/ads/local/video_closed_early", "BRICKFRONT_LOCAL_ADS_VIDEO_CLOSED_EARLY", Kind::Flag,
     AtLocal<&LocalAdBehaviour::videoClosedEarly>},
    {"/ads/local/auto_close", "BRICKFRONT_LOCAL_ADS_AUTO_CLOSE", Kind::Flag, AtLocal<&LocalAdBehaviour::autoClose>},
    {"/ads/local/interstitial_countdown_seconds", "BRICKFRONT_LOCAL_ADS_INTERSTITIAL_COUNTDOWN", Kind::Seconds,
     AtLocal<&LocalAdBehaviour::interstitialCountdownSeconds>},
    {"/ads/local/rewarded_countdown_seconds", "BRICKFRONT_LOCAL_ADS_REWARDED_COUNTDOWN", Kind::Seconds,
     AtLocal<&LocalAdBehaviour::rewardedCountdownSeconds>},
    {"/ads/local/banner_fails", "BRICKFRONT_LOCAL_ADS_BANNER_FAILS", Kind::Flag,
     AtLocal<&LocalAdBehaviour::bannerFails>},
    {"/ads/local/banner_refresh_seconds", "BRICKFRONT_LOCAL_ADS_BANNER_REFRESH", Kind::Seconds,
     AtLocal<&LocalAdBehaviour::bannerRefreshSeconds>},
    {"/pages/privacy_policy", "BRICKFRONT_PRIVACY_POLICY_ADDRESS", Kind::Text, At<&Settings::privacyPolicyAddress>},
    {"/pages/terms_of_service", "BRICKFRONT_TERMS_OF_SERVICE_ADDRESS", Kind::Text,
     At<&Settings::termsOfServiceAddress>},
    {"/app/id", "BRICKFRONT_APP_ID", Kind::Text, At<&Settings::applicationId>},
};

// A day at most: the game counts seconds down in whole numbers, and "inf" or 1e300 would not fit one.
constexpr double kMaxSeconds = 86400;
// NaN fails both comparisons, so "nan", which strtod accepts, is refused along with infinities and
// negative numbers.
bool InSecondsRange(double d) { return d >= 0 && d <= kMaxSeconds; }

const char* Expected(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "a string";
    case Kind::Seconds:
      return "a number of seconds from 0 to 86400";
    case Kind::Count:
      return "a whole number, 0 or more";
    case Kind::Integer:
      return "a whole number";
    case Kind::Flag:
      return "true or false";
  }
  return "";
}

const char* Found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "a whole number";
    case Json::value_t::number_float:
      return "a number";
    default:
      return "something else";
  }
}

// Stores a JSON value into the field; false when the value has the wrong type or range.
bool Apply(const Field& f, Settings& s, const Json& v) {
  void* p = f.at(s);
  switch (f.kind) {
    case Kind::Text:
      if (!v.is_string()) return false;
      *static_cast<std::string*>(p) = v.get<std::string>();
      return true;
    case Kind::Seconds:
      // Whole numbers count as well: 5 and 5.0 both give five seconds.
      if (!v.is_number() || !InSecondsRange(v.get<double>())) return false;
      *static_cast<double*>(p) = v.get<double>();
      return true;
    case Kind::Count:
    case Kind::Integer: {
      // An unsigned number above the signed range would read back as negative.
      if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<unsigned long long>() > 2147483647ULL))
        return false;
      const long long n = v.get<long long>();
      // Checked in 64 bits before the cast to int, so a large value is refused instead of
      // wrapping. A literal such as 3.0 is a float in JSON and was already turned away above.
      if (n < (f.kind == Kind::Count ? 0 : -2147483647LL) || n > 2147483647LL) return false;
      *static_cast<int*>(p) = static_cast<int>(n);
      return true;
    }
    case Kind::Flag:
      if (!v.is_boolean()) return false;
      *static_cast<bool*>(p) = v.get<bool>();
      return true;
  }
  return false;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Stores an environment value; false when it does not read as the field's type.
bool ApplyText(const Field& f, Settings& s, const std::string& text) {
  void* p = f.at(s);
  switch (f.kind) {
    // Any text is accepted, so a variable that is set but empty replaces the file's string with an
    // empty one.
    case Kind::Text:
      *static_cast<std::string*>(p) = text;
      return true;
    case Kind::Seconds: {
      // strtod reads nothing from an empty text and returns 0 with `end` at the terminator, so
      // without this test an empty variable would pass as zero seconds.
      if (text.empty()) return false;
      char* end = nullptr;
      // strtod sets errno on a range error but does not clear it on success, so an older error
      // would otherwise reject a good number.
      errno = 0;
      const double d = std::strtod(text.c_str(), &end);
      // `end` must have reached the terminator: "5" passes, while "5s" stops at the s and is
      // refused.
      if (errno != 0 || *end != '\0' || !InSecondsRange(d)) return false;
      *static_cast<double*>(p) = d;
      return true;
    }
    case Kind::Count:
    case Kind::Integer: {
      if (text.empty()) return false;
      char* end = nullptr;
      errno = 0;
      // Base 10 is fixed, so "010" is ten, and "0x10" stops at the x and is refused.
      const long n = std::strtol(text.c_str(), &end, 10);
      if (errno != 0 || *end != '\0') return false;
      // long has 64 bits on some platforms, so a number can pass strtol and still not fit an int.
      if (n < (f.kind == Kind::Count ? 0 : -2147483647L) || n > 2147483647L) return false;
      *static_cast<int*>(p) = static_cast<int>(n);
      return true;
    }
    case Kind::Flag: {
      // Case does not matter, so "ON" and "Yes" work. A word in neither list is refused rather
      // than read as false.
      const std::string t = Lower(text);
      if (t == "1" || t == "true" || t == "yes" || t == "on") {
        *static_cast<bool*>(p) = true;
        return true;
      }
      if (t == "0" || t == "false" || t == "no" || t == "off") {
        *static_cast<bool*>(p) = false;
        return true;
      }
      return false;
    }
  }
  return false;
}

const Field* FindField(const std::string& path) {
  for (const Field& f : kFields) {
    if (path == f.path) return &f;
  }
  return nullptr;
}

// True when some setting lies below this path. The added slash makes the match end at a whole
// name: "/ads/local" is a group, "/ads/loc" is not.
bool IsGroup(const std::string& path) {
  const std::string prefix = path + "/";
  for (const Field& f : kFields) {
    if (std::string_view(f.path).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

void Problem(std::string_view source, const std::string& path, std::string_view what) {
  std::string line = "settings: ";
  line += source;
  line += ": ";
  // An empty path means the problem concerns the whole document, so only the source is named.
  if (!path.empty()) {
    line += path;
    line += ": ";
  }
  line += what;
  Log(line);
}

// Visits an object's keys and builds each path on the way down: {"ads":{"local":{"no_fill":true}}}
// passes the groups /ads and /ads/local and stores /ads/local/no_fill. `node` must be an object,
// since other values have no keys; both callers check that. Only known groups are entered, so the
// table's paths limit the depth, however deeply unknown parts are nested.
void Walk(const Json& node, const std::string& path, std::string_view source, Settings& s) {
  for (auto it = node.begin(); it != node.end(); ++it) {
    const std::string child = path + "/" + it.key();
    if (const Field* f = FindField(child)) {
      // Apply writes only after its checks have passed, so a refused value leaves the default
      // untouched.
      if (!Apply(*f, s, it.value())) {
        Problem(
            source, child,
            std::string("expected ") + Expected(f->kind) + ", found " + Found(it.value()) + "; the default is kept");
      }
    } else if (IsGroup(child)) {
      if (it.value().is_object()) {
        Walk(it.value(), child, source, s);
      } else {
        Problem(source, child,
                std::string("expected an object, found ") + Found(it.value()) + "; its defaults are kept");
      }
    } else {
      Problem(source, child, "unknown setting, ignored");
    }
  }
}

// Must run after the file has been read, because a later write wins. An empty `env` function
// switches the step off, and a variable without a value leaves its setting alone.
void ApplyEnv(Settings& s, const EnvLookup& env) {
  if (!env) return;
  for (const Field& f : kFields) {
    const std::optional<std::string> value = env(f.env);
    if (!value) continue;
    if (!ApplyText(f, s, *value)) {
      Log(std::string("settings: environment ") + f.env + "=\"" + *value + "\": expected " + Expected(f.kind) +
          "; the value from the file is kept");
    }
  }
}

}  // namespace

// Keeps "not set" (nullopt) apart from "set but empty" (an empty string). The text is copied
// because the buffer behind getenv may change with later calls.
std::optional<std::string> ProcessEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<SettingName> SettingNames() {
  std::vector<SettingName> names;
  for (const Field& f : kFields) names.push_back({f.path, f.env});
  return names;
}

namespace {
constexpr std::string_view kLocalAdsGroup = "/ads/local/";

// Takes the bare name, so "no_fill" is looked up as "/ads/local/no_fill". An empty name or one
// with a slash finds nothing.
const Field* FindLocalAdField(std::string_view name) {
  return name.empty() || name.find('/') != std::string_view::npos
             ? nullptr
             : FindField(std::string(kLocalAdsGroup) + std::string(name));
}
}  // namespace

std::vector<std::string> LocalAdSettingNames() {
  std::vector<std::string> names;
  for (const Field& f : kFields) {
    const std::string_view path = f.path;
    // The group prefix is cut off, which leaves the names that SetLocalAdSetting and
    // LocalAdSettingText accept.
    if (path.substr(0, kLocalAdsGroup.size()) == kLocalAdsGroup) names.emplace_back(path.substr(kLocalAdsGroup.size()));
  }
  return names;
}

// Parses `value` by the same rules as an environment variable. On failure `behaviour` stays as it
// was and `error`, which may be null, receives the reason; on success `error` is not touched.
bool SetLocalAdSetting(LocalAdBehaviour& behaviour, std::string_view name, const std::string& value,
                       std::string* error) {
  const Field* f = FindLocalAdField(name);
  if (f == nullptr) {
    if (error != nullptr) *error = "unknown local ad setting '" + std::string(name) + "'";
    return false;
  }
  // The table's accessors need a whole Settings, so the behaviour is copied into a temporary one,
  // changed there, and copied back only once the value has been accepted.
  Settings s;
  s.localAds = behaviour;
  if (!ApplyText(*f, s, value)) {
    if (error != nullptr) *error = std::string(name) + " wants " + Expected(f->kind) + ", got '" + value + "'";
    return false;
  }
  behaviour = s.localAds;
  return true;
}

std::string LocalAdSettingText(const LocalAdBehaviour& behaviour, std::string_view name) {
  const Field* f = FindLocalAdField(name);
  // An unknown name gives an empty text, the same as a text setting that is empty.
  if (f == nullptr) return {};
  Settings s;
  s.localAds = behaviour;
  const void* p = f->at(s);
  switch (f->kind) {
    case Kind::Text:
      return *static_cast<const std::string*>(p);
    case Kind::Seconds: {
      std::ostringstream out;
      // The stream's default format drops trailing zeros and keeps six significant digits: 1.5
      // prints as "1.5", but 0.1234567 as "0.123457", so the text may be slightly rounded.
      out << *static_cast<const double*>(p);
      return out.str();
    }
    case Kind::Count:
    case Kind::Integer:
      return std::to_string(*static_cast<const int*>(p));
    case Kind::Flag:
      return *static_cast<const bool*>(p) ? "true" : "false";
  }
  return {};
}

// A syntax error or a document that is not an object costs only the file's values; the environment
// is applied on every path. `source` is used just to name the origin in log lines.
Settings ParseSettings(std::string_view json, std::string_view source, const EnvLookup& env) {
  Settings s;
  Json doc;
  JsonSyntaxError syntax;
  if (!ParseJsonText(json, doc, syntax)) {
    Problem(source, "",
            (syntax.message.empty() ? std::string("not valid JSON") : syntax.message) + "; every default is kept");
  } else if (!doc.is_object()) {
    Problem(source, "", std::string("expected an object, found ") + Found(doc) + "; every default is kept");
  } else {
    Walk(doc, "", source, s);
  }
  ApplyEnv(s, env);
  return s;
}

Settings LoadSettings(const std::string& path, const EnvLookup& env) {
  // Binary mode hands the bytes to the parser without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log("settings: " + path + ": cannot be read; the defaults are used");
    Settings s;
    // Without a file the environment still applies, so variables alone can configure the game.
    ApplyEnv(s, env);
    return s;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSettings(text.str(), path, env);
}

}  // namespace bf
