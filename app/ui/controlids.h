#pragma once

// The ids of the boxes of Dromble's two dialogs. Every box built from a template keeps its
// id as the integer property named by `ControlIdProperty`, so code and tests can tell the
// boxes apart the way the templates number them.
namespace ControlId {
inline constexpr int Close = 1; // the main dialog's OK command, and the About box's OK button
inline constexpr int NameServer = 1000;
inline constexpr int Name = 1001;
inline constexpr int Type = 1002;
inline constexpr int Lookup = 1003;
inline constexpr int Results = 1005;
inline constexpr int MinimumMark = 1006;
inline constexpr int Save = 1009;
inline constexpr int About = 1010;
inline constexpr int AboutText = 1011;
} // namespace ControlId

inline constexpr char ControlIdProperty[] = "controlId";
