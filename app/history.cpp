#include "app/history.h"

#include "app/nameserverlist.h"
#include "core/asciicase.h"
#include "core/settings.h"

#include <cstdint>
#include <string>

void addToHistory(NameServerList& list, std::string_view name)
{
    // An empty entry ends the scan here and the saving of the history in the settings
    // file, so adding one would hide every later entry.
    if (name.empty()) {
        return;
    }
    // An empty entry (the default server of a first run) does not end the scan: the
    // names after it would otherwise be added again at every offer.
    for (int16_t i = 0; i < list.count(); ++i) {
        const std::optional<std::string> entry = list.entry(i);
        if (entry && equalsIgnoringAsciiCase(*entry, name)) {
            return;
        }
    }
    if (static_cast<uint16_t>(list.count()) > settings.MaxItemsInList) {
        list.removeAt(1);
    }
    list.append(std::string(name));
}
