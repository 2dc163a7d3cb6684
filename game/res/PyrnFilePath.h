#pragma once
// The path and file-name classes the resource code cuts engine paths with.
// They live with the shell services (game/sys/PyrnFilePath.h), whose map
// names cut paths as well; resource code includes them from here.
#include "game/sys/PyrnFilePath.h"
