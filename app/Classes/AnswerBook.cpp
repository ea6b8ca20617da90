/*
 * Holds the three answer tables as function-local statics built once on first call. It draws an
 * answer for a kind from a RandomSource, maps a draw back to a text, and picks a font size and
 * centre from a text's line count. Every function is static and keeps no state. The caller holds
 * the Draw between draw() and answerText(), and the kind may change in between. lineCount() is
 * meant to feed sizing(), which only knows counts one to three.
 */
#include "app/Classes/AnswerBook.h"

namespace zindle {

const std::vector<std::string>& AnswerBook::freeAnswers() {
    // Sixty-five entries, indices 0 to 64. The "\n" breaks inside each text set its line count,
    // and so its sizing: a three-line entry gets 23 points. An entry with a fourth line would
    // leave the font and centre unchanged.
    static const std::vector<std::string> tips = {
        "iPhone\ndo have\nBluetooth",
        "You\nlook beautiful\ntoday",
        "Call him",
        "Don't do\nanything\nstupid",
        "Yes",
        "No",
        "You're\nright",
        "I don't\nknow",
        "Press\nthe red\nbutton",
        "Tomorrow\neverything will\nbe fine",
        "Out\nof\nideas",
        "Copy\n'n'\npaste",
        "Shake\nme\nharder",
        "Beware\n12.12.2012\nis comming",
        "2+2 = 4",
        "Follow\nthe white\nrabit",
        "O RLY?",
        "Don't\ntrust me",
        "Shake\nme\nagain",
        "Access\nDenied",
        "Out\nof\nmemory",
        "Made by\nthe Zindle team\nin 2009",
        "iPhone\nRocks!",
        "Kazoon\nforever",
        "Don't\nbreak me",
        "Always\nlook at the mirror\ntwice",
        "Beware of\nthe monster\nbehind you",
        "As\nI see it,\nyes",
        "It is\ncertain",
        "Most\nlikely",
        "Outlook\ngood",
        "All signs\nsays yes",
        "Without\na doubt",
        "Yes,\ndefinitely",
        "Ask again\nlater",
        "I'll tell\nyou later",
        "Don't know,\nyet",
        "Try\nagain",
        "Very\ndoubtful",
        "Ask\nanother\nQuibbet",
        "My reply\nis no!",
        "I love\nyou",
        "ROTFL",
        "LOL",
        "OMG",
        "Oh no...\nYou're\n f*****",
        "^!%#^",
        "Am I\nyour\nlife guide?",
        "Hungry?\nEat popcorn",
        "Thirsty?\nDrink coke",
        "Let's\nplay",
        "Buy\nanother\niPhone",
        "Zzzzzz...\nOh what?",
        "Don't\nworry,\nbe happy",
        ":-)",
        ":-D",
        ":-(",
        ":-]",
        ";-(",
        "o.O",
        ":-[",
        "Out of\nservice",
        "I'm on\nholiday",
        "I've\na day off",
        "Just kidding",
    };
    return tips;
}

const std::vector<std::string>& AnswerBook::yesNoAnswers() {
    // Index 0 must stay "Yes" and index 1 "No". answerText() picks them by fixed index for the
    // two-finger kind and for the random yes or no of a free answer.
    static const std::vector<std::string> tips = {"Yes", "No"};
    return tips;
}

const std::vector<std::string>& AnswerBook::percentAnswers() {
    // Exactly 22 entries, matching the remainder by 22 in draw(). With any other count, a
    // percentage draw would reach only part of the table or be wrapped by answerText().
    static const std::vector<std::string> tips = {
        "0%",  "2,5%", "10%", "25%", "33%", "50%",   "62%",    "66,6%", "75%",  "80%",  "90%",
        "95%", "96%",  "97%", "98%", "99%", "99,9%", "99,99%", "100%",  "101%", "200%", "1000%",
    };
    return tips;
}

AnswerBook::Draw AnswerBook::draw(int32_t kind, Draw previous, RandomSource& random) {
    // Starts from the previous draw, so kinds that draw nothing, and fields a kind does not draw,
    // keep their old values.
    Draw next = previous;
    switch (kind) {
    case YesNo:
        // The low bit gives 0 or 1, a direct index into the yes/no table.
        next.randomID = static_cast<int32_t>(random.next() & 1u);
        break;
    case Percentage:
        next.randomID = static_cast<int32_t>(random.next() % 22u);
        break;
    case FreeAnswer:
        // The result is 0 to 65: 0 to 64 index the free table, and 65 means a random yes or no.
        // Only 64 and 65 draw a second number into additionalID; otherwise additionalID keeps the
        // previous draw's value.
        next.randomID = static_cast<int32_t>(random.next() % 66u);
        if (next.randomID > 63) {
            next.additionalID = random.next();
        }
        break;
    default:
        break;
    }
    return next;
}

namespace {
// Entry `index` of the table, wrapped into it when out of range (unsigned remainder).
const std::string& wrapped(const std::vector<std::string>& table, int32_t index) {
    return table[static_cast<uint32_t>(index) % table.size()];
}
} // namespace

std::optional<std::string> AnswerBook::answerText(const Tables& tables, int32_t kind, Draw draw,
                                                  bool freezeLove) {
    // Guards the fixed indices 0 and 1 into yesNo, and the division by table size in wrapped(). On
    // nullopt, the caller keeps the text already shown.
    if (tables.tips.empty() || tables.yesNo.size() < 2 || tables.percent.empty()) {
        return std::nullopt;
    }
    switch (kind) {
    case FreeAnswer:
        // The stored second number picks yes or no: an additionalID of 7 gives 7 % 2 = 1, the
        // second entry.
        if (draw.randomID == 65) {
            return tables.yesNo[draw.additionalID % 2u];
        }
        return wrapped(tables.tips, draw.randomID);
    case YesNo:
        return wrapped(tables.yesNo, draw.randomID);
    case Percentage:
        // Example of a kind changed after the draw: randomID 40 drawn as a free answer, shown as a
        // percentage, gives 40 % 22 = 18, which is "100%".
        return wrapped(tables.percent, draw.randomID);
    case TwoFingerYes:
        // Uses the two-finger state frozen when the ball was asked, not the current touches. true
        // gives the first entry, false the second.
        return tables.yesNo[freezeLove ? 0 : 1];
    default:
        return std::nullopt;
    }
}

size_t AnswerBook::lineCount(std::string_view text) {
    // Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029; each one splits.
    size_t lines = 1;
    // Scans UTF-8 bytes. Single-byte breaks count directly, and a CR LF pair counts as two. The
    // sequences for U+0085 and U+2028/U+2029 count once, and their tail bytes are skipped so they
    // are not scanned again. Example: "Yes,\ndefinitely" has one break, so it has 2 lines.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) {
            ++lines;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x85) {
            ++lines;
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            ++lines;
            i += 2;
        }
    }
    return lines;
}

std::optional<AnswerBook::Sizing> AnswerBook::sizing(size_t lines) {
    // lineCount() never returns 0, so in practice only counts above three reach nullopt. For
    // those, the caller keeps the previous font and centre.
    switch (lines) {
    case 1:
        return Sizing{38, {245, 170}};
    case 2:
        return Sizing{28, {245, 165}};
    case 3:
        return Sizing{23, {245, 160}};
    default:
        return std::nullopt;
    }
}

} // namespace zindle
