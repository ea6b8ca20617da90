#include "json/JSONParser.h"

#include "json/ScalarBlock.h"
// The grammar after its block type.
#include "json/JSONGrammar.h"

namespace zindle {

bool JSONParser::run(ScanKernel::Kind kernel, JSONParseJob& job) {
    switch (kernel) {
    case ScanKernel::AVX2:
        return runAVX2(job);
    case ScanKernel::SSE2:
        return runSSE2(job);
    case ScanKernel::Scalar:
        break;
    }
    return runScalar(job);
}

bool JSONParser::runScalar(JSONParseJob& job) {
    return runGrammar<ScalarBlock>(job);
}

} // namespace zindle
