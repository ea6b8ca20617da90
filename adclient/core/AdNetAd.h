#pragma once
// AdNetAd: one ad. It fetches what the request needs (the strings table, the browser icons),
// asks the ad server for an ad, parses the JSON answer on a background task, fetches the
// ad's picture and action icon, and reports the outcome to its controller through
// AdNetAdDelegate. Later it sends its impression pixels (once, when first drawn) and its
// clicks (a POST of the recorded touches as JSON), and hands the click answer to the
// controller.
//
//   auto ad = AdNetAd::create(0);          // a banner ad
//   ad->setDelegate(appDelegate);          // weak: the app's AdNetDelegate
//   ad->setAdDelegate(controller);         // weak: hears adDidLoad / adDidFailToLoad
//   ad->request();
//
// A new ad is made for every request; request() acts only in state New. Everything runs on
// the main run loop except the parse of the answer.
//
// An answer with a "markup" dictionary is a flex ad: the ad makes it with the maker it was
// given (setFlexAdMaker; without one such an answer fails), owns it, and turns its outcome
// into its own. The flex ad's views refer back to the ad weakly, so nothing keeps a
// swapped-out ad alive.

#include "adclient/core/AdNetAdDelegate.h"
#include "adclient/core/AdNetAdRequest.h"
#include "adclient/core/AdNetAdTrace.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetFlexAdDelegate.h"
#include "adclient/core/AdNetFlexAdLoader.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class AdNetAd : public AdNetFlexAdDelegate, public std::enable_shared_from_this<AdNetAd> {
    struct Token {};

public:
    enum State : int {
        New = 0,
        LoadingBrowserIcons = 1,
        RequestReady = 2,
        AwaitingResponse = 3,
        LoadingImages = 4,
        LoadingFlexAd = 5,
        Ready = 6,
        Failed = 7,
        Clicking = 8,
    };
    // medium(): the kind of ad, from the answer.
    enum Medium : int { ClassicAd = 0, PictureBanner = 1, SearchAd = 2 };
    // spinnerStyle(): the platform's activity indicator styles.
    enum SpinnerStyle : int { WhiteSpinner = 1, GraySpinner = 2 };

    static constexpr const char* kRequestVersion = AdNetAdRequest::kRequestVersion;
    static constexpr const char* kRequestPath = AdNetAdRequest::kRequestPath;
    static constexpr const char* kBrowserIconPath = "/static/iphone/browser/";
    static constexpr const char* kActionIconPath = "/static/iphone/img/";
    // An answer up to this size is parsed at once on the run loop (the parser is linear: some
    // tens of microseconds), a larger one on the background task.
    static constexpr size_t kInlineParseBytes = 16 * 1024;

    // An ad of the format (0 a banner, anything else full screen), in state New.
    static std::shared_ptr<AdNetAd> create(int format);
    explicit AdNetAd(Token, int format);
    ~AdNetAd() override;
    AdNetAd(const AdNetAd&) = delete;
    AdNetAd& operator=(const AdNetAd&) = delete;

    // The embedded browser's icons, fetched into the image cache before every request.
    static const std::vector<std::string>& browserIconNames();

    // Weak references; a delegate that is gone counts as one that implements nothing.
    std::shared_ptr<AdNetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdNetDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AdNetAdDelegate> adDelegate() const { return adDelegate_.lock(); }
    void setAdDelegate(std::weak_ptr<AdNetAdDelegate> delegate) {
        adDelegate_ = std::move(delegate);
    }

    State state() const { return state_; }
    int format() const { return format_; }
    int medium() const { return medium_; }
    const std::optional<std::string>& text() const { return text_; }
    const std::optional<std::string>& action() const { return action_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    const std::optional<std::string>& searchPlaceholder() const { return searchPlaceholder_; }
    const std::optional<std::string>& searchHelpURL() const { return searchHelpURL_; }
    const std::optional<std::string>& userString() const { return userString_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    bool accountingPixelLoaded() const { return accountingPixelLoaded_; }
    const std::shared_ptr<Image>& userImage() const { return userImage_; }
    const std::shared_ptr<Image>& actionImage() const { return actionImage_; }
    // The answer's "markup" dictionary, when it had one (none otherwise).
    const Value& markup() const { return markup_; }
    // The flex ad made from the markup (none for other ads).
    const std::shared_ptr<AdNetFlexAdLoader>& flexAd() const { return flexAd_; }
    // How flex ads are made; without a maker an answer with markup fails the load.
    void setFlexAdMaker(AdNetFlexAdLoader::Maker maker) { flexAdMaker_ = std::move(maker); }
    size_t activeDownloadCount() const { return activeDownloads_.size(); }

    // Colours and spinner, asked of the app's delegate on every call.
    Color backgroundColor() const;
    Color textColor() const;
    int spinnerStyle() const;

    // Request side.
    void request();
    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    // The request's parameters, its "d[...]" parameters and a query string, as
    // AdNetAdRequest builds them for this ad's delegate and format.
    std::optional<std::vector<std::pair<std::string, std::string>>> buildParams();
    std::vector<std::pair<std::string, std::string>> userDemographicInfo();
    static std::string
    queryStringFromDictionary(const std::vector<std::pair<std::string, std::string>>& parameters);
    // A download owned by this ad until its callback; a POST when a body is given.
    std::shared_ptr<AdNetURLDownload> addDownload(const std::string& url,
                                                  std::optional<std::string> identifier,
                                                  std::optional<std::vector<uint8_t>> body);

    // Response side.
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);
    // Parses the bytes on a background task; didFinishParsingAdData follows on the main loop.
    void loadAdWithData(std::vector<uint8_t> data);
    // The parsed answer (a dictionary, or none when it was no JSON object).
    void didFinishParsingAdData(const Value& answer);
    void requestDidSucceed();
    void requestDidFail();
    // The flex ad's outcome becomes the request's (only while this ad waits for its own).
    void flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>& flexAd) override;
    void flexAd(const std::shared_ptr<AdNetFlexAdLoader>& flexAd, const Error& error) override;
    bool readyForDisplay() const { return state_ == Ready || state_ == Clicking; }

    // Impression pixels: only the first call sends anything.
    void loadAccountingPixel();

    // Clicks: a GET of the click URL, or with data (the click data dictionary) a POST of its
    // JSON.
    void click();
    void click(const Value& data);
    void performClickWithData(const std::vector<uint8_t>& data);
    // Whether a click report is under way (the ad holds itself until its outcome).
    bool isClickInFlight() const { return !clickDownloads_.empty(); }
    void clickDidSucceedWithResponse(const Value& response);
    void clickDidFail();

    // "<AdNetAd 0x...: 'text', 'action', userImage, actionImage, downloads>".
    std::string description() const;

    // Puts the ad straight into state Ready with the given content, without any download
    // (view tests and benchmarks that draw an ad).
    void setReadyContentForTesting(int medium, std::optional<std::string> text,
                                   std::shared_ptr<Image> userImage,
                                   std::shared_ptr<Image> actionImage);

private:
    // Starts a GET of an impression pixel; the download holds the ad until it ends.
    void sendPixel(const std::optional<std::string>& url, const char* identifier);
    void pixelDownloadDidEnd(const std::shared_ptr<AdNetURLDownload>& download);
    void cancelAllDownloads();
    // Takes the download out of activeDownloads; the caller's reference keeps it alive.
    std::shared_ptr<AdNetURLDownload> takeDownload(const std::shared_ptr<AdNetURLDownload>& d);
    // One finished image download of state LoadingImages.
    void imageDownloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    // Takes the bytes of a finished picture download and decodes them on the background task;
    // done gets the picture (none when the bytes are no picture within the decoder's bounds)
    // and the bytes on the main run loop, if the ad still lives. Counted in pendingDecodes_
    // until then.
    using DecodedPicture = std::function<void(AdNetAd& ad, const std::shared_ptr<Image>& image,
                                              std::span<const uint8_t> bytes)>;
    void decodePicture(const std::shared_ptr<AdNetURLDownload>& download, DecodedPicture done);
    // Reads the answer's keys and starts the image downloads, or fails the load.
    void readAnswer(const Value& answer);
    // The action icon from the image cache (read on the background task), else downloaded.
    void loadActionIcon();
    void downloadActionIcon();
    // Makes the flex ad of the markup and starts it.
    void loadFlexAd(const Value& markup);

    std::weak_ptr<AdNetDelegate> delegate_;
    std::weak_ptr<AdNetAdDelegate> adDelegate_;
    State state_ = New;
    std::set<std::shared_ptr<AdNetURLDownload>> activeDownloads_;
    // Pictures being decoded on the background task: the load waits for them as for downloads.
    size_t pendingDecodes_ = 0;
    // A click answer is being read on the background task.
    bool readingClickAnswer_ = false;
    int format_ = 0;
    int medium_ = ClassicAd;
    std::optional<std::string> text_;
    std::optional<std::string> action_;
    std::optional<std::string> actionImageName_;
    std::optional<std::string> jsonpUrl_;
    std::optional<std::string> suggestionUrl_;
    std::optional<std::string> searchPlaceholder_;
    std::optional<std::string> searchHelpURL_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
    std::optional<std::string> userString_;
    std::shared_ptr<Image> userImage_;
    std::shared_ptr<Image> actionImage_;
    Value markup_;
    AdNetFlexAdLoader::Maker flexAdMaker_;
    std::shared_ptr<AdNetFlexAdLoader> flexAd_;
    // Impression pixel downloads under way (not part of activeDownloads).
    std::set<std::shared_ptr<AdNetURLDownload>> pixelDownloads_;
    // Step timing and failure reason for an attached AdNetAdObserver; untouched otherwise.
    AdNetAdTrace trace_;
    // Click reports under way. While there is one the ad holds itself, so a click answer
    // that comes after the ad was swapped out is still carried out.
    std::set<const AdNetURLDownload*> clickDownloads_;
    std::shared_ptr<AdNetAd> clickHold_;
    // Ends a finished download's part in the click hold (when it was a click report).
    void clickDownloadDidEnd(const AdNetURLDownload* download);
};

} // namespace zindle
