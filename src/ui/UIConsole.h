#pragma once

namespace bf {

class Console;
class World;

// `ui`: the popups open now and every button a tap would click, with its path and caption.
void RegisterUICommands(Console& console, World& world);

}  // namespace bf
