#pragma once

#include <string>
#include <string_view>

// The system's name server: the first one the resolver configuration file lists, the
// server used where none is given and Dromble.ini names none.

// A test-only seam (the project's convention, see README "Test seams"): null members mean the
// program's own behaviour.
struct SystemNameServerSeams {
    // The resolver configuration file read instead of /etc/resolv.conf.
    const char* resolvConfPath = nullptr;
};
// Replaces every member; installSystemNameServerSeams({}) restores /etc/resolv.conf.
void installSystemNameServerSeams(const SystemNameServerSeams& seams);

// The file systemNameServer() reads: the seam's path, else "/etc/resolv.conf".
std::string resolvConfPath();

// The address of the first `nameserver` line of `text`, the bytes of a resolver
// configuration file; empty when it has none. Lines end at LF. A line counts when its first
// word (words are separated by blanks and tabs) is "nameserver"; its value is the next word,
// and a line without one is passed over. Lines whose first word starts with "#" or ";" are
// comments; a CR before the line end is no part of the line. A value longer than
// SavedNameServerMax bytes, or holding a control byte, cannot be a server's address: it is
// passed over too, and a later line may still serve.
std::string firstNameServer(std::string_view text);

// firstNameServer of the file resolvConfPath() names; empty when the file is missing or
// unreadable. Only a regular file is read, and only its first 64 KiB (a line cut there does
// not count).
std::string systemNameServer();
