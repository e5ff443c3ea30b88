#pragma once
// The screen moved to the render layer; this header keeps the UI's include path.
#include "engine/render/screen.h"
