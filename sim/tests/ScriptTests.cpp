/*
 * Tests Script parsing: each non-blank line that is not a # comment becomes one command, with
 * surrounding spaces and a trailing carriage return dropped. Numeric commands store their
 * arguments as doubles, text commands keep the rest of the line as written, and every command
 * records its 1-based source line. A mistake yields a "line N: ..." message and leaves no commands
 * at all. load reads a file and fails with a message naming the path when it cannot.
 */
#include "sim/Script.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using Kind = Script::Command::Kind;

TEST(ScriptTest, ParsesEveryCommand) {
    const char* source = "# a comment\n"
                         "\n"
                         "wait 1.5\r\n"
                         "  tap 245 160.25  \n"
                         "down 1 2\n"
                         "move -3 4e1\n"
                         "up\n"
                         "tap2 10 20 470 300\n"
                         "down2 1 2 3 4\n"
                         "up2\n"
                         "shake\n"
                         "accel 0 0 -1\n"
                         "alert 1\n"
                         "type Hello,  world!\n"
                         "key return\n"
                         "screenshot out dir/ball.png\n"
                         "dump tree.json\n"
                         "contacts book.json\n"
                         "waitad 10\n"
                         "quit";
    Script script;
    std::string error;
    ASSERT_TRUE(script.parse(source, error)) << error;
    // Commands come out in source order, one per command line.
    const auto& c = script.commands();
    const std::vector<Kind> kinds = {
        Kind::Wait,  Kind::Tap,        Kind::Down,  Kind::Move,     Kind::Up,     Kind::Tap2,
        Kind::Down2, Kind::Up2,        Kind::Shake, Kind::Accel,    Kind::Alert,  Kind::Type,
        Kind::Key,   Kind::Screenshot, Kind::Dump,  Kind::Contacts, Kind::WaitAd, Kind::Quit};
    ASSERT_EQ(c.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(c[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(c[0].numbers, std::vector<double>{1.5});
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].numbers, (std::vector<double>{245, 160.25}));
    // Exponent notation is accepted: 4e1 gives 40.
    EXPECT_EQ(c[3].numbers, (std::vector<double>{-3, 40}));
    EXPECT_EQ(c[5].numbers, (std::vector<double>{10, 20, 470, 300}));
    EXPECT_EQ(c[9].numbers, (std::vector<double>{0, 0, -1}));
    // The text keeps the inner double space; only the command name and the space after it are
    // removed.
    EXPECT_EQ(c[11].text, "Hello,  world!");
    EXPECT_EQ(c[12].text, "return");
    // A path with spaces stays one argument, since text takes the rest of the line.
    EXPECT_EQ(c[13].text, "out dir/ball.png");
    EXPECT_EQ(c[15].text, "book.json");
    EXPECT_EQ(c[16].numbers, std::vector<double>{10});
    // The last line is read even without a trailing newline.
    EXPECT_EQ(c[17].line, 20);
}

TEST(ScriptTest, ReportsTheLineOfAMistake) {
    struct Case {
        const char* source;
        const char* error;
    };
    // The cases show numbers must be finite and in range (accel rejects 5e6), waits run from 0 to
    // 3600 seconds, alert needs a whole index of 0 or more, and key knows only "return".
    const Case cases[] = {
        {"tap 1 2\njump 3", "line 2: unknown command \"jump\""},
        {"tap 1", "line 1: tap needs 2 number(s)"},
        {"tap 1 2 3", "line 1: unexpected \"3\" after tap"},
        {"tap one 2", "line 1: \"one\" is not a usable number"},
        {"tap nan 2", "line 1: \"nan\" is not a usable number"},
        {"tap inf 2", "line 1: \"inf\" is not a usable number"},
        {"tap 1e400 2", "line 1: \"1e400\" is not a usable number"},
        {"accel 1 1 5e6", "line 1: \"5e6\" is not a usable number"},
        {"\n\nwait -1", "line 3: wait takes 0 to 3600 seconds"},
        {"wait 3601", "line 1: wait takes 0 to 3600 seconds"},
        {"waitad -0.5", "line 1: waitad takes 0 to 3600 seconds"},
        {"waitad", "line 1: waitad needs 1 number(s)"},
        {"alert 0.5", "line 1: alert takes a button index: 0, 1, ..."},
        {"alert -1", "line 1: alert takes a button index: 0, 1, ..."},
        {"key escape", "line 1: unknown key \"escape\" (known: return)"},
        {"type", "line 1: type needs an argument"},
        {"screenshot   ", "line 1: screenshot needs an argument"},
        {"quit now", "line 1: unexpected \"now\" after quit"},
        {"inspect", "line 1: inspect needs an argument"},
        {"inspector", "line 1: inspector needs an argument"},
        {"inspector toggle", "line 1: inspector takes show or hide, not \"toggle\""},
    };
    for (const auto& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(script.parse(c.source, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        // Even when earlier lines were fine, a failed parse leaves no commands, so a partly read
        // script is never run.
        EXPECT_TRUE(script.commands().empty()) << c.source;
    }
}

TEST(ScriptTest, ParsesTheInspectorCommands) {
    Script script;
    std::string error;
    ASSERT_TRUE(script.parse("inspect out dir/ads.json\ninspector show\ninspector hide", error))
        << error;
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].kind, Kind::Inspect);
    // The inspect target, like other text, keeps its spaces.
    EXPECT_EQ(c[0].text, "out dir/ads.json");
    EXPECT_EQ(c[1].kind, Kind::Inspector);
    EXPECT_EQ(c[1].text, "show");
    EXPECT_EQ(c[2].text, "hide");
}

TEST(ScriptTest, RefusesHugeAndMissingFiles) {
    Script script;
    std::string error;
    // One byte over maxBytes is enough to be refused.
    EXPECT_FALSE(script.parse(std::string(Script::maxBytes + 1, '#'), error));
    EXPECT_FALSE(script.load("/nonexistent/dir/script.zs", error));
    EXPECT_EQ(error, "cannot read /nonexistent/dir/script.zs");
    // Binary garbage is a mistake, never a crash.
    std::string garbage;
    // A fixed formula gives the same 4096 bytes on every run, so any failure repeats.
    for (int i = 0; i < 4096; ++i) {
        garbage.push_back(char((i * 131 + 7) & 0xFF));
    }
    EXPECT_FALSE(script.parse(garbage, error));
}

} // namespace
} // namespace zindle
