// The strict grammar over AVX-512 blocks (see JSONGrammarAVX512.h).
#include "json/JSONGrammarAVX512.h"

namespace zindle {

bool JSONParser::runAVX512Strict(JSONParseJob& job) {
#if defined(ZINDLE_HAS_AVX512_BLOCK)
    return runGrammar<Avx512Block, true>(job);
#else
    return runScalarStrict(job);
#endif
}

} // namespace zindle
