// Reads the embedded PNG, BMP and icon files.
#pragma once

#include <cairo.h>

#include "base/owned.h"
#include "platform/window.h"

namespace tolven {

using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;

// Null when there is no such picture.
Surface LoadPicture(ResourceId id);

// Every size of an icon as window managers want it: width, height, then ARGB pixels from the top.
std::vector<uint32_t> LoadIconSizes(ResourceId id);

}  // namespace tolven
