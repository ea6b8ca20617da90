// The strict grammar over plain 64-bit words.
#include "json/JSONParser.h"

#include "json/ScalarBlock.h"
// The grammar after its block type.
#include "json/JSONGrammar.h"

namespace zindle {

bool JSONParser::runScalarStrict(JSONParseJob& job) {
    return runGrammar<ScalarBlock, true>(job);
}

} // namespace zindle
