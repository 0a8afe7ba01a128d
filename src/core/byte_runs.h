// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quay {

// Scans over stretches of received bytes for the traffic model's index pass, which reads every
// byte that arrives: 16 bytes a step where the processor has SSE2 (every x86-64 has), a byte a
// step elsewhere. Each gives exactly what a byte-at-a-time loop over kByteRules gives.

// The characters that bytes [from, to) show as without Hide Character Codes: the sum of
// kByteRules[c].shown.length.
std::int64_t convertedLength(const unsigned char *from, const unsigned char *to);

// The last byte of [from, to) whose shown text ends a marker match (kByteRules[c].closeBack is
// not 0: a ")" or a byte shown as its CHR marker); nullptr when there is none.
const unsigned char *lastClosing(const unsigned char *from, const unsigned char *to);

// The first byte of [from, to) that is not c; to when there is none.
const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c);

// The first byte of [from, to) that is a or b; to when there is none.
const unsigned char *findEither(const unsigned char *from, const unsigned char *to,
                                unsigned char a, unsigned char b);

} // namespace quay
