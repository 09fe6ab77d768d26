/*
 * Turns material JSON files into entries of a name-keyed map and answers lookups against it.
 * LoadDirectory passes each file it can read to the JSON form of Define, which decodes into a
 * temporary Material and copies that into the entry Slot returns. Redefining a name overwrites the
 * same heap object, so pointers handed out earlier see the new look. Problems collect as strings
 * and are logged together at the end of a load.
 */
#include "platform/scene/render_material.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/log.h"
#include "platform/scene/registry.h"

// The numbers are the enum's own values, Flat 0 and Unlit 1, so reordering Shading means changing
// them here too.
BF_ENUM_NAMES(bf::Shading, {{"flat", 0}, {"unlit", 1}});

namespace bf {

template <>
struct StructFields<Material> {
  static void Describe(StructTable<Material>& t) {
    t.Field("name", &Material::name)
        .Field("baseColor", &Material::baseColor)
        .Field("shading", &Material::shading)
        .Field("emissive", &Material::emissive)
        .Field("transparent", &Material::transparent);
  }
};

namespace {

// Collects codec errors under their JSON path; a material file holds no references or templates.
class MaterialFileContext : public FieldContext {
 public:
  MaterialFileContext(std::string source, std::vector<std::string>& errors)
      : source_(std::move(source)), errors_(errors) {}
  void Error(const std::string& found, const std::string& expected) override {
    // Joins the steps with dots, so "emissive" followed by index 1 reads "emissive.[1]".
    std::string path;
    for (const std::string& p : path_) path += (path.empty() ? "" : ".") + p;
    errors_.push_back(source_ + ": " + (path.empty() ? "" : path + ": ") + "found " + found + ", expected " + expected);
  }
  void PushPath(const std::string& key) override { path_.push_back(key); }
  void PushIndex(size_t index) override { path_.push_back("[" + std::to_string(index) + "]"); }
  void PopPath() override { path_.pop_back(); }
  void DeferReference(const Json&, std::function<bool(Object*)>, const std::string&) override {
    Error("a reference", "no references in a material");
  }
  GameObject* LoadTemplate(const std::string&) override { return nullptr; }
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string&) override { return nullptr; }

 private:
  std::string source_;
  std::vector<std::string>& errors_;
  std::vector<std::string> path_;
};

}  // namespace

MaterialLibrary& MaterialLibrary::Instance() {
  static auto* library = new MaterialLibrary();
  return *library;
}

MaterialLibrary::MaterialLibrary() {
  Material d;
  d.name = "default";
  Define(d);
  // Keeps the entry's address, so a later default.json changes the fallback look through this same
  // pointer.
  defaultMaterial_ = Slot("default");
}

Material* MaterialLibrary::Slot(const std::string& name) {
  auto it = materials_.find(name);
  if (it == materials_.end()) it = materials_.emplace(name, std::make_unique<Material>()).first;
  return it->second.get();
}

void MaterialLibrary::Define(const Material& m) { *Slot(m.name) = m; }

bool MaterialLibrary::Define(const std::string& name, const std::string& jsonText, std::vector<std::string>& errors,
                             const std::string& source) {
  const std::string where = source.empty() ? "material " + name : source;
  // The list may already hold problems from earlier files, so success means it did not grow: 3
  // before and 3 after returns true.
  const size_t before = errors.size();
  Json j = Json::parse(jsonText, nullptr, false);
  if (j.is_discarded()) {
    errors.push_back(where + ": not valid JSON");
    return false;
  }
  Material m;
  // Set before reading so that a file without a "name" passes the comparison below.
  m.name = name;
  MaterialFileContext ctx(where, errors);
  Codec<Material>::Read(j, m, ctx);
  if (m.name != name) {
    errors.push_back(where + ": name: found " + Json(m.name).dump() + ", expected the file's name " +
                     Json(name).dump());
    m.name = name;
  }
  Define(m);
  return errors.size() == before;
}

int MaterialLibrary::LoadDirectory(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  // A failure part way through the listing also ends here, before a single file is loaded.
  if (ec) {
    Log("materials: cannot read the folder " + dir + ": " + ec.message());
    return 1;
  }
  std::sort(files.begin(), files.end());  // same order, same log, on every machine
  std::vector<std::string> errors;
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    // An empty file passes this test and is then reported by Define as invalid JSON.
    if (!in) {
      errors.push_back(p.string() + ": cannot be read");
      continue;
    }
    Define(p.stem().string(), text.str(), errors, p.string());
  }
  for (const std::string& e : errors) Log("materials: " + e);
  return static_cast<int>(errors.size());
}

const Material* MaterialLibrary::TryFind(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second.get();
}

const Material& MaterialLibrary::Find(std::string_view name) const {
  if (name.empty()) return *defaultMaterial_;
  if (const Material* m = TryFind(name)) return *m;
  // Rendering may ask for the same missing name every frame; the mutable set lets this const
  // method log it once.
  if (reportedUnknown_.find(name) == reportedUnknown_.end()) {
    reportedUnknown_.emplace(name);
    Log("materials: unknown material \"" + std::string(name) + "\" (no assets/materials/" + std::string(name) +
        ".json); drawing it with \"default\"");
  }
  return *defaultMaterial_;
}

}  // namespace bf
