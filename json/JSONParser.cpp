/*
 * Routes a parse job to the entry point for the chosen kernel and grammar, and defines the lenient
 * scalar entry over ScalarBlock.
 */
#include "json/JSONParser.h"

#include "json/ScalarBlock.h"
// The grammar after its block type.
#include "json/JSONGrammar.h"

namespace zindle {

bool JSONParser::run(ScanKernel::Kind kernel, JSONParseJob& job) {
    switch (kernel) {
    case ScanKernel::AVX512:
        return job.strict ? runAVX512Strict(job) : runAVX512(job);
    case ScanKernel::AVX2:
        return job.strict ? runAVX2Strict(job) : runAVX2(job);
    case ScanKernel::SSE2:
        return job.strict ? runSSE2Strict(job) : runSSE2(job);
    // Scalar, and any value outside the four listed kinds, falls through to the scalar entries
    // below.
    case ScanKernel::Scalar:
        break;
    }
    return job.strict ? runScalarStrict(job) : runScalar(job);
}

bool JSONParser::runScalar(JSONParseJob& job) {
    return runGrammar<ScalarBlock, false>(job);
}

} // namespace zindle
