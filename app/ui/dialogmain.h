#pragma once

// The dialog face of the dromble program. It lives in a module of its own
// (dromble-dialog.so), which the program loads only when it is started without arguments,
// so that the terminal face never loads the widget libraries. This is the module's one
// exported entry: the program calls it with its own arguments and exits with what it
// returns.
extern "C" int drombleDialogMain(int argc, char** argv);

// The name the program looks the entry up by in the loaded module.
inline constexpr char drombleDialogMainName[] = "drombleDialogMain";
