// The files of resources/pictures, which the build puts into the library.
#pragma once

#include "platform/window.h"

namespace tolven {

// No bytes when there is no picture with this id.
ByteView EmbeddedPicture(ResourceId id);

}  // namespace tolven
