// A business card from a click answer's text into the address book (parse, read the card,
// check its bounds, write the entry), for a card whose address holds a long list nested as
// deep as a click answer may beside an ordinary card of the same size whose list sits at the
// top of its address. Two sizes: 200 KB, beyond the card bound (both refused), and 60 KB at
// the deepest a card may nest (both stored). The log lines of each write go to a capture, not the
// terminal.

#include "adclient/actions/AdNetContact.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "json/JSONDeserializer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace zindle;

namespace {

// The card's text: an address holding a list of about bytes / 4 short texts, inside levels
// dictionaries (deep) or inside one (ordinary), so both cards have nearly the same size.
std::string card(size_t bytes, int levels, bool deep) {
    // Texts: written as they are read (a JSON number would be written as a double, "0.0").
    std::string list = R"(["a")";
    while (list.size() + 4 < bytes) {
        list += R"(,"a")";
    }
    list += "]";
    std::string address = list;
    for (int i = 0; i < (deep ? levels : 1); ++i) {
        address = R"({"in":)" + address + "}";
    }
    return R"({"organization": "Deep Shop", "phonenums": {"work": "555-0142"}, "addresses": )"
           R"({"work": )" +
           address + "}}";
}

void addCard(benchmark::State& state, size_t bytes, int levels, bool deep, bool stored) {
    char folder[] = "/tmp/zindle-contacts-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    FileManager::setDataDirectory(folder);
    const std::string text = card(bytes, levels, deep);
    Log::Capture quiet;
    for (auto _ : state) {
        const Value answer = JSONDeserializer::deserializer()->deserializeAsDictionary(text);
        auto contact = AdNetContact::initWithDictionary(answer);
        const bool added = contact->addToAddressBook();
        if (added != stored) {
            state.SkipWithError(stored ? "the card was not stored" : "the card was stored");
            break;
        }
        benchmark::DoNotOptimize(added);
    }
    state.counters["card_bytes"] = double(text.size());
    FileManager::setDataDirectory("");
    FileManager::removeItem(folder);
}

// Nested as deep as a click answer reads (500 of the JSON reader's 512 levels).
void deep200KB(benchmark::State& state) {
    addCard(state, 200 * 1024, 500, true, false);
}
void ordinary200KB(benchmark::State& state) {
    addCard(state, 200 * 1024, 500, false, false);
}
// As deep as a card may nest, at the card's size bound.
void deep60KB(benchmark::State& state) {
    addCard(state, 60 * 1024, AdNetContact::kMaxValueDepth - 1, true, true);
}
void ordinary60KB(benchmark::State& state) {
    addCard(state, 60 * 1024, AdNetContact::kMaxValueDepth - 1, false, true);
}

} // namespace

BENCHMARK(deep200KB)->Name("card/deep/200KB")->Unit(benchmark::kMicrosecond);
BENCHMARK(ordinary200KB)->Name("card/ordinary/200KB")->Unit(benchmark::kMicrosecond);
BENCHMARK(deep60KB)->Name("card/deep/60KB")->Unit(benchmark::kMicrosecond);
BENCHMARK(ordinary60KB)->Name("card/ordinary/60KB")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
