#pragma once

// The start-up seams of the main dialog are those of its socket host: the one-second
// timer and the start of the sockets interface (StartupSeams, installStartupSeams).
#include "app/sockethost.h"
