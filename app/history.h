#pragma once

#include <string_view>

class NameServerList;

// Adds a name server to the list unless it is already there. Every entry is compared,
// ASCII letters without regard to case, also those after an empty one (the default
// server of a first run); a name found there changes nothing. Before a new name is
// appended, a list of more than settings.MaxItemsInList entries loses its entry at
// position 1, the oldest history entry; position 0, the default name server, always
// stays. An empty name is never added.
void addToHistory(NameServerList& list, std::string_view name);
