// The strict grammar over 16-byte SSE2 blocks (x86-64 only; elsewhere the scalar kernel runs).
#include "json/JSONParser.h"

#include "json/Sse2Block.h"

#if defined(ZINDLE_HAS_SSE2_BLOCK)
#include "json/JSONGrammar.h"
#endif

namespace zindle {

bool JSONParser::runSSE2Strict(JSONParseJob& job) {
#if defined(ZINDLE_HAS_SSE2_BLOCK)
    return runGrammar<Sse2Block, true>(job);
#else
    return runScalarStrict(job);
#endif
}

} // namespace zindle
