// The lenient grammar over AVX-512 blocks (see JSONGrammarAVX512.h).
#include "json/JSONGrammarAVX512.h"

namespace zindle {

bool JSONParser::runAVX512(JSONParseJob& job) {
#if defined(ZINDLE_HAS_AVX512_BLOCK)
    return runGrammar<Avx512Block, false>(job);
#else
    return runScalar(job);
#endif
}

} // namespace zindle
