#pragma once
// JSONScanner: a DataScanner that knows the JSON grammar. It reads objects into dictionaries,
// arrays, strings, numbers (always doubles), booleans (boolean numbers) and null, building
// each document into one ValueArena. The grammar is lenient in places (trailing commas,
// values it does not recognise scan to no value) and strict in others (a dictionary must
// start at the cursor with "{"). A failing dictionary, array or string scan puts the cursor
// back where it began and reports an Error in "JSONScannerErrorDomain"; an enclosing
// container replaces its child's error with its own code. Input that starts like UTF-16 or
// UTF-32 is converted to UTF-8 first. Nesting deeper than kMaxDepth containers fails.
//
// setStrict(true) switches to the standard grammar (RFC 8259) instead: no trailing commas, no
// empty elements, every value recognised or the scan fails, numbers exactly as the standard
// writes them ("1e+5" included, "01" and "1." refused, none too large for a double), no raw
// control characters in strings, no lone surrogates, only space, tab, line feed and carriage
// return as white space, and UTF-8 data only. scanJSONText takes the rest of the data as one
// whole JSON text.
//
//   auto scanner = JSONScanner::scannerWithData(Value::data(R"({"a":[1,true]})"));
//   Value dict;
//   Error error;
//   if (scanner->scanJSONDictionary(&dict, &error)) { dict["a"][1].isBool(); }

#include "platform/foundation/Error.h"
#include "json/DataScanner.h"
#include "json/JSONParser.h"
#include "json/ScanKernel.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class JSONScanner : public DataScanner {
public:
    static constexpr const char* kErrorDomain = "JSONScannerErrorDomain";
    // Error codes, fixed per error (-6 and -10 are never issued).
    enum Code : long {
        DictionaryNotStarted = -1,
        DictionaryKeyNotScanned = -2,
        DictionaryKeyNotTerminated = -3,
        DictionaryValueNotScanned = -4,
        DictionaryPairsNotDelimited = -5,
        ArrayNotStarted = -7,
        ArrayValueNotScanned = -8,
        ArrayNotTerminated = -9,
        StringNotStarted = -11,
        StringUnicodeNotDecoded = -12,
        StringUnknownEscape = -13,
        NumberNotScanned = -14,
        StringNotTerminated = -15,
        // Strict grammar only.
        ValueNotScanned = -16,        // no value where one must stand
        TextAfterValue = -17,         // scanJSONText: more than white space after the value
        StringControlCharacter = -18, // a raw control character inside a string
    };
    // Containers nested deeper than this fail (with the code for a value that failed).
    static constexpr int kMaxDepth = 512;

    JSONScanner();
    ~JSONScanner() override;

    static std::shared_ptr<JSONScanner> scannerWithData(const Value& data);

    // The error record for one of the codes above.
    static Error errorWithCode(long code);

    // Each scan stores its value in value (when given) on success, and an error record in
    // error (when given) on failure. A value that scans to nothing succeeds with none.
    bool scanJSONObject(Value* value = nullptr, Error* error = nullptr);
    bool scanJSONDictionary(Value* value = nullptr, Error* error = nullptr);
    bool scanJSONArray(Value* value = nullptr, Error* error = nullptr);
    bool scanJSONStringConstant(Value* value = nullptr, Error* error = nullptr);
    bool scanJSONNumberConstant(Value* value = nullptr, Error* error = nullptr);
    // The rest of the data as one whole text: white space, one value (with asDictionary, a
    // dictionary), white space and the end. On failure the cursor stays where it was.
    bool scanJSONText(Value* value = nullptr, Error* error = nullptr, bool asDictionary = false);
    // The run of bytes up to the next double quote, backslash or the end; false when empty.
    bool scanNotQuoteCharactersIntoString(std::optional<std::string>* intoString = nullptr);

    // The byte-scanning kernel of this scanner's scans: ScanKernel::best() unless set. Every
    // kernel gives the same results. Setting one the processor lacks changes nothing and
    // answers false.
    ScanKernel::Kind kernel() const { return kernel_; }
    bool setKernel(ScanKernel::Kind kernel);

    // The standard grammar instead of the lenient one (false by default). Strict scanning
    // takes UTF-8 only: data that was converted from UTF-16 or UTF-32 is taken again as it
    // was given (the cursor then restarts at 0).
    bool strict() const { return strict_; }
    void setStrict(bool strict);

protected:
    // Detects UTF-16 and UTF-32 (by the zero bytes among the first four) and converts to
    // UTF-8; when the conversion fails the scanner is left without data.
    void assignBytes(const char* bytes, size_t length) override;

private:
    bool scan(JSONParseJob::Kind kind, Value* value, Error* error);

    std::string converted_;       // the UTF-8 form of UTF-16 or UTF-32 data
    const char* given_ = nullptr; // the data as given (before any conversion)
    size_t givenLength_ = 0;
    bool strict_ = false;
    // Scratch space of the repeated-key table and of large containers, reused between scans.
    std::vector<uint32_t> slots_;
    std::vector<JSONSpillBuffer> spills_;
    ScanKernel::Kind kernel_ = ScanKernel::best();
};

} // namespace zindle
