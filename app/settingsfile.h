#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class NameServerList;

// The settings, the default name server and the name-server history in Dromble.ini
// (Profile::settingsPath): section "Settings" holds InitialTimeout, ClientTimeout,
// MaxResolvers, MaxItemsInList, FileDebug, Details and Nameserver; section "NameServers" holds
// the history as Nameserver-1, Nameserver-2, ... Missing keys keep their defaults.

// The longest default name server kept, in bytes.
constexpr std::size_t SavedNameServerMax = 127;

// First half of loading: reads the six integer settings into `settings` (a missing
// key keeps the current value; a Details value other than 0 or 1 reads as 0) and the
// default name server. A file that cannot be read
// leaves the defaults in use; the line that tells the user so comes back (once per run,
// as only this half reports it), otherwise nullopt.
[[nodiscard]] std::optional<std::string> loadSettings();
// Second half: adds the default name server as entry 0, or, when it is empty, the system's
// name server (systemNameServer(), itself empty when the system lists none), then the
// history Nameserver-1, 2, ... while n < MaxItemsInList, up to the first missing or empty
// one, and selects entry 0. The default name server itself stays empty, so a save takes
// the box's text as the default, whether the system gave it or the user typed it.
void loadNameServerList(NameServerList& list);

// Writes the six integers, Nameserver and the history entries from position 1 up to the
// first empty one. An empty default name server first takes the box's current text,
// without the blanks at its ends. History keys beyond the list stay in the file. When
// the file could not be replaced, the line that names it and the system's reason comes
// back ("Settings not saved: <file>: <reason>") and the old file is unchanged; after a
// success, nullopt.
[[nodiscard]] std::optional<std::string> saveSettings(const NameServerList& list);
// The Save button: the box's current text becomes the default name server, then
// everything is saved, as saveSettings.
[[nodiscard]] std::optional<std::string> saveAsDefaultNameServer(const NameServerList& list);

// The default name server: at most SavedNameServerMax bytes, cut at a character boundary.
std::string_view savedNameServer();
