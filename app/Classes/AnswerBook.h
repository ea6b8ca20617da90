#pragma once
// AnswerBook: the answer ball's three answer tables and the rules around them: how an answer
// is drawn for each answer kind, which text a draw shows, and how big and where an answer
// text is set by its number of lines. BallView owns copies of the tables and asks these rules
// on every ask and every show tick; nothing here touches a view.

#include "app/Classes/RandomSource.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class AnswerBook {
public:
    // Answer kinds (`message_type`).
    enum Kind : int32_t { FreeAnswer = 0, YesNo = 1, Percentage = 2, TwoFingerYes = 3 };

    static const std::vector<std::string>& freeAnswers();    // 65 texts
    static const std::vector<std::string>& yesNoAnswers();   // "Yes", "No"
    static const std::vector<std::string>& percentAnswers(); // 22 texts

    struct Draw {
        int32_t randomID = 0;
        uint32_t additionalID = 0;
    };
    // Draws for the kind: yes/no takes the low bit, percentage the remainder by 22, free
    // answer the remainder by 66 (65 meaning "a random yes or no", which also draws
    // additionalID). Other kinds draw nothing and answer `previous` unchanged.
    static Draw draw(int32_t kind, Draw previous, RandomSource& random);

    // The text a show tick gives the answer view, from the given tables (nullopt: leave the
    // text as it is). A draw that lies outside the table of the kind now chosen (the kind
    // changed after the draw) is wrapped into that table by its remainder.
    struct Tables {
        const std::vector<std::string>& tips;
        const std::vector<std::string>& yesNo;
        const std::vector<std::string>& percent;
    };
    static std::optional<std::string> answerText(const Tables& tables, int32_t kind, Draw draw,
                                                 bool freezeLove);

    // Lines of a text: one more than its line-break characters.
    static size_t lineCount(std::string_view text);

    // Font size and centre for a text of one to three lines; nullopt for any other count.
    struct Sizing {
        float fontSize;
        Point center;
    };
    static std::optional<Sizing> sizing(size_t lines);

    // The font every answer is set in.
    static constexpr const char* fontName = "Trebuchet MS";
};

} // namespace zindle
