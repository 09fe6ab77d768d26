// Console commands that look at and change the objects in play:
//
//   scene N                          load scene N at the end of the next frame
//   tree [PATH]                      the object tree, one object a line
//   get PATH                         PATH active=0|1 layer=N tag=TAG pos=X,Y,Z rot=X,Y,Z scale=X,Y,Z
//   get PATH Type.field              the field's value alone
//   set PATH Type.field VALUE        VALUE as JSON; bare words are texts, vectors may be X,Y,Z
//   find NAME                        every path ending in NAME, one a line
//   call PATH Type.Operation [ARGS]  an operation the class registered with r.Callable
//   trails                           every trail drawn: its object and its points, one JSON line each
//
// Paths are names from the root joined by "/"; where names repeat the first match wins.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace bf {

class Console;
class World;
class SceneLoader;
template <class Owner>
struct FieldInfo;
class Component;

// kv ..., step, frames, time, help.
void RegisterCoreCommands(Console& console, World& world);

// The loader, when given, checks scene numbers and reads templates and animators named in `set`.
void RegisterSceneCommands(Console& console, World& world, SceneLoader* loader = nullptr);

// A field value as `get` prints it: numbers plain, booleans 0 or 1, vectors X,Y,Z, texts as they
// are, lists and references as one line of JSON.
std::string FormatFieldValue(const nlohmann::json& value, const FieldInfo<Component>& field);

}  // namespace bf
