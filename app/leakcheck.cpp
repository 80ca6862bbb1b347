#include "app/leakcheck.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define DROMBLE_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DROMBLE_LEAK_CHECKER 1
#endif

#if defined(DROMBLE_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

void checkLeaksNow()
{
#if defined(DROMBLE_LEAK_CHECKER)
    // Fails the process (with the checker's exit code) when it finds a leak; the check
    // at exit then no longer runs.
    __lsan_do_leak_check();
#endif
}
