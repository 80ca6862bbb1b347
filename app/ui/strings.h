#pragma once

// Dromble's own texts: the window captions, the items of the main dialog's menus and the
// paragraphs of the About box.
namespace strings {

// The application's title: the main dialog's caption and the caption of its message boxes.
inline constexpr char ApplicationTitle[] = "Dromble";
inline constexpr char AboutCaption[] = "About Dromble";
// What the caption adds while questions are in flight: " - 1 question in flight",
// " - 3 questions in flight".
inline constexpr char InFlightSeparator[] = " - ";
inline constexpr char OneQuestionInFlight[] = " question in flight";
inline constexpr char QuestionsInFlight[] = " questions in flight";

// String 101: the menu item that opens the About box.
inline constexpr char AboutMenuItem[] = "&About Dromble...";
// The checkable item of both menus that shows replies in the full presentation, and its key.
inline constexpr char DetailsMenuItem[] = "&Full details";
inline constexpr char DetailsKey[] = "Ctrl+D";
// The item of the results box's menu that empties the transcript.
inline constexpr char ClearMenuItem[] = "C&lear";

// The first line of the About text, with its leading space.
inline constexpr char VersionLine[] = " Dromble version " DROMBLE_VERSION " (16bit)";

// String 128: the terms of use: the licence, and that there is no warranty.
inline constexpr char TermsOfUse[] =
    "Dromble is free software: you may use, share and change it under the GNU General "
    "Public License, version 3 or any later version, and it comes without any warranty.";
// String 129: continues string 128 in the same paragraph: who keeps the rights.
inline constexpr char RightsReserved[] = " The copyright stays with its developers.";
// String 130: who holds the rights, one line for the program and one for its artwork.
inline constexpr char Ownership[] = "Program copyright 2025 the Dromble developers\n"
                                    "Icon and logo copyright 2025 the Dromble developers";
// String 131: the makers' other tools.
inline constexpr char OtherTools[] =
    "The Dromble developers also write other small tools for looking into networks.";
// String 132: how to reach the makers.
inline constexpr char Contact[] = "Questions, bug reports and ideas are welcome:\n"
                                  "please open an issue in the\n"
                                  "Dromble project's issue tracker.";

} // namespace strings
