// The component registry: every component class registers its name, its scene-data fields and
// the operations the console may call, once, in its own source file:
//
//   BF_REGISTER_COMPONENT(PlayerController) {
//     r.Field("moveSpeed", &PlayerController::moveSpeed);
//     r.Field("target", &PlayerController::target);          // Ref<GameObject> or Ref<SomeComponent>
//     r.Callable("Revive", &PlayerController::Revive);        // "call /Player PlayerController.Revive"
//     r.Callable("Heal", [](PlayerController& c, int amount) { c.Heal(amount); return c.health; });
//   }
//
// A field's C++ type picks its codec (numbers, texts, booleans, vectors, colours, enumerations by
// name, lists, nested structs, references, templates, animators), so the scene loader can fill it,
// the console can read and change it, and a copy can point its references inside itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/ease.h"
#include "platform/base/math.h"
#include "platform/console/bind.h"
#include "platform/console/console.h"
#include "platform/scene/object.h"

namespace bf {

using Json = nlohmann::json;
class AnimatorController;
class World;

// What the loader offers a codec while it reads one field.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // Reports a value that does not fit: found is what the file holds, expected what was wanted.
  virtual void Error(const std::string& found, const std::string& expected) = 0;
  // Nested values report errors under their own JSON path.
  virtual void PushPath(const std::string& key) = 0;
  virtual void PushIndex(size_t index) = 0;
  virtual void PopPath() = 0;
  // A reference resolved once the whole file is built. assign returns false when the object
  // found is not of the wanted kind (the loader reports that with wanted as the expectation).
  virtual void DeferReference(const Json& ref, std::function<bool(Object*)> assign, const std::string& wanted) = 0;
  // A template file (assets/templates/NAME.json), loaded once and kept detached.
  virtual GameObject* LoadTemplate(const std::string& name) = 0;
  virtual std::shared_ptr<const AnimatorController> LoadAnimator(const std::string& name) = 0;
};

using RemapFn = std::function<Object*(Object*)>;

// A scene-data reference to a template: the detached root that copies are made from.
struct TemplateRef {
  std::string name;
  GameObject* root = nullptr;
  GameObject* get() const { return root; }
  explicit operator bool() const { return root != nullptr; }
};

// A scene-data reference to an animator controller file.
struct AnimatorRef {
  std::string name;
  std::shared_ptr<const AnimatorController> controller;
};

// Enumerations read and written by name: specialise EnumNames<E> with the names and values.
template <class E>
struct EnumNames;  // static const std::vector<std::pair<const char*, int>>& Get();

#define BF_ENUM_NAMES(E, ...)                                                    \
  template <>                                                                    \
  struct bf::EnumNames<E> {                                                      \
    static const std::vector<std::pair<const char*, int>>& Get() {               \
      static const std::vector<std::pair<const char*, int>> names = __VA_ARGS__; \
      return names;                                                              \
    }                                                                            \
  }

// Eases by their names ("OutBack", "InOutSine", ...).
template <>
struct EnumNames<Ease> {
  static const std::vector<std::pair<const char*, int>>& Get() {
    static const std::vector<std::pair<const char*, int>> names = [] {
      std::vector<std::pair<const char*, int>> out;
      for (int i = 0; i < kEaseCount; ++i) out.emplace_back(EaseName(static_cast<Ease>(i)), i);
      return out;
    }();
    return names;
  }
};

template <class E>
const char* EnumName(E value) {
  for (const auto& [n, v] : EnumNames<E>::Get())
    if (v == static_cast<int>(value)) return n;
  return "";
}

// Plain structs held in fields (a level table row, a spawn entry) list their fields too.
template <class S>
struct StructFields;  // static void Describe(StructTable<S>& t);

template <class Owner>
struct FieldInfo {
  std::string name;
  std::string expected;
  std::function<void(Owner&, const Json&, FieldContext&)> read;
  std::function<Json(const Owner&)> write;
  std::function<void(Owner&, const RemapFn&)> remap;  // empty when the field holds no references
};

template <class S>
struct StructTable {
  std::vector<FieldInfo<S>> fields;
  template <class F>
  StructTable& Field(std::string name, F S::*member);
};

// ---------------------------------------------------------------- codecs

template <class T, class Enable = void>
struct Codec;

std::string DescribeJson(const Json& j);  // "a number", "the text \"x\"", ...

template <>
struct Codec<bool> {
  static const char* Expected() { return "a boolean"; }
  static void Read(const Json& j, bool& v, FieldContext& c) {
    if (j.is_boolean())
      v = j.get<bool>();
    else
      c.Error(DescribeJson(j), Expected());
  }
  static Json Write(bool v) { return v; }
};

template <>
struct Codec<int> {
  static const char* Expected() { return "an integer"; }
  static void Read(const Json& j, int& v, FieldContext& c);
  static Json Write(int v) { return v; }
};

template <>
struct Codec<float> {
  static const char* Expected() { return "a number"; }
  static void Read(const Json& j, float& v, FieldContext& c);
  static Json Write(float v) { return v; }
};

template <>
struct Codec<std::string> {
  static const char* Expected() { return "a text"; }
  static void Read(const Json& j, std::string& v, FieldContext& c) {
    if (j.is_string())
      v = j.get<std::string>();
    else
      c.Error(DescribeJson(j), Expected());
  }
  static Json Write(const std::string& v) { return v; }
};

template <>
struct Codec<Vector2> {
  static const char* Expected() { return "a list of 2 numbers"; }
  static void Read(const Json& j, Vector2& v, FieldContext& c);
  static Json Write(const Vector2& v) { return Json::array({v.x, v.y}); }
};

template <>
struct Codec<Vector2Int> {
  static const char* Expected() { return "a list of 2 integers"; }
  static void Read(const Json& j, Vector2Int& v, FieldContext& c);
  static Json Write(const Vector2Int& v) { return Json::array({v.x, v.y}); }
};

template <>
struct Codec<Vector3> {
  static const char* Expected() { return "a list of 3 numbers"; }
  static void Read(const Json& j, Vector3& v, FieldContext& c);
  static Json Write(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }
};

// Rotations are written as Euler angles in degrees.
template <>
struct Codec<Quaternion> {
  static const char* Expected() { return "a list of 3 Euler angles"; }
  static void Read(const Json& j, Quaternion& v, FieldContext& c);
  static Json Write(const Quaternion& q);
};

// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct Codec<Color> {
  static const char* Expected() { return "a colour ([r, g, b, a] or \"#rrggbb\")"; }
  static void Read(const Json& j, Color& v, FieldContext& c);
  static Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string Expected() {
    std::string s = "one of";
    const auto& names = EnumNames<E>::Get();
    for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : " ") + std::string(names[i].first);
    return s;
  }
  static void Read(const Json& j, E& v, FieldContext& c) {
    if (j.is_string()) {
      const std::string s = j.get<std::string>();
      for (const auto& [n, val] : EnumNames<E>::Get())
        if (s == n) {
          v = static_cast<E>(val);
          return;
        }
    }
    c.Error(DescribeJson(j), Expected());
  }
  static Json Write(E v) { return EnumName(v); }
};

// Console words name an enumeration's value or give its number.
template <class E>
struct ConsoleWord<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool Read(const std::string& word, E& out, std::string& error) {
    for (const auto& [name, value] : EnumNames<E>::Get()) {
      if (word == name || word == std::to_string(value)) {
        out = static_cast<E>(value);
        return true;
      }
    }
    error = "'" + word + "' is not " + Codec<E>::Expected();
    return false;
  }
};

// Objects by their path from the root in the world the call is made in; "none" is no object.
template <>
struct ConsoleWord<GameObject*> {
  static bool Read(const std::string& word, GameObject*& out, World* world, std::string& error);
};
template <>
struct ConsoleWord<Transform*> {
  static bool Read(const std::string& word, Transform*& out, World* world, std::string& error);
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string Expected() { return std::string("a list of ") + Codec<T>::Expected(); }
  static void Read(const Json& j, std::vector<T>& v, FieldContext& c) {
    if (!j.is_array()) {
      c.Error(DescribeJson(j), Expected());
      return;
    }
    // References assign into the elements later, so the list is sized once and never moves.
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      c.PushIndex(i);
      Codec<T>::Read(j[i], v[i], c);
      c.PopPath();
    }
  }
  static Json Write(const std::vector<T>& v) {
    Json a = Json::array();
    for (const T& e : v) a.push_back(Codec<T>::Write(e));
    return a;
  }
  static void Remap(std::vector<T>& v, const RemapFn& f) {
    if constexpr (requires(T & t) { Codec<T>::Remap(t, f); })
      for (T& e : v) Codec<T>::Remap(e, f);
  }
};

// References: {"ref": "/Path/From/File/Root"} or {"ref": "#id"}, or null.
template <class T>
struct Codec<Ref<T>> {
  static std::string Expected() {
    if constexpr (std::is_same_v<T, GameObject>)
      return "a reference to an object";
    else
      return std::string("a reference to a ") + ComponentNameOf<T>();
  }
  template <class U>
  static const char* ComponentNameOf() {
    const std::string& n = ComponentTypeOf<U>().name;
    return n.empty() ? "component" : n.c_str();
  }
  static T* Resolve(Object* o) {
    if constexpr (std::is_same_v<T, GameObject>) {
      if (auto* go = dynamic_cast<GameObject*>(o)) return go;
      if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
      return nullptr;
    } else {
      if (auto* t = dynamic_cast<T*>(o)) return t;
      if (auto* go = dynamic_cast<GameObject*>(o)) return go->GetComponent<T>();
      return nullptr;
    }
  }
  static void Read(const Json& j, Ref<T>& v, FieldContext& c) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
      c.Error(DescribeJson(j), Expected() + " ({\"ref\": \"/Path\"} or {\"ref\": \"#id\"})");
      return;
    }
    Ref<T>* target = &v;
    c.DeferReference(
        j,
        [target](Object* o) {
          T* t = Resolve(o);
          if (!t) return false;
          *target = t;
          return true;
        },
        Expected());
  }
  static Json Write(const Ref<T>& v) {
    T* t = v.get();
    if (!t) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>)
      return Json{{"ref", t->Path()}};
    else
      return Json{{"ref", t->gameObject()->Path()}, {"component", ComponentNameOf<T>()}};
  }
  static void Remap(Ref<T>& v, const RemapFn& f) {
    if (T* t = v.get()) v = Resolve(f(t));
  }
};

// Templates: {"template": "name"} for assets/templates/name.json.
template <>
struct Codec<TemplateRef> {
  static const char* Expected() { return "a template ({\"template\": \"name\"})"; }
  static void Read(const Json& j, TemplateRef& v, FieldContext& c);
  static Json Write(const TemplateRef& v) { return v.name.empty() ? Json(nullptr) : Json{{"template", v.name}}; }
};

// Animator controllers: {"animator": "name"} for assets/animators/name.json.
template <>
struct Codec<AnimatorRef> {
  static const char* Expected() { return "an animator ({\"animator\": \"name\"})"; }
  static void Read(const Json& j, AnimatorRef& v, FieldContext& c);
  static Json Write(const AnimatorRef& v) { return v.name.empty() ? Json(nullptr) : Json{{"animator", v.name}}; }
};

template <class T>
concept DescribedStruct = requires(StructTable<T>& t) {
  StructFields<T>::Describe(t);
};

template <class S>
const StructTable<S>& StructTableOf() {
  static const StructTable<S> table = [] {
    StructTable<S> t;
    StructFields<S>::Describe(t);
    return t;
  }();
  return table;
}

// Nested plain structs: a JSON object with the struct's fields; absent fields keep their values.
template <class S>
struct Codec<S, std::enable_if_t<DescribedStruct<S>>> {
  static std::string Expected() { return "an object with fields"; }
  static void Read(const Json& j, S& v, FieldContext& c) {
    if (!j.is_object()) {
      c.Error(DescribeJson(j), Expected());
      return;
    }
    const auto& table = StructTableOf<S>();
    for (auto it = j.begin(); it != j.end(); ++it) {
      c.PushPath(it.key());
      const FieldInfo<S>* field = nullptr;
      for (const auto& f : table.fields)
        if (f.name == it.key()) field = &f;
      if (field)
        field->read(v, it.value(), c);
      else
        c.Error("an unknown field", KnownFields(table));
      c.PopPath();
    }
  }
  static std::string KnownFields(const StructTable<S>& t) {
    std::string s = "one of the fields";
    for (size_t i = 0; i < t.fields.size(); ++i) s += (i ? ", " : " ") + t.fields[i].name;
    return s;
  }
  static Json Write(const S& v) {
    Json o = Json::object();
    for (const auto& f : StructTableOf<S>().fields) o[f.name] = f.write(v);
    return o;
  }
  static void Remap(S& v, const RemapFn& fn) {
    for (const auto& f : StructTableOf<S>().fields)
      if (f.remap) f.remap(v, fn);
  }
};

template <class Owner, class F, class Member>
FieldInfo<Owner> MakeField(std::string name, Member access) {
  FieldInfo<Owner> info;
  info.name = std::move(name);
  info.expected = Codec<F>::Expected();
  info.read = [access](Owner& o, const Json& j, FieldContext& c) { Codec<F>::Read(j, access(o), c); };
  info.write = [access](const Owner& o) { return Codec<F>::Write(access(const_cast<Owner&>(o))); };
  if constexpr (requires(F & f, const RemapFn& fn) { Codec<F>::Remap(f, fn); })
    info.remap = [access](Owner& o, const RemapFn& fn) { Codec<F>::Remap(access(o), fn); };
  return info;
}

template <class S>
template <class F>
StructTable<S>& StructTable<S>::Field(std::string name, F S::*member) {
  fields.push_back(MakeField<S, F>(std::move(name), [member](S& s) -> F& { return s.*member; }));
  return *this;
}

// ---------------------------------------------------------------- component classes

// A console-callable operation: the words after "call PATH Type.Operation".
using CallableFn = std::function<ConsoleResult(Component&, const ConsoleArgs&)>;

struct ComponentClass {
  ComponentType* type = nullptr;
  const ComponentClass* base = nullptr;  // fields and operations of a base class are inherited
  std::vector<FieldInfo<Component>> fields;
  std::vector<std::pair<std::string, CallableFn>> callables;
  // Checks a loaded component's values as a whole; each problem is one line added to errors.
  std::vector<std::function<void(const Component&, std::vector<std::string>& errors)>> validators;

  const FieldInfo<Component>* FindField(std::string_view name) const;
  const CallableFn* FindCallable(std::string_view name) const;
  void AllFields(std::vector<const FieldInfo<Component>*>& out) const;
};

// Every registered class by name.
const std::map<std::string, ComponentClass*, std::less<>>& RegisteredComponents();
ComponentClass* FindComponentClass(std::string_view name);
ComponentClass* ClassOf(const Component& c);

template <class T>
ComponentClass& ComponentClassOf() {
  static ComponentClass* cls = [] {
    auto* c = new ComponentClass();
    c->type = &ComponentTypeOf<T>();
    return c;
  }();
  return *cls;
}

void AddRegisteredComponent(const std::string& name, ComponentClass* cls);

namespace registry_detail {

template <class M>
struct MemberSignature;
template <class R, class C, class... A>
struct MemberSignature<R (C::*)(A...)> {
  using Class = C;
  using Params = std::tuple<A...>;
};
template <class R, class C, class... A>
struct MemberSignature<R (C::*)(A...) const> : MemberSignature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberSignature<R (C::*)(A...) noexcept> : MemberSignature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberSignature<R (C::*)(A...) const noexcept> : MemberSignature<R (C::*)(A...)> {};

template <class Tuple>
struct DropFirst;
template <class F, class... A>
struct DropFirst<std::tuple<F, A...>> {
  using First = F;
  using Rest = std::tuple<A...>;
};

}  // namespace registry_detail

template <class T>
class ComponentRegistrar {
 public:
  explicit ComponentRegistrar(std::string name) : cls_(ComponentClassOf<T>()) {
    cls_.type->name = name;
    AddRegisteredComponent(name, &cls_);
    ComponentClass* cls = &cls_;
    cls_.type->remapReferences = [cls](Component& copy, const RemapFn& fn) {
      for (const ComponentClass* k = cls; k; k = k->base)
        for (const auto& f : k->fields)
          if (f.remap) f.remap(copy, fn);
    };
  }

  template <class F, class C>
  ComponentRegistrar& Field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    cls_.fields.push_back(
        MakeField<Component, F>(std::move(name), [member](Component& c) -> F& { return static_cast<T&>(c).*member; }));
    return *this;
  }

  template <class B>
  ComponentRegistrar& Base() {
    static_assert(std::is_base_of_v<B, T>);
    cls_.base = &ComponentClassOf<B>();
    cls_.type->base = &ComponentTypeOf<B>();
    return *this;
  }

  // An operation the console calls as "call PATH Type.Name WORDS...": a member function of T or of
  // a base, or a function object taking T& first. The words fill the remaining parameters through
  // the console binder (platform/console/bind.h), which words every fault; the return value is
  // the reply ("ok" for none). A function object taking (T&, const ConsoleArgs&) reads the words
  // itself, for commands no parameter list can say.
  template <class F>
  ComponentRegistrar& Callable(std::string name, F fn) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      using Sig = registry_detail::MemberSignature<F>;
      static_assert(std::is_base_of_v<typename Sig::Class, T>, "a member function of another class");
      auto call = [fn](T& t, auto&&... a) { return (t.*fn)(std::forward<decltype(a)>(a)...); };
      AddCallable(std::move(name), call, std::type_identity<typename Sig::Params>{});
    } else {
      using Sig = registry_detail::MemberSignature<decltype(&F::operator())>;
      using Params = registry_detail::DropFirst<typename Sig::Params>;
      static_assert(std::is_convertible_v<T&, typename Params::First>, "the first parameter takes the component");
      AddCallable(std::move(name), std::move(fn), std::type_identity<typename Params::Rest>{});
    }
    return *this;
  }

  // Scene data that no single field can check (a table that would divide by zero) is refused at load.
  ComponentRegistrar& Validate(std::function<void(const T&, std::vector<std::string>& errors)> fn) {
    cls_.validators.push_back(
        [fn = std::move(fn)](const Component& c, std::vector<std::string>& e) { fn(static_cast<const T&>(c), e); });
    return *this;
  }

  ComponentRegistrar& Message(std::string name, void (T::*method)()) {
    RegisterMessage<T>(std::move(name), method);
    return *this;
  }
  ComponentRegistrar& Message(std::string name, std::function<void(T&, const MessageArg&)> fn) {
    RegisterMessage<T>(std::move(name), std::move(fn));
    return *this;
  }

 private:
  template <class Fn, class... A>
  void AddCallable(std::string name, Fn fn, std::type_identity<std::tuple<A...>>) {
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<std::decay_t<A>, ConsoleArgs> && ...)) {
      cls_.callables.emplace_back(std::move(name), [fn = std::move(fn)](Component& c, const ConsoleArgs& a) {
        return ConsoleReply(fn(static_cast<T&>(c), a));
      });
    } else {
      cls_.callables.emplace_back(std::move(name), [fn = std::move(fn)](Component& c, const ConsoleArgs& a) {
        World* world = c.world();
        return CallWithConsoleWords<A...>(a.words, world, [&](auto&... v) { return fn(static_cast<T&>(c), v...); });
      });
    }
  }

  ComponentClass& cls_;
};

#define BF_REGISTER_COMPONENT(T)                              \
  static void BfDescribe_##T(::bf::ComponentRegistrar<T>& r); \
  [[maybe_unused]] static const bool bf_registered_##T = [] { \
    ::bf::ComponentRegistrar<T> registrar(#T);                \
    BfDescribe_##T(registrar);                                \
    return true;                                              \
  }();                                                        \
  static void BfDescribe_##T([[maybe_unused]] ::bf::ComponentRegistrar<T>& r)

}  // namespace bf
