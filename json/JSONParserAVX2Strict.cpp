// The strict grammar over 32-byte AVX2 blocks (see JSONGrammarAVX2.h).
#include "json/JSONGrammarAVX2.h"

namespace zindle {

bool JSONParser::runAVX2Strict(JSONParseJob& job) {
#if defined(ZINDLE_HAS_AVX2_BLOCK)
    return runGrammar<Avx2Block, true>(job);
#else
    return runScalarStrict(job);
#endif
}

} // namespace zindle
