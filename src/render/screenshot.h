// Pictures of the framebuffer: what --screenshot and the render tests write and read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bf {

// rgba holds width x height pixels, rows from the top down. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace bf
