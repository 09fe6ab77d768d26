// The window program end to end, under xvfb-run: a fresh game's first second is drawn, written
// as a PNG and read back at the pixels where the probe says the player, a rock and the HUD texts
// are. Nothing is compared with a stored picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;

namespace {

const std::string kSource = BF_SOURCE_DIR;
const std::string kProgram = std::string(BF_BINARY_DIR) + "/brickfront";

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  // Screen coordinates: origin bottom-left, as the probe gives them.
  const unsigned char* At(int x, int y) const {
    return &rgba[(static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
  }
};

bool Load(const std::string& path, Image& img) {
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4);
  if (!data) return false;
  img.rgba.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
  stbi_image_free(data);
  return true;
}

// A lit surface keeps its colour's proportions: each channel is the base colour's times about
// the same light (sun and sky differ a little in tint).
bool LooksLike(const unsigned char* p, const nlohmann::json& base) {
  float ratio[3], mean = 0;
  for (int k = 0; k < 3; ++k) {
    float c = std::max(base[k].get<float>(), 0.04f);
    ratio[k] = (static_cast<float>(p[k]) / 255.0f + 0.01f) / c;
    mean += ratio[k] / 3;
  }
  if (mean < 0.3f || mean > 1.5f) return false;
  for (float r : ratio)
    if (std::fabs(r - mean) > 0.15f * mean) return false;
  return true;
}

// Whether some pixel near one of the object's parts shows one of its colours.
bool ObjectVisible(const Image& img, const nlohmann::json& object) {
  for (const auto& part : object["parts"]) {
    float sx = part["screen"][0], sy = part["screen"][1], depth = part["screen"][2];
    if (depth <= 0) continue;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        int x = static_cast<int>(sx) + dx, y = static_cast<int>(sy) + dy;
        if (x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
        for (const auto& other : object["parts"])
          if (LooksLike(img.At(x, y), other["color"])) return true;
      }
  }
  return false;
}

// Text strokes: pixels of the label's colour and pixels of something else, both, in its box.
bool HoldsText(const Image& img, const nlohmann::json& text) {
  const auto& r = text["rect"];
  int x0 = std::max(0, static_cast<int>(r[0].get<float>())), y0 = std::max(0, static_cast<int>(r[1].get<float>()));
  int x1 = std::min(img.w - 1, static_cast<int>(r[2].get<float>())),
      y1 = std::min(img.h - 1, static_cast<int>(r[3].get<float>()));
  int same = 0, other = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const unsigned char* p = img.At(x, y);
      float d = 0;
      for (int k = 0; k < 3; ++k) d += std::fabs(p[k] / 255.0f - text["color"][k].get<float>());
      (d < 0.25f ? same : other)++;
    }
  return same >= 20 && other >= 20;
}

bool NonBlank(const Image& img) {
  std::set<uint32_t> colours;
  double sum = 0, sum2 = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4 * 7) {
    colours.insert(img.rgba[i] << 16 | img.rgba[i + 1] << 8 | img.rgba[i + 2]);
    double l = img.rgba[i] * 0.3 + img.rgba[i + 1] * 0.59 + img.rgba[i + 2] * 0.11;
    sum += l;
    sum2 += l * l;
  }
  double n = static_cast<double>(img.rgba.size() / (4 * 7));
  double sd = std::sqrt(sum2 / n - (sum / n) * (sum / n));
  return colours.size() > 200 && sd > 10;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    dir = fs::temp_directory_path() / ("bf_shot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
  }
  void TearDown() override {
    if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
  }
  // Runs a fresh game for a second (after the console script, when there is one) and reads what it drew.
  void Shoot(const std::string& assets, int scene, const std::string& script = "") {
    std::string scriptArg;
    if (!script.empty()) {
      std::ofstream(dir / "script.txt") << script;
      scriptArg = " --script '" + (dir / "script.txt").string() + "'";
    }
    // The display's own libraries (D-Bus, the GL driver) keep a few blocks to the end; in a
    // sanitizer build the window's leak report would be about them, not the game.
    std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" BRICKFRONT_ASSETS='" + assets +
                      "' xvfb-run -a -s '-screen 0 1280x1024x24' '" + kProgram + "' --fresh --save '" +
                      (dir / "save").string() + "' --scene " + std::to_string(scene) + scriptArg + " --screenshot '" +
                      (dir / "shot.png").string() + "' --after 1 --probe '" + (dir / "probe.json").string() + "' > '" +
                      (dir / "log.txt").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream logFile(dir / "log.txt");
    std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << log;
    ASSERT_TRUE(Load((dir / "shot.png").string(), img)) << log;
    std::ifstream in(dir / "probe.json");
    probe = nlohmann::json::parse(in);
    EXPECT_EQ(img.w, 540);
    EXPECT_EQ(img.h, 960);
  }
  const nlohmann::json* Find(const std::string& tag) const {
    for (const auto& o : probe["objects"])
      if (o["tag"] == tag && ObjectVisible(img, o)) return &o;
    return nullptr;
  }
  void ExpectGameDrawn() {
    EXPECT_TRUE(NonBlank(img));
    EXPECT_NE(Find("Player"), nullptr) << "the player is not on screen";
    EXPECT_NE(Find("RockStatic"), nullptr) << "no rock is on screen";
    int hudTexts = 0;
    for (const auto& t : probe["texts"])
      if (t["rect"][1].get<float>() > img.h * 0.6f && HoldsText(img, t)) ++hudTexts;
    EXPECT_GT(hudTexts, 0) << "no HUD text in the upper part of the screen";
    EXPECT_LE(probe["drawCalls"].get<int>(), 64);
  }

  fs::path dir;
  Image img;
  nlohmann::json probe;
};

// The demo level of the render fixtures, with the game's own materials.
TEST_F(ScreenshotTest, TheDemoLevelShowsThePlayerARockAndTheHud) {
  fs::path assets = dir / "assets";
  fs::create_directories(assets);
  fs::copy(kSource + "/assets/materials", assets / "materials", fs::copy_options::recursive);
  fs::copy(kSource + "/assets/settings.json", assets / "settings.json");
  fs::copy(kSource + "/tests/render/fixtures/demo", assets, fs::copy_options::recursive);
  Shoot(assets.string(), 1);
  ExpectGameDrawn();
}

// The game as shipped, from its start-up scene. Until the level holds a player and rocks there is
// nothing of them to look for.
TEST_F(ScreenshotTest, AFreshGameShowsThePlayerARockAndTheHud) {
  Shoot(kSource + "/assets", 0);
  bool player = false, rock = false;
  for (const auto& o : probe["objects"]) {
    player = player || o["tag"] == "Player";
    rock = rock || o["tag"] == "RockStatic";
  }
  EXPECT_TRUE(NonBlank(img) || !player) << "the level's objects exist but the frame is blank";
  if (!player || !rock) GTEST_SKIP() << "assets/scenes/main.json holds no player and rock yet";
  ExpectGameDrawn();
}

// The defeat panel's backdrop (black at 0.6) leaves two fifths of the level's brightness behind it,
// as the browser blends it: the window blends stored colour values, not linear light.
TEST_F(ScreenshotTest, ADarkBackdropDimsTheLevelByItsOpacity) {
  const std::string accept = "step 0.6\ntap /GDPRService/PrivacyPolicy/PrivacyCanvas/Card/AcceptButton\nstep 0.5\n";
  Shoot(kSource + "/assets", 0, accept + "step 2\n");
  const Image open = img;
  Shoot(kSource + "/assets", 0, accept + "call /Level/Player PlayerLife.TakeDamage 1000\nstep 2\n");
  // Ground below the panel's box and above the ad banner, far from the fallen character.
  int samples = 0;
  for (int y = 120; y <= 200; y += 40)
    for (int x = 40; x <= 500; x += 115) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const unsigned char* before = open.At(x, y);
      const unsigned char* after = img.At(x, y);
      for (int k = 0; k < 3; ++k) {
        if (before[k] < 40) continue;
        EXPECT_NEAR(static_cast<float>(after[k]) / before[k], 0.4f, 0.06f) << "channel " << k;
        ++samples;
      }
    }
  EXPECT_GT(samples, 20);
}

}  // namespace
