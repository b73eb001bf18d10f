// Which half of the hot loops (text/text.cpp, harvest/name_tags.cpp) a build
// runs. Where the compiler targets SSE2 (every x86-64 build) they read 16
// bytes at a time; elsewhere, the i686 release among them, they take their
// scalar halves. A build configured with TIEBA_SCALAR_LOOPS=ON takes the
// scalar halves on x86-64 too, so the tests and fuzz corpora run the code the
// i686 release runs on every CI run. Every loop with two halves asks this
// header, never __SSE2__ itself.
#pragma once

#if defined(__SSE2__) && !defined(TIEBA_SCALAR_LOOPS)
#define TIEBA_SSE2_LOOPS 1
#include <emmintrin.h>
#endif
