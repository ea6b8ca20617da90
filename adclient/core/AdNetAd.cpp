// Skeleton: accessors and test set-up only; the request and response sides are being written.
#include "adclient/core/AdNetAd.h"

namespace zindle {

std::shared_ptr<AdNetAd> AdNetAd::create(int format) {
    return std::make_shared<AdNetAd>(Token{}, format);
}

AdNetAd::AdNetAd(Token, int format) : format_(format) {}

AdNetAd::~AdNetAd() = default;

const std::vector<std::string>& AdNetAd::browserIconNames() {
    static const std::vector<std::string> names{"back", "back_disable", "forward",
                                                "forward_disable"};
    return names;
}

Color AdNetAd::backgroundColor() const {
    auto delegate = delegate_.lock();
    auto answer =
        delegate ? delegate->adBackgroundColor() : AdNetDelegateAnswer<Color>::notImplemented();
    return answer.valueOr(Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
}

Color AdNetAd::textColor() const {
    auto delegate = delegate_.lock();
    auto answer =
        delegate ? delegate->primaryTextColor() : AdNetDelegateAnswer<Color>::notImplemented();
    return answer.valueOr(Color::whiteColor());
}

int AdNetAd::spinnerStyle() const {
    auto delegate = delegate_.lock();
    auto answer =
        delegate ? delegate->useGraySpinner() : AdNetDelegateAnswer<bool>::notImplemented();
    return answer.valueOr(false) ? GraySpinner : WhiteSpinner;
}

void AdNetAd::request() {}
void AdNetAd::loadBrowserIcons() {}
void AdNetAd::browserIconsDidFinishLoading() {}
void AdNetAd::requestAdFromServer() {}
std::optional<std::vector<std::pair<std::string, std::string>>> AdNetAd::buildParams() {
    return std::nullopt;
}
std::vector<std::pair<std::string, std::string>> AdNetAd::userDemographicInfo() {
    return {};
}
std::string
AdNetAd::queryStringFromDictionary(const std::vector<std::pair<std::string, std::string>>&) {
    return {};
}
void AdNetAd::addDownload(const std::string&, std::optional<std::string>,
                          std::optional<std::vector<uint8_t>>) {}
void AdNetAd::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>&) {}
void AdNetAd::downloadDidFail(const std::shared_ptr<AdNetURLDownload>&) {}
void AdNetAd::loadAdWithData(std::vector<uint8_t>) {}
void AdNetAd::didFinishParsingAdData(const Value&) {}
void AdNetAd::requestDidSucceed() {}
void AdNetAd::requestDidFail() {}
void AdNetAd::loadAccountingPixel() {
    accountingPixelLoaded_ = true;
}
void AdNetAd::click() {}
void AdNetAd::click(const Value&) {}
void AdNetAd::performClickWithData(const std::vector<uint8_t>&) {}
void AdNetAd::clickDidSucceedWithResponse(const Value&) {}
void AdNetAd::clickDidFail() {}
std::string AdNetAd::description() const {
    return "<AdNetAd>";
}
void AdNetAd::sendPixel(const std::optional<std::string>&, const char*) {}
void AdNetAd::cancelAllDownloads() {}
std::shared_ptr<AdNetURLDownload>
AdNetAd::takeDownload(const std::shared_ptr<AdNetURLDownload>& d) {
    return d;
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
