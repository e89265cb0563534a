#pragma once
// Whether this test program is built with AddressSanitizer. Its allocator ends
// the process on a failed allocation instead of throwing std::bad_alloc, and it
// maps terabytes of shadow memory, so an address-space limit cannot stand for
// running out of memory there.

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace testing_support
