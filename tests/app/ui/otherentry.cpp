// A module that loads but is not Dromble's dialog: its one export is another entry, as
// in a module of some other program or version put where the dialog's belongs.
extern "C" __attribute__((visibility("default"))) int otherEntry()
{
    return 0;
}
