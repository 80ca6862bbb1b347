#include "app/leakcheck.h"

#include "core/sanitizers.h"

#if defined(DROMBLE_LEAK_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

void checkLeaksNow()
{
#if defined(DROMBLE_LEAK_SANITIZER)
    // Fails the process (with the checker's exit code) when it finds a leak; the check
    // at exit then no longer runs.
    __lsan_do_leak_check();
#endif
}
