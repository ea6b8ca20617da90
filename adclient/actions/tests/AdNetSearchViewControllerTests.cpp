/*
 * Tests AdNetSearchViewController, the full-screen search opened by a tap on a search banner. The
 * tap hides the banner and slides its screenshot up; the controller's window then becomes key with
 * the bar focused and the keyboard up. Each text change fetches suggestions from the ad's
 * suggestion URL and lists them in a table. Choosing a row or pressing return sends the query as a
 * click, whose answer either opens the browser or gives the screen back to the app with the banner
 * shown again. The fixture's server records queries, targets and clicks, host records "will"/"did"
 * events and the postal code, and hold/release delay the answer for one text.
 */
#include "adclient/actions/AdNetSearchViewController.h"

#include "adclient/actions/AdNetSearchAdView.h"
#include "adclient/actions/AdNetSearchBar.h"
#include "adclient/actions/tests/SearchFixture.h"
#include "adclient/core/AdNetAd.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "json/JSONDeserializer.h"

#if ZINDLE_HAS_WEB_VIEW
#include "adclient/actions/AdNetBrowserController.h"
#include "platform/web/WebView.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>

namespace zindle {
namespace {

using Strings = std::vector<std::string>;

class AdNetSearchViewControllerTest : public test::SearchFixture {
protected:
    // A new banner showing a search ad with the given answer; a tap on it opens the screen,
    // which is then on screen with the keyboard up.
    std::shared_ptr<AdNetSearchViewController> openSearch(const std::string& answer) {
        // Removes any earlier banner so that showBanner builds a new one from this answer.
        if (banner) {
            banner->removeFromSuperview();
            banner.reset();
        }
        queueAnswer(answer);
        showBanner();
        app->tap(Point{240, 296});
        // Lets the opening transition finish, so the screen is key and the bar has the keyboard.
        advance(2);
        return controller()->searchController();
    }
    // Replaces the bar's text by typing it afresh.
    void typeAfresh(const std::shared_ptr<AdNetSearchViewController>& search,
                    const std::string& text) {
        // Empty text fetches nothing, so only the freshly typed text reaches the server.
        search->searchBar()->setText("");
        app->typeText(text);
    }
    static Strings rowTexts(TableView& table) {
        Strings texts;
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = table.cellForRowAtIndexPath(IndexPath::forRow(row));
            // A row without a cell shows up as "(no cell)", so the comparison fails instead of
            // crashing.
            texts.push_back(cell ? cell->text() : "(no cell)");
        }
        return texts;
    }
    // True only when w is the key window, that is when no search or browser window is in front of
    // it.
    bool showsOnly(const std::shared_ptr<Window>& w) const { return app->keyWindow() == w; }
};

TEST_F(AdNetSearchViewControllerTest, TapPutsALiveBarInTheBannersPlaceWithTheKeyboardUp) {
    queueAnswer(searchAnswer("s1", suggestionMember() + R"(,"21":"Ask the archive")"));
    showBanner();
    app->tap(Point{240, 296});
    auto search = controller()->searchController();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->transitionAnimation(), AdNetModalTransitionMoveAdToTop);
    EXPECT_TRUE(search->screenshotOfAd()) << "the banner's picture slides up";
    EXPECT_TRUE(banner->isHidden());
    advance(2);

    EXPECT_TRUE(search->isKeyWindow());
    // The host has been told "will" but not "did", because the search screen still holds the
    // display.
    EXPECT_EQ(host->events, Strings{"will"});
    auto root = search->view();
    EXPECT_EQ(root->backgroundColor(), AdNetSearchViewController::backgroundColor());
    auto bar = search->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), Rect(0, 0, 480, 48));
    EXPECT_EQ(bar->placeholder(), "Ask the archive");
    ASSERT_TRUE(bar->tileImageView()) << "the ad's tile at the bar's left";
    EXPECT_EQ(bar->tileImageView()->frame(), Rect(0, 0, 480, 48));
    EXPECT_EQ(bar->searchBar()->frame(), Rect(37, 0, 443, 48)) << "right of the 31-point tile";
    EXPECT_TRUE(bar->searchBar()->showsCancelButton());
    EXPECT_EQ(bar->searchBar()->autocapitalizationType(), TextAutocapitalizationType::None);
    EXPECT_EQ(bar->searchBar()->autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_TRUE(bar->searchBar()->isFirstResponder()) << "the keyboard comes up for the bar";
    EXPECT_TRUE(Keyboard::shared()->isVisible());

    auto table = search->suggestionTable();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isHidden()) << "no suggestions yet";
    // The table sits under the 48-point bar and stops at the keyboard's top: 320 - 48 - the
    // landscape keyboard height.
    EXPECT_EQ(table->frame(), Rect(0, 48, 480, 320 - 48 - Keyboard::LandscapeHeight))
        << "the table ends above the keyboard";
    EXPECT_FALSE(search->helpPageView()) << "no help page without a help URL";
    EXPECT_TRUE(receivedClicks().empty());

    bar->resignFirstResponder();
    // Without the keyboard the table gets all of 320 - 48 = 272 points.
    EXPECT_EQ(table->frame(), Rect(0, 48, 480, 272)) << "the keyboard going gives the room back";
}

TEST_F(AdNetSearchViewControllerTest, TypingFetchesSuggestionsForTheExactTextAndListsThem) {
    // The host's postal code becomes the demographics member d[pc] in every suggestion request.
    host->postal = "12345";
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The cases cover reserved characters, spaces as %20 rather than '+', multi-byte UTF-8 encoded
    // byte by byte, and a literal '%' itself.
    const std::vector<Case> cases{
        {"AT&T =x+y", "query=AT%26T%20%3Dx%2By"},
        {"caf\xc3\xa9", "query=caf%C3%A9"},
        {"two words", "query=two%20words"},
        {"100% sure?/#", "query=100%25%20sure%3F%2F%23"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.text);
        typeAfresh(search, c.text);
        settle();
        // One fetch is made for each case, however many characters were typed.
        ASSERT_EQ(receivedQueries().size(), i + 1);
        EXPECT_EQ(receivedQueries().back(), c.text) << "the server reads back what was typed";
        // The target carries the ad id, then the escaped query, then the demographics, whose
        // brackets are escaped as well.
        EXPECT_EQ(receivedTargets().back(), "/suggest?ad=s1&" + c.escaped + "&d%5Bpc%5D=12345")
            << "the query, then the demographics";
        auto table = search->suggestionTable();
        EXPECT_FALSE(table->isHidden());
        // The fixture's server answers with the text itself and the text followed by " one".
        EXPECT_EQ(rowTexts(*table), (Strings{c.text, c.text + " one"}));
        auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(1));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), c.text + " one") << "cells are kept by their text";
        EXPECT_EQ(cell->font()->pointSize(), 15);
    }
    // Every fetch has finished once the loop ends.
    EXPECT_EQ(search->activeSuggestionDownloadCount(), 0u);
}

TEST_F(AdNetSearchViewControllerTest, CellsAreReusedOnlyForTheSameSuggestion) {
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    // Each call sets the server's suggestion answer for one query text.
    setSuggestionAnswer("x", R"({"data":["same","other"]})");
    setSuggestionAnswer("y", R"({"data":["new","same"]})");
    typeAfresh(search, "x");
    settle();
    auto table = search->suggestionTable();
    auto same = table->cellForRowAtIndexPath(IndexPath::forRow(0));
    auto other = table->cellForRowAtIndexPath(IndexPath::forRow(1));
    typeAfresh(search, "y");
    settle();
    EXPECT_EQ(rowTexts(*table), (Strings{"new", "same"}));
    // "same" moved from row 0 to row 1 and kept its cell, while the new text in row 0 got a cell
    // of its own rather than "other"'s.
    EXPECT_NE(table->cellForRowAtIndexPath(IndexPath::forRow(0)), other)
        << "a cell of another text is not reused";
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(1)), same);
}

TEST_F(AdNetSearchViewControllerTest, ALateAnswerForOlderTextDoesNotReplaceTheNewerList) {
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    // The server keeps back its answer for "a" until release is called.
    hold("a");
    typeAfresh(search, "a");
    app->typeText("b");
    // Typing "b" does not cancel the fetch for "a"; both are in flight.
    EXPECT_EQ(search->activeSuggestionDownloadCount(), 2u) << "earlier fetches go on";
    ASSERT_TRUE(runUntil([&] { return search->suggestionList().has_value(); }));
    EXPECT_EQ(rowTexts(*search->suggestionTable()), (Strings{"ab", "ab one"}));
    // The held answer for "a" now arrives after the one for "ab".
    release();
    ASSERT_TRUE(runUntil([&] { return search->activeSuggestionDownloadCount() == 0; }));
    // The two fetches travel on two connections, so the server may see them in either order.
    Strings queries = receivedQueries();
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (Strings{"a", "ab"}));
    EXPECT_EQ(rowTexts(*search->suggestionTable()), (Strings{"ab", "ab one"}))
        << "the answer for \"a\" came last and was dropped";
}

TEST_F(AdNetSearchViewControllerTest, SuggestionAnswersKeepOnlyStringsUnderData) {
    struct Case {
        std::string answer;
        std::optional<Strings> suggestions;
    };
    // The cases show the rules for suggestions. Only a top-level object with an array under "data"
    // counts, and any non-string element is skipped. An array yielding no strings, invalid JSON,
    // empty text and "null" all give nullopt, and members other than "data" are ignored.
    const std::vector<Case> cases{
        {R"({"data":["a","b"]})", Strings{"a", "b"}},
        {R"({"data":[1,"a",null,{"x":"y"},["b"],"c",true]})", Strings{"a", "c"}},
        {R"({"data":["\u00e9t\u00e9"],"more":1})", Strings{"\xc3\xa9t\xc3\xa9"}},
        {R"(["a","b"])", std::nullopt},
        {R"({"data":"a"})", std::nullopt},
        {R"({"data":{"0":"a"}})", std::nullopt},
        {R"({"data":[]})", std::nullopt},
        {R"({"data":[1,2,null]})", std::nullopt},
        {R"({"other":["a"]})", std::nullopt},
        {R"({"data":["a")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(AdNetSearchViewController::suggestionsFromAnswer(c.answer), c.suggestions);
    }
    // Builds an answer with 1000 entries, "s0" to "s999".
    std::string many = R"({"data":[)";
    for (int i = 0; i < 1000; ++i) {
        many += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
    }
    many += "]}";
    const auto kept = AdNetSearchViewController::suggestionsFromAnswer(many);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), AdNetSearchViewController::kMaximumSuggestions);
    // The list is cut to kMaximumSuggestions, with "s255" the last entry kept.
    EXPECT_EQ(kept->back(), "s255");

    // On screen: strings listed, a broken answer empties and hides the list.
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    setSuggestionAnswer("mixed", R"({"data":[7,"kept",false]})");
    // A top-level array is a broken answer, even though it contains the string "kept".
    setSuggestionAnswer("broken", R"([["kept"]])");
    typeAfresh(search, "mixed");
    settle();
    EXPECT_EQ(rowTexts(*search->suggestionTable()), Strings{"kept"});
    typeAfresh(search, "broken");
    settle();
    EXPECT_FALSE(search->suggestionList());
    EXPECT_TRUE(search->suggestionTable()->isHidden());
    EXPECT_EQ(search->suggestionTable()->numberOfRowsInSection(0), 0);
}

TEST_F(AdNetSearchViewControllerTest, ClearingTheTextHidesTheListAndBringsTheHelpPageBack) {
    auto search = openSearch(
        searchAnswer("s1", suggestionMember() + R"(,"22":")" + server.url("/page/help") + "\""));
    ASSERT_TRUE(search);
    auto root = search->view();
    auto help = search->helpPageView();
#if ZINDLE_HAS_WEB_VIEW
    ASSERT_TRUE(help);
    // The help page fills the room under the bar: 320 - 48 = 272 points.
    EXPECT_EQ(help->frame(), Rect(0, 48, 480, 272));
    EXPECT_EQ(root->subviews().back(), help) << "the help page lies over the table";
#endif
    app->typeText("ab");
    settle();
    EXPECT_FALSE(search->suggestionTable()->isHidden());
    if (help) {
        // The front of subviews is the bottom of the stack, so the help page now lies behind the
        // table.
        EXPECT_EQ(root->subviews().front(), help) << "typed text sends the help page back";
    }
    app->sendDeleteKey();
    settle();
    EXPECT_FALSE(search->suggestionTable()->isHidden()) << "\"a\" is still text";
    app->sendDeleteKey();
    // The second delete empties the text: no fetch is made, and the list is cleared and hidden
    // without waiting for the server.
    EXPECT_EQ(receivedQueries(), (Strings{"ab", "a"})) << "empty text fetches nothing";
    EXPECT_TRUE(search->suggestionTable()->isHidden());
    EXPECT_FALSE(search->suggestionList());
    EXPECT_EQ(search->suggestionTable()->numberOfRowsInSection(0), 0);
    if (help) {
        EXPECT_EQ(root->subviews().back(), help) << "the help page comes back to the front";
    }

    // A memory warning lets the help page go; typing goes on without it.
    search->didReceiveMemoryWarning();
    EXPECT_FALSE(search->helpPageView());
    if (help) {
        EXPECT_FALSE(help->superview());
    }
    app->typeText("c");
    settle();
    EXPECT_EQ(rowTexts(*search->suggestionTable()), (Strings{"c", "c one"}));
}

TEST_F(AdNetSearchViewControllerTest, AnAdWithoutSuggestionURLNeverFetches) {
    // Without suggestionMember the ad has no suggestion URL.
    auto search = openSearch(searchAnswer("s1"));
    ASSERT_TRUE(search);
    app->typeText("abc");
    settle();
    EXPECT_TRUE(receivedQueries().empty());
    EXPECT_TRUE(search->suggestionTable()->isHidden());
    EXPECT_EQ(search->activeSuggestionDownloadCount(), 0u);
}

TEST_F(AdNetSearchViewControllerTest, RequestURLEscapesTheTextAndTheDemographics) {
    // The static builder appends the escaped query and then each escaped demographic pair after
    // the URL's own query.
    EXPECT_EQ(AdNetSearchViewController::suggestionRequestURL("http://h/s?ad=1", "two words",
                                                              {{"d[pc]", "1 2"}}),
              "http://h/s?ad=1&query=two%20words&d%5Bpc%5D=1%202");
    // With no demographics, only the query is appended.
    EXPECT_EQ(AdNetSearchViewController::suggestionRequestURL("http://h/s?ad=1", "a&b=c", {}),
              "http://h/s?ad=1&query=a%26b%3Dc");
}

#if ZINDLE_HAS_WEB_VIEW
TEST_F(AdNetSearchViewControllerTest, ChoosingARowSendsTheQueryAndTheBrowserReplacesTheScreen) {
    // The click answer redirects to a page on the fixture's server, which the browser opens.
    setClickAnswer("s1", R"({"redirect_url":")" + server.url("/page/results") + "\"}");
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    app->typeText("will");
    settle();
    const Rect table = search->suggestionTable()->frame();
    // The second row, "will one".
    app->tap(Point{240, table.y() + 44 + 22});

    // Choosing a row sends the search at once: the bar takes the chosen text and is locked.
    EXPECT_TRUE(search->searchSent());
    auto bar = search->searchBar();
    EXPECT_EQ(bar->text(), "will one");
    EXPECT_FALSE(bar->isUserInteractionEnabled()) << "the bar is locked";
    EXPECT_FALSE(bar->searchBar()->showsCancelButton());
    EXPECT_FALSE(search->suggestionTable()->superview());
    auto spinner = search->spinner();
    ASSERT_TRUE(spinner);
    // The 25-point spinner is centred on the frame the table had before it was removed.
    EXPECT_EQ(spinner->frame(), Rect(table.midX() - 12.5f, table.midY() - 12.5f, 25, 25));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->style(), ActivityIndicatorStyle::White);

    settle();
    const auto clicks = receivedClicks();
    ASSERT_EQ(clicks.size(), 1u);
    // The click body is JSON whose "query" member is the chosen text.
    const Value body = JSONDeserializer::deserializer()->deserializeAsDictionary(clicks[0]);
    EXPECT_EQ(body["query"].str(), "will one");
    advance(2);
    auto browser = controller()->browserController();
    ASSERT_TRUE(browser) << "the results open in the browser";
    EXPECT_TRUE(browser->isKeyWindow());
    EXPECT_FALSE(search->modalWindow()) << "the browser replaced the search screen";
    // The host has still not been told "did", because the browser now holds the display in place
    // of the search screen.
    EXPECT_EQ(host->events, Strings{"will"}) << "the app still has not got the screen back";
    // Nothing is handed to the app to open; the results stay in the browser.
    EXPECT_TRUE(opened.empty());

    // A second press of return sends nothing more.
    search->performSearch("again");
    settle();
    EXPECT_EQ(receivedClicks().size(), 1u);
}
#endif

TEST_F(AdNetSearchViewControllerTest, ASearchWhoseAnswerOpensNoScreenGivesTheScreenBack) {
    struct Case {
        std::string action;
        std::string clickAnswer; // empty: the click fails
        Strings opened;
    };
    // None of these answers opens a screen: an answer without a redirect, tel and sms redirects
    // handed to the app through opened, a non-string redirect, and a failed click.
    const std::vector<Case> cases{
        {"search", R"({"acquisition_url":"x"})", {}},
        {"search", R"({"redirect_url":"tel:5550142"})", {"tel:5550142"}},
        {"sms", R"({"redirect_url":"sms:5550142"})", {"sms:5550142"}},
        {"search", R"({"redirect_url":7})", {}},
        {"search", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " " + c.clickAnswer);
        opened.clear();
        host->events.clear();
        setClickAnswer("s1", c.clickAnswer);
        std::string answer = searchAnswer("s1", suggestionMember());
        // Replaces the ad's action member "6"; the 12 characters are the whole of "6":"search".
        answer.replace(answer.find(R"("6":"search")"), 12, R"("6":")" + c.action + "\"");
        auto search = openSearch(answer);
        ASSERT_TRUE(search);
        app->typeText("q");
        settle();
        // Return sends the typed text as the search.
        app->sendReturnKey();
        EXPECT_TRUE(search->searchSent());
        settle();
        advance(2);
        EXPECT_FALSE(search->modalWindow()) << "the search screen is gone";
        EXPECT_TRUE(showsOnly(window)) << "the app's window is key again";
        EXPECT_FALSE(banner->isHidden());
        // The host is told "will" and then "did" as the screen comes back.
        EXPECT_EQ(host->events, (Strings{"will", "did"}));
        EXPECT_EQ(opened, c.opened);
        EXPECT_FALSE(Keyboard::shared()->isVisible());
    }
}

TEST_F(AdNetSearchViewControllerTest, ASuggestionThatFailsAfterTheSearchKeepsTheBarLocked) {
    setClickAnswer("s1", R"({"acquisition_url":"x"})");
    auto search = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(search);
    // kFailingAnswer makes the suggestion fetch for "q" fail.
    setSuggestionAnswer("q", kFailingAnswer);
    // Holding the answer makes the failure arrive only after return has sent the search.
    hold("q");
    app->typeText("q");
    app->sendReturnKey();
    ASSERT_TRUE(search->searchSent());
    EXPECT_FALSE(search->searchBar()->isUserInteractionEnabled());
    release();
    ASSERT_TRUE(runUntil([&] { return search->activeSuggestionDownloadCount() == 0; }));
    EXPECT_FALSE(search->searchBar()->isUserInteractionEnabled())
        << "the failed suggestion came after \"Search\"";

    // Before the search, a failed suggestion leaves the bar as it was: usable.
    auto again = openSearch(searchAnswer("s1", suggestionMember()));
    ASSERT_TRUE(again);
    setSuggestionAnswer("w", kFailingAnswer);
    app->typeText("w");
    ASSERT_TRUE(runUntil([&] { return again->activeSuggestionDownloadCount() == 0; }));
    EXPECT_TRUE(again->searchBar()->isUserInteractionEnabled());
}

TEST_F(AdNetSearchViewControllerTest, CancelGivesTheBannerBackWithoutAClick) {
    auto search = openSearch(
        searchAnswer("s1", suggestionMember() + R"(,"22":")" + server.url("/page/help") + "\""));
    ASSERT_TRUE(search);
    // A weak pointer is used, so the test can see when the help page is freed.
    std::weak_ptr<View> help = search->helpPageView();
    app->typeText("abc");
    settle();
    auto inner = search->searchBar()->searchBar();
    // The cancel button's rectangle is converted to window coordinates so the tap can hit it.
    const Rect cancel = inner->convertRectToView(inner->cancelButtonRect(), nullptr);
    app->tap(Point{cancel.midX(), cancel.midY()});
    EXPECT_FALSE(inner->isFirstResponder());
#if ZINDLE_HAS_WEB_VIEW
    auto helpPage = std::dynamic_pointer_cast<WebView>(help.lock());
    ASSERT_TRUE(helpPage);
    EXPECT_TRUE(helpPage->isClosed()) << "the help page stops with Cancel";
    // The test's own strong reference is dropped so it cannot keep the page alive for the expiry
    // check below.
    helpPage.reset();
#endif
    advance(2);
    EXPECT_FALSE(controller()->searchController()) << "the screen's controller goes with it";
    EXPECT_FALSE(search->modalWindow());
    // The banner screenshot is released along with the screen.
    EXPECT_FALSE(search->screenshotOfAd());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(showsOnly(window));
    EXPECT_EQ(host->events, (Strings{"will", "did"}));
    EXPECT_TRUE(receivedClicks().empty());
    EXPECT_FALSE(Keyboard::shared()->isVisible());

    search.reset();
    // With the last reference to the controller gone, nothing else keeps the help page alive.
    EXPECT_TRUE(help.expired());

    // The banner opens a new search screen again.
    app->tap(Point{240, 296});
    advance(2);
    ASSERT_TRUE(controller()->searchController());
    EXPECT_TRUE(controller()->searchController()->isKeyWindow());
}

} // namespace
} // namespace zindle
