/*
 * Turns the JSON text of scene and template files into object trees, and gives scene roots to the
 * world once the whole file has read without an error. Text comes from a replaceable reader, is
 * parsed, and is walked by a FileBuild, which creates detached objects and components and gathers
 * errors instead of stopping at the first. References are kept aside until the walk ends, then
 * resolved, and component validators run last. The shared State caches templates and animators and
 * counts objects across nested files. Work on it runs between BeginOp and EndOp, so a failed load
 * takes back the templates it added.
 */
#include "platform/scene/scene_loader.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/animation/animator_controller.h"
#include "platform/base/json_text.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

// Counted anew for each file: a template placed deep in a scene starts again at depth 0 while its
// own file is read.
constexpr int kMaxDepth = 64;          // objects inside objects, in one file
// Compared with the number of template builds already running, so a chain of 16 loads and the 17th
// is refused. Templates already in the cache add nothing to the chain.
constexpr int kMaxTemplateDepth = 16;  // templates loaded while loading a template

// These lists are only message text. They have to be kept in step by hand with the keys that
// BuildObject, BuildInstance, BuildComponent and ReadTransform accept.
const char* const kObjectKeys = "one of name, tag, layer, active, id, transform, components, children, template";
const char* const kInstanceKeys = "one of template, name, id, active, transform, components, children";
const char* const kComponentKeys = "one of type, id, enabled, fields";
const char* const kTransformKeys = "one of position, rotation, scale";

// A text for messages: quoted, cut short, never invalid UTF-8 (dump would refuse it).
std::string Quote(std::string_view s) {
  // The cut counts bytes and may split a character of several bytes; the replace handler in the
  // dump below copes with the broken half.
  std::string t(s.substr(0, 60));
  if (s.size() > 60) t += "...";
  return Json(t).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// JSON pointer escaping, so a key holding "/" still reads back as one step.
std::string EscapeKey(std::string_view key) {
  std::string out;
  // The '~' needs escaping as well, or a key that really holds "~1" would read back as a slash.
  // The key "a/b~c" becomes "a~1b~0c".
  for (char ch : key) {
    if (ch == '~')
      out += "~0";
    else if (ch == '/')
      out += "~1";
    else
      out += ch;
  }
  return out;
}

// Names of templates, animators and scenes become file paths: keep them inside their folder.
bool ValidAssetName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "rocks/" the second round starts at 6,
  // the size of the name, finds an empty part and refuses it. With < that name would pass.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty part also stands for a leading or doubled slash, so absolute paths are refused
    // here. Dots inside a longer part, as in "a..b", are allowed.
    if (part.empty() || part == "." || part == "..") return false;
    for (char ch : part) {
      // Spelled out as ASCII ranges so the answer does not depend on the locale; backslashes,
      // spaces and bytes outside ASCII are refused.
      bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                ch == '-' || ch == '.';
      if (!ok) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

const char* const kAssetNameRule = "a name of letters, digits, '_', '-' and '.', with '/' between folders";

// Rewords the parser's complaint as "line L, column C" plus found/expected, like every other
// problem in a scene file.
struct SyntaxWording {
  // Stays empty when there was no message to reword; ParseJson then leaves the place out of its
  // line.
  std::string where;
  std::string found;
  std::string expected;
};

// Cuts known pieces off the message one at a time, first the place, then the last text read, then
// the expectation, until only the complaint itself is left to be worded as what was found.
SyntaxWording Reword(const JsonSyntaxError& error, std::string_view text) {
  SyntaxWording w;
  // The message reads "parse error at line L, column C: syntax error while parsing value -
  // invalid literal; last read: '...'" or "... - unexpected '}'; expected X".
  std::string what = error.message;
  size_t at = what.find("at line ");
  size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  if (colon != std::string::npos) {
    w.where = what.substr(at + 3, colon - at - 3);
    what = what.substr(colon + 2);
  } else {
    // Errors such as a number overflow carry no place: count it from the offset, which is the
    // end of the token named in quotes.
    size_t quote = what.find('\'');
    // Takes off both quotes around a token that ends the message: in "number overflow parsing
    // '1e999'" the quote is at 24 and the size is 31, so the length is 31 - 24 - 2 = 5.
    size_t tokenLength = quote == std::string::npos ? 0 : what.size() - quote - 2;
    // Steps back from the end of the token to its start, held between 0 and the text size so that
    // the loop below stays inside the text.
    size_t end = std::min(error.position >= tokenLength ? error.position - tokenLength : 0, text.size());
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < end; ++i)
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    w.where = "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
  }
  std::string lastRead;
  if (size_t lr = what.find("; last read: '"); lr != std::string::npos) {
    // 14 is the length of the marker just searched for, its opening quote included.
    lastRead = what.substr(lr + 14);
    if (!lastRead.empty() && lastRead.back() == '\'') lastRead.pop_back();
    // The tail is kept rather than the head, because the reading stopped at the end of this text.
    if (lastRead.size() > 20) lastRead = "..." + lastRead.substr(lastRead.size() - 20);
    what = what.substr(0, lr);
  }
  if (size_t exp = what.find("; expected "); exp != std::string::npos) {
    w.expected = what.substr(exp + 11);
    what = what.substr(0, exp);
  }
  // Drops the parser's context, such as "syntax error while parsing value", and keeps what follows
  // the dash.
  if (size_t dash = what.find(" - "); dash != std::string::npos) what = what.substr(dash + 3);
  // The prefix is 24 characters long, so what remains is the quoted number: "the number '1e999',
  // which is too large".
  if (what.rfind("number overflow parsing ", 0) == 0) {
    w.found = "the number " + what.substr(24) + ", which is too large";
    w.expected = "a number that fits";
  } else if (what == "unexpected end of input")
    w.found = "the end of the file";
  else if (what.rfind("unexpected ", 0) == 0)
    w.found = what.substr(11);
  else
    w.found = what + (lastRead.empty() ? "" : " " + Quote(lastRead));
  if (w.expected.empty()) w.expected = "valid JSON";
  return w;
}

// On failure exactly one line is added to errors and out must not be used. Errors already in the
// list are left alone, since nested files share it.
bool ParseJson(std::string_view text, const std::string& source, Json& out, std::vector<std::string>& errors) {
  // Comments are allowed: designers leave notes in scene files.
  JsonSyntaxError syntax;
  if (ParseJsonText(text, out, syntax, /*allowComments=*/true)) return true;
  SyntaxWording w;
  if (!syntax.message.empty()) w = Reword(syntax, text);
  std::string line = source + ": ";
  if (!w.where.empty()) line += w.where + ": ";
  // Both fallbacks serve the case where the parser gave no message and Reword was not run.
  line += "found " + (w.found.empty() ? std::string("text that is not JSON") : w.found) + ", expected " +
          (w.expected.empty() ? std::string("valid JSON") : w.expected);
  errors.push_back(std::move(line));
  return false;
}

// Counts the object itself too, so the result is at least 1. BuildInstance charges this number to
// the object limit before it copies anything.
size_t CountTree(const GameObject& go) {
  size_t n = 1;
  for (const Transform* child : go.transform()->children()) n += CountTree(*child->gameObject());
  return n;
}

// Detached objects start active; only ever switching them off keeps them out of every search
// for live objects until they are spawned.
void CopyInto(const GameObject& src, GameObject* dst, World& world, std::unordered_map<Object*, Object*>& map,
              bool active) {
  // The name is not copied here, because each caller has already passed it to CreateDetached.
  dst->tag = src.tag;
  dst->SetLayer(src.layer());
  if (!active) dst->SetActive(false);
  dst->transform()->SetLocalPosition(src.transform()->localPosition());
  dst->transform()->SetLocalRotation(src.transform()->localRotation());
  dst->transform()->SetLocalScale(src.transform()->localScale());
  // The cast only makes the source usable as a key; nothing is written through it. CloneDetached
  // uses these pairs to redirect references.
  map[const_cast<GameObject*>(&src)] = dst;
  for (const auto& c : src.components()) {
    const ComponentType* type = c->type();
    if (c->destroyRequested() || !type || !type->clone) continue;  // templates hold only copyable types
    map[c.get()] = dst->AddComponent(type->clone(*c), type);
  }
  // The active argument applies to the top object alone; each child keeps the setting it has in
  // the source.
  for (const Transform* child : src.transform()->children())
    CopyInto(*child->gameObject(), world.CreateDetached(child->gameObject()->name, dst), world, map,
             child->gameObject()->activeSelf());
}

// A detached copy of a template for a scene object made from it; references inside point inside.
GameObject* CloneDetached(const GameObject& src, GameObject* parent, World& world, bool active) {
  // Works in two passes: the whole tree is copied and mapped first, and references are redirected
  // afterwards, because a component may point to an object that comes later in the tree.
  GameObject* copy = world.CreateDetached(src.name, parent);
  std::unordered_map<Object*, Object*> map;
  CopyInto(src, copy, world, map, active);
  auto remap = [&map](Object* o) -> Object* {
    auto it = map.find(o);
    // A pointer that is not in the map is kept as it is, so a reference to something outside the
    // copied tree still names the same object.
    return it == map.end() ? o : it->second;
  };
  // The map holds objects as well as components; the cast picks out the components, and types
  // without a remap function are passed over.
  for (auto& [from, to] : map) {
    auto* c = dynamic_cast<Component*>(to);
    if (c && c->type() && c->type()->remapReferences) c->type()->remapReferences(*c, remap);
  }
  return copy;
}

// Gives nullopt only when the file cannot be opened. An empty file gives an empty text, which then
// fails as JSON instead of being reported as missing.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty text, which ends
// the upward search in FindAssetRoot.
std::string ParentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Declared ahead because a template entry in State points to a FileBuild, while FileBuild itself
// needs the full State.
class FileBuild;

}  // namespace

// ---------------------------------------------------------------- asset root

std::string FindAssetRoot(std::string_view exePath) {
  // A value that is set and not empty wins without any check that the folder holds assets.
  // Trailing slashes go, since paths are built by adding "/", but a lone "/" stays.
  if (const char* env = std::getenv("BRICKFRONT_ASSETS"); env && *env) {
    std::string root = env;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  // A folder counts as the asset root when its startup scene can be opened.
  auto holdsAssets = [](const std::string& dir) {
    std::ifstream probe(dir + "/scenes/startup.json");
    return static_cast<bool>(probe);
  };
  if (!exePath.empty()) {
    std::string dir = ParentDir(std::string(exePath));
    // Tries the program's own folder and then its parents, five at most. For "/a/b/game" the
    // candidates are "/a/b/assets", "/a/assets" and "/assets"; the root is written as an empty
    // text so the last one does not start with two slashes.
    for (int up = 0; up < 5 && !dir.empty(); ++up) {
      std::string candidate = (dir == "/" ? "" : dir) + "/assets";
      if (holdsAssets(candidate)) return candidate;
      if (dir == "/") break;
      dir = ParentDir(dir);
    }
  }
  // Next come the working directory and its parents, from "assets" up to "../../../../assets".
  std::string up;
  for (int i = 0; i < 5; ++i) {
    std::string candidate = up + "assets";
    if (holdsAssets(candidate)) return candidate;
    up += "../";
  }
  // Returned even though the probe failed, so later messages about absent files have a folder to
  // name.
  return "assets";
}

// The returned function owns its copy of the root, so it does not depend on the caller's string
// staying alive.
AssetReader FileAssetReader(std::string assetRoot) {
  return [root = std::move(assetRoot)](const std::string& relativePath) { return ReadFile(root + "/" + relativePath); };
}

// ---------------------------------------------------------------- loader state

struct SceneLoader::State {
  struct TemplateEntry {
    // Loading marks an entry whose file is being read right now. It is how a template that reaches
    // itself again is noticed.
    enum class Status { Loading, Done, Failed, Missing } status = Status::Loading;
    // Read through get(), and a null result on a Done entry makes LoadTemplate read the file
    // again.
    Ref<GameObject> root;
    FileBuild* build = nullptr;  // while loading: its root may already be named by references
  };

  // Held by reference, so the world has to outlive the loader.
  World& world;
  std::string assetRoot;
  AssetReader reader;
  // The position in this list is the build index: 0 is "startup" and 1 is "main" until
  // SetBuildScenes replaces the list.
  std::vector<std::string> buildScenes{"startup", "main"};
  // The limit covers one outermost operation, counting templates loaded during it as well as each
  // copy made from them.
  size_t maxObjects = 200000;
  std::map<std::string, TemplateEntry, std::less<>> templates;
  // Loaded controllers stay here even when the operation that asked for them fails; EndOp takes
  // back templates only.
  std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> animators;
  std::vector<std::string> lastErrors;

  // One operation (a scene or a template asked for from outside) is all or nothing: templates it
  // loaded go again if any part of it failed, since they may name each other's roots.
  int opDepth = 0;
  // How many template builds are under way at this moment, one inside the other.
  int templateDepth = 0;
  size_t objects = 0;
  bool tooMany = false;
  // Names entered during the current operation. EndOp looks at these alone, so templates kept by
  // earlier operations survive a later failure.
  std::vector<std::string> newTemplates;
  std::map<std::string, bool, std::less<>> failedAnimators;  // true: missing file

  // The reader is built from the member assetRoot, because the parameter has been moved from by
  // then. This relies on assetRoot being declared before reader.
  State(World& w, std::string root) : world(w), assetRoot(std::move(root)), reader(FileAssetReader(assetRoot)) {}

  void BeginOp() {
    // Only the outermost operation resets the count, so nested ones draw on the same object limit.
    if (opDepth++ == 0) {
      objects = 0;
      tooMany = false;
    }
  }
  void EndOp(bool ok) {
    if (--opDepth > 0) return;
    for (const std::string& name : newTemplates) {
      auto it = templates.find(name);
      // A template is kept only if the operation succeeded and its own load is done. Failed and
      // missing ones are forgotten, so the next operation reads their files again.
      if (it == templates.end() || (ok && it->second.status == Status::Done)) continue;
      if (GameObject* root = it->second.root.get()) world.Destroy(root);
      templates.erase(it);
    }
    newTemplates.clear();
    failedAnimators.clear();
  }

  using Status = TemplateEntry::Status;
  // Loads (or finds) a template; errors of the template file itself are added to errors.
  GameObject* LoadTemplate(const std::string& name, std::vector<std::string>& errors, Status& status);
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string& name, std::vector<std::string>& errors,
                                                         bool& missing);
  std::string MissingFile(const std::string& rel) const { return "no file " + rel + " in " + assetRoot; }
};

namespace {

// One file being read: the FieldContext the codecs report to, its ids and deferred references.
class FileBuild final : public FieldContext {
 public:
  FileBuild(SceneLoader::State& s, std::string source, std::vector<std::string>& errors, bool isTemplate)
      : s_(s), source_(std::move(source)), errors_(errors), isTemplate_(isTemplate), errorsAtStart_(errors.size()) {}

  // Top-level objects in file order. It is public because LoadTemplate looks here for the root of
  // a template that is still being built.
  std::vector<GameObject*> roots;

  // The error list is shared with nested template loads, so an error inside a template used by
  // this file makes this file fail too.
  bool failed() const { return errors_.size() > errorsAtStart_; }

  // ---- FieldContext
  void Error(const std::string& found, const std::string& expected) override { ErrorAt(PathString(), found, expected); }
  void PushPath(const std::string& key) override { path_.push_back(EscapeKey(key)); }
  void PushIndex(size_t index) override { path_.push_back(std::to_string(index)); }
  void PopPath() override {
    if (!path_.empty()) path_.pop_back();
  }
  void DeferReference(const Json& ref, std::function<bool(Object*)> assign, const std::string& wanted) override {
    const Json* r = ref.is_object() ? &ref : nullptr;
    // The default iterator is a filler for values that are not objects; the test of r in the next
    // line keeps it from being compared.
    auto it = r ? r->find("ref") : Json::const_iterator();
    if (!r || it == r->end() || !it->is_string()) {
      Error(DescribeJson(ref), wanted);
      return;
    }
    // The path is stored as text now, because path_ will have moved on by the time the reference
    // is resolved.
    deferred_.push_back({PathString(), it->get<std::string>(), std::move(assign), wanted});
  }
  GameObject* LoadTemplate(const std::string& name) override {
    if (!ValidAssetName(name)) {
      Error("the template name " + Quote(name), kAssetNameRule);
      return nullptr;
    }
    // A template still being loaded is no error here: ReportTemplate stays silent and the
    // unfinished root is returned, so a field inside a template may refer to that same template.
    // BuildInstance, which would have to copy it, refuses that case.
    SceneLoader::State::Status status;
    GameObject* root = s_.LoadTemplate(name, errors_, status);
    ReportTemplate(name, status);
    return root;
  }
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string& name) override {
    if (!ValidAssetName(name)) {
      Error("the animator name " + Quote(name), kAssetNameRule);
      return nullptr;
    }
    bool missing = false;
    // Errors of the animator file itself are added on its first failed read; the messages below
    // are added at each place that uses it.
    auto controller = s_.LoadAnimator(name, errors_, missing);
    if (!controller) {
      std::string rel = "animators/" + name + ".json";
      if (missing)
        Error("the animator " + Quote(name), "an animator file (" + s_.MissingFile(rel) + ")");
      else
        Error("the animator " + Quote(name) + ", whose file " + rel + " does not load", "an animator that loads");
    }
    return controller;
  }

  // ---- building
  void BuildScene(const Json& doc) {
    if (!doc.is_object()) {
      Error(DescribeJson(doc), "an object with \"objects\": [...]");
      return;
    }
    // Remembered during the scan and built afterwards, so that unknown keys are reported even if
    // the list is absent or wrong.
    const Json* objects = nullptr;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      PathScope key(*this, it.key());
      if (it.key() == "objects") {
        objects = &it.value();
      } else if (it.key() == "name") {
        if (!it->is_string()) Error(DescribeJson(*it), "a text");
      } else {
        Error("an unknown key", "one of objects, name");
      }
    }
    if (!objects) {
      Error("no \"objects\"", "an object with \"objects\": [...]");
      return;
    }
    PathScope key(*this, "objects");
    if (!objects->is_array()) {
      Error(DescribeJson(*objects), "a list of objects");
      return;
    }
    for (size_t i = 0; i < objects->size(); ++i) {
      PathScope index(*this, i);
      BuildObject((*objects)[i], nullptr, 0, "GameObject");
    }
  }

  GameObject* BuildTemplate(const Json& doc, const std::string& defaultName) {
    if (!doc.is_object()) {
      Error(DescribeJson(doc), "an object (the template's root)");
      return nullptr;
    }
    return BuildObject(doc, nullptr, 0, defaultName);
  }

  // Has to run after the whole tree is built, because a reference may name an object or an id that
  // appears further down in the file.
  void ResolveReferences() {
    for (Deferred& d : deferred_) {
      Object* target = Lookup(d.ref);
      if (!target)
        ErrorAt(d.path, "the reference " + Quote(d.ref) + ", which names nothing in this file", d.wanted);
      else if (!d.assign(target))
        ErrorAt(d.path, "the reference " + Quote(d.ref) + ", which does not fit", d.wanted);
    }
    deferred_.clear();
  }

  // Checks of whole components, for those whose fields all read cleanly.
  void Validate() {
    for (const Built& b : built_) {
      if (!b.clean) continue;
      std::vector<std::string> lines;
      // Goes from the component's own class up through its bases, so validators registered for a
      // base class run for derived components too.
      for (const ComponentClass* k = b.cls; k; k = k->base)
        for (const auto& v : k->validators) v(*b.component, lines);
      for (const std::string& line : lines) errors_.push_back(source_ + ": " + b.path + ": " + line);
    }
  }

  void Discard() {
    // The list of roots is enough, because objects created with a parent hang below one of them.
    for (GameObject* root : roots) s_.world.Destroy(root);
  }

 private:
  struct Deferred {
    std::string path;
    std::string ref;
    std::function<bool(Object*)> assign;
    std::string wanted;
  };
  // Remembers where a component was read, so a validator's complaint can carry a path after the
  // walk is over.
  struct Built {
    Component* component;
    const ComponentClass* cls;
    std::string path;
    bool clean;
  };
  // Ties one step of the path to a block: early returns and continues still pop it. Copying is
  // ruled out because a copy would pop a second time.
  struct PathScope {
    FileBuild& b;
    PathScope(FileBuild& fb, const std::string& key) : b(fb) { b.PushPath(key); }
    PathScope(FileBuild& fb, size_t index) : b(fb) { b.PushIndex(index); }
    ~PathScope() { b.PopPath(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
  };

  // The steps "objects", "0", "components", "2" give "/objects/0/components/2"; at the top of the
  // document the result is empty and ErrorAt leaves it out.
  std::string PathString() const {
    std::string p;
    for (const std::string& part : path_) p += "/" + part;
    return p;
  }

  // Gives the shared form of messages, for example "scenes/main.json: /objects/0/layer: found ...,
  // expected a layer from 0 to 31".
  void ErrorAt(const std::string& path, const std::string& found, const std::string& expected) {
    errors_.push_back(source_ + ": " + (path.empty() ? "" : path + ": ") + "found " + found + ", expected " + expected);
  }

  // Speaks up for Missing and Failed only. Done needs no message, and what Loading means is left
  // to the caller.
  void ReportTemplate(const std::string& name, SceneLoader::State::Status status) {
    using S = SceneLoader::State::Status;
    std::string rel = "templates/" + name + ".json";
    if (status == S::Missing)
      Error("the template " + Quote(name), "a template file (" + s_.MissingFile(rel) + ")");
    else if (status == S::Failed)
      Error("the template " + Quote(name) + ", whose file " + rel + " does not load", "a template that loads");
  }

  void RegisterId(const Json& j, Object* o) {
    PathScope key(*this, "id");
    if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
      Error(DescribeJson(j), "a text that is not empty");
      return;
    }
    const std::string& id = j.get_ref<const std::string&>();
    // Objects and components share one set of ids per file. emplace does not overwrite, so the
    // first holder of a repeated id keeps it.
    if (!ids_.emplace(id, o).second) Error("the id " + Quote(id) + " a second time", "ids that differ in one file");
  }

  // With the default limit the 200000th object passes and the 200001st does not. The count stays
  // above the limit from then on, so later calls fail too, but the error is written once per
  // operation.
  bool CountObjects(size_t n) {
    s_.objects += n;
    if (s_.objects <= s_.maxObjects) return true;
    if (!s_.tooMany) Error("more than " + std::to_string(s_.maxObjects) + " objects in one load", "a smaller tree");
    s_.tooMany = true;
    return false;
  }

  // Reads a name; the fallback keeps the build going so every other error is found too.
  std::string ReadName(const Json& j, const std::string& fallback) {
    PathScope key(*this, "name");
    if (!j.is_string()) {
      Error(DescribeJson(j), "a text");
      return fallback;
    }
    const std::string& n = j.get_ref<const std::string&>();
    // A slash is refused because Lookup splits reference paths at "/", and such a name could not
    // be reached.
    if (n.empty() || n.find('/') != std::string::npos) {
      Error("the name " + Quote(n), "a name that is not empty and holds no '/'");
      return fallback;
    }
    return n;
  }

  void ReadTransform(const Json& j, GameObject* go) {
    PathScope key(*this, "transform");
    if (!j.is_object()) {
      Error(DescribeJson(j), "an object with position, rotation and scale");
      return;
    }
    Transform* t = go->transform();
    for (auto it = j.begin(); it != j.end(); ++it) {
      PathScope part(*this, it.key());
      if (it.key() == "position") {
        // Each part starts from the present value, and parts not given are not touched. A copy of
        // a template therefore keeps the template's rotation and scale when the file sets only a
        // position.
        Vector3 p = t->localPosition();
        Codec<Vector3>::Read(*it, p, *this);
        t->SetLocalPosition(p);
      } else if (it.key() == "rotation") {
        Quaternion q = t->localRotation();
        Codec<Quaternion>::Read(*it, q, *this);
        t->SetLocalRotation(q);
      } else if (it.key() == "scale") {
        Vector3 s = t->localScale();
        Codec<Vector3>::Read(*it, s, *this);
        t->SetLocalScale(s);
      } else {
        Error("an unknown key", kTransformKeys);
      }
    }
  }

  void ReadActive(const Json& j, GameObject* go) {
    PathScope key(*this, "active");
    if (!j.is_boolean())
      Error(DescribeJson(j), "a boolean");
    else if (!j.get<bool>())
      go->SetActive(false);
  }

  // Returns null when no object was made; the reason is in the error list. The object is created
  // before its other keys are read because they are written straight into it.
  GameObject* BuildObject(const Json& j, GameObject* parent, int depth, const std::string& defaultName) {
    if (!j.is_object()) {
      Error(DescribeJson(j), "an object");
      return nullptr;
    }
    // One "template" key turns the whole entry into a copy, for which fewer keys are allowed: tag
    // and layer come from the template.
    if (j.contains("template")) return BuildInstance(j, parent, depth);
    if (!CountObjects(1)) return nullptr;
    auto nameIt = j.find("name");
    GameObject* go = s_.world.CreateDetached(nameIt == j.end() ? defaultName : ReadName(*nameIt, defaultName), parent);
    // Recorded before components and children are read, so that a template's fields can already
    // get its root while it is loading.
    if (!parent) roots.push_back(go);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      // Used above, when the object was created.
      if (k == "name") continue;
      if (k == "tag") {
        PathScope key(*this, k);
        if (v.is_string())
          go->tag = v.get<std::string>();
        else
          Error(DescribeJson(v), "a text");
      } else if (k == "layer") {
        PathScope key(*this, k);
        // Fractions such as 3.0 are refused, 31 passes and 32 does not. Unsigned values are
        // compared in their own type as well, since a huge one may not fit the signed type.
        bool ok = (v.is_number_integer() || v.is_number_unsigned()) && v.get<int64_t>() >= 0 &&
                  v.get<int64_t>() <= 31 && !(v.is_number_unsigned() && v.get<uint64_t>() > 31);
        if (ok)
          go->SetLayer(static_cast<int>(v.get<int64_t>()));
        else
          Error(DescribeJson(v), "a layer from 0 to 31");
      } else if (k == "active") {
        ReadActive(v, go);
      } else if (k == "id") {
        RegisterId(v, go);
      } else if (k == "transform") {
        ReadTransform(v, go);
      } else if (k == "components") {
        BuildComponents(v, go);
      } else if (k == "children") {
        BuildChildren(v, go, depth);
      } else {
        PathScope key(*this, k);
        Error("an unknown key", kObjectKeys);
      }
    }
    return go;
  }

  void BuildComponents(const Json& v, GameObject* go) {
    PathScope key(*this, "components");
    if (!v.is_array()) {
      Error(DescribeJson(v), "a list of components");
      return;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      PathScope index(*this, i);
      BuildComponent(v[i], go);
    }
  }

  void BuildChildren(const Json& v, GameObject* go, int depth) {
    PathScope key(*this, "children");
    if (!v.is_array()) {
      Error(DescribeJson(v), "a list of objects");
      return;
    }
    // The children would sit at depth + 1. With a limit of 64 the deepest level is 63, so an
    // object there may have an empty list but no children.
    if (depth + 1 >= kMaxDepth) {
      if (!v.empty()) Error("objects nested more than " + std::to_string(kMaxDepth) + " deep", "a shallower tree");
      return;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      PathScope index(*this, i);
      BuildObject(v[i], go, depth + 1, "GameObject");
    }
  }

  // {"template": "rock", "name": ..., "id": ..., "active": ..., "transform": {...}, "components": [...],
  // "children": [...]}: a copy of a template; components and children given are added after its own.
  GameObject* BuildInstance(const Json& j, GameObject* parent, int depth) {
    GameObject* templ = nullptr;
    {
      PathScope key(*this, "template");
      const Json& t = *j.find("template");
      if (!t.is_string()) {
        Error(DescribeJson(t), "a template name");
      } else if (!ValidAssetName(t.get_ref<const std::string&>())) {
        Error("the template name " + Quote(t.get_ref<const std::string&>()), kAssetNameRule);
      } else {
        const std::string& name = t.get_ref<const std::string&>();
        SceneLoader::State::Status status;
        templ = s_.LoadTemplate(name, errors_, status);
        // Still loading means this copy is being made, directly or through other templates, inside
        // the template it copies, so there is no finished tree to copy.
        if (status == SceneLoader::State::Status::Loading) {
          Error("a copy of the template " + Quote(name) + " inside itself", "a template that does not hold itself");
          templ = nullptr;
        } else {
          ReportTemplate(name, status);
        }
      }
    }
    // Checked before the early return below, so wrong keys show up even when the template did not
    // load.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      if (k != "template" && k != "name" && k != "id" && k != "active" && k != "transform" && k != "components" &&
          k != "children") {
        PathScope key(*this, k);
        Error("an unknown key", kInstanceKeys);
      }
    }
    auto activeIt = j.find("active");
    if (activeIt != j.end() && !activeIt->is_boolean()) {
      PathScope key(*this, "active");
      Error(DescribeJson(*activeIt), "a boolean");
    }
    // The whole copy is charged before it is made, so one that goes over the limit is not created.
    // A template of 50 objects placed 3 times costs 150, plus 50 if its own file is read in the
    // same operation.
    if (!templ || !CountObjects(CountTree(*templ))) return nullptr;
    // The file's value wins and the template's is the default. It is settled before copying
    // because CopyInto and ReadActive only ever switch objects off.
    bool active = activeIt != j.end() && activeIt->is_boolean() ? activeIt->get<bool>() : templ->activeSelf();
    GameObject* go = CloneDetached(*templ, parent, s_.world, active);
    if (!parent) roots.push_back(go);
    if (auto it = j.find("name"); it != j.end()) go->name = ReadName(*it, go->name);
    // The template's own ids belong to the build of its file, so this id names just the top object
    // of the copy.
    if (auto it = j.find("id"); it != j.end()) RegisterId(*it, go);
    if (auto it = j.find("transform"); it != j.end()) ReadTransform(*it, go);
    if (auto it = j.find("components"); it != j.end()) BuildComponents(*it, go);
    // The depth passed is that of the copy's top object; levels inside the template are not added
    // to it.
    if (auto it = j.find("children"); it != j.end()) BuildChildren(*it, go, depth);
    return go;
  }

  void BuildComponent(const Json& j, GameObject* go) {
    if (!j.is_object()) {
      Error(DescribeJson(j), "a component ({\"type\": \"Name\", \"fields\": {...}})");
      return;
    }
    size_t errorsBefore = errors_.size();
    // Stays null, or is set back to null, unless the type can be used. The remaining keys are
    // still walked, so their errors are found in the same run.
    ComponentClass* cls = nullptr;
    auto typeIt = j.find("type");
    if (typeIt == j.end()) {
      Error("a component without \"type\"", "a component ({\"type\": \"Name\", \"fields\": {...}})");
    } else {
      PathScope key(*this, "type");
      if (!typeIt->is_string()) {
        Error(DescribeJson(*typeIt), "a component type name");
      } else if (!(cls = FindComponentClass(typeIt->get_ref<const std::string&>()))) {
        Error(DescribeJson(*typeIt), "a registered component type");
      } else if (!cls->type->create) {
        Error(DescribeJson(*typeIt) + ", which cannot be made from data", "a type with a default constructor");
        cls = nullptr;
      } else if (isTemplate_ && !cls->type->clone) {
        // Objects made from a template get their components through clone, so a type without it
        // could not be carried over.
        Error(DescribeJson(*typeIt) + ", which cannot be copied", "a type that templates may hold");
        cls = nullptr;
      }
    }
    // c is null exactly when cls is null, which is why the field reader further down can test cls
    // and then use c.
    Component* c = cls ? go->AddComponent(cls->type->create(), cls->type) : nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      if (k == "type") continue;
      // Handled before the path step below, because RegisterId adds "id" to the path itself.
      if (k == "id") {
        // Without a usable type the id goes to the object instead, so references to it are not
        // also reported as naming nothing.
        RegisterId(v, c ? static_cast<Object*>(c) : go);
        continue;
      }
      PathScope key(*this, k);
      if (k == "enabled") {
        if (!v.is_boolean())
          Error(DescribeJson(v), "a boolean");
        else if (c && !v.get<bool>())
          c->SetEnabled(false);
      } else if (k == "fields") {
        if (!v.is_object()) {
          Error(DescribeJson(v), "an object of field values");
          continue;
        }
        if (!cls) continue;  // the type is already reported
        for (auto f = v.begin(); f != v.end(); ++f) {
          PathScope field(*this, f.key());
          const FieldInfo<Component>* info = cls->FindField(f.key());
          if (info)
            info->read(*c, f.value(), *this);
          else
            Error("an unknown field", KnownFields(*cls));
        }
      } else {
        Error("an unknown key", kComponentKeys);
      }
    }
    // The steps of the loop are popped by now, so the path is that of the component itself.
    if (c) built_.push_back({c, cls, PathString(), errors_.size() == errorsBefore});
  }

  static std::string KnownFields(const ComponentClass& cls) {
    std::vector<const FieldInfo<Component>*> all;
    cls.AllFields(all);
    if (all.empty()) return "no fields (" + cls.type->name + " has none)";
    std::string s = "one of the fields";
    // Gives a text such as "one of the fields speed, mass".
    for (size_t i = 0; i < all.size(); ++i) s += (i ? ", " : " ") + all[i]->name;
    return s;
  }

  // "#door" looks up an id of this file. Other texts are paths of names from a root, like
  // "Room/Door", with leading slashes ignored. A path yields an object, so a component can be
  // named only by its id.
  Object* Lookup(const std::string& ref) const {
    if (!ref.empty() && ref[0] == '#') {
      auto it = ids_.find(ref.substr(1));
      return it == ids_.end() ? nullptr : it->second;
    }
    std::string_view path = ref;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    // If a root has the right name but lacks the rest of the path, the search goes on with the
    // next root of that name.
    for (GameObject* root : roots) {
      if (root->name != head) continue;
      if (slash == std::string_view::npos) return root;
      if (Transform* t = root->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
  }

  SceneLoader::State& s_;
  std::string source_;
  std::vector<std::string>& errors_;
  bool isTemplate_;
  size_t errorsAtStart_;
  // Steps from the top of the document to the value being read, already escaped.
  std::vector<std::string> path_;
  std::map<std::string, Object*, std::less<>> ids_;
  std::vector<Deferred> deferred_;
  std::vector<Built> built_;
};

}  // namespace

GameObject* SceneLoader::State::LoadTemplate(const std::string& name, std::vector<std::string>& errors,
                                             Status& status) {
  if (auto it = templates.find(name); it != templates.end()) {
    TemplateEntry& e = it->second;
    status = e.status;
    // Gives the root while its file is still being read, or null if the root has not been created
    // yet.
    if (e.status == Status::Loading) return e.build && !e.build->roots.empty() ? e.build->roots.front() : nullptr;
    if (e.status != Status::Done) return nullptr;
    if (GameObject* root = e.root.get()) return root;
    templates.erase(it);  // someone destroyed it: read it again
  }
  std::string rel = "templates/" + name + ".json";
  // Entered before the file is read: its Loading status is what keeps a template that reaches
  // itself from being read without end. Noting the name next lets EndOp take the entry back.
  TemplateEntry& entry = templates[name];
  newTemplates.push_back(name);
  std::optional<std::string> text = reader(rel);
  if (!text) {
    status = entry.status = Status::Missing;
    return nullptr;
  }
  Json doc;
  if (!ParseJson(*text, rel, doc, errors)) {
    status = entry.status = Status::Failed;
    return nullptr;
  }
  // Checked before a build starts, so a refused template leaves no objects to clean up.
  if (templateDepth >= kMaxTemplateDepth) {
    errors.push_back(rel + ": found templates loading templates more than " + std::to_string(kMaxTemplateDepth) +
                     " deep, expected a shallower chain");
    status = entry.status = Status::Failed;
    return nullptr;
  }
  FileBuild build(*this, rel, errors, /*isTemplate=*/true);
  // Points to a local variable, so it has to be cleared again before this function returns.
  entry.build = &build;
  ++templateDepth;
  // The last part of the name is the default for the root: "rocks/big" gives "big".
  size_t slash = name.find_last_of('/');
  GameObject* root = build.BuildTemplate(doc, slash == std::string::npos ? name : name.substr(slash + 1));
  build.ResolveReferences();
  // Validators run after references are resolved, so they see the final field values, and not at
  // all if something has already gone wrong.
  if (!build.failed()) build.Validate();
  --templateDepth;
  // The map may have grown while building; find the entry again.
  TemplateEntry& done = templates[name];
  done.build = nullptr;
  done.root = root;
  // The root can be null without a new error from this file, because going over the object limit
  // is reported only once per operation.
  if (build.failed() || !root) {
    build.Discard();
    done.root = nullptr;
    status = done.status = Status::Failed;
    return nullptr;
  }
  world.DontDestroyOnLoad(root);  // kept across scene loads: copies are made from it all game long
  status = done.status = Status::Done;
  return root;
}

std::shared_ptr<const AnimatorController> SceneLoader::State::LoadAnimator(const std::string& name,
                                                                           std::vector<std::string>& errors,
                                                                           bool& missing) {
  missing = false;
  if (auto it = animators.find(name); it != animators.end()) return it->second;
  // A failure is remembered until the operation ends, so a broken file that many objects use is
  // read once and lists its own errors once.
  if (auto it = failedAnimators.find(name); it != failedAnimators.end()) {
    missing = it->second;
    return nullptr;
  }
  std::string rel = "animators/" + name + ".json";
  std::optional<std::string> text = reader(rel);
  if (!text) {
    missing = true;
    failedAnimators[name] = true;
    return nullptr;
  }
  AnimatorLoadResult r = ParseAnimatorController(*text, rel);
  if (!r.ok()) {
    for (std::string& e : r.errors) errors.push_back(std::move(e));
    failedAnimators[name] = false;
    return nullptr;
  }
  animators[name] = r.controller;
  return r.controller;
}

// ---------------------------------------------------------------- SceneLoader

SceneLoader::SceneLoader(World& world, std::string assetRoot)
    : s_(std::make_unique<State>(world, std::move(assetRoot))) {}

// Written here because State is a complete type only in this place, and destroying it through the
// pointer requires that.
SceneLoader::~SceneLoader() = default;

World& SceneLoader::world() const { return s_->world; }
const std::string& SceneLoader::assetRoot() const { return s_->assetRoot; }
// Affects later reads only. Templates and animators already cached stay, and messages go on naming
// assetRoot.
void SceneLoader::SetReader(AssetReader reader) { s_->reader = std::move(reader); }
void SceneLoader::SetBuildScenes(std::vector<std::string> names) { s_->buildScenes = std::move(names); }
const std::vector<std::string>& SceneLoader::buildScenes() const { return s_->buildScenes; }
void SceneLoader::SetMaxObjects(size_t n) { s_->maxObjects = n; }
const std::vector<std::string>& SceneLoader::lastErrors() const { return s_->lastErrors; }

void SceneLoader::Install() {
  // The builder keeps a plain pointer to this loader, so the loader has to stay alive for as long
  // as the world may ask for scenes.
  s_->world.SetSceneBuilder([this](World&, int buildIndex) {
    SceneLoadResult r = LoadBuildIndex(buildIndex);
    // The world gets back only a yes or no, so the details are logged here.
    for (const std::string& e : r.errors) Log(e);
    return r.ok();
  });
}

SceneLoadResult SceneLoader::LoadBuildIndex(int buildIndex) {
  const auto& scenes = s_->buildScenes;
  // The test for a negative index comes first, since the cast would turn -1 into a huge number.
  if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= scenes.size()) {
    std::string known;
    // With the default list this reads "0 (startup), 1 (main)".
    for (size_t i = 0; i < scenes.size(); ++i) known += (i ? ", " : "") + std::to_string(i) + " (" + scenes[i] + ")";
    SceneLoadResult r;
    r.errors.push_back("build index " + std::to_string(buildIndex) + ": found no scene, expected one of " +
                       (known.empty() ? std::string("none: no scenes are listed") : known));
    s_->lastErrors = r.errors;
    return r;
  }
  return LoadScene(scenes[static_cast<size_t>(buildIndex)]);
}

SceneLoadResult SceneLoader::LoadScene(const std::string& name) {
  SceneLoadResult r;
  std::string rel = "scenes/" + name + ".json";
  // The name is checked before the reader is called, so a refused name is not used to open
  // anything.
  if (!ValidAssetName(name)) {
    r.errors.push_back("scene " + Quote(name) + ": found this name, expected " + kAssetNameRule);
  } else if (std::optional<std::string> text = s_->reader(rel)) {
    // Returns at once because LoadSceneText stores lastErrors itself.
    return LoadSceneText(*text, rel);
  } else {
    r.errors.push_back(rel + ": found " + s_->MissingFile(rel) + ", expected a scene file");
  }
  s_->lastErrors = r.errors;
  return r;
}

SceneLoadResult SceneLoader::LoadSceneText(std::string_view json, const std::string& source) {
  SceneLoadResult r;
  s_->BeginOp();
  Json doc;
  std::vector<GameObject*> roots;
  if (ParseJson(json, source, doc, r.errors)) {
    FileBuild build(*s_, source, r.errors, /*isTemplate=*/false);
    build.BuildScene(doc);
    build.ResolveReferences();
    if (!build.failed()) build.Validate();
    // Either the whole file comes into play or nothing of it: one error anywhere, validators
    // included, destroys all the roots.
    if (build.failed())
      build.Discard();
    else
      roots = build.roots;
  }
  // Closed before anything is spawned, so creation code that asks the loader for a template starts
  // an operation of its own.
  s_->EndOp(r.ok());
  s_->lastErrors = r.errors;
  if (!r.ok()) return r;
  // Into play only once the whole file is read: every creation moment sees the complete scene.
  for (GameObject* root : roots) s_->world.Spawn(root);
  r.roots = std::move(roots);
  return r;
}

GameObject* SceneLoader::Template(const std::string& name, std::vector<std::string>* errors) {
  std::vector<std::string> local;
  std::vector<std::string>& out = errors ? *errors : local;
  // The caller's list may already hold lines, so success is judged by whether this call added
  // more.
  size_t before = out.size();
  if (!ValidAssetName(name)) {
    out.push_back("template " + Quote(name) + ": found this name, expected " + kAssetNameRule);
    return nullptr;
  }
  s_->BeginOp();
  State::Status status;
  GameObject* root = s_->LoadTemplate(name, out, status);
  std::string rel = "templates/" + name + ".json";
  // State's LoadTemplate adds no line for a missing file, leaving it to callers that know where
  // the name came from. A failed file has already reported its errors.
  if (status == State::Status::Missing)
    out.push_back(rel + ": found " + s_->MissingFile(rel) + ", expected a template file");
  bool ok = status == State::Status::Done && out.size() == before;
  // If ok is false this may destroy the root just loaded, which is why the pointer is handed out
  // only when ok is true.
  s_->EndOp(ok);
  return ok ? root : nullptr;
}

std::shared_ptr<const AnimatorController> SceneLoader::Animator(const std::string& name,
                                                                std::vector<std::string>* errors) {
  std::vector<std::string> local;
  std::vector<std::string>& out = errors ? *errors : local;
  if (!ValidAssetName(name)) {
    out.push_back("animator " + Quote(name) + ": found this name, expected " + kAssetNameRule);
    return nullptr;
  }
  s_->BeginOp();
  bool missing = false;
  auto controller = s_->LoadAnimator(name, out, missing);
  std::string rel = "animators/" + name + ".json";
  // An absent file is the one failure that LoadAnimator only flags; errors in the file's content
  // are already in the list.
  if (missing) out.push_back(rel + ": found " + s_->MissingFile(rel) + ", expected an animator file");
  s_->EndOp(controller != nullptr);
  return controller;
}

}  // namespace bf
