#pragma once
// The camera moved to the render layer; this header keeps the UI's include path.
#include "engine/render/camera.h"
