// Which characters the game can show: every text value in the asset files (scenes, templates,
// settings...) plus the few texts the game's code writes itself. The font atlas is baked with
// these at start, so no glyph has to be added while the game plays.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bf {

class FontAtlas;

// Every string value (not the keys) in every *.json below dir, recursively, in file order.
// Files that do not parse are skipped.
void CollectAssetTexts(const std::string& dir, std::vector<std::string>& out);

// Code points of printable ASCII, the texts the game's code composes ("等级  " and the like) and
// every text below the asset root.
std::set<uint32_t> GameCodepoints(const std::string& assetRoot);

// The font file to bake: BRICKFRONT_FONT when set, else the first .ttf/.ttc/.otf in
// assetRoot/fonts, else the system's CJK font. Empty when none is found.
std::string FindFontFile(const std::string& assetRoot);

// Loads the font and bakes every game code point. False (logged) when no font could be read.
bool BuildGameFontAtlas(FontAtlas& atlas, const std::string& assetRoot);

}  // namespace bf
