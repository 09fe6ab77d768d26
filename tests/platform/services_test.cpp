/*
 * Tests the platform services in a scratch folder: opening pages, a clock that can be set,
 * analytics written as JSON lines, a social log, and settings merged from a JSON file and the
 * environment. The fixture turns log output into a vector of strings, so a test can demand an
 * exact list of lines, or none. Launchers, clocks and environment lookups are handed in as
 * functions, which keeps results independent of the machine. The native opener test is different:
 * it changes the process's real PATH and starts a small script that stands in for the system's
 * opener.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/native/open_page_native.h"
#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/services/device.h"
#include "platform/services/settings.h"

namespace bf {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ServicesTest : public ::testing::Test {
 protected:
  // The sink captures this fixture, so the one it replaces is kept for TearDown to put back. Each
  // line arrives as a view and is copied into a string, because the view need not outlive the
  // call.
  void SetUp() override {
    previousSink_ = SetLogSink([this](std::string_view line) { log.emplace_back(line); });
    // The process id keeps two runs at the same time apart, and the test name keeps the tests of
    // one run apart.
    dir = fs::temp_directory_path() / ("bf_services_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that crashed skips TearDown, and process ids are reused, so leftovers are cleared
    // before the folder is made.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Put back before the fixture dies; a later log line would otherwise be added to a destroyed
    // vector.
    SetLogSink(previousSink_);
    fs::remove_all(dir);
  }

  // Reads the bytes unchanged. A file that cannot be opened gives an empty string, so the caller's
  // comparison fails instead of the read throwing.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Holds the lines logged since SetUp or since the last clear; tests with several stages clear it
  // between them.
  std::vector<std::string> log;
  fs::path dir;

 private:
  LogSink previousSink_;
};

// Open page ---------------------------------------------------------------------------------------

TEST_F(ServicesTest, OpenPageAcceptsOnlyHttpHttpsAndMarketAddresses) {
  struct Case {
    std::string address;
    bool opens;
  };
  // The refused rows vary the scheme, the slashes, a missing host, characters before the scheme,
  // and then spaces, control bytes, non-ASCII bytes and quoting characters. The row with a NUL
  // gives its length, 18 + 1 + 1 = 20, because a string built from the bare literal would stop at
  // the NUL. The last row is made only of allowed characters and is refused at 18 + 2048 = 2066 of
  // them.
  const Case cases[] = {
      {"https://brickfront.example/privacy", true},
      {"http://brickfront.example/a?b=c&d=%20#top", true},
      {"market://details?id=com.brickfront.game", true},
      {"HTTPS://BRICKFRONT.EXAMPLE", true},
      {"https://a.example/x;y$(z)'q'", true},  // odd but harmless: no shell ever sees it
      {"", false},
      {"ftp://brickfront.example/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"httpsx://a.example", false},
      {"xhttps://a.example", false},
      {"https:/a.example", false},
      {"https:a.example", false},
      {"market:details?id=1", false},
      {"https://", false},
      {"https:///path", false},
      {"https://?q", false},
      {"-https://a.example", false},
      {" https://a.example", false},
      {"https://a.example/b c", false},
      {"https://a.example/\nb", false},
      {"https://a.example/\tb", false},
      {std::string("https://a.example/\0b", 20), false},
      {"https://a.example/\x7f", false},
      {"https://\xc3\xa9.example", false},
      {"https://a.example/\"b", false},
      {"https://a.example/<b>", false},
      {"https://a.example/a|b", false},
      {"https://a.example/a\\b", false},
      {"https://a.example/{b}", false},
      {"https://a.example/`b`", false},
      {"https://a.example/" + std::string(2048, 'a'), false},
  };
  std::vector<std::string> launched;
  // The launcher records what it is given and reports success, so no browser opens and a refused
  // address can be shown not to have reached it.
  LocalDevice device("com.brickfront.game", [&](const std::string& a) {
    launched.push_back(a);
    return true;
  });
  for (const Case& c : cases) {
    // Some rows hold a NUL, a newline or a tab, so the trace shows the printable form instead of
    // the raw address.
    SCOPED_TRACE(PrintableAddress(c.address));
    launched.clear();
    log.clear();
    EXPECT_EQ(device.OpenPage(c.address), c.opens);
    if (c.opens) {
      // The address arrives exactly as given; the upper-case row is not turned into lower case on
      // the way.
      EXPECT_THAT(launched, ElementsAre(c.address));
      EXPECT_THAT(log, IsEmpty());
    } else {
      EXPECT_THAT(launched, IsEmpty());
      // ASSERT rather than EXPECT, because the next checks read log[0], which does not exist if
      // nothing was logged.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_THAT(log[0], StartsWith("refused to open "));
      EXPECT_EQ(log[0].find('\n'), std::string::npos);  // one line, whatever the address held
    }
  }

  // A good address whose launcher fails must still report false: the result covers the launch as
  // well as the address check.
  LocalDevice failing("com.brickfront.game", [](const std::string&) { return false; });
  EXPECT_FALSE(failing.OpenPage("https://brickfront.example/"));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An empty optional means the variable was not set, so it is removed again rather than left
    // behind as an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(ServicesTest, NativeOpenerHandsTheAddressToXdgOpenAsOneArgument) {
  const fs::path out = dir / "args.txt";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir / "args.tmp").string() << "\"\n/bin/mv \""
           << (dir / "args.tmp").string() << "\" \"" << out.string() << "\"\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);

  // A shell would split this at the semicolon and the ampersand, run the command substitution and
  // drop the quotes, so any pass through one would change the recorded text.
  const std::string address = "https://a.example/x;touch%20pwned&y=$(id)'q'#a";
  {
    ScopedEnv path("PATH", dir.string());
    ASSERT_TRUE(OpenPageNative(address));
  }
  // The opener may return before the script has finished, so this waits up to 500 × 10 ms = 5
  // seconds. After a timeout the file reads as empty and the comparison below fails.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The leading 1 is the script's argument count; the address must follow it unchanged.
  EXPECT_EQ(ReadFile(out), "1\n" + address + "\n");

  // The native opener refuses a bad scheme itself and does not rely on LocalDevice having checked
  // it.
  EXPECT_FALSE(OpenPageNative("file:///etc/passwd"));
  {
    // PATH names a folder that does not exist, so the lookup finds no program. The log is cleared
    // first so that only this failure's line is compared.
    ScopedEnv path("PATH", (dir / "nowhere").string());
    log.clear();
    EXPECT_FALSE(OpenPageNative("https://a.example/"));
  }
  EXPECT_THAT(log, ElementsAre(HasSubstr("xdg-open was not found")));
}

// Clock and reachability --------------------------------------------------------------------------

TEST_F(ServicesTest, FakeClockAdvancesAcrossCalendarBoundaries) {
  LocalDevice device("com.brickfront.game");
  // 2024 is a leap year, so one second after the end of 28 February is the 29th, not 1 March.
  device.SetFixedNow({2024, 2, 28, 23, 59, 59});
  device.AdvanceClock(1);
  EXPECT_EQ(device.Now(), (DateTime{2024, 2, 29, 0, 0, 0}));
  device.AdvanceClock(259200);  // three days
  EXPECT_EQ(device.Now(), (DateTime{2024, 3, 3, 0, 0, 0}));
  // Going back half a second from midnight borrows through every smaller field: the day drops to
  // the 2nd and the time becomes 23:59:59 with 500 milliseconds.
  device.AdvanceClock(-0.5);
  EXPECT_EQ(device.Now(), (DateTime{2024, 3, 2, 23, 59, 59, 500}));

  // The result is the second time minus the first, so it is negative here. From 31 December to 7
  // March is 31 + 29 + 7 = 67 days.
  EXPECT_DOUBLE_EQ(SecondsBetween({2024, 3, 7, 9, 5, 3}, {2023, 12, 31, 9, 5, 3}), -67 * 86400.0);
  // 6e10 seconds is about 1,900 years, so the smallest date must lie at least that far back. The
  // next line checks that it survives conversion to seconds and back.
  EXPECT_GT(SecondsBetween(DateTime::Min(), SystemLocalNow()), 6e10);
  EXPECT_EQ(DateTime::FromSeconds(DateTime::Min().ToSeconds()), DateTime::Min());

  EXPECT_TRUE(device.IsReachable());
  device.SetReachability(NetworkReachability::NotReachable);
  EXPECT_FALSE(device.IsReachable());
  EXPECT_EQ(device.ApplicationId(), "com.brickfront.game");
}

// Analytics and the social log --------------------------------------------------------------------

TEST_F(ServicesTest, AnalyticsWritesOneLinePerEventInOrderOnFlush) {
  const DateTime when{2024, 3, 7, 9, 5, 3};
  // The clock is passed in as a function, so the time written to the file is known.
  FileAnalyticsSink sink(dir.string(), [&] { return when; });
  sink.ReportEvent("level_start", {{"level_number", 3}, {"level_name", "等级 : 3"}, {"level_count", 7}});
  sink.ReportEvent("video_ads_available", {{"result", "success"}, {"ad_type", "rewarded"}, {"connection", true}});
  EXPECT_FALSE(fs::exists(sink.Path()));  // buffered until the flush
  sink.Flush();
  // A second event and flush must add to the file rather than replace it; three events are
  // expected below.
  sink.ReportEvent("tutorial", {{"step", ""}});
  sink.Flush();

  std::istringstream lines(ReadFile(sink.Path()));
  std::vector<nlohmann::json> events;
  // Each line is parsed alone, so every event must be complete JSON with no line break inside it.
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["event"], "level_start");
  // The parameters are an array of pairs, so this comparison also checks their order, which an
  // object compared as nlohmann::json would lose.
  EXPECT_EQ(events[0]["params"],
            nlohmann::json::parse(R"([["level_number",3],["level_name","等级 : 3"],["level_count",7]])"));
  EXPECT_EQ(events[0]["time"], "2024-03-07T09:05:03.000");
  EXPECT_EQ(events[1]["params"],
            nlohmann::json::parse(R"([["result","success"],["ad_type","rewarded"],["connection",true]])"));
  EXPECT_EQ(events[2]["event"], "tutorial");
  EXPECT_THAT(log, IsEmpty());

  // A save folder that cannot be made is one log line, however many flushes follow.
  std::ofstream(dir / "file") << "x";
  // The folder would have to be made inside a regular file, which fails whatever the user's
  // permissions.
  FileAnalyticsSink broken((dir / "file" / "saves").string());
  broken.ReportEvent("a", {});
  broken.Flush();
  broken.ReportEvent("b", {});
  broken.Flush();
  EXPECT_THAT(log, ElementsAre(HasSubstr("analytics: cannot write")));
}

// The line is written by hand so a frequent event allocates nothing; it must stay the library's
// own dump of the ordered object, byte for byte, whatever the texts hold.
TEST(AnalyticsLineTest, MatchesTheLibrarysDumpByteForByte) {
  const DateTime when{2024, 3, 7, 9, 5, 3, 42};
  // After the plain texts come characters that JSON must escape, a NUL inside a string of given
  // length, and then broken UTF-8: a lead byte without its follower, a cut-off sequence, an
  // overlong form, a surrogate and a code point past the Unicode limit.
  const std::vector<std::string> texts = {
      "",
      "banner",
      "等级 : 3",
      "quote \" and \\ slash /",
      "tab\tnl\ncr\rbs\bff\f",
      "\x01\x1f\x7f",
      std::string("nul\0in", 6),
      "emoji \xF0\x9F\x98\x80",
      "bad \xC3 tail",
      "\xE2\x82",
      "overlong \xC0\xAF",
      "surrogate \xED\xA0\x80",
      "past max \xF4\x90\x80\x80",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // The text is used as both key and value, so both go through the escaping. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int, and negating it would give
    // a wider type.
    const AnalyticsParams params = {{text, text}, {"n", -2147483647 - 1}, {"max", 2147483647},
                                    {"b", true},  {"f", false},           {"zero", 0}};
    // ordered_json keeps the order of insertion, so event, params and time must be set in that
    // order; plain nlohmann::json would sort the keys.
    nlohmann::ordered_json line;
    line["event"] = text;
    // Made an array explicitly, so that each braced pair is added as a two-element array.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back({text, text});
    list.push_back({"n", -2147483647 - 1});
    list.push_back({"max", 2147483647});
    list.push_back({"b", true});
    list.push_back({"f", false});
    list.push_back({"zero", 0});
    line["params"] = std::move(list);
    line["time"] = when.ToIso();
    // The dump is compact, leaves non-ASCII text unescaped and puts the replacement character in
    // place of broken UTF-8; the library's default handling would throw on those texts.
    EXPECT_EQ(AnalyticsEventLine(text, params, when),
              line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  // An event without parameters still carries an empty list, and 42 milliseconds are padded to
  // .042.
  EXPECT_EQ(AnalyticsEventLine("tutorial", {}, when),
            R"({"event":"tutorial","params":[],"time":"2024-03-07T09:05:03.042"})");
}

TEST_F(ServicesTest, SocialLogDropsEventsUntilInitialised) {
  LocalSocialLog social;
  // Logged before initialisation, so it must be missing from the events counted below.
  social.LogEvent("early");
  int completions = 0;
  social.Initialize([&] { ++completions; });
  EXPECT_FALSE(social.IsInitialized());  // the completion comes on a later frame
  social.Update();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(social.IsInitialized());
  social.ActivateApp();
  social.LogEvent("game_start");
  ASSERT_EQ(social.Events().size(), 1u);
  EXPECT_EQ(social.Events()[0].name, "game_start");
  EXPECT_EQ(social.ActivateCount(), 1);

  LocalSocialLog failing;
  failing.SetInitializationFails(true);
  // Starts as true so that the check fails if the completion does not run at all, as well as if it
  // runs and finds the log initialised.
  bool initialisedInCompletion = true;
  failing.Initialize([&] { initialisedInCompletion = failing.IsInitialized(); });
  failing.Update();
  EXPECT_FALSE(initialisedInCompletion);
}

// Settings ----------------------------------------------------------------------------------------

EnvLookup TableEnv(std::map<std::string, std::string> table) {
  // The returned function owns the table, so it stays valid after this call. A missing name gives
  // nullopt, which keeps an unset variable apart from one set to an empty text.
  return [table = std::move(table)](const char* name) -> std::optional<std::string> {
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

TEST_F(ServicesTest, ShippedSettingsLoadCleanly) {
  // The empty table keeps the variables of the machine running the test from covering up what the
  // shipped file holds.
  const Settings s = LoadSettings(std::string(BF_SOURCE_DIR) + "/assets/settings.json", TableEnv({}));
  EXPECT_THAT(log, IsEmpty());
  EXPECT_TRUE(IsWellFormedSdkKey(s.adSdkKey));
  EXPECT_FALSE(s.rewardedAdUnitId.empty());
  EXPECT_TRUE(IsOpenablePageAddress(s.privacyPolicyAddress));
  EXPECT_TRUE(IsOpenablePageAddress(s.termsOfServiceAddress));
}

TEST_F(ServicesTest, EnvironmentOverridesTheFile) {
  const char* json = R"({"ads": {"sdk_key": "from_file", "banner_id": "file_banner",
                          "local": {"load_delay_seconds": 2, "no_fill": false}}})";
  // Each case of precedence appears once: the SDK key is only in the file and stays, the banner is
  // in both and the environment wins, and the value "maybe" is refused, which leaves its default
  // in place.
  const Settings s = ParseSettings(json, "test.json",
                                   TableEnv({{"BRICKFRONT_AD_BANNER_ID", "env_banner"},
                                             {"BRICKFRONT_LOCAL_ADS_LOAD_DELAY", "0.25"},
                                             {"BRICKFRONT_LOCAL_ADS_NO_FILL", "true"},
                                             {"BRICKFRONT_LOCAL_ADS_FAIL_NEXT_LOADS", "3"},
                                             {"BRICKFRONT_LOCAL_ADS_DISPLAY_FAILS", "maybe"}}));
  EXPECT_EQ(s.adSdkKey, "from_file");
  EXPECT_EQ(s.bannerAdUnitId, "env_banner");
  EXPECT_DOUBLE_EQ(s.localAds.loadDelaySeconds, 0.25);
  EXPECT_TRUE(s.localAds.noFill);
  EXPECT_EQ(s.localAds.failNextLoads, 3);
  EXPECT_FALSE(s.localAds.displayFails);
  // Exactly one line is expected, so the four variables with good values must be taken without
  // comment.
  EXPECT_THAT(log,
              ElementsAre(AllOf(HasSubstr("BRICKFRONT_LOCAL_ADS_DISPLAY_FAILS"), HasSubstr("expected true or false"))));

  // Every setting has its own variable.
  std::vector<std::string> envNames;
  for (const SettingName& n : SettingNames()) envNames.push_back(n.envName);
  EXPECT_THAT(envNames, ::testing::Contains("BRICKFRONT_AD_SDK_KEY"));
  // Sorting puts equal names side by side, so adjacent_find reaching the end proves that they all
  // differ.
  std::sort(envNames.begin(), envNames.end());
  EXPECT_EQ(std::adjacent_find(envNames.begin(), envNames.end()), envNames.end());
}

TEST_F(ServicesTest, BrokenSettingsAreNamedAndKeepTheirDefaults) {
  const Settings defaults;

  // Not JSON at all: one line with the place of the error; the environment still applies.
  Settings s = ParseSettings("{\n  \"ads\": {\"sdk_key\": \"x\",}\n}", "broken.json",
                             TableEnv({{"BRICKFRONT_APP_ID", "com.example.env"}}));
  ASSERT_EQ(log.size(), 1u);
  // The stray comma stands on the second line of the text, which is the place the message must
  // give.
  EXPECT_THAT(log[0], AllOf(StartsWith("settings: broken.json: "), HasSubstr("parse error at line 2"),
                            HasSubstr("every default is kept")));
  EXPECT_EQ(s.adSdkKey, "");
  EXPECT_EQ(s.applicationId, "com.example.env");

  // Wrong types and unknown names: each is named by its path; everything else is read.
  log.clear();
  s = ParseSettings(R"({"ads": {"sdk_key": 12, "rewarded_id": "rv",
                        "local": {"load_delay_seconds": "slow", "fail_next_loads": -1,
                                  "no_fil": true}},
                        "pages": "https://a.example"})",
                    "typed.json", TableEnv({}));
  // A wrong type beside it does not stop this value from being read.
  EXPECT_EQ(s.rewardedAdUnitId, "rv");
  EXPECT_EQ(s.adSdkKey, defaults.adSdkKey);
  EXPECT_EQ(s.localAds.loadDelaySeconds, defaults.localAds.loadDelaySeconds);
  EXPECT_EQ(s.localAds.failNextLoads, 0);
  // ElementsAre fixes the number and order of the lines, so the good rewarded_id must not be
  // mentioned. A section of the wrong type, such as pages, gives one line for the whole section.
  EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("typed.json: /ads/sdk_key: expected a string"),
                                     HasSubstr("found a whole number")),
                               HasSubstr("/ads/local/load_delay_seconds: expected a number of seconds"),
                               HasSubstr("/ads/local/fail_next_loads: expected a whole number, 0 or more"),
                               HasSubstr("/ads/local/no_fil: unknown setting"),
                               HasSubstr("/pages: expected an object, found a string")));

  // Numbers out of range are refused, not wrapped or kept as infinite: the largest unsigned number
  // once read as -1, and a countdown of 1e300 or inf seconds cannot be shown in whole seconds.
  log.clear();
  s = ParseSettings(R"({"ads": {"local": {"load_error_code": 18446744073709551615,
                                          "rewarded_countdown_seconds": 1e300,
                                          "interstitial_countdown_seconds": 86400.5}}})",
                    "range.json", TableEnv({{"BRICKFRONT_LOCAL_ADS_LOAD_DELAY", "inf"}}));
  // The code given is 2 to the power 64 minus 1, whose bits read as a signed number are -1. The
  // last countdown, 86400.5, is just half a second past the limit of one day.
  EXPECT_EQ(s.localAds.loadErrorCode, defaults.localAds.loadErrorCode);
  EXPECT_EQ(s.localAds.rewardedCountdownSeconds, defaults.localAds.rewardedCountdownSeconds);
  EXPECT_EQ(s.localAds.interstitialCountdownSeconds, defaults.localAds.interstitialCountdownSeconds);
  EXPECT_EQ(s.localAds.loadDelaySeconds, defaults.localAds.loadDelaySeconds);
  // The lines about the file come before the line about the environment variable.
  EXPECT_THAT(log, ElementsAre(HasSubstr("range.json: /ads/local/load_error_code: expected a whole number"),
                               HasSubstr("range.json: /ads/local/rewarded_countdown_seconds: expected a number of "
                                         "seconds from 0 to 86400"),
                               HasSubstr("range.json: /ads/local/interstitial_countdown_seconds"),
                               HasSubstr("BRICKFRONT_LOCAL_ADS_LOAD_DELAY=\"inf\"")));

  // A missing file: one line, the defaults.
  log.clear();
  s = LoadSettings((dir / "absent.json").string(), TableEnv({}));
  EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("absent.json"), HasSubstr("cannot be read"))));
  EXPECT_EQ(s.applicationId, defaults.applicationId);
}

}  // namespace
}  // namespace bf
