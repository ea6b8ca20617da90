/*
 * Runs the search screen a search ad opens. loadViewWithBounds lays out the bar, a hidden
 * suggestion table and, when a help URL is set, a web help page, and it registers keyboard
 * observers once. Each text change starts a suggestion download, which stays in
 * activeSuggestionDownloads_ until it reports. A successful answer is parsed on a background task
 * and shown only if the bar still holds the same text. performSearch runs once per screen, guarded
 * by searchSent_: it locks the bar, shows a spinner and reports the ad's click. The destructor and
 * closeLandingPage cancel pending downloads, and closeHelpPage drops the web view.
 */
#include "adclient/actions/AdNetSearchViewController.h"

#include "adclient/actions/AdNetAppLinks.h"
#include "adclient/actions/AdNetSearchBar.h"
#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "json/JSONDeserializer.h"

#if ZINDLE_HAS_WEB_VIEW
#include "platform/web/WebView.h"
#endif

namespace zindle {

AdNetSearchViewController::~AdNetSearchViewController() {
    // Each download still held is cancelled before the set is emptied.
    for (const auto& download : activeSuggestionDownloads_) {
        download->cancel();
    }
    activeSuggestionDownloads_.clear();
    stopObservingKeyboard();
#if ZINDLE_HAS_WEB_VIEW
    if (webView_) {
        webView_->close();
    }
#endif
}

void AdNetSearchViewController::closeLandingPage() {
#if ZINDLE_HAS_WEB_VIEW
    // The web view is closed but still held and still in the view tree, so helpPageView keeps
    // returning it.
    if (webView_) {
        webView_->close();
    }
#endif
    for (const auto& download : activeSuggestionDownloads_) {
        download->cancel();
    }
    activeSuggestionDownloads_.clear();
}

void AdNetSearchViewController::closeHelpPage() {
    // The page is detached and released, so helpPageView returns null afterwards and typing no
    // longer reorders it.
    if (auto help = helpPageView()) {
        help->removeFromSuperview();
    }
#if ZINDLE_HAS_WEB_VIEW
    if (webView_) {
        webView_->close();
    }
    webView_.reset();
#endif
}

std::shared_ptr<View> AdNetSearchViewController::helpPageView() const {
#if ZINDLE_HAS_WEB_VIEW
    return webView_;
#else
    return nullptr;
#endif
}

void AdNetSearchViewController::presentFromView(const std::shared_ptr<View>& adView,
                                                const std::shared_ptr<AdNetAd>& ad,
                                                std::weak_ptr<AdNetDelegate> delegate) {
    // The ad and the banner are stored before the takeover begins; typing and searching read
    // originalAd_.
    originalAd_ = ad;
    originalAdView_ = adView;
    commandeerScreenFromAdView(adView, AdNetModalTransitionMoveAdToTop, std::move(delegate));
}

void AdNetSearchViewController::loadViewWithBounds(const Rect& bounds) {
    auto self = sharedAs<AdNetSearchViewController>();
    auto root = view();
    const float width = bounds.width(), height = bounds.height();
    root->setBackgroundColor(backgroundColor());

    BarStyle barStyle = BarStyle::Default;
    std::optional<Color> tint;
    if (auto host = delegate()) {
        // Only a stored value equal to Black gives the black style; any other value gives Default.
        if (const auto style = host->embeddedWebViewBarStyle(); style.hasValue()) {
            barStyle = *style.value() == static_cast<int>(BarStyle::Black) ? BarStyle::Black
                                                                           : BarStyle::Default;
        }
        if (const auto color = host->embeddedWebViewTintColor(); color.hasValue()) {
            tint = *color.value();
        }
    }

    // A takeover lays its content out once; anything from an earlier one goes first.
    for (const std::shared_ptr<View>& old :
         {std::static_pointer_cast<View>(searchBar_),
          std::static_pointer_cast<View>(suggestionTable_), helpPageView(),
          std::static_pointer_cast<View>(spinner_)}) {
        // Parts that were never made are skipped.
        if (old) {
            old->removeFromSuperview();
        }
    }
    // A spinner from an earlier search is dropped here as well.
    spinner_.reset();

    searchBar_ =
        AdNetSearchBar::create(Rect(0, 0, width, searchBarHeight_), tileImage_, barStyle, tint);
    searchBar_->setDelegate(std::static_pointer_cast<SearchBarDelegate>(self));
    searchBar_->setPlaceholder(placeholderText_.value_or(""));
    searchBar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(searchBar_);

    const Rect below(0, searchBarHeight_, width, height - searchBarHeight_);
    suggestionTable_ = std::make_shared<TableView>(below);
    suggestionTable_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    suggestionTable_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    suggestionTable_->setScrollEnabled(true);
    // The table stays hidden until an answer with at least one suggestion arrives.
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(suggestionTable_);

#if ZINDLE_HAS_WEB_VIEW
    // A web view from an earlier layout is closed and dropped; a new one is made only when a help
    // URL is set.
    if (webView_) {
        webView_->close();
    }
    webView_.reset();
    if (webpageURL_) {
        webView_ = std::make_shared<WebView>(below);
        webView_->setDelegate(std::static_pointer_cast<WebViewDelegate>(self));
        webView_->setAutoresizingMask(AutoresizingFlexibleWidth);
        webView_->loadRequest(URLRequest(*webpageURL_));
        // On top of the table until something is typed.
        root->addSubview(webView_);
    }
#endif

    // The flag keeps repeated layouts from adding a second pair of observers. The handlers hold
    // only a weak pointer, so a notification that arrives after the controller is gone does
    // nothing.
    if (!observingKeyboard_) {
        observingKeyboard_ = true;
        const std::weak_ptr<AdNetSearchViewController> weak = self;
        auto center = NotificationCenter::defaultCenter();
        center->addObserver(weak, Keyboard::DidShowNotification, [weak](const Notification& n) {
            if (auto strong = weak.lock()) {
                strong->keyboardDidShow(n);
            }
        });
        center->addObserver(weak, Keyboard::WillHideNotification, [weak](const Notification& n) {
            if (auto strong = weak.lock()) {
                strong->keyboardWillHide(n);
            }
        });
    }
}

void AdNetSearchViewController::stopObservingKeyboard() {
    if (observingKeyboard_) {
        observingKeyboard_ = false;
        // The weak pointer to this object is the key the observers were added under, so both
        // observers are removed together.
        NotificationCenter::defaultCenter()->removeObserver(
            std::weak_ptr<const void>(weak_from_this()));
    }
}

void AdNetSearchViewController::landingPageDidAppear() {
    if (searchBar_) {
        searchBar_->becomeFirstResponder();
    }
}

void AdNetSearchViewController::landingPageDidDisappear() {
    // observingKeyboard_ is reset here, so a later loadViewWithBounds registers the observers
    // again.
    stopObservingKeyboard();
}

void AdNetSearchViewController::keyboardDidShow(const Notification& notification) {
    auto root = viewIfLoaded();
    // Nothing is resized before the view and its parts exist.
    if (!root || !searchBar_ || !suggestionTable_) {
        return;
    }
    const auto keyboard =
        Keyboard::rectFromValue(notification.userInfo[Keyboard::BoundsUserInfoKey]);
    // A notification without a keyboard rectangle counts as height 0, so the table reaches the
    // bottom. For example, a 320 by 480 root, a 50-high bar and a 216-high keyboard give a table
    // 480 - 50 - 216 = 214 high.
    const float keyboardHeight = keyboard ? keyboard->height() : 0;
    const Rect v = root->bounds();
    const float barHeight = searchBar_->bounds().height();
    suggestionTable_->setFrame(
        Rect(0, barHeight, v.width(), v.height() - barHeight - keyboardHeight));
}

void AdNetSearchViewController::keyboardWillHide(const Notification&) {
    auto root = viewIfLoaded();
    if (!root || !searchBar_ || !suggestionTable_) {
        return;
    }
    const Rect v = root->bounds();
    const float barHeight = searchBar_->bounds().height();
    // The table again runs from under the bar to the bottom of the root view.
    suggestionTable_->setFrame(Rect(0, barHeight, v.width(), v.height() - barHeight));
}

// ---- typing and suggestions ----

std::string AdNetSearchViewController::suggestionRequestURL(
    std::string_view suggestionURL, std::string_view text,
    const std::vector<std::pair<std::string, std::string>>& demographics) {
    // The query comes first and the demographics follow in their given order; the reserve makes
    // room for them plus the query.
    std::vector<std::pair<std::string, std::string>> parameters;
    parameters.reserve(demographics.size() + 1);
    parameters.emplace_back("query", std::string(text));
    parameters.insert(parameters.end(), demographics.begin(), demographics.end());
    std::string url;
    url.reserve(512);
    url += suggestionURL;
    // The separator is '&', whatever the suggestion URL already holds.
    url += '&';
    url += AdNetAd::queryStringFromDictionary(parameters);
    return url;
}

std::optional<std::vector<std::string>>
AdNetSearchViewController::suggestionsFromAnswer(std::string_view bytes) {
    // Whatever the answer holds, only strings in an array under "data" count.
    const Value answer = JSONDeserializer::deserializer()->deserialize(bytes);
    const Value data = answer["data"];
    if (!data.isArray()) {
        return std::nullopt;
    }
    std::vector<std::string> suggestions;
    // The loop stops once kMaximumSuggestions strings are collected. Non-string items are skipped
    // and do not count toward the limit; for example, ["a", 1, "b"] gives ["a", "b"].
    for (size_t i = 0; i < data.size() && suggestions.size() < kMaximumSuggestions; ++i) {
        if (const Value item = data[i]; item.isString()) {
            suggestions.push_back(item.str());
        }
    }
    // An array with no strings is treated like no array, so the table stays hidden.
    if (suggestions.empty()) {
        return std::nullopt;
    }
    return suggestions;
}

void AdNetSearchViewController::clearSuggestions() {
    // With the list reset, the reload shows zero rows.
    suggestionList_.reset();
    if (suggestionTable_) {
        suggestionTable_->setHidden(true);
        suggestionTable_->reloadData();
    }
}

void AdNetSearchViewController::searchBarTextDidChange(SearchBar&, const std::string& text) {
    auto self = sharedAs<AdNetSearchViewController>();
    if (searchSent_) {
        // This also ignores the text set on the bar by performSearch.
        return; // the screen waits for the search's answer
    }
    if (auto help = helpPageView()) {
        auto root = view();
        if (!text.empty()) {
            // Typed text moves the help page behind the table; an empty bar brings it back to the
            // front.
            root->sendSubviewToBack(help.get());
        } else {
            root->bringSubviewToFront(help.get());
        }
    }
    const auto suggestionURL = originalAd_ ? originalAd_->suggestionUrl() : std::nullopt;
    // Nothing is fetched without a suggestion URL or with an empty bar; both cases clear the list.
    if (suggestionURL && !text.empty()) {
        auto download = AdNetURLDownload::create();
        download->setDelegate(self, &AdNetSearchViewController::suggestionDownloadDidSucceed,
                              &AdNetSearchViewController::suggestionDownloadDidFail);
        // The identifier records the text the request was made for; it is compared with the bar's
        // text when the answer arrives.
        download->setIdentifier(text);
        // Kept before it starts: a URL that fails at once reports inside the call.
        activeSuggestionDownloads_.insert(download);
        // Earlier downloads are not cancelled here. Each stays in the set until it reports, and a
        // late answer is filtered by its identifier.
        download->loadContentsOfURLAtString(
            suggestionRequestURL(*suggestionURL, text, originalAd_->userDemographicInfo()));
        return;
    }
    clearSuggestions();
}

void AdNetSearchViewController::removeDownload(const std::shared_ptr<AdNetURLDownload>& download) {
    // The download is cancelled and then erased from the set, which releases the controller's
    // reference to it.
    download->cancel();
    activeSuggestionDownloads_.erase(download);
}

void AdNetSearchViewController::suggestionDownloadDidSucceed(
    const std::shared_ptr<AdNetURLDownload>& download) {
    auto self = sharedAs<AdNetSearchViewController>();
    // Only the answer for the text now in the bar is shown; answers for older text are dropped.
    if (searchBar_ && download->identifier() == searchBar_->text()) {
        // Read on the background task: the answer comes from outside and may be large. It
        // still shows only if the text is the same when the list arrives.
        auto bytes = std::make_shared<const std::vector<uint8_t>>(download->takeData());
        // Only a weak pointer crosses to the background task, so a screen closed while parsing
        // runs is not kept alive.
        std::weak_ptr<AdNetSearchViewController> weakSelf = self;
        BackgroundTask::run(
            [bytes] {
                return suggestionsFromAnswer(
                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            },
            [weakSelf,
             text = download->identifier()](std::optional<std::vector<std::string>> suggestions) {
                auto screen = weakSelf.lock();
                // An answer is dropped when the screen is gone, when the bar is gone, or when the
                // text has changed since the request.
                if (!screen || !screen->searchBar_ || text != screen->searchBar_->text()) {
                    return;
                }
                screen->suggestionList_ = std::move(suggestions);
                if (screen->suggestionTable_) {
                    // A null list from the parser hides the table.
                    screen->suggestionTable_->setHidden(!screen->suggestionList_);
                    screen->suggestionTable_->reloadData();
                }
            });
    }
    // The download is removed whether or not its answer was used.
    removeDownload(download);
}

void AdNetSearchViewController::suggestionDownloadDidFail(
    const std::shared_ptr<AdNetURLDownload>& download) {
    auto self = sharedAs<AdNetSearchViewController>();
    // Once the search is sent the bar stays locked: a suggestion that fails late must not
    // let the user type into a screen that waits for the click's answer.
    if (searchBar_ && !searchSent_) {
        searchBar_->setUserInteractionEnabled(true);
    }
    removeDownload(download);
}

// ---- the table ----

int AdNetSearchViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    // With no list, the table has zero rows.
    return suggestionList_ ? static_cast<int>(suggestionList_->size()) : 0;
}

std::shared_ptr<TableViewCell>
AdNetSearchViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                          const IndexPath& path) {
    // A row outside the list gets no cell.
    if (!suggestionList_ || path.row < 0 ||
        static_cast<size_t>(path.row) >= suggestionList_->size()) {
        return nullptr;
    }
    const std::string& suggestion = (*suggestionList_)[static_cast<size_t>(path.row)];
    // A cell is reused only for the same suggestion: the identifier is the text itself.
    if (auto cell = tableView.dequeueReusableCellWithIdentifier(suggestion)) {
        return cell;
    }
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, suggestion);
    cell->setText(suggestion);
    // New cells get the font named by kCellFontName at kCellFontSize.
    cell->setFont(Font::fontWithName(kCellFontName, kCellFontSize));
    return cell;
}

void AdNetSearchViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& path) {
    if (auto cell = tableView.cellForRowAtIndexPath(path)) {
        // The cell's text is the suggestion itself, so the chosen suggestion becomes the query.
        performSearch(cell->text());
    }
}

// ---- the search ----

void AdNetSearchViewController::searchBarSearchButtonClicked(SearchBar&) {
    if (searchBar_) {
        // An empty bar still yields a query (an empty string); performSearch rejects only a
        // missing query.
        performSearch(searchBar_->text());
    }
}

void AdNetSearchViewController::searchBarCancelButtonClicked(SearchBar&) {
    // The local reference keeps the controller alive through relinquishScreen.
    auto self = sharedAs<AdNetSearchViewController>();
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
    relinquishScreen();
}

void AdNetSearchViewController::performSearch(const std::optional<std::string>& query) {
    // Nothing happens without a query, after a first search, or without an ad.
    if (!query || searchSent_ || !originalAd_) {
        return;
    }
    auto self = sharedAs<AdNetSearchViewController>();
    // The flag is set before any view changes, so from here on searchBarTextDidChange returns at
    // once.
    searchSent_ = true;
    auto root = view();

    // The bar is locked: no touches, no cancel button, no more typing.
    // The spinner goes where the table's centre is now, before the keyboard leaves.
    Point centre{root->bounds().width() * 0.5f, root->bounds().height() * 0.5f};
    if (suggestionTable_) {
        const Rect frame = suggestionTable_->frame();
        // For example, a table frame of (0, 50, 320, 214) puts the centre at (160, 157), so the
        // spinner is placed at (147.5, 144.5) with size 25 by 25.
        centre = Point{frame.midX(), frame.midY()};
    }
    if (searchBar_) {
        searchBar_->setUserInteractionEnabled(false);
        searchBar_->setShowsCancelButton(false);
        searchBar_->resignFirstResponder();
    }
    if (suggestionTable_) {
        suggestionTable_->removeFromSuperview();
    }
    // The help page leaves the screen, and with it goes.
    closeHelpPage();
    if (searchBar_) {
        // The bar shows the query being searched, which may be a chosen suggestion.
        searchBar_->setText(*query);
    }
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
    spinner_->setFrame(
        Rect(centre.x - kSpinnerSize / 2, centre.y - kSpinnerSize / 2, kSpinnerSize, kSpinnerSize));
    root->addSubview(spinner_);
    spinner_->startAnimating();

    // The click carries the demographics and the query. It goes last: a click that fails at
    // once closes this screen, which is then fully set.
    std::vector<std::pair<std::string, Value>> entries;
    for (auto& [name, value] : originalAd_->userDemographicInfo()) {
        // A demographic entry named "query" is skipped, so the click carries only the searched
        // query.
        if (name != "query") {
            entries.emplace_back(std::move(name), Value::string(value));
        }
    }
    entries.emplace_back("query", Value::string(*query));
    originalAd_->click(Value::dictionary(entries));
}

void AdNetSearchViewController::didReceiveMemoryWarning() {
    // After this, helpPageView returns null until a new layout makes a page again.
    closeHelpPage();
    AdNetModalViewController::didReceiveMemoryWarning();
}

bool AdNetSearchViewController::shouldStartNavigation(WebView&, const URLRequest& request,
                                                      const WebViewNavigation&) {
    // The decision rests only on the request's URL; the web view and the navigation kind are not
    // consulted.
    return AdNetAppLinks::mayLoadInPanel(request.url());
}

} // namespace zindle
