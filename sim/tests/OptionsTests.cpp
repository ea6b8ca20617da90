/*
 * Tests Options::parse, which turns a list of command-line arguments into an Options value and an
 * error string, where an empty string means every argument was accepted. Values can be given
 * either as the next argument or after "=", plain flags take no value, and optional settings stay
 * unset when their option is absent. A headless run needs a script unless --contacts, --help or
 * --version says it has other work.
 */
#include "sim/Options.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(OptionsTest, ReadsEveryOption) {
    const auto parsed = Options::parse({"--headless",
                                        "--script",
                                        "a.zs",
                                        "--virtual-time",
                                        "--data-dir=/tmp/d",
                                        "--no-ads",
                                        "--seed",
                                        "17",
                                        "--ad-server",
                                        "http://127.0.0.1:9",
                                        "--location",
                                        "1,2",
                                        "--lang",
                                        "de",
                                        "--system-version",
                                        "2.2.1",
                                        "--contacts",
                                        "--transfer-deadline",
                                        "2.5",
                                        "--settle-limit",
                                        "0.5"});
    // The error is checked first; the option values are only meaningful when it is empty.
    ASSERT_EQ(parsed.error, "");
    const Options& o = parsed.options;
    EXPECT_TRUE(o.headless && o.virtualTime && o.noAds);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.scriptPath, "a.zs");
    // The name=value form works alongside the separate-argument form used by the other options.
    EXPECT_EQ(o.dataDir, "/tmp/d");
    // The seed is read as an unsigned whole number.
    EXPECT_EQ(o.seed, 17u);
    EXPECT_EQ(o.adServer, "http://127.0.0.1:9");
    EXPECT_EQ(o.location, "1,2");
    EXPECT_EQ(o.language, "de");
    EXPECT_EQ(o.systemVersion, "2.2.1");
    EXPECT_TRUE(o.printContacts);
    // Both times are read as fractional seconds.
    EXPECT_EQ(o.transferDeadline, 2.5);
    EXPECT_EQ(o.settleLimit, 0.5);
    // Printing the address book needs no script, even headless.
    EXPECT_EQ(Options::parse({"--headless", "--contacts"}).error, "");

    // With no arguments the run is not headless, so no script is needed and the error stays empty.
    const auto window = Options::parse({});
    EXPECT_EQ(window.error, "");
    EXPECT_FALSE(window.options.headless);
    // Options left out are unset rather than zero, so callers can tell "not given" from a given
    // value.
    EXPECT_FALSE(window.options.seed.has_value());
    EXPECT_FALSE(window.options.transferDeadline.has_value());
    // --help is read even when the other arguments would otherwise fail for lack of a script.
    EXPECT_TRUE(Options::parse({"--help", "--headless"}).options.help);
    const auto version = Options::parse({"--headless", "--version"});
    // --version also lifts the headless script requirement.
    EXPECT_EQ(version.error, "");
    EXPECT_TRUE(version.options.version);
}

TEST(OptionsTest, RejectsMistakes) {
    // The cases show that durations must be greater than zero, seeds must be non-negative whole
    // numbers that fit, flags reject "=value", and a bare word is not an option.
    const std::vector<std::vector<std::string>> cases = {
        {"--headless"},                           // no script
        {"--headless", "--script"},               // value missing
        {"--script="},                            // empty value
        {"--data-dir", ""},                       // empty value
        {"--seed", "12x"},                        // not a number
        {"--seed", "-3"},                         // not a whole number
        {"--seed", "99999999999999999999999999"}, // too big
        {"--frobnicate"},                         // unknown
        {"--no-ads=yes"},                         // flag with a value
        {"--system-version="},                    // empty value
        {"--contacts=all"},                       // flag with a value
        {"headless"},                             // not an option
        {"--transfer-deadline", "0"},             // no time at all
        {"--transfer-deadline", "-1"},            // negative
        {"--transfer-deadline", "soon"},          // not a number
        {"--settle-limit", "0"},                  // no time at all
        {"--settle-limit", "later"},              // not a number
    };
    for (const auto& args : cases) {
        // Every case has at least one argument, so args[0] is safe to use to label a failure.
        EXPECT_NE(Options::parse(args).error, "") << args[0];
    }
}

} // namespace
} // namespace zindle
