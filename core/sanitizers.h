#pragma once

// Which of the sanitizers this build runs under, for code that must behave differently
// there: DROMBLE_ADDRESS_SANITIZER (clang or g++), DROMBLE_LEAK_SANITIZER (LeakSanitizer,
// with AddressSanitizer or on its own), and DROMBLE_UNDEFINED_SANITIZER, which the build
// defines itself for UndefinedBehaviorSanitizer, since the compilers name no macro for it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DROMBLE_ADDRESS_SANITIZER 1
#endif
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define DROMBLE_LEAK_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DROMBLE_ADDRESS_SANITIZER 1
#define DROMBLE_LEAK_SANITIZER 1
#endif
