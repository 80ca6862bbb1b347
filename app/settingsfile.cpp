#include "app/settingsfile.h"

#include "app/bytetext.h"
#include "app/inifile.h"
#include "app/nameserverlist.h"
#include "app/systemnameserver.h"
#include "core/settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr std::string_view SettingsSection = "Settings";
constexpr std::string_view HistorySection = "NameServers";
constexpr std::string_view NameServerKey = "Nameserver";
// Read, and written back only when set, so that a file without it stays without it.
constexpr std::string_view TriesKey = "Tries";

struct IntegerKey {
    std::string_view key;
    uint16_t Settings::*value;
};

// Read and written in this order.
constexpr IntegerKey IntegerKeys[] = {
    {"InitialTimeout", &Settings::InitialTimeout}, {"ClientTimeout", &Settings::ClientTimeout},
    {"MaxResolvers", &Settings::MaxResolvers},     {"MaxItemsInList", &Settings::MaxItemsInList},
    {"FileDebug", &Settings::FileDebug},           {"Details", &Settings::Details},
};

std::string savedServer;

void setSavedNameServer(std::string_view text)
{
    savedServer.assign(text.substr(0, utf8PrefixLength(text, SavedNameServerMax)));
}

std::string historyKey(int n)
{
    return "Nameserver-" + std::to_string(n);
}

} // namespace

std::optional<std::string> loadSettings()
{
    const Profile profile(Profile::settingsPath());
    for (const IntegerKey& entry : IntegerKeys) {
        settings.*entry.value = profile.readInt(SettingsSection, entry.key, settings.*entry.value);
    }
    // Details is a switch: a value other than 0 or 1 is no choice the dialog made.
    if (settings.Details > 1) {
        settings.Details = 0;
    }
    // A count of tries beyond the bound is no count a face could give: unset, each face's
    // own default.
    settings.Tries = profile.readInt(SettingsSection, TriesKey, settings.Tries);
    if (settings.Tries > MaxTries) {
        settings.Tries = 0;
    }
    setSavedNameServer(profile.readString(SettingsSection, NameServerKey, ""));
    if (profile.readProblem().empty()) {
        return std::nullopt;
    }
    return "Settings not read, defaults in use: " + profile.path() + ": " + profile.readProblem();
}

void loadNameServerList(NameServerList& list)
{
    const Profile profile(Profile::settingsPath());
    // Without a default, the box starts with the system's name server; the default stays
    // empty, so what is saved follows the box's text as if the user had typed it.
    list.append(savedServer.empty() ? systemNameServer() : savedServer);
    for (uint16_t n = 1; n < settings.MaxItemsInList; ++n) {
        const std::string server = profile.readString(HistorySection, historyKey(n), "");
        if (server.empty()) {
            break;
        }
        list.append(server);
    }
    list.select(0);
}

std::optional<std::string> saveSettings(const NameServerList& list)
{
    // Blanks around the box's text are not part of the name (the file would not keep
    // them either).
    if (savedServer.empty()) {
        setSavedNameServer(trimmedBlanks(list.currentText()));
    }
    // One read and one write give the same file as writing key by key.
    Profile profile(Profile::settingsPath());
    for (const IntegerKey& entry : IntegerKeys) {
        profile.writeInt(SettingsSection, entry.key, settings.*entry.value);
    }
    if (settings.Tries != 0) {
        profile.writeInt(SettingsSection, TriesKey, settings.Tries);
    }
    profile.writeString(SettingsSection, NameServerKey, savedServer);
    for (int16_t n = 1; n < list.count(); ++n) {
        const std::optional<std::string> server = list.entry(n);
        if (!server || server->empty()) {
            break;
        }
        // A text that cannot be stored leaves its key as it was.
        profile.writeString(HistorySection, historyKey(n), *server);
    }
    const Profile::SaveResult saved = profile.save();
    if (saved) {
        return std::nullopt;
    }
    return "Settings not saved: " + profile.path() + ": " + saved.reason;
}

std::optional<std::string> saveAsDefaultNameServer(const NameServerList& list)
{
    savedServer.clear();
    return saveSettings(list);
}

std::string_view savedNameServer()
{
    return savedServer;
}
