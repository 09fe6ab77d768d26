/*
 * Turns JSON values into typed component fields and keeps the table of component classes by name.
 * Each codec checks the whole value before assigning it; on a mismatch it leaves the field as it
 * was and reports what was found, worded by DescribeJson, against what was expected. Class lookups
 * walk from a class to its bases, which is how inherited fields and callables are found. The
 * console readers at the end turn a typed word into an object or its transform.
 */
#include "platform/scene/registry.h"

#include <cmath>
#include <cstdio>

#include "platform/scene/world.h"

namespace bf {

std::string DescribeJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "the integer " + j.dump();
    case Json::value_t::number_float:
      return "the number " + j.dump();
    case Json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) {
        // Cut between characters: half a UTF-8 sequence would make dump() throw.
        size_t cut = 40;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        // When byte 40 falls inside a character, the cut moves back to that character's first
        // byte: one filling bytes 39 to 41 is dropped whole, leaving 39 bytes before the dots.
        s = s.substr(0, cut) + "...";
      }
      // Passing the text through dump() quotes and escapes it; the replace handler keeps invalid
      // UTF-8 already in the input from throwing.
      return "the text " + Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case Json::value_t::array:
      return "a list of " + std::to_string(j.size());
    case Json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

void Codec<int>::Read(const Json& j, int& v, FieldContext& c) {
  // Unsigned values are compared as uint64_t, because a huge one converted to int64_t first could
  // turn negative and pass the lower-bound check.
  if (j.is_number_integer() || j.is_number_unsigned()) {
    // Out-of-range integers are errors, not silent wraps.
    if (j.is_number_unsigned() ? j.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                               : (j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX)) {
      v = static_cast<int>(j.get<int64_t>());
      return;
    }
  } else if (j.is_number_float()) {
    double d = j.get<double>();
    // Whole numbers written as floats are accepted: 3.0 reads as 3, while 3.5 is an error. The
    // range is checked before the cast, which would be undefined outside it.
    if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) {
      v = static_cast<int>(d);
      return;
    }
  }
  c.Error(DescribeJson(j), Expected());
}

void Codec<float>::Read(const Json& j, float& v, FieldContext& c) {
  if (j.is_number()) {
    double d = j.get<double>();
    // The limit lies a little below the largest float, about 3.4e38, so the narrowing cast cannot
    // overflow.
    if (std::isfinite(d) && std::fabs(d) <= 3.0e38) {
      v = static_cast<float>(d);
      return;
    }
  }
  c.Error(DescribeJson(j), Expected());
}

// The length must match exactly. Numbers are written as they are checked, so a failure can leave
// out partly filled; callers pass a local array and copy it only on success.
static bool ReadNumbers(const Json& j, float* out, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    double d = j[i].get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    out[i] = static_cast<float>(d);
  }
  return true;
}

void Codec<Vector2>::Read(const Json& j, Vector2& v, FieldContext& c) {
  float f[2];
  if (ReadNumbers(j, f, 2))
    v = {f[0], f[1]};
  else
    c.Error(DescribeJson(j), Expected());
}

// Stricter than the int codec: both elements must be written as integers, so [1.0, 2] is refused.
void Codec<Vector2Int>::Read(const Json& j, Vector2Int& v, FieldContext& c) {
  if (j.is_array() && j.size() == 2 && j[0].is_number_integer() && j[1].is_number_integer()) {
    int64_t a = j[0].get<int64_t>(), b = j[1].get<int64_t>();
    if (a >= INT32_MIN && a <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX) {
      v = {static_cast<int>(a), static_cast<int>(b)};
      return;
    }
  }
  c.Error(DescribeJson(j), Expected());
}

void Codec<Vector3>::Read(const Json& j, Vector3& v, FieldContext& c) {
  float f[3];
  if (ReadNumbers(j, f, 3))
    v = {f[0], f[1], f[2]};
  else
    c.Error(DescribeJson(j), Expected());
}

void Codec<Quaternion>::Read(const Json& j, Quaternion& v, FieldContext& c) {
  // Rotations are three Euler angles in JSON, the form Write produces; a four-number quaternion is
  // an error.
  float f[3];
  if (ReadNumbers(j, f, 3))
    v = Quaternion::Euler(f[0], f[1], f[2]);
  else
    c.Error(DescribeJson(j), Expected());
}

Json Codec<Quaternion>::Write(const Quaternion& q) {
  Vector3 e = q.EulerAngles();
  return Json::array({e.x, e.y, e.z});
}

static int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

void Codec<Color>::Read(const Json& j, Color& v, FieldContext& c) {
  // Alpha defaults to 1, so three components give an opaque colour.
  float f[4] = {1, 1, 1, 1};
  if (j.is_array() && (j.size() == 3 || j.size() == 4) && ReadNumbers(j, f, j.size())) {
    v = {f[0], f[1], f[2], j.size() == 4 ? f[3] : 1.0f};
    return;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float comp[4] = {1, 1, 1, 1};
      bool ok = true;
      // Each pass reads two hex digits after the '#'. "#FF8000" gives 255, 128 and 0, stored as
      // 1.0, about 0.502 and 0.0, with alpha left at 1. One bad digit rejects the whole text.
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0)
          ok = false;
        else
          comp[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        v = {comp[0], comp[1], comp[2], comp[3]};
        return;
      }
    }
  }
  c.Error(DescribeJson(j), Expected());
}

void Codec<TemplateRef>::Read(const Json& j, TemplateRef& v, FieldContext& c) {
  // An explicit null clears the reference and is not an error.
  if (j.is_null()) {
    v = {};
    return;
  }
  if (!j.is_object() || !j.contains("template") || !j["template"].is_string()) {
    c.Error(DescribeJson(j), Expected());
    return;
  }
  v.name = j["template"].get<std::string>();
  v.root = c.LoadTemplate(v.name);  // the loader reports a missing or broken file
}

void Codec<AnimatorRef>::Read(const Json& j, AnimatorRef& v, FieldContext& c) {
  if (j.is_null()) {
    v = {};
    return;
  }
  if (!j.is_object() || !j.contains("animator") || !j["animator"].is_string()) {
    c.Error(DescribeJson(j), Expected());
    return;
  }
  v.name = j["animator"].get<std::string>();
  v.controller = c.LoadAnimator(v.name);
}

// ---------------------------------------------------------------- classes

static std::map<std::string, ComponentClass*, std::less<>>& Classes() {
  // Built on first use, so a registration running during static initialisation finds the map ready
  // whatever the order of source files. The transparent comparator allows lookup by string_view
  // without building a string.
  static std::map<std::string, ComponentClass*, std::less<>> classes;
  return classes;
}

const std::map<std::string, ComponentClass*, std::less<>>& RegisteredComponents() { return Classes(); }

// The pointer is stored as given, so the class must outlive the table. A second registration under
// the same name replaces the first.
void AddRegisteredComponent(const std::string& name, ComponentClass* cls) { Classes()[name] = cls; }

ComponentClass* FindComponentClass(std::string_view name) {
  auto it = Classes().find(name);
  return it == Classes().end() ? nullptr : it->second;
}

ComponentClass* ClassOf(const Component& c) {
  if (!c.type()) return nullptr;
  return FindComponentClass(c.type()->name);
}

// The class's own fields are tried before its base's, so a derived field hides an inherited one of
// the same name.
const FieldInfo<Component>* ComponentClass::FindField(std::string_view name) const {
  for (const ComponentClass* k = this; k; k = k->base)
    for (const auto& f : k->fields)
      if (f.name == name) return &f;
  return nullptr;
}

const CallableFn* ComponentClass::FindCallable(std::string_view name) const {
  for (const ComponentClass* k = this; k; k = k->base)
    for (const auto& [n, fn] : k->callables)
      if (n == name) return &fn;
  return nullptr;
}

void ComponentClass::AllFields(std::vector<const FieldInfo<Component>*>& out) const {
  // Base fields come first: a BoxCollider lists center, isTrigger, then size.
  if (base) base->AllFields(out);
  for (const auto& f : fields) out.push_back(&f);
}

bool ConsoleWord<GameObject*>::Read(const std::string& word, GameObject*& out, World* world, std::string& error) {
  // "none" is a successful read of a null object, so callers must accept null on success. Without
  // a world, other words fail as not found.
  if (word == "none") {
    out = nullptr;
    return true;
  }
  out = world ? world->FindByPath(word) : nullptr;
  if (out) return true;
  error = "no object at '" + word + "'";
  return false;
}

bool ConsoleWord<Transform*>::Read(const std::string& word, Transform*& out, World* world, std::string& error) {
  GameObject* go = nullptr;
  // On failure the caller's transform is left unchanged and the error text comes from the object
  // reader.
  if (!ConsoleWord<GameObject*>::Read(word, go, world, error)) return false;
  out = go ? go->transform() : nullptr;
  return true;
}

}  // namespace bf
