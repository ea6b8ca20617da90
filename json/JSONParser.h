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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zindle {

// Room for the children of a container too large for the arena's pieces while it is read
// (one per nesting level); kept between scans, so its memory is warm.
struct JSONSpillBuffer {
    std::unique_ptr<std::byte[]> bytes;
    size_t capacity = 0;
};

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
    // Scratch space of the repeated-key table and of large containers, reused between scans.
    std::vector<uint32_t>& slots;
    std::vector<JSONSpillBuffer>& spills;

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
    static bool runAVX512(JSONParseJob& job);
    static bool runScalarStrict(JSONParseJob& job);
    static bool runSSE2Strict(JSONParseJob& job);
    static bool runAVX2Strict(JSONParseJob& job);
    static bool runAVX512Strict(JSONParseJob& job);
};

} // namespace zindle
