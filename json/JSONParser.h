#pragma once
// JSONParser: one scan of JSON text into a ValueArena, run by a chosen byte-scanning kernel
// (ScanKernel). The grammar is written once (JSONGrammar.h); each kernel's source file
// compiles it over its own block type, with the instruction set that block needs, and every
// kernel gives the same values, the same error codes and the same stop positions.
//
//   JSONParseJob job{text.data(), text.data() + text.size(), JSONParseJob::Object, ...};
//   if (JSONParser::run(ScanKernel::best(), job)) { Value::fromNode(job.node, arena); }

#include "platform/foundation/ValueArena.h"
#include "json/CharacterSet.h"
#include "json/ScanKernel.h"

#include <cstdint>
#include <vector>

namespace zindle {

struct JSONParseJob {
    // Text and DictionaryText: the whole rest of the input as one value (a dictionary) with
    // white space around it and nothing else.
    enum Kind { Object, Dictionary, Array, String, Number, Text, DictionaryText };

    // What to scan, from where, with which grammar, and into what.
    const char* begin;
    const char* end;
    Kind kind;
    bool strict;                   // the standard grammar rather than the lenient one
    const CharacterSet* numberSet; // null for the default number characters
    ValueArena& arena;
    // Scratch stacks of the containers being parsed (empty on entry and on return).
    std::vector<ValueNode>& items;
    std::vector<ValueEntry>& entries;
    std::vector<uint32_t>& slots;

    // The outcome: where the cursor stops, the value (kind None when the scan found none),
    // and on failure the scanner's error code.
    const char* stop = nullptr;
    ValueNode node = {};
    long code = 0;
};

class JSONParser {
public:
    // Runs the job with the kernel (which the processor must have); true on success.
    static bool run(ScanKernel::Kind kernel, JSONParseJob& job);

    // The same, one entry per kernel and grammar (each in a source file of its own).
    static bool runScalar(JSONParseJob& job);
    static bool runSSE2(JSONParseJob& job);
    static bool runAVX2(JSONParseJob& job);
    static bool runScalarStrict(JSONParseJob& job);
    static bool runSSE2Strict(JSONParseJob& job);
    static bool runAVX2Strict(JSONParseJob& job);
};

} // namespace zindle
