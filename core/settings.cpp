/*
 * Holds the one shared instance, constant-initialised before any dynamic initialiser runs.
 */
#include "core/settings.h"

Settings settings;
