/*
 * Finds which characters the asset JSON files and the code's own captions use, and bakes them into
 * a font atlas. BuildGameFontAtlas drives it: it picks and loads a font before it scans the
 * assets, so no scan is made without one. Strings are gathered from the parsed files into a
 * vector, then decoded into an ordered set, which drops duplicates.
 */
#include "render/glyph_scan.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "render/font_atlas.h"

namespace bf {

namespace {

namespace fs = std::filesystem;

// Texts the game's code builds rather than reads from data: level captions and separators.
constexpr std::string_view kCodeTexts = "等级 ：:/+-×x%…·";

// Numbers, booleans and nulls fall through both tests and add nothing. Looping over an object
// yields its values, so keys stay out.
void CollectStrings(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    out.push_back(j.get<std::string>());
  } else if (j.is_array() || j.is_object()) {
    for (const auto& v : j) CollectStrings(v, out);
  }
}

}  // namespace

void CollectAssetTexts(const std::string& dir, std::vector<std::string>& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  }
  // Directories are listed in no set order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    // The false turns exceptions off: malformed text, or the empty text left by a file that did
    // not open, gives a discarded value.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (!j.is_discarded()) CollectStrings(j, out);
  }
}

std::set<uint32_t> GameCodepoints(const std::string& assetRoot) {
  std::set<uint32_t> cps;
  for (uint32_t c = 32; c < 127; ++c) cps.insert(c);
  auto add = [&](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      // DecodeUtf8 has to move i on, as the loop has no step of its own. Newlines and other
      // control codes below 32 are dropped.
      uint32_t cp = DecodeUtf8(s, i);
      if (cp >= 32) cps.insert(cp);
    }
  };
  add(kCodeTexts);
  std::vector<std::string> texts;
  CollectAssetTexts(assetRoot, texts);
  for (const std::string& t : texts) add(t);
  return cps;
}

std::string FindFontFile(const std::string& assetRoot) {
  // An empty variable counts as unset. A set one is returned unchecked, so a wrong path shows up
  // only when the atlas fails to load it.
  if (const char* env = std::getenv("BRICKFRONT_FONT"); env && *env) return env;
  std::error_code ec;
  std::vector<fs::path> own;
  for (auto it = fs::directory_iterator(fs::path(assetRoot) / "fonts", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string ext = it->path().extension().string();
    if (ext == ".ttf" || ext == ".ttc" || ext == ".otf") own.push_back(it->path());
  }
  std::sort(own.begin(), own.end());
  if (!own.empty()) return own.front().string();
  for (const char* p :
       {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}) {
    if (fs::exists(p, ec)) return p;
  }
  return {};
}

bool BuildGameFontAtlas(FontAtlas& atlas, const std::string& assetRoot) {
  std::string path = FindFontFile(assetRoot);
  if (path.empty() || !atlas.LoadFontFile(path)) {
    Log(path.empty() ? "font: no font with CJK glyphs found (install fonts-wqy-microhei or set BRICKFRONT_FONT); texts "
                       "are not drawn"
                     : "font: cannot read " + path + "; texts are not drawn");
    return false;
  }
  int missing = 0;
  for (uint32_t cp : GameCodepoints(assetRoot)) {
    atlas.Add(cp);
    if (!atlas.FontHas(cp) && cp != ' ') ++missing;
  }
  if (missing > 0) Log("font: " + path + " lacks " + std::to_string(missing) + " characters the assets use");
  return true;
}

}  // namespace bf
