#pragma once
// AdNetSearchViewController: the search screen a search ad opens. It takes the screen over
// from the banner (the banner's picture slides to the top) and puts a live search bar in the
// banner's place, with the ad's tile at its left and the keyboard up. Before anything is typed
// the ad's help page fills the space under the bar; as the user types, suggestions for the
// text are fetched from the ad's suggestion URL and listed under the bar (an answer for text
// that is no longer in the bar is dropped). Choosing a suggestion or pressing the keyboard's
// search button reports the ad's click with the query; the click's answer then opens its
// landing screen over this one, or this screen is given back.
//
//   auto search = std::make_shared<AdNetSearchViewController>();
//   search->setSearchBarHeight(banner->bounds().height());
//   search->setTileImage(ad->userImage());
//   search->setPlaceholderText(placeholder);
//   search->setWebpageURL(helpURL);
//   search->presentFromView(banner, ad, appDelegate);
//   ...
//   search->relinquishScreen();   // the click failed
//
// The controller is the table's data source and delegate, the bar's delegate and the help
// page's: the help page loads web pages and sends the user to no other app.

#include "adclient/actions/AdNetModalViewController.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/web/WebViewDelegate.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class ActivityIndicator;
class AdNetAd;
class AdNetSearchBar;
class AdNetURLDownload;
class TableView;
struct Notification;
class WebView;

class AdNetSearchViewController : public AdNetModalViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public SearchBarDelegate,
                                  public WebViewDelegate {
public:
    static constexpr const char* kCellFontName = "Helvetica";
    static constexpr float kCellFontSize = 15.0f;
    static constexpr float kSpinnerSize = 25.0f;
    // The most suggestions one answer may list; the rest of a longer list is left out.
    static constexpr size_t kMaximumSuggestions = 256;
    // The root view's background: the platform's dark grey.
    static Color backgroundColor() { return Color::white(1.0f / 3.0f); }

    AdNetSearchViewController() = default;
    ~AdNetSearchViewController() override;

    float searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(float height) { searchBarHeight_ = height; }
    const std::shared_ptr<Image>& tileImage() const { return tileImage_; }
    void setTileImage(std::shared_ptr<Image> image) { tileImage_ = std::move(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    // Keeps the ad and the banner, then takes the screen over from the banner.
    void presentFromView(const std::shared_ptr<View>& adView, const std::shared_ptr<AdNetAd>& ad,
                         std::weak_ptr<AdNetDelegate> delegate);

    // The bar, the (hidden) suggestion table and the help page laid into the root view.
    void loadViewWithBounds(const Rect& bounds) override;
    // The keyboard comes up for the bar.
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    // The help page stops for good; suggestion fetches under way are cancelled.
    void closeLandingPage() override;
    // The table ends above the keyboard while it shows, at the bottom when it goes.
    void keyboardDidShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);

    // SearchBarDelegate.
    void searchBarTextDidChange(SearchBar& searchBar, const std::string& text) override;
    void searchBarSearchButtonClicked(SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(SearchBar& searchBar) override;

    // Suggestion fetches.
    void suggestionDownloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void suggestionDownloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);

    // TableViewDataSource and TableViewDelegate.
    int numberOfSectionsInTableView(TableView& tableView) override { return 1; }
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                  const IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& path) override;

    // Sends the search: the ad's click with the query; the bar is locked and a spinner shows
    // until the click's answer decides. Only the first search of a screen is sent.
    void performSearch(const std::optional<std::string>& query);
    // True once a search has been sent from this screen.
    bool searchSent() const { return searchSent_; }

    // Lets go of the help page.
    void didReceiveMemoryWarning() override;

    // The help page's navigations: web pages load; links to other apps neither load nor
    // leave, and local files and script documents never load.
    bool shouldStartNavigation(WebView& webView, const URLRequest& request,
                               const WebViewNavigation& navigation) override;

    // The suggestion request for a text: the ad's suggestion URL, then "&query=" and the text,
    // then "&name=value" for each demographic entry, each text escaped as a URI component in
    // UTF-8 (so "&", "=" and "+" reach the server as typed).
    static std::string
    suggestionRequestURL(std::string_view suggestionURL, std::string_view text,
                         const std::vector<std::pair<std::string, std::string>>& demographics);
    // The suggestions of an answer: the strings of the array under "data" of a JSON object,
    // in order (other elements skipped), at most kMaximumSuggestions. None when the answer is
    // no object with such an array, or the array holds no string.
    static std::optional<std::vector<std::string>> suggestionsFromAnswer(std::string_view bytes);

    const std::shared_ptr<AdNetSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<TableView>& suggestionTable() const { return suggestionTable_; }
    const std::optional<std::vector<std::string>>& suggestionList() const {
        return suggestionList_;
    }
    size_t activeSuggestionDownloadCount() const { return activeSuggestionDownloads_.size(); }
    // The help page's view (none without a help page or after a memory warning).
    std::shared_ptr<View> helpPageView() const;
    const std::shared_ptr<AdNetAd>& originalAd() const { return originalAd_; }
    // The banner the tap came from (held weakly: the banner owns this screen through its
    // controller).
    std::shared_ptr<View> originalAdView() const { return originalAdView_.lock(); }
    const std::shared_ptr<ActivityIndicator>& spinner() const { return spinner_; }

private:
    void clearSuggestions();
    void removeDownload(const std::shared_ptr<AdNetURLDownload>& download);
    void stopObservingKeyboard();
    // The help page stops for good and leaves the screen.
    void closeHelpPage();

    std::shared_ptr<AdNetSearchBar> searchBar_;
    float searchBarHeight_ = 0;
    std::shared_ptr<Image> tileImage_;
    std::optional<std::string> placeholderText_;
    std::shared_ptr<TableView> suggestionTable_;
    std::optional<std::vector<std::string>> suggestionList_;
    std::set<std::shared_ptr<AdNetURLDownload>> activeSuggestionDownloads_;
    std::shared_ptr<WebView> webView_;
    std::optional<std::string> webpageURL_;
    std::shared_ptr<AdNetAd> originalAd_;
    std::weak_ptr<View> originalAdView_;
    std::shared_ptr<ActivityIndicator> spinner_;
    bool searchSent_ = false;
    bool observingKeyboard_ = false;
};

} // namespace zindle
