#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The list of the Name Server box, as the output sinks and the settings file see it:
// position 0 holds the default name server, positions 1 and up the history, oldest
// first, in the order the entries were added. Texts are bytes (UTF-8 from the widgets)
// and are read whole, whatever their length.
class NameServerList {
public:
    virtual int16_t count() const = 0;
    // The text of one entry; nullopt when there is no such entry.
    virtual std::optional<std::string> entry(int16_t index) const = 0;
    // Adds an entry at the end of the list.
    virtual void append(const std::string& text) = 0;
    // Removes one entry; an index with no entry changes nothing.
    virtual void removeAt(int16_t index) = 0;
    // Makes the box show that entry.
    virtual void select(int16_t index) = 0;
    // The text in the box's edit field.
    virtual std::string currentText() const = 0;

protected:
    ~NameServerList() = default;
};
