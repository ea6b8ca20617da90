// The lenient grammar over 16-byte SSE2 blocks (x86-64 only; elsewhere the scalar kernel runs).
#include "json/JSONParser.h"

#include "json/Sse2Block.h"

#if defined(ZINDLE_HAS_SSE2_BLOCK)
#include "json/JSONGrammar.h"
#endif

namespace zindle {

bool JSONParser::runSSE2(JSONParseJob& job) {
#if defined(ZINDLE_HAS_SSE2_BLOCK)
    return runGrammar<Sse2Block, false>(job);
#else
    return runScalar(job);
#endif
}

} // namespace zindle
