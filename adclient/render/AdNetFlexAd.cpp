#include "adclient/render/AdNetFlexAd.h"

#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetGradientView.h"
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/AdNetLabelView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "adclient/render/AdNetPlainView.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <system_error>

namespace zindle {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t i) {
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    return i;
}

// The decimal number at the start of a text, the way text fields read one: white space, an
// optional sign, digits with an optional decimal point (at least one digit in all), and an
// optional exponent that counts only when it has digits. Whatever follows is ignored; no
// number gives 0. Words such as "inf" or "nan" and hexadecimal forms are no numbers. Too large
// a number gives an infinity, too small a one zero. Independent of the locale.
double scanLeadingDouble(std::string_view text) {
    const size_t n = text.size();
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    const size_t intStart = i;
    while (i < n && isDigit(text[i])) {
        ++i;
    }
    const size_t intEnd = i;
    size_t fracStart = i, fracEnd = i;
    if (i < n && text[i] == '.') {
        fracStart = ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
        }
        fracEnd = i;
    }
    if (intEnd == intStart && fracEnd == fracStart) {
        return 0.0;
    }
    size_t end = i;
    // The exponent saturates far beyond any double's range, so its arithmetic below cannot
    // overflow however many digits it has.
    constexpr int64_t kExponentCap = 1'000'000'000'000'000;
    int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool exponentNegative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) {
                if (exponent < kExponentCap) {
                    exponent = exponent * 10 + (text[j] - '0');
                }
                ++j;
            }
            if (exponentNegative) {
                exponent = -exponent;
            }
            end = j;
        }
    }

    double value = 0;
    const auto [ptr, ec] =
        std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal exponent of the first significant digit tells
        // which. Out of range needs a significant digit, so one is found.
        int64_t magnitude = 0;
        bool found = false;
        for (size_t k = intStart; k < intEnd && !found; ++k) {
            if (text[k] != '0') {
                magnitude = static_cast<int64_t>(intEnd - k);
                found = true;
            }
        }
        for (size_t k = fracStart; k < fracEnd && !found; ++k) {
            if (text[k] != '0') {
                magnitude = -static_cast<int64_t>(k - fracStart);
                found = true;
            }
        }
        value = found && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// The decimal integer at the start of a text: white space, an optional sign, digits; whatever
// follows (a decimal point, an exponent) is ignored. No digits give 0; too many saturate.
int64_t scanLeadingInteger(std::string_view text) {
    const size_t n = text.size();
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<int64_t>(magnitude);
    }
    return magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
}

// A number as markup may use it: NaN is none; the rest is held within the number limit.
std::optional<float> boundedFloat(double d) {
    if (std::isnan(d)) {
        return std::nullopt;
    }
    constexpr double limit = AdNetFlexAd::kNumberLimit;
    if (d > limit) {
        return AdNetFlexAd::kNumberLimit;
    }
    if (d < -limit) {
        return -AdNetFlexAd::kNumberLimit;
    }
    return static_cast<float>(d);
}

// The float value of one markup element: numbers and strings have one, other kinds none.
std::optional<float> floatValueOf(const Value& element) {
    if (element.isNumber()) {
        return boundedFloat(element.doubleValue());
    }
    if (element.isString()) {
        return boundedFloat(scanLeadingDouble(element.string()));
    }
    return std::nullopt;
}

// The float values of the first N elements of an array; none unless all N have one.
template <size_t N> std::optional<std::array<float, N>> floatsOf(const Value& value) {
    if (!value.isArray() || value.size() < N) {
        return std::nullopt;
    }
    std::array<float, N> floats{};
    for (size_t i = 0; i < N; ++i) {
        const auto f = floatValueOf(value.at(i));
        if (!f) {
            return std::nullopt;
        }
        floats[i] = *f;
    }
    return floats;
}

std::shared_ptr<const TimingFunction> timingFunctionForCode(std::string_view code) {
    if (code == "l") {
        return TimingFunction::linear();
    }
    if (code == "i") {
        return TimingFunction::easeIn();
    }
    if (code == "o") {
        return TimingFunction::easeOut();
    }
    if (code == "io") {
        return TimingFunction::easeInEaseOut();
    }
    return nullptr;
}

std::optional<FillMode> fillModeForCode(std::string_view code) {
    if (code == "r") {
        return FillMode::Removed;
    }
    if (code == "f") {
        return FillMode::Forwards;
    }
    if (code == "b") {
        return FillMode::Backwards;
    }
    if (code == "fb") {
        return FillMode::Both;
    }
    return std::nullopt;
}

// The record a boxed default holds, or the kind's own zero (identity for transforms).
template <class T> T unboxed(const AnimationValue& boxed) {
    const T* held = std::get_if<T>(&boxed);
    return held ? *held : T{};
}

// The defaults shared by the "from" and "to" providers, with the float default given.
AnimationValue defaultAnimationValue(std::string_view valueType, float floatDefault) {
    if (valueType == "F") {
        return floatDefault;
    }
    if (valueType == "R") {
        return Rect();
    }
    if (valueType == "P") {
        return Point{};
    }
    if (valueType == "S") {
        return Size{};
    }
    if (valueType == "AT") {
        return AffineTransform::identity();
    }
    if (valueType == "T3") {
        return Transform3D::identity();
    }
    return {};
}

} // namespace

Rect AdNetFlexAd::rectWithValue(const Value& value, Rect defaultValue) {
    const auto f = floatsOf<4>(value);
    return f ? Rect((*f)[0], (*f)[1], (*f)[2], (*f)[3]) : defaultValue;
}

Point AdNetFlexAd::pointWithValue(const Value& value, Point defaultValue) {
    const auto f = floatsOf<2>(value);
    return f ? Point{(*f)[0], (*f)[1]} : defaultValue;
}

Size AdNetFlexAd::sizeWithValue(const Value& value, Size defaultValue) {
    const auto f = floatsOf<2>(value);
    return f ? Size{(*f)[0], (*f)[1]} : defaultValue;
}

std::optional<Color> AdNetFlexAd::colorWithValue(const Value& value,
                                                 std::optional<Color> defaultValue) {
    const auto f = floatsOf<4>(value);
    return f ? std::optional<Color>(Color::rgba((*f)[0], (*f)[1], (*f)[2], (*f)[3])) : defaultValue;
}

AffineTransform AdNetFlexAd::affineTransformWithValue(const Value& value,
                                                      AffineTransform defaultValue) {
    const auto f = floatsOf<6>(value);
    if (!f) {
        return defaultValue;
    }
    const auto& m = *f;
    return AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

Transform3D AdNetFlexAd::transform3DWithValue(const Value& value, Transform3D defaultValue) {
    const auto f = floatsOf<16>(value);
    if (!f) {
        return defaultValue;
    }
    const auto& m = *f;
    return Transform3D{m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                       m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

float AdNetFlexAd::floatWithValue(const Value& value, float defaultValue) {
    return floatValueOf(value).value_or(defaultValue);
}

int64_t AdNetFlexAd::integerWithValue(const Value& value, int64_t defaultValue) {
    if (value.isString()) {
        return scanLeadingInteger(value.string());
    }
    if (!value.isNumber()) {
        return defaultValue;
    }
    const double d = value.doubleValue();
    // 2^63 is exact in a double; everything strictly between -2^63 - 1 and 2^63 truncates to
    // a value of the range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(d)) {
        return defaultValue;
    }
    if (d >= kTwoTo63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (d <= -kTwoTo63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(d);
}

bool AdNetFlexAd::boolWithValue(const Value& value, bool defaultValue) {
    if (value.isNumber()) {
        const double d = value.doubleValue();
        return std::isnan(d) ? defaultValue : d != 0;
    }
    if (!value.isString()) {
        return defaultValue;
    }
    const std::string_view text = value.string();
    size_t i = skipSpace(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::shared_ptr<const TimingFunction>
AdNetFlexAd::timingFunctionWithValue(const Value& value, std::string_view defaultValue) {
    if (value.isString()) {
        if (auto function = timingFunctionForCode(value.string())) {
            return function;
        }
    }
    if (auto function = timingFunctionForCode(defaultValue)) {
        return function;
    }
    return TimingFunction::linear();
}

FillMode AdNetFlexAd::fillModeWithValue(const Value& value, std::string_view defaultValue) {
    if (value.isString()) {
        if (const auto mode = fillModeForCode(value.string())) {
            return *mode;
        }
    }
    return fillModeForCode(defaultValue).value_or(FillMode::Removed);
}

AnimationValue AdNetFlexAd::valueOfType(std::string_view valueType, const Value& value,
                                        DefaultValueProvider defaultValueProvider) {
    // The provider is asked even for a code that turns out unknown.
    const AnimationValue boxedDefault =
        defaultValueProvider ? defaultValueProvider(valueType) : AnimationValue{};
    if (valueType == "F") {
        return floatWithValue(value, unboxed<float>(boxedDefault));
    }
    if (valueType == "R") {
        return rectWithValue(value, unboxed<Rect>(boxedDefault));
    }
    if (valueType == "P") {
        return pointWithValue(value, unboxed<Point>(boxedDefault));
    }
    if (valueType == "S") {
        return sizeWithValue(value, unboxed<Size>(boxedDefault));
    }
    if (valueType == "AT") {
        return affineTransformWithValue(value, unboxed<AffineTransform>(boxedDefault));
    }
    if (valueType == "T3") {
        return transform3DWithValue(value, unboxed<Transform3D>(boxedDefault));
    }
    return {};
}

AnimationValue AdNetFlexAd::defaultAnimationFromValueWithValueType(std::string_view valueType) {
    return defaultAnimationValue(valueType, 0.0f);
}

AnimationValue AdNetFlexAd::defaultAnimationToValueWithValueType(std::string_view valueType) {
    return defaultAnimationValue(valueType, 1.0f);
}

// ---- Loading ----

namespace {

// The colours the flex ads of this process default to, fixed by their first use.
struct DefaultColors {
    std::optional<Color> primaryText;
    std::optional<Color> secondaryText;
    std::optional<Color> adBackground;
};

DefaultColors& defaultColors() {
    static DefaultColors colors;
    return colors;
}

// Asset URLs come from outside: only web addresses are fetched.
bool isWebURL(std::string_view text) {
    auto url = URL::parse(text);
    if (!url) {
        return false;
    }
    std::string scheme = url->scheme();
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return (scheme == "http" || scheme == "https") && !url->host().empty();
}

} // namespace

std::shared_ptr<AdNetFlexAd> AdNetFlexAd::create(const Value& markup,
                                                 std::weak_ptr<AdNetFlexAdDelegate> delegate,
                                                 std::weak_ptr<AdNetDelegate> adNetDelegate,
                                                 const Rect& frame) {
    return std::make_shared<AdNetFlexAd>(Token{}, markup, std::move(delegate),
                                         std::move(adNetDelegate), frame);
}

AdNetFlexAd::AdNetFlexAd(Token, const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
                         std::weak_ptr<AdNetDelegate> adNetDelegate, const Rect& frame)
    : delegate_(std::move(delegate)), adNetDelegate_(std::move(adNetDelegate)),
      containerView_(std::make_shared<AdNetFlexAdContainerView>(frame)), decodedMarkup_(markup) {}

AdNetFlexAd::~AdNetFlexAd() {
    cancelDownloads();
}

AdNetFlexAdLoader::Maker AdNetFlexAd::maker() {
    return [](const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
              std::weak_ptr<AdNetDelegate> adNetDelegate,
              const Rect& frame) -> std::shared_ptr<AdNetFlexAdLoader> {
        return create(markup, std::move(delegate), std::move(adNetDelegate), frame);
    };
}

void AdNetFlexAd::buildFlexAd() {
    if (started_) {
        return;
    }
    started_ = true;
    auto self = shared_from_this();

    const Value assetList = decodedMarkup_["$"];
    if (!assetList.isNone() && !assetList.isDictionary()) {
        didFailWithError(Error(kErrorDomain, kErrorMalformedAssets, Value()));
        return;
    }

    // The container's settings come before any download: a download that fails at once
    // ends the loading, and nothing is done after the outcome.
    const Rect area = rectWithValue(decodedMarkup_["ta"], Rect());
    if (area.width() < kMinimumTouchableSide || area.height() < kMinimumTouchableSide) {
        containerView_->setTouchableArea(containerView_->bounds());
    } else {
        containerView_->setTouchableArea(area);
    }
    containerView_->setInitialTouchIgnoreDuration(floatWithValue(decodedMarkup_["itid"], 0.0f));
    containerView_->setUseCATransaction(boolWithValue(decodedMarkup_["ucat"], true));

    startingDownloads_ = true;
    const size_t count = assetList.isDictionary() ? assetList.size() : 0;
    size_t started = 0;
    for (size_t i = 0; i < count && started < kMaximumAssetCount && !finished_; ++i) {
        const Value description = assetList.valueAt(i);
        if (!description.isDictionary()) {
            continue;
        }
        const Value url = description["u"];
        if (!url.isString()) {
            continue;
        }
        if (!isWebURL(url.string())) {
            // Refused before it could start: the asset cannot be had, so neither can the ad.
            didFailWithError(Error(AdNetURLDownload::kErrorDomain,
                                   AdNetURLDownload::kErrorCannotConnect, Value()));
            break;
        }
        auto download = AdNetURLDownload::create();
        download->setDelegate(self, &AdNetFlexAd::downloadDidSucceed,
                              &AdNetFlexAd::downloadDidFail);
        download->setIdentifier(std::string(assetList.keyAt(i)));
        download->setSharedBodyBudget(assetBytesLeft_);
        // Tracked before it starts: one that fails inside its start must be found.
        downloads_.insert(download);
        ++started;
        download->loadContentsOfURLAtString(url.str());
    }
    startingDownloads_ = false;
    if (!finished_ && downloads_.empty() && pendingDecodes_ == 0) {
        assetsDidFinishLoading();
    }
}

void AdNetFlexAd::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& finished) {
    auto self = shared_from_this();
    std::shared_ptr<AdNetURLDownload> download = finished;
    if (finished_ || downloads_.erase(download) == 0) {
        download->cancel();
        return;
    }
    std::vector<uint8_t> bytes = download->takeData();
    const std::optional<std::string> name = download->identifier();
    download->cancel();
    if (const auto size = Image::decodableSize(std::span<const uint8_t>(bytes))) {
        downloadedPixels_ += size->pixels();
    }
    if (auto error = pixelBudgetError()) {
        didFailWithError(*error);
        return;
    }
    if (name) {
        decodeAsset(*name, std::move(bytes));
    }
    if (downloads_.empty() && pendingDecodes_ == 0 && !startingDownloads_) {
        assetsDidFinishLoading();
    }
}

void AdNetFlexAd::decodeAsset(const std::string& name, std::vector<uint8_t> bytes) {
    ++pendingDecodes_;
    std::weak_ptr<AdNetFlexAd> weakSelf = weak_from_this();
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    BackgroundTask::run(
        [shared] { return Image::imageWithData(std::span<const uint8_t>(*shared)); },
        [weakSelf, name](std::shared_ptr<Image> image) {
            auto self = weakSelf.lock();
            if (!self || self->finished_) {
                return; // the ad failed or went meanwhile
            }
            --self->pendingDecodes_;
            self->decodedImages_[name] = std::move(image);
            if (self->downloads_.empty() && self->pendingDecodes_ == 0 &&
                !self->startingDownloads_) {
                self->assetsDidFinishLoading();
            }
        });
}

void AdNetFlexAd::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& failed) {
    auto self = shared_from_this();
    std::shared_ptr<AdNetURLDownload> download = failed;
    if (finished_ || downloads_.erase(download) == 0) {
        download->cancel();
        return;
    }
    const Error error = download->error().value_or(
        Error(AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorConnectionFailed, Value()));
    download->cancel();
    didFailWithError(error);
}

void AdNetFlexAd::assetsDidFinishLoading() {
    if (finished_) {
        return;
    }
    auto self = shared_from_this();
    if (auto error = pixelBudgetError()) {
        didFailWithError(*error);
        return;
    }
    // Nothing may report again while the views are built.
    finished_ = true;
    cancelDownloads();
    for (const auto& view : viewsFromArray(decodedMarkup_["v"])) {
        containerView_->addSubview(view);
    }
    dropLoadingState();
    if (auto delegate = delegate_.lock()) {
        delegate->flexAdDidLoad(self);
    }
}

void AdNetFlexAd::didFailWithError(const Error& error) {
    if (finished_) {
        return;
    }
    auto self = shared_from_this();
    finished_ = true;
    cancelDownloads();
    dropLoadingState();
    if (auto delegate = delegate_.lock()) {
        delegate->flexAd(self, error);
    }
}

std::optional<Error> AdNetFlexAd::pixelBudgetError() const {
    int64_t pixels = downloadedPixels_;
    for (const auto& [name, bytes] : assets_) {
        if (const auto size = Image::decodableSize(std::span<const uint8_t>(bytes))) {
            pixels += size->pixels();
        }
    }
    if (pixels <= kMaximumPixels) {
        return std::nullopt;
    }
    return Error::withDescription(kErrorDomain, kErrorTooManyPixels,
                                  "the pictures of the ad's assets hold " + std::to_string(pixels) +
                                      " pixels, more than the " + std::to_string(kMaximumPixels) +
                                      " an ad may show");
}

void AdNetFlexAd::cancelDownloads() {
    auto downloads = std::move(downloads_);
    downloads_.clear();
    for (const auto& download : downloads) {
        download->cancel();
    }
}

void AdNetFlexAd::dropLoadingState() {
    assets_.clear();
    decodedImages_.clear();
    decodedMarkup_ = Value();
}

Color AdNetFlexAd::primaryTextColor() const {
    return defaultColor(defaultColors().primaryText, &AdNetDelegate::primaryTextColor,
                        Color::whiteColor());
}

Color AdNetFlexAd::secondaryTextColor() const {
    return defaultColor(defaultColors().secondaryText, &AdNetDelegate::secondaryTextColor,
                        Color::whiteColor());
}

Color AdNetFlexAd::adBackgroundColor() const {
    return defaultColor(defaultColors().adBackground, &AdNetDelegate::adBackgroundColor,
                        Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
}

Color AdNetFlexAd::defaultColor(std::optional<Color>& remembered,
                                AdNetDelegateAnswer<Color> (AdNetDelegate::*ask)(),
                                const Color& fallback) const {
    if (!remembered) {
        auto delegate = adNetDelegate_.lock();
        remembered = delegate ? ((*delegate).*ask)().valueOr(fallback) : fallback;
    }
    return *remembered;
}

void AdNetFlexAd::resetDefaultColorsForTesting() {
    defaultColors() = DefaultColors();
}

// ---- Views ----

std::vector<std::shared_ptr<View>> AdNetFlexAd::viewsFromArray(const Value& array) {
    return viewsFromArray(array, 0);
}

std::vector<std::shared_ptr<View>> AdNetFlexAd::viewsFromArray(const Value& array,
                                                               int pageNesting) {
    std::vector<std::shared_ptr<View>> views;
    if (!array.isArray()) {
        return views;
    }
    views.reserve(array.size());
    for (const Value& description : array.items()) {
        if (!description.isDictionary()) {
            continue;
        }
        const Value kind = description["t"];
        if (!kind.isString()) {
            continue;
        }
        const Rect frame = rectWithValue(description["f"], Rect());
        const std::string_view t = kind.string();
        std::shared_ptr<View> view;
        if (t == "l") {
            view = labelFromDictionary(description, frame);
        } else if (t == "i") {
            view = imageViewFromDictionary(description, frame);
        } else if (t == "bg") {
            view = gradientViewFromDictionary(description, frame);
        } else if (t == "p") {
            view = pagesViewFromDictionary(description, frame, pageNesting + 1);
        } else if (t == "P") {
            view = plainViewFromDictionary(description, frame);
        }
        if (!view) {
            continue;
        }
        auto* flexView = dynamic_cast<AdNetFlexAdViewProtocol*>(view.get());
        view->setBackgroundColor(
            colorWithValue(description["bgc"], Color::clear()).value_or(Color::clear()));
        if (description.contains("cav")) {
            containerView_->setClickAnimationView(view);
        }
        if (const Value animations = description["a"]; animations.isArray() && flexView) {
            const Value properties = description["ag"];
            flexView->setAnimation(animationGroupFromArray(
                animations, properties.isDictionary() ? properties : Value()));
        }
        if (const Value tag = description["ut"]; tag.isString() && flexView) {
            flexView->setUiTag(tag.str());
        }
        if (flexView) {
            flexView->setContainerView(containerView_);
        }
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<AdNetLabelView> AdNetFlexAd::labelFromDictionary(const Value& description,
                                                                 const Rect& frame) const {
    auto label = std::make_shared<AdNetLabelView>(frame);
    label->setBackgroundColor(Color::clear());
    if (const Value text = description["x"]; text.isString()) {
        label->setText(text.str());
    }
    const float size = floatWithValue(description["fs"], Font::systemFontSize());
    std::shared_ptr<Font> font;
    if (const Value name = description["fn"]; name.isString()) {
        font = Font::fontWithName(name.string(), size);
    }
    if (!font) {
        font = Font::systemFontOfSize(size);
    }
    label->setFont(font);
    if (auto color = colorWithValue(description["fco"], std::nullopt)) {
        label->setTextColor(*color);
    } else if (integerWithValue(description["fc"], 0) == 1) {
        label->setTextColor(secondaryTextColor());
    } else {
        label->setTextColor(primaryTextColor());
    }
    label->setAdjustsFontSizeToFitWidth(boolWithValue(description["afstfw"], true));
    label->setMinimumFontSize(floatWithValue(description["mfs"], 8.0f));
    const int64_t lines = integerWithValue(description["nol"], 1);
    label->setNumberOfLines(
        static_cast<int>(std::clamp<int64_t>(lines, 0, std::numeric_limits<int>::max())));
    return label;
}

std::shared_ptr<Image> AdNetFlexAd::imageForAsset(const std::string& name) {
    if (auto decoded = decodedImages_.find(name); decoded != decodedImages_.end()) {
        return decoded->second;
    }
    std::shared_ptr<Image> image;
    if (auto bytes = assets_.find(name); bytes != assets_.end()) {
        image = Image::imageWithData(std::span<const uint8_t>(bytes->second));
    }
    decodedImages_[name] = image;
    return image;
}

std::shared_ptr<AdNetImageView> AdNetFlexAd::imageViewFromDictionary(const Value& description,
                                                                     const Rect& frame) {
    const Value name = description["$"];
    if (!name.isString()) {
        return nullptr;
    }
    auto image = imageForAsset(name.str());
    if (!image) {
        return nullptr;
    }
    auto view = std::make_shared<AdNetImageView>(frame);
    view->setImage(std::move(image));
    const bool beveled = boolWithValue(description["b"], false);
    view->setBeveled(beveled);
    if (beveled) {
        view->setBevelWidth(floatWithValue(description["bw"], AdNetImageView::kDefaultBevelWidth));
        view->setBevelRadius(
            floatWithValue(description["br"], AdNetImageView::kDefaultBevelRadius));
        view->setBevelCornerMeetingPoint(
            floatWithValue(description["bcmp"], AdNetImageView::kDefaultBevelCornerMeetingPoint));
        view->setBevelDarkColor(
            colorWithValue(description["bdc"], AdNetImageView::defaultBevelDarkColor())
                .value_or(AdNetImageView::defaultBevelDarkColor()));
        view->setBevelLightColor(
            colorWithValue(description["blc"], AdNetImageView::defaultBevelLightColor())
                .value_or(AdNetImageView::defaultBevelLightColor()));
    }
    return view;
}

std::shared_ptr<AdNetGradientView>
AdNetFlexAd::gradientViewFromDictionary(const Value& description, const Rect& frame) const {
    // One key for both: a markup that gives "ia" sets the end point to it as well.
    const float initialAlpha =
        floatWithValue(description["ia"], AdNetGradientView::kDefaultInitialAlpha);
    const float endPointY = floatWithValue(description["ia"], AdNetGradientView::kDefaultEndPointY);
    const Color base =
        colorWithValue(description["bc"], std::nullopt).value_or(adBackgroundColor());
    return std::make_shared<AdNetGradientView>(frame, base, initialAlpha, endPointY);
}

std::shared_ptr<AdNetPagingScrollView>
AdNetFlexAd::pagesViewFromDictionary(const Value& description, const Rect& frame) {
    return pagesViewFromDictionary(description, frame, 1);
}

std::shared_ptr<AdNetPagingScrollView>
AdNetFlexAd::pagesViewFromDictionary(const Value& description, const Rect& frame, int pageNesting) {
    if (pageNesting > kMaximumPageNesting) {
        return nullptr;
    }
    const int64_t initialPage = integerWithValue(description["ip"], 0);
    const Value presentation = description["pr"];
    if (presentation.isString() && presentation.string() != "s") {
        return nullptr;
    }
    auto pages = AdNetPagingScrollView::create(frame, initialPage);
    const Value pageList = description["p"];
    const size_t count = pageList.isArray() ? pageList.size() : 0;
    pages->setNumberOfPages(count, std::weak_ptr<Responder>(containerView_));
    for (size_t i = 0; i < count; ++i) {
        const Value page = pageList.at(i);
        if (!page.isDictionary()) {
            continue;
        }
        for (const auto& view : viewsFromArray(page["v"], pageNesting)) {
            pages->addContentSubview(view, i);
        }
    }
    return pages;
}

std::shared_ptr<AdNetPlainView> AdNetFlexAd::plainViewFromDictionary(const Value&,
                                                                     const Rect& frame) const {
    return std::make_shared<AdNetPlainView>(frame);
}

// ---- Animations ----

namespace {

// The media timing keys every animation (and the group) shares.
void setTimingFromDictionary(Animation& animation, const Value& description,
                             float defaultDuration) {
    animation.setBeginTime(AdNetFlexAd::floatWithValue(description["bt"], 0.0f));
    animation.setTimeOffset(AdNetFlexAd::floatWithValue(description["to"], 0.0f));
    animation.setRepeatCount(AdNetFlexAd::floatWithValue(description["rc"], 1.0f));
    animation.setDuration(AdNetFlexAd::floatWithValue(description["d"], defaultDuration));
    animation.setAutoreverses(AdNetFlexAd::boolWithValue(description["ar"], false));
    animation.setRemovedOnCompletion(AdNetFlexAd::boolWithValue(description["roc"], true));
    animation.setFillMode(AdNetFlexAd::fillModeWithValue(description["fm"], "r"));
    animation.setSpeed(AdNetFlexAd::floatWithValue(description["s"], 1.0f));
}

// A key time as it may be handed to the animation engine: finite.
double boundedKeyTime(double time) {
    const double limit = AdNetFlexAd::kNumberLimit;
    if (std::isnan(time)) {
        return 0.0;
    }
    return std::clamp(time, -limit, limit);
}

} // namespace

std::shared_ptr<BasicAnimation>
AdNetFlexAd::basicAnimationFromDictionary(const Value& description) {
    const Value keyPath = description["kp"];
    const Value valueType = description["vt"];
    if (!keyPath.isString() || !valueType.isString()) {
        return nullptr;
    }
    auto animation = BasicAnimation::animationWithKeyPath(keyPath.str());
    animation->setFromValue(valueOfType(valueType.string(), description["fv"],
                                        &defaultAnimationFromValueWithValueType));
    animation->setToValue(
        valueOfType(valueType.string(), description["tv"], &defaultAnimationToValueWithValueType));
    animation->setTimingFunction(timingFunctionWithValue(description["tf"], "l"));
    return animation;
}

std::shared_ptr<KeyframeAnimation>
AdNetFlexAd::keyframeAnimationFromDictionary(const Value& description) {
    const Value keyPath = description["kp"];
    const Value valueType = description["vt"];
    const Value values = description["vs"];
    if (!keyPath.isString() || !valueType.isString() || !values.isArray()) {
        return nullptr;
    }
    const size_t n = values.size();

    std::vector<double> keyTimes;
    const Value times = description["kt"];
    if (!times.isNone()) {
        // One per value, from exactly 0 to exactly 1; an empty list is malformed too.
        if (!times.isArray() || times.size() != n || n == 0) {
            return nullptr;
        }
        keyTimes.reserve(n);
        for (const Value& time : times.items()) {
            if (!time.isNumber()) {
                return nullptr;
            }
            keyTimes.push_back(time.doubleValue());
        }
        if (keyTimes.front() != 0.0 || keyTimes.back() != 1.0) {
            return nullptr;
        }
        for (double& time : keyTimes) {
            time = boundedKeyTime(time);
        }
    }

    std::vector<std::shared_ptr<const TimingFunction>> functions;
    const Value codes = description["tfs"];
    if (!codes.isNone()) {
        if (!codes.isArray() || n == 0 || codes.size() != n - 1) {
            return nullptr;
        }
        functions.reserve(codes.size());
        for (const Value& code : codes.items()) {
            if (!code.isString()) {
                return nullptr;
            }
            functions.push_back(timingFunctionWithValue(code, "l"));
        }
    }

    std::vector<AnimationValue> frames;
    frames.reserve(n);
    for (const Value& value : values.items()) {
        AnimationValue frame =
            valueOfType(valueType.string(), value, &defaultAnimationToValueWithValueType);
        if (hasValue(frame)) {
            frames.push_back(std::move(frame));
        }
    }

    auto animation = KeyframeAnimation::animationWithKeyPath(keyPath.str());
    animation->setValues(std::move(frames));
    if (!times.isNone()) {
        animation->setKeyTimes(std::move(keyTimes));
    }
    if (!codes.isNone()) {
        animation->setTimingFunctions(std::move(functions));
    }
    return animation;
}

std::shared_ptr<AnimationGroup> AdNetFlexAd::animationGroupFromArray(const Value& array,
                                                                     const Value& properties) {
    if (!array.isArray()) {
        return nullptr;
    }
    float latestEnd = 0.0f;
    std::vector<std::shared_ptr<Animation>> animations;
    animations.reserve(array.size());
    for (const Value& description : array.items()) {
        if (!description.isDictionary()) {
            continue;
        }
        const Value kind = description["t"];
        if (!kind.isString()) {
            continue;
        }
        std::shared_ptr<Animation> animation;
        if (kind.string() == "B") {
            animation = basicAnimationFromDictionary(description);
        } else if (kind.string() == "K") {
            animation = keyframeAnimationFromDictionary(description);
        }
        if (!animation) {
            continue;
        }
        setTimingFromDictionary(*animation, description, 0.25f);
        const double end = (animation->beginTime() + animation->timeOffset() +
                            animation->duration() * static_cast<double>(animation->repeatCount())) /
                           static_cast<double>(animation->speed());
        if (!(static_cast<double>(latestEnd) > end)) {
            latestEnd = static_cast<float>(end);
        }
        animations.push_back(std::move(animation));
    }
    if (animations.empty()) {
        return nullptr;
    }
    // A zero speed or a huge repeat count would make the group endless or undefined: such a
    // length is kept within the bounds of every other markup number.
    if (!std::isfinite(latestEnd)) {
        latestEnd = std::isnan(latestEnd) ? 0.0f : std::copysign(kNumberLimit, latestEnd);
    }
    auto group = AnimationGroup::animation();
    group->setAnimations(std::move(animations));
    const Value groupProperties = properties.isDictionary() ? properties : Value();
    setTimingFromDictionary(*group, groupProperties, latestEnd);
    return group;
}

} // namespace zindle
