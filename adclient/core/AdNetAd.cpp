#include "adclient/core/AdNetAd.h"

#include "adclient/core/AdNetAdObserver.h"
#include "adclient/core/AdNetAdRequest.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Log.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <cstdio>

namespace zindle {

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The answer's value under key when it is text. Answers come from outside: a value of any
// other type counts as missing.
std::optional<std::string> stringFor(const Value& answer, std::string_view key) {
    Value value = answer[key];
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.str();
}

std::string imageDescription(const std::shared_ptr<Image>& image) {
    if (!image) {
        return "(null)";
    }
    return "<Image " + std::to_string(image->pixelWidth()) + "x" +
           std::to_string(image->pixelHeight()) + ">";
}

template <class T> AdNetDelegateAnswer<T> notImplemented() {
    return AdNetDelegateAnswer<T>::notImplemented();
}

// ---- Publishing to an attached AdNetAdObserver ----
// publish() and the trace_ calls do nothing but one relaxed atomic load when nobody watches.

using Step = AdNetAdObserver::Step;

template <class Event> void publish(Event&& event) {
    if (AdNetAdObserver::isAttached()) {
        if (auto observer = AdNetAdObserver::attached()) {
            event(*observer);
        }
    }
}

// What a failed download of the ad was for, and how it failed.
std::string failedDownload(const AdNetURLDownload& download) {
    const auto& identifier = download.identifier();
    std::string what = "ad request";
    if (identifier == "userImage") {
        what = "picture " + download.targetURL().value_or("(null)");
    } else if (identifier == "actionIcon") {
        what = "action icon " + download.targetURL().value_or("(null)");
    } else if (identifier) {
        what = "browser icon \"" + *identifier + "\"";
    }
    return what + ": " + AdNetAdObserver::downloadProblem(download);
}

// The first of the keys whose value is no text, with what is wrong with it.
std::string answerProblem(const Value& answer, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto problem = AdNetAdObserver::keyProblem(answer, key); !problem.empty()) {
            return problem;
        }
    }
    return "the answer cannot be used";
}

// Why the answer names no picture.
std::string pictureProblem(const Value& answer) {
    if (answer.contains("banner")) {
        return AdNetAdObserver::keyProblem(answer, "banner");
    }
    if (answer.contains("204")) {
        auto problem = AdNetAdObserver::keyProblem(answer, "204");
        return problem.empty() ? "key \"204\" is no path beginning with /" : problem;
    }
    return "no picture: keys \"banner\" and \"204\" are missing";
}

} // namespace

std::shared_ptr<AdNetAd> AdNetAd::create(int format) {
    return std::make_shared<AdNetAd>(Token{}, format);
}

AdNetAd::AdNetAd(Token, int format) : format_(format) {}

AdNetAd::~AdNetAd() {
    cancelAllDownloads();
}

const std::vector<std::string>& AdNetAd::browserIconNames() {
    static const std::vector<std::string> names{"back", "back_disable", "forward",
                                                "forward_disable"};
    return names;
}

Color AdNetAd::backgroundColor() const {
    auto delegate = delegate_.lock();
    auto answer = delegate ? delegate->adBackgroundColor() : notImplemented<Color>();
    return answer.valueOr(Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
}

Color AdNetAd::textColor() const {
    auto delegate = delegate_.lock();
    auto answer = delegate ? delegate->primaryTextColor() : notImplemented<Color>();
    return answer.valueOr(Color::whiteColor());
}

int AdNetAd::spinnerStyle() const {
    auto delegate = delegate_.lock();
    auto answer = delegate ? delegate->useGraySpinner() : notImplemented<bool>();
    return answer.valueOr(false) ? GraySpinner : WhiteSpinner;
}

// ---- Request side ----

void AdNetAd::request() {
    if (state_ != New) {
        return;
    }
    publish([&](AdNetAdObserver& o) { o.adWillLoad(*this); });
    trace_.begin(*this, Step::Icons);
    if (auto localizer = AdNetLocalizer::sharedLocalizer()) {
        localizer->downloadResourcesIfNecessary();
    }
    loadBrowserIcons();
}

void AdNetAd::loadBrowserIcons() {
    auto self = shared_from_this();
    state_ = LoadingBrowserIcons;
    auto cache = AdNetImageCache::sharedCache();
    const std::string base = AdNetConfiguration::staticContentBaseURL();
    std::vector<std::string> toRead;
    for (const std::string& name : browserIconNames()) {
        if (cache && cache->imageIsInCache(name)) {
            if (!cache->rememberedImageNamed(name)) {
                toRead.push_back(name);
            }
            continue;
        }
        addDownload(base + kBrowserIconPath + name + ".png", name, std::nullopt);
        if (state_ != LoadingBrowserIcons) {
            return; // the download failed at once and took the ad down with it
        }
    }
    if (!toRead.empty()) {
        // Fresh files an earlier run stored (bytes from outside) are read and decoded on the
        // background task, so that the browser finds them kept decoded and decodes nothing
        // on the main thread when it opens. One that no longer decodes shows as no icon there,
        // as before.
        ++pendingDecodes_;
        std::weak_ptr<AdNetAd> weakSelf = weak_from_this();
        BackgroundTask::run(
            [cache, toRead = std::move(toRead)] {
                for (const std::string& name : toRead) {
                    cache->fetchImageNamed(name);
                }
            },
            [weakSelf] {
                auto ad = weakSelf.lock();
                if (!ad) {
                    return;
                }
                --ad->pendingDecodes_;
                if (ad->state_ == LoadingBrowserIcons && ad->activeDownloads_.empty() &&
                    ad->pendingDecodes_ == 0) {
                    ad->browserIconsDidFinishLoading();
                }
            });
        return;
    }
    if (activeDownloads_.empty()) {
        browserIconsDidFinishLoading();
    }
}

void AdNetAd::browserIconsDidFinishLoading() {
    state_ = RequestReady;
    requestAdFromServer();
}

void AdNetAd::requestAdFromServer() {
    if (state_ != RequestReady) {
        return;
    }
    const AdNetAdRequest request(delegate_, format_);
    const auto params = request.parameters();
    const std::string url = request.url(params);
    state_ = AwaitingResponse;
    trace_.begin(*this, Step::Request);
    publish([&](AdNetAdObserver& o) { o.adDidStartRequest(*this, url, params); });
    addDownload(url, std::nullopt, std::nullopt);
}

std::optional<Parameters> AdNetAd::buildParams() {
    return AdNetAdRequest(delegate_, format_).parameters();
}

Parameters AdNetAd::userDemographicInfo() {
    return AdNetAdRequest(delegate_, format_).userDemographicInfo();
}

std::string AdNetAd::queryStringFromDictionary(const Parameters& parameters) {
    return AdNetAdRequest::queryString(parameters);
}

std::shared_ptr<AdNetURLDownload> AdNetAd::addDownload(const std::string& url,
                                                       std::optional<std::string> identifier,
                                                       std::optional<std::vector<uint8_t>> body) {
    auto download = AdNetURLDownload::create();
    download->setDelegate(shared_from_this(), &AdNetAd::downloadDidSucceed,
                          &AdNetAd::downloadDidFail);
    download->setIdentifier(std::move(identifier));
    // Tracked before it starts: a URL that cannot be loaded fails inside the start, and the
    // failure handling must find it.
    activeDownloads_.insert(download);
    publish([&](AdNetAdObserver& o) { o.adDidStartDownload(*this, *download, url, body); });
    download->loadContentsOfURLAtString(url, std::move(body));
    return download;
}

// ---- Response side ----

std::shared_ptr<AdNetURLDownload>
AdNetAd::takeDownload(const std::shared_ptr<AdNetURLDownload>& download) {
    std::shared_ptr<AdNetURLDownload> held = download;
    activeDownloads_.erase(download);
    return held;
}

void AdNetAd::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& finished) {
    auto self = shared_from_this();
    auto download = takeDownload(finished);
    // A click report lets go of its hold on the ad once its answer has been handled.
    struct ClickEnd {
        AdNetAd& ad;
        const AdNetURLDownload* download;
        ~ClickEnd() { ad.clickDownloadDidEnd(download); }
    } clickEnd{*this, download.get()};
    publish([&](AdNetAdObserver& o) { o.adDownloadDidEnd(*this, *download, true); });
    switch (state_) {
    case LoadingBrowserIcons: {
        const std::string name = download->identifier().value_or("");
        decodePicture(download, [name](AdNetAd& ad, const std::shared_ptr<Image>& icon,
                                       std::span<const uint8_t> bytes) {
            if (ad.state_ != LoadingBrowserIcons) {
                return; // the load ended meanwhile
            }
            if (!icon) {
                ad.trace_.noteFailure(
                    [&] { return "browser icon \"" + name + "\" did not decode as an image"; });
                ad.requestDidFail();
                return;
            }
            if (auto cache = AdNetImageCache::sharedCache()) {
                cache->storeImageData(bytes, name, icon);
            }
            if (ad.activeDownloads_.empty() && ad.pendingDecodes_ == 0) {
                ad.browserIconsDidFinishLoading();
            }
        });
        break;
    }
    case AwaitingResponse: {
        std::vector<uint8_t> body = download->data();
        publish(
            [&](AdNetAdObserver& o) { o.adDidReceiveAnswer(*this, download->statusCode(), body); });
        download->cancel();
        loadAdWithData(std::move(body));
        break;
    }
    case LoadingImages:
        imageDownloadDidSucceed(download);
        break;
    case Clicking: {
        std::vector<uint8_t> body = download->data();
        publish([&](AdNetAdObserver& o) {
            o.adDidReceiveClickAnswer(*this, download->statusCode(), body,
                                      body.empty() ? "the answer is empty" : "");
        });
        download->cancel();
        if (readingClickAnswer_) {
            break; // a second answer while the first is read: only let go, as after it
        }
        performClickWithData(body);
        break;
    }
    default:
        // Nothing to do with it (a second click answer after the first, a flex asset of an
        // ad that moved on): it is only let go.
        download->cancel();
        break;
    }
}

void AdNetAd::imageDownloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download) {
    const std::optional<std::string> identifier = download->identifier();
    const std::string url = download->targetURL().value_or("(null)");
    decodePicture(download, [identifier, url](AdNetAd& ad, const std::shared_ptr<Image>& image,
                                              std::span<const uint8_t> bytes) {
        if (ad.state_ != LoadingImages) {
            return; // the load ended meanwhile
        }
        if (identifier == "userImage" || identifier == "actionIcon") {
            const bool user = identifier == "userImage";
            if (!image) {
                ad.trace_.noteFailure([&] {
                    return (user ? "picture " : "action icon ") + url +
                           " did not decode as an image";
                });
                ad.requestDidFail();
                return;
            }
            (user ? ad.userImage_ : ad.actionImage_) = image;
            if (auto cache = AdNetImageCache::sharedCache();
                cache && !user && ad.actionImageName_) {
                cache->storeImageData(bytes, *ad.actionImageName_, image);
            }
        }
        if (ad.activeDownloads_.empty() && ad.pendingDecodes_ == 0) {
            ad.requestDidSucceed();
        }
    });
}

void AdNetAd::decodePicture(const std::shared_ptr<AdNetURLDownload>& download,
                            DecodedPicture done) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(download->takeData());
    download->cancel();
    ++pendingDecodes_;
    // The worker owns the bytes and touches nothing else; an ad released before the picture
    // arrives simply never hears of it.
    std::weak_ptr<AdNetAd> weakSelf = weak_from_this();
    BackgroundTask::run([bytes] { return Image::imageWithData(std::span<const uint8_t>(*bytes)); },
                        [weakSelf, bytes, done = std::move(done)](std::shared_ptr<Image> image) {
                            if (auto self = weakSelf.lock()) {
                                --self->pendingDecodes_;
                                done(*self, image, std::span<const uint8_t>(*bytes));
                            }
                        });
}

void AdNetAd::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& failed) {
    auto self = shared_from_this();
    auto download = takeDownload(failed);
    struct ClickEnd {
        AdNetAd& ad;
        const AdNetURLDownload* download;
        ~ClickEnd() { ad.clickDownloadDidEnd(download); }
    } clickEnd{*this, download.get()};
    publish([&](AdNetAdObserver& o) { o.adDownloadDidEnd(*this, *download, false); });
    switch (state_) {
    case LoadingBrowserIcons:
    case AwaitingResponse:
    case LoadingImages:
        if (state_ == AwaitingResponse && download->statusCode() > 0) {
            publish([&](AdNetAdObserver& o) {
                o.adDidReceiveAnswer(*this, download->statusCode(), {});
            });
        }
        trace_.noteFailure([&] { return failedDownload(*download); });
        requestDidFail();
        break;
    case Clicking:
        publish([&](AdNetAdObserver& o) {
            o.adDidReceiveClickAnswer(*this, download->statusCode(), {},
                                      AdNetAdObserver::downloadProblem(*download));
        });
        clickDidFail();
        break;
    default:
        break;
    }
    download->cancel();
}

void AdNetAd::loadAdWithData(std::vector<uint8_t> data) {
    if (data.empty()) {
        trace_.noteFailure([&] { return "the answer is empty"; });
        requestDidFail();
        return;
    }
    trace_.begin(*this, Step::Parse);
    const auto parse = [](const std::vector<uint8_t>& bytes) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return JSONDeserializer::deserializer()->deserializeAsDictionary(text);
    };
    if (data.size() <= kInlineParseBytes) {
        didFinishParsingAdData(parse(data)); // cheaper than the hop to the worker and back
        return;
    }
    // The worker owns the bytes and touches nothing else; an ad released before the result
    // arrives simply never hears of it.
    BackgroundTask::run([parse, bytes = std::move(data)] { return parse(bytes); }, weak_from_this(),
                        &AdNetAd::didFinishParsingAdData);
}

void AdNetAd::didFinishParsingAdData(const Value& answer) {
    if (state_ != AwaitingResponse) {
        return; // the load ended meanwhile
    }
    auto self = shared_from_this();
    trace_.endIf(*this, Step::Parse);
    publish([&](AdNetAdObserver& o) { o.adDidParseAnswer(*this, answer); });
    readAnswer(answer);
}

void AdNetAd::readAnswer(const Value& answer) {
    text_ = stringFor(answer, "text");
    action_ = stringFor(answer, "6");
    actionImageName_ = stringFor(answer, "18");
    if (!actionImageName_) {
        actionImageName_ = action_;
    }
    userString_ = stringFor(answer, "8");
    jsonpUrl_ = stringFor(answer, "jsonp_url");
    suggestionUrl_ = stringFor(answer, "suggestion_url");
    searchPlaceholder_ = stringFor(answer, "21");
    searchHelpURL_ = stringFor(answer, "22");

    std::optional<std::string> pictureURL;
    if (auto banner = stringFor(answer, "banner")) {
        pictureURL = *banner;
        medium_ = PictureBanner;
    } else if (auto path = stringFor(answer, "204"); path && path->starts_with('/')) {
        // Only a path: anything else after the host ("@other.host/...") would send the
        // request somewhere else.
        pictureURL = AdNetConfiguration::staticContentBaseURL() + *path;
        medium_ = ClassicAd;
    }
    if (answer.contains("20")) {
        medium_ = SearchAd;
    }

    if (auto url = stringFor(answer, "cpm_url"); url && !url->empty()) {
        accountingPixelUrl_ = url;
    }
    if (auto url = stringFor(answer, "tracking_pixel"); url && !url->empty()) {
        trackingPixelUrl_ = url;
    }

    if (!action_ || !jsonpUrl_) {
        trace_.noteFailure([&] { return answerProblem(answer, {"6", "jsonp_url"}); });
        requestDidFail();
        return;
    }

    if (Value markup = answer["markup"]; markup.isDictionary()) {
        markup_ = markup;
        loadFlexAd(markup);
        return;
    }

    if (!actionImageName_ || !pictureURL) {
        trace_.noteFailure([&] { return pictureProblem(answer); });
        requestDidFail();
        return;
    }
    if (!text_ && medium_ == ClassicAd) {
        trace_.noteFailure([&] {
            return AdNetAdObserver::keyProblem(answer, "text") + " (a classic ad needs its text)";
        });
        requestDidFail();
        return;
    }

    state_ = LoadingImages;
    trace_.begin(*this, Step::Pictures);
    addDownload(*pictureURL, std::string("userImage"), std::nullopt);
    if (state_ != LoadingImages) {
        return; // the picture's URL failed at once
    }
    loadActionIcon();
}

void AdNetAd::loadActionIcon() {
    auto cache = AdNetImageCache::sharedCache();
    if (!cache || !cache->imageIsInCache(*actionImageName_)) {
        downloadActionIcon();
        return;
    }
    // Kept decoded in memory for the file as it is: nothing to read or decode.
    if (auto icon = cache->rememberedImageNamed(*actionImageName_)) {
        actionImage_ = std::move(icon);
        return;
    }
    // Read and decoded on the background task like a downloaded icon (the file came from
    // outside once). A fresh file that no longer decodes is fetched again rather than shown
    // as nothing.
    ++pendingDecodes_;
    std::weak_ptr<AdNetAd> weakSelf = weak_from_this();
    BackgroundTask::run([cache, name = *actionImageName_] { return cache->fetchImageNamed(name); },
                        [weakSelf](std::shared_ptr<Image> icon) {
                            auto self = weakSelf.lock();
                            if (!self) {
                                return;
                            }
                            --self->pendingDecodes_;
                            if (self->state_ != LoadingImages) {
                                return; // the load ended meanwhile
                            }
                            if (!icon) {
                                self->downloadActionIcon();
                                return;
                            }
                            self->actionImage_ = std::move(icon);
                            if (self->activeDownloads_.empty() && self->pendingDecodes_ == 0) {
                                self->requestDidSucceed();
                            }
                        });
}

void AdNetAd::downloadActionIcon() {
    if (*actionImageName_ == "search") {
        return;
    }
    addDownload(AdNetConfiguration::staticContentBaseURL() + kActionIconPath + *actionImageName_ +
                    ".png",
                std::string("actionIcon"), std::nullopt);
}

void AdNetAd::loadFlexAd(const Value& markup) {
    state_ = LoadingFlexAd;
    trace_.begin(*this, Step::Assets);
    if (!flexAdMaker_) {
        trace_.noteFailure([] { return "flex ads cannot be shown here (no flex ad maker)"; });
        Log::line("AdNet: flex ads are not supported yet");
        requestDidFail();
        return;
    }
    Size size{320, 48};
    if (auto controller = adDelegate_.lock()) {
        size = controller->adSize();
    }
    auto made = flexAdMaker_(markup, weak_from_this(), delegate_, Rect(Point{}, size));
    if (!made) {
        trace_.noteFailure([] { return "the flex markup could not be made into a flex ad"; });
        requestDidFail();
        return;
    }
    // Stored before it starts: its outcome may come before buildFlexAd() returns, and must
    // find the flex ad in place (the controller shows its container view at once).
    flexAd_ = std::move(made);
    auto flexAd = flexAd_;
    flexAd->buildFlexAd();
}

void AdNetAd::flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>& flexAd) {
    if (state_ != LoadingFlexAd || !flexAd || flexAd != flexAd_) {
        return;
    }
    requestDidSucceed();
}

void AdNetAd::flexAd(const std::shared_ptr<AdNetFlexAdLoader>& flexAd, const Error& error) {
    if (state_ != LoadingFlexAd || !flexAd || flexAd != flexAd_) {
        return;
    }
    trace_.noteFailure([&] { return "flex ad: " + AdNetAdObserver::errorProblem(error); });
    requestDidFail();
}

void AdNetAd::requestDidSucceed() {
    auto self = shared_from_this();
    state_ = Ready;
    trace_.begin(*this, Step::FirstDrawing);
    publish([&](AdNetAdObserver& o) { o.adDidLoad(*this); });
    if (auto controller = adDelegate_.lock()) {
        controller->adDidLoad(self);
    }
}

void AdNetAd::requestDidFail() {
    auto self = shared_from_this();
    cancelAllDownloads();
    // A click report cancelled with the rest never answers: its hold goes (self keeps the ad
    // alive until this call returns).
    clickDownloads_.clear();
    clickHold_.reset();
    state_ = Failed;
    trace_.failed(*this);
    if (auto controller = adDelegate_.lock()) {
        controller->adDidFailToLoad(self);
    }
}

void AdNetAd::cancelAllDownloads() {
    auto downloads = std::move(activeDownloads_);
    activeDownloads_.clear();
    for (const auto& download : downloads) {
        download->cancel();
    }
}

// ---- Impression pixels ----

void AdNetAd::loadAccountingPixel() {
    if (accountingPixelLoaded_) {
        return;
    }
    accountingPixelLoaded_ = true;
    trace_.endIf(*this, Step::FirstDrawing);
    sendPixel(accountingPixelUrl_, "accountingPixel");
    sendPixel(trackingPixelUrl_, "trackingPixel");
}

void AdNetAd::sendPixel(const std::optional<std::string>& url, const char* identifier) {
    if (!url) {
        return;
    }
    auto self = shared_from_this();
    auto download = AdNetURLDownload::create();
    download->setIdentifier(std::string(identifier));
    download->setDelegate(std::weak_ptr<void>(self));
    // The operations hold the ad: it lives until its pixel has been sent, even when its
    // controller has let it go.
    AdNetURLDownload::Selector done = [self](const std::shared_ptr<AdNetURLDownload>& d) {
        self->pixelDownloadDidEnd(d);
    };
    download->setSuccessSelector(done);
    download->setFailureSelector(done);
    pixelDownloads_.insert(download);
    publish([&](AdNetAdObserver& o) { o.adDidSendPixel(*this, identifier, *url); });
    publish(
        [&](AdNetAdObserver& o) { o.adDidStartDownload(*this, *download, *url, std::nullopt); });
    download->loadContentsOfURLAtString(*url);
}

void AdNetAd::pixelDownloadDidEnd(const std::shared_ptr<AdNetURLDownload>& download) {
    // The answer does not matter. Dropping the operations ends the hold on the ad.
    publish([&](AdNetAdObserver& o) { o.adDownloadDidEnd(*this, *download, !download->error()); });
    download->cancel();
    download->setSuccessSelector(nullptr);
    download->setFailureSelector(nullptr);
    pixelDownloads_.erase(download);
}

// ---- Clicks ----

void AdNetAd::click() {
    click(Value());
}

void AdNetAd::click(const Value& data) {
    auto self = shared_from_this();
    state_ = Clicking;
    std::optional<std::vector<uint8_t>> body;
    if (data.isDictionary()) {
        try {
            std::string json = JSONSerializer::serializer()->serializeDictionary(data);
            body = std::vector<uint8_t>(json.begin(), json.end());
        } catch (const JSONSerializer::Exception&) {
            // Touches that cannot be written do not keep the click from being reported.
            body.reset();
        }
    }
    publish([&](AdNetAdObserver& o) {
        o.adDidSendClick(*this, jsonpUrl_.value_or(""),
                         body ? std::optional<std::string>(std::string(body->begin(), body->end()))
                              : std::nullopt);
    });
    // The ad lives until this click's answer or failure has been handled, whoever else lets
    // it go meanwhile; the click download's own deadline bounds the wait.
    clickHold_ = self;
    auto download = addDownload(jsonpUrl_.value_or(""), std::nullopt, std::move(body));
    if (activeDownloads_.count(download) != 0) {
        clickDownloads_.insert(download.get());
    } else if (clickDownloads_.empty()) {
        clickHold_.reset(); // it ended inside its start
    }
}

void AdNetAd::clickDownloadDidEnd(const AdNetURLDownload* download) {
    if (clickDownloads_.erase(download) != 0 && clickDownloads_.empty()) {
        clickHold_.reset();
    }
}

void AdNetAd::performClickWithData(const std::vector<uint8_t>& data) {
    if (data.empty()) {
        clickDidFail();
        return;
    }
    // Read on the background task (an answer comes from outside and may be large); the ad
    // lives until the answer has been carried out, as the click hold promised.
    readingClickAnswer_ = true;
    auto self = shared_from_this();
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data);
    BackgroundTask::run(
        [bytes] {
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            return JSONDeserializer::deserializer()->deserializeAsDictionary(text);
        },
        [self](Value response) {
            self->readingClickAnswer_ = false;
            if (self->state_ == Clicking) {
                self->clickDidSucceedWithResponse(response);
            }
        });
}

void AdNetAd::clickDidSucceedWithResponse(const Value& response) {
    auto self = shared_from_this();
    state_ = Ready;
    if (auto controller = adDelegate_.lock()) {
        controller->clickDidSucceed(self, response);
    }
}

void AdNetAd::clickDidFail() {
    auto self = shared_from_this();
    state_ = Ready;
    if (auto controller = adDelegate_.lock()) {
        controller->clickDidFail(self);
    }
}

std::string AdNetAd::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string downloads = "{(";
    bool first = true;
    for (const auto& download : activeDownloads_) {
        downloads += first ? "" : ", ";
        downloads += download->description();
        first = false;
    }
    downloads += ")}";
    return std::string("<AdNetAd ") + address + ": '" + text_.value_or("(null)") + "', '" +
           action_.value_or("(null)") + "', " + imageDescription(userImage_) + ", " +
           imageDescription(actionImage_) + ", " + downloads + ">";
}

void AdNetAd::setReadyContentForTesting(int medium, std::optional<std::string> text,
                                        std::shared_ptr<Image> userImage,
                                        std::shared_ptr<Image> actionImage) {
    medium_ = medium;
    text_ = std::move(text);
    userImage_ = std::move(userImage);
    actionImage_ = std::move(actionImage);
    state_ = Ready;
}

} // namespace zindle
