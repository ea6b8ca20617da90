// The grammar over 16-byte SSE2 blocks (x86-64 only; elsewhere the scalar kernel runs).
#include "json/JSONParser.h"

#include "json/Sse2Block.h"

#if defined(ZINDLE_HAS_SSE2_BLOCK)
#include "json/JSONGrammar.h"

namespace zindle {

bool JSONParser::runSSE2(JSONParseJob& job) {
    return runGrammar<Sse2Block>(job);
}

} // namespace zindle

#else

namespace zindle {

bool JSONParser::runSSE2(JSONParseJob& job) {
    return runScalar(job);
}

} // namespace zindle

#endif
