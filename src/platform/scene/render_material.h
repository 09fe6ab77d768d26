// Materials: how a surface looks, by name. Each is one file assets/materials/NAME.json:
//
//   { "baseColor": "#8d8f94", "shading": "flat", "emissive": [0, 0, 0], "transparent": false }
//
// Every field is optional ("name", when given, must match the file's name). The library is loaded
// once at start; a name it does not hold draws with the "default" material and says so in one log
// line (once per name). Materials live as long as the program, so pointers to them stay valid,
// also across a reload (which updates them in place).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace bf {

enum class Shading {
  Flat,   // lit per face by the sun, casting and taking shadows
  Unlit,  // the colour as it is (effects, markers)
};

struct Material {
  std::string name;
  Color baseColor{0.78f, 0.78f, 0.78f, 1};
  Shading shading = Shading::Flat;
  Color emissive = Color::black();  // added after lighting
  bool transparent = false;         // blended by the final colour's alpha, drawn after opaque
};

class MaterialLibrary {
 public:
  static MaterialLibrary& Instance();

  // Loads every *.json in dir. Problems are logged one a line and counted; a file with a bad value
  // still defines its material, with that value left at its default.
  int LoadDirectory(const std::string& dir);
  // One material from its JSON; errors are "source: field: found X, expected Y".
  bool Define(const std::string& name, const std::string& jsonText, std::vector<std::string>& errors,
              const std::string& source = "");
  void Define(const Material& m);

  // The material of that name, or the default one (an empty name asks for the default silently).
  const Material& Find(std::string_view name) const;
  const Material* TryFind(std::string_view name) const;
  const Material& Default() const { return *defaultMaterial_; }
  size_t size() const { return materials_.size(); }

 private:
  MaterialLibrary();
  Material* Slot(const std::string& name);

  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
  Material* defaultMaterial_ = nullptr;
  mutable std::set<std::string, std::less<>> reportedUnknown_;
};

}  // namespace bf
