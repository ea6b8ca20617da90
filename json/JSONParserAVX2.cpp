// The lenient grammar over 32-byte AVX2 blocks (see JSONGrammarAVX2.h).
#include "json/JSONGrammarAVX2.h"

namespace zindle {

bool JSONParser::runAVX2(JSONParseJob& job) {
#if defined(ZINDLE_HAS_AVX2_BLOCK)
    return runGrammar<Avx2Block, false>(job);
#else
    return runScalar(job);
#endif
}

} // namespace zindle
