// SPDX-License-Identifier: MIT
#pragma once

namespace quay::test {

// AddressSanitizer keeps freed memory in quarantine, mapped, and reserves far more address space
// than the program uses: tests of what leaves the process or of address-space limits skip under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

} // namespace quay::test
