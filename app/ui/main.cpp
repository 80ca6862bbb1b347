// The dromble program, one program with two faces. With arguments it looks names up in
// the terminal, with nothing but Qt Core loaded. Without arguments it opens the dialog,
// which lives in a module of its own (dromble-dialog.so, over the widget libraries): the
// program loads that module only then, so the terminal face starts without them.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/leakcheck.h"
#include "app/terminal/terminalrun.h"
#include "app/ui/dialogmain.h"
#include "core/standardstreams.h"

namespace {

namespace fs = std::filesystem;

// The loader's reason for its last failure.
std::string loaderError()
{
    const char* error = ::dlerror();
    return error != nullptr ? error : "unknown error";
}

int cannotOpenDialog(const std::string& reason)
{
    std::fprintf(stderr, "dromble: cannot open the dialog: %s\n", reason.c_str());
    return 1;
}

// Where the dialog module is: beside the program itself (as in the build tree), else at
// its installed place, DROMBLE_DIALOG_MODULE_INSTALLED relative to the program's folder.
// The path is always absolute, so that the loader never looks for the module in the
// folders of LD_LIBRARY_PATH or the current one, where anyone could have put a module.
// Empty when the program's own folder is unknown; `reason` then says why.
fs::path dialogModulePath(std::string& reason)
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) {
        reason = "cannot find the program's own folder (/proc/self/exe): " +
                 (error ? error.message() : "not an absolute path: " + program.string());
        return {};
    }
    const fs::path folder = program.parent_path();
    const fs::path beside = folder / DROMBLE_DIALOG_MODULE_NAME;
    if (fs::exists(beside, error)) {
        return beside;
    }
    return (folder / DROMBLE_DIALOG_MODULE_INSTALLED).lexically_normal();
}

int openDialog(int argc, char** argv)
{
    std::string reason;
    const fs::path path = dialogModulePath(reason);
    if (path.empty()) {
        return cannotOpenDialog(reason);
    }
    // The module stays loaded until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return cannotOpenDialog(loaderError());
    }
    using Entry = decltype(&drombleDialogMain);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, drombleDialogMainName));
    if (entry == nullptr) {
        return cannotOpenDialog(loaderError());
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    // Before the toolkit opens its own descriptors, which would otherwise take the number
    // of a closed standard stream.
    openClosedStandardStreams();
    if (argc <= 1) {
        return openDialog(argc, argv);
    }
    const int status = runTerminal(argc, argv);
    checkLeaksNow();
    return status;
}
