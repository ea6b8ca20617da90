/*
 * Turns flex markup into views and animations for one container view. viewsFromArray walks an
 * array of descriptions, picks a factory by the kind "t", then gives each resulting view its
 * background colour, click-animation role, animation group, tag and container. Page views recurse
 * into viewsFromArray with a nesting depth that caps how deep pages may go. Animation descriptions
 * become basic or keyframe animations, get the shared timing keys, and are gathered into one group
 * whose default duration is the latest end among them. The default text and background colours
 * live in one process-wide store filled lazily from the delegate.
 */
#include "adclient/render/AdNetFlexViewBuilder.h"

#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "adclient/render/AdNetFlexValueReader.h"
#include "adclient/render/AdNetGradientView.h"
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/AdNetLabelView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "adclient/render/AdNetPlainView.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace zindle {

namespace {

using Reader = AdNetFlexValueReader;

// The colours the flex ads of this process default to, fixed by their first use.
struct DefaultColors {
    std::optional<Color> primaryText;
    std::optional<Color> secondaryText;
    std::optional<Color> adBackground;
};

// One store for every builder in the process, so the first builder that needs a colour fixes it
// for all later ones, whatever their own delegates would answer; tests clear it with
// resetDefaultColorsForTesting.
DefaultColors& defaultColors() {
    static DefaultColors colors;
    return colors;
}

// The kind "t" of a view or animation description; none unless it is a string of a dictionary.
Value kindOf(const Value& description) {
    // Checked before indexing, so arrays, numbers and strings inside a description list come back
    // as no kind and are skipped by the callers.
    if (!description.isDictionary()) {
        return Value();
    }
    Value kind = description["t"];
    return kind.isString() ? kind : Value();
}

} // namespace

AdNetFlexViewBuilder::AdNetFlexViewBuilder(std::shared_ptr<AdNetFlexAdContainerView> containerView,
                                           std::weak_ptr<AdNetDelegate> adNetDelegate,
                                           AssetImages images)
    : containerView_(std::move(containerView)), adNetDelegate_(std::move(adNetDelegate)),
      images_(std::move(images)) {}

Color AdNetFlexViewBuilder::primaryTextColor() const {
    return defaultColor(defaultColors().primaryText, &AdNetDelegate::primaryTextColor,
                        Color::whiteColor());
}

Color AdNetFlexViewBuilder::secondaryTextColor() const {
    return defaultColor(defaultColors().secondaryText, &AdNetDelegate::secondaryTextColor,
                        Color::whiteColor());
}

Color AdNetFlexViewBuilder::adBackgroundColor() const {
    return defaultColor(defaultColors().adBackground, &AdNetDelegate::adBackgroundColor,
                        Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
}

Color AdNetFlexViewBuilder::defaultColor(std::optional<Color>& remembered,
                                         AdNetDelegateAnswer<Color> (AdNetDelegate::*ask)(),
                                         const Color& fallback) const {
    // Only an empty slot asks the delegate, so each colour is asked for at most once between
    // resets; a delegate already gone, or one with no answer, stores the fallback, which is then
    // kept even if a live delegate turns up later.
    if (!remembered) {
        auto delegate = adNetDelegate_.lock();
        remembered = delegate ? ((*delegate).*ask)().valueOr(fallback) : fallback;
    }
    return *remembered;
}

void AdNetFlexViewBuilder::resetDefaultColorsForTesting() {
    defaultColors() = DefaultColors();
}

// ---- Views ----

std::vector<std::shared_ptr<View>> AdNetFlexViewBuilder::viewsFromArray(const Value& array) const {
    // Top-level descriptions start at depth 0; each "p" kind below them adds one.
    return viewsFromArray(array, 0);
}

std::vector<std::shared_ptr<View>> AdNetFlexViewBuilder::viewsFromArray(const Value& array,
                                                                        int pageNesting) const {
    std::vector<std::shared_ptr<View>> views;
    if (!array.isArray()) {
        return views;
    }
    views.reserve(array.size());
    for (const Value& description : array.items()) {
        const Value kind = kindOf(description);
        // Descriptions without a string kind are skipped, as are unknown kinds (no branch matches
        // and view stays null) and factories returning null, so the result may be shorter than the
        // array.
        if (!kind.isString()) {
            continue;
        }
        // A missing or unreadable frame gives the zero rectangle.
        const Rect frame = Reader::rectWithValue(description["f"], Rect());
        const std::string_view t = kind.string();
        std::shared_ptr<View> view;
        if (t == "l") {
            view = labelFromDictionary(description, frame);
        } else if (t == "i") {
            view = imageViewFromDictionary(description, frame);
        } else if (t == "bg") {
            view = gradientViewFromDictionary(description, frame);
        } else if (t == "p") {
            // Depth example: a page view at top level is built at depth 1, a page view on one of
            // its pages at depth 2, and so on; with kMaximumPageNesting 4 the fifth level returns
            // null and is skipped.
            view = pagesViewFromDictionary(description, frame, pageNesting + 1);
        } else if (t == "P") {
            view = plainViewFromDictionary(description, frame);
        }
        if (!view) {
            continue;
        }
        // Only views implementing the flex protocol take an animation, a tag and the container;
        // other views still get a frame, a background colour and may become the click view.
        auto* flexView = dynamic_cast<AdNetFlexAdViewProtocol*>(view.get());
        // Overrides whatever background a factory set; a missing "bgc" gives clear.
        view->setBackgroundColor(
            Reader::colorWithValue(description["bgc"], Color::clear()).value_or(Color::clear()));
        // Only the presence of the key counts, not its value.
        if (description.contains("cav")) {
            containerView_->setClickAnimationView(view);
        }
        if (const Value animations = description["a"]; animations.isArray() && flexView) {
            // Group properties that are not a dictionary are passed as none, so the group takes
            // all timing defaults.
            const Value properties = description["ag"];
            flexView->setAnimation(animationGroupFromArray(
                animations, properties.isDictionary() ? properties : Value()));
        }
        if (const Value tag = description["ut"]; tag.isString() && flexView) {
            flexView->setUiTag(tag.str());
        }
        if (flexView) {
            // Every protocol view, paged content included, gets the same container.
            flexView->setContainerView(containerView_);
        }
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<AdNetLabelView> AdNetFlexViewBuilder::labelFromDictionary(const Value& description,
                                                                          const Rect& frame) const {
    auto label = std::make_shared<AdNetLabelView>(frame);
    label->setBackgroundColor(Color::clear());
    // A non-string "x" leaves the label's text as constructed.
    if (const Value text = description["x"]; text.isString()) {
        label->setText(text.str());
    }
    // The size defaults to the system font size; the reader saturates huge values to kNumberLimit.
    const float size = Reader::floatWithValue(description["fs"], Font::systemFontSize());
    std::shared_ptr<Font> font;
    if (const Value name = description["fn"]; name.isString()) {
        font = Font::fontWithName(name.string(), size);
    }
    // An unknown font name, or a missing "fn", falls back to the system font at the same size.
    if (!font) {
        font = Font::systemFontOfSize(size);
    }
    label->setFont(font);
    // Colour precedence: an explicit "fco" colour wins; otherwise "fc" equal to 1 picks the
    // secondary colour, and any other value, or none, the primary colour.
    if (auto color = Reader::colorWithValue(description["fco"], std::nullopt)) {
        label->setTextColor(*color);
    } else if (Reader::integerWithValue(description["fc"], 0) == 1) {
        label->setTextColor(secondaryTextColor());
    } else {
        label->setTextColor(primaryTextColor());
    }
    label->setAdjustsFontSizeToFitWidth(Reader::boolWithValue(description["afstfw"], true));
    label->setMinimumFontSize(Reader::floatWithValue(description["mfs"], 8.0f));
    // Clamped into the int range, e.g. -3 becomes 0 and 5e9 becomes the int maximum.
    const int64_t lines = Reader::integerWithValue(description["nol"], 1);
    label->setNumberOfLines(
        static_cast<int>(std::clamp<int64_t>(lines, 0, std::numeric_limits<int>::max())));
    return label;
}

std::shared_ptr<AdNetImageView>
AdNetFlexViewBuilder::imageViewFromDictionary(const Value& description, const Rect& frame) const {
    // The image name is in "$"; without it, or when the loader has no picture, the image view is
    // left out.
    const Value name = description["$"];
    if (!name.isString()) {
        return nullptr;
    }
    auto image = images_ ? images_(name.str()) : nullptr;
    if (!image) {
        return nullptr;
    }
    auto view = std::make_shared<AdNetImageView>(frame);
    view->setImage(std::move(image));
    // The bevel keys are read only when "b" is true; otherwise the view keeps its own bevel
    // settings.
    const bool beveled = Reader::boolWithValue(description["b"], false);
    view->setBeveled(beveled);
    if (beveled) {
        view->setBevelWidth(
            Reader::floatWithValue(description["bw"], AdNetImageView::kDefaultBevelWidth));
        view->setBevelRadius(
            Reader::floatWithValue(description["br"], AdNetImageView::kDefaultBevelRadius));
        view->setBevelCornerMeetingPoint(Reader::floatWithValue(
            description["bcmp"], AdNetImageView::kDefaultBevelCornerMeetingPoint));
        view->setBevelDarkColor(
            Reader::colorWithValue(description["bdc"], AdNetImageView::defaultBevelDarkColor())
                .value_or(AdNetImageView::defaultBevelDarkColor()));
        view->setBevelLightColor(
            Reader::colorWithValue(description["blc"], AdNetImageView::defaultBevelLightColor())
                .value_or(AdNetImageView::defaultBevelLightColor()));
    }
    return view;
}

std::shared_ptr<AdNetGradientView>
AdNetFlexViewBuilder::gradientViewFromDictionary(const Value& description,
                                                 const Rect& frame) const {
    // One key for both: a markup that gives "ia" sets the end point to it as well.
    const float initialAlpha =
        Reader::floatWithValue(description["ia"], AdNetGradientView::kDefaultInitialAlpha);
    const float endPointY =
        Reader::floatWithValue(description["ia"], AdNetGradientView::kDefaultEndPointY);
    // The delegate's background colour is asked for only when "bc" is missing or unreadable.
    const Color base =
        Reader::colorWithValue(description["bc"], std::nullopt).value_or(adBackgroundColor());
    return std::make_shared<AdNetGradientView>(frame, base, initialAlpha, endPointY);
}

std::shared_ptr<AdNetPagingScrollView>
AdNetFlexViewBuilder::pagesViewFromDictionary(const Value& description, const Rect& frame) const {
    // The public entry treats the view as the first page level, so its pages' own page views start
    // at depth 2.
    return pagesViewFromDictionary(description, frame, 1);
}

std::shared_ptr<AdNetPagingScrollView>
AdNetFlexViewBuilder::pagesViewFromDictionary(const Value& description, const Rect& frame,
                                              int pageNesting) const {
    if (pageNesting > kMaximumPageNesting) {
        return nullptr;
    }
    // Read before the presentation check; a missing or unreadable "ip" opens page 0.
    const int64_t initialPage = Reader::integerWithValue(description["ip"], 0);
    const Value presentation = description["pr"];
    // A missing or non-string "pr" passes like the code "s"; any other string yields no view.
    if (presentation.isString() && presentation.string() != "s") {
        return nullptr;
    }
    auto pages = AdNetPagingScrollView::create(frame, initialPage);
    const Value pageList = description["p"];
    // The page count is the array length, so elements that are not dictionaries still take a slot
    // and stay empty; content is added by the page's index i.
    const size_t count = pageList.isArray() ? pageList.size() : 0;
    // Pages are sized before any content is added; the container is passed weakly as the
    // responder.
    pages->setNumberOfPages(count, std::weak_ptr<Responder>(containerView_));
    for (size_t i = 0; i < count; ++i) {
        const Value page = pageList.at(i);
        if (!page.isDictionary()) {
            continue;
        }
        // Page content is built at this view's depth, so any page view inside it is one level
        // deeper.
        for (const auto& view : viewsFromArray(page["v"], pageNesting)) {
            pages->addContentSubview(view, i);
        }
    }
    return pages;
}

std::shared_ptr<AdNetPlainView>
AdNetFlexViewBuilder::plainViewFromDictionary(const Value&, const Rect& frame) const {
    return std::make_shared<AdNetPlainView>(frame);
}

// ---- Animations ----

namespace {

// The media timing keys every animation (and the group) shares.
void setTimingFromDictionary(Animation& animation, const Value& description,
                             float defaultDuration) {
    // Defaults: start at 0, no offset, one repetition, normal speed, no autoreverse, removed when
    // finished, fill mode removed; only the duration default differs by caller.
    animation.setBeginTime(Reader::floatWithValue(description["bt"], 0.0f));
    animation.setTimeOffset(Reader::floatWithValue(description["to"], 0.0f));
    animation.setRepeatCount(Reader::floatWithValue(description["rc"], 1.0f));
    animation.setDuration(Reader::floatWithValue(description["d"], defaultDuration));
    animation.setAutoreverses(Reader::boolWithValue(description["ar"], false));
    animation.setRemovedOnCompletion(Reader::boolWithValue(description["roc"], true));
    animation.setFillMode(Reader::fillModeWithValue(description["fm"], "r"));
    animation.setSpeed(Reader::floatWithValue(description["s"], 1.0f));
}

// A key time as it may be handed to the animation engine: finite.
double boundedKeyTime(double time) {
    // NaN becomes 0 and anything beyond plus or minus kNumberLimit is clamped, e.g. 3e12 becomes
    // 1e9.
    const double limit = Reader::kNumberLimit;
    if (std::isnan(time)) {
        return 0.0;
    }
    return std::clamp(time, -limit, limit);
}

} // namespace

std::shared_ptr<BasicAnimation>
AdNetFlexViewBuilder::basicAnimationFromDictionary(const Value& description) {
    // Both key path and value type must be strings, else no animation.
    const Value keyPath = description["kp"];
    const Value valueType = description["vt"];
    if (!keyPath.isString() || !valueType.isString()) {
        return nullptr;
    }
    auto animation = BasicAnimation::animationWithKeyPath(keyPath.str());
    // Missing values take the type's defaults, e.g. for "F" a missing "fv" gives 0.0 and a missing
    // "tv" 1.0; an unknown type code leaves both values empty but still returns an animation.
    animation->setFromValue(Reader::valueOfType(valueType.string(), description["fv"],
                                                &Reader::defaultAnimationFromValueWithValueType));
    animation->setToValue(Reader::valueOfType(valueType.string(), description["tv"],
                                              &Reader::defaultAnimationToValueWithValueType));
    // A missing or unknown timing code means linear.
    animation->setTimingFunction(Reader::timingFunctionWithValue(description["tf"], "l"));
    return animation;
}

std::shared_ptr<KeyframeAnimation>
AdNetFlexViewBuilder::keyframeAnimationFromDictionary(const Value& description) {
    const Value keyPath = description["kp"];
    const Value valueType = description["vt"];
    const Value values = description["vs"];
    if (!keyPath.isString() || !valueType.isString() || !values.isArray()) {
        return nullptr;
    }
    const size_t n = values.size();

    std::vector<double> keyTimes;
    const Value times = description["kt"];
    // Key times are optional; when present, every check below must pass or the whole animation is
    // refused. Example: three values with "kt" [0, 0.5, 1] pass; [0, 0.5] or [0.1, 0.5, 1] do not.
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
        // Only inner times can be out of range here, since the ends are exactly 0 and 1.
        for (double& time : keyTimes) {
            time = boundedKeyTime(time);
        }
    }

    std::vector<std::shared_ptr<const TimingFunction>> functions;
    const Value codes = description["tfs"];
    if (!codes.isNone()) {
        // Timing functions sit between frames, so n values need n - 1 codes, e.g. 3 values need 2;
        // n == 0 is refused before n - 1 would wrap around.
        if (!codes.isArray() || n == 0 || codes.size() != n - 1) {
            return nullptr;
        }
        functions.reserve(codes.size());
        for (const Value& code : codes.items()) {
            if (!code.isString()) {
                return nullptr;
            }
            // A string that is not a known code becomes linear, whereas a non-string element
            // refuses the animation.
            functions.push_back(Reader::timingFunctionWithValue(code, "l"));
        }
    }

    std::vector<AnimationValue> frames;
    frames.reserve(n);
    for (const Value& value : values.items()) {
        // Every frame takes the "to" defaults, so with a known type an unreadable element becomes
        // that default (1.0 for "F") and n frames result; an unknown type gives no value for any
        // element, leaving the list empty.
        AnimationValue frame = Reader::valueOfType(valueType.string(), value,
                                                   &Reader::defaultAnimationToValueWithValueType);
        if (hasValue(frame)) {
            frames.push_back(std::move(frame));
        }
    }

    auto animation = KeyframeAnimation::animationWithKeyPath(keyPath.str());
    animation->setValues(std::move(frames));
    // Key times and timing functions are set only when given, otherwise the animation keeps its
    // own.
    if (!times.isNone()) {
        animation->setKeyTimes(std::move(keyTimes));
    }
    if (!codes.isNone()) {
        animation->setTimingFunctions(std::move(functions));
    }
    return animation;
}

std::shared_ptr<AnimationGroup>
AdNetFlexViewBuilder::animationGroupFromArray(const Value& array, const Value& properties) {
    if (!array.isArray()) {
        return nullptr;
    }
    // Starting at 0 means animations that end before time 0 never bring the group below 0.
    float latestEnd = 0.0f;
    std::vector<std::shared_ptr<Animation>> animations;
    animations.reserve(array.size());
    for (const Value& description : array.items()) {
        const Value kind = kindOf(description);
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
        // Timing keys are applied after the factory, with 0.25 as each animation's default
        // duration.
        setTimingFromDictionary(*animation, description, 0.25f);
        // Each end is begin time plus offset plus duration times repetitions, divided by speed;
        // e.g. "bt" 0.5 with the 0.25 default duration, one repeat and speed 1 ends at 0.75.
        const double end = (animation->beginTime() + animation->timeOffset() +
                            animation->duration() * static_cast<double>(animation->repeatCount())) /
                           static_cast<double>(animation->speed());
        // Written as a negated comparison so that a NaN end also replaces latestEnd and reaches
        // the finiteness check below.
        if (!(static_cast<double>(latestEnd) > end)) {
            latestEnd = static_cast<float>(end);
        }
        animations.push_back(std::move(animation));
    }
    // A group with no usable animation is not built, so the view gets none.
    if (animations.empty()) {
        return nullptr;
    }
    // A zero speed or a huge repeat count would make the group endless or undefined: such a
    // length is kept within the bounds of every other markup number.
    if (!std::isfinite(latestEnd)) {
        latestEnd = std::isnan(latestEnd) ? 0.0f : std::copysign(Reader::kNumberLimit, latestEnd);
    }
    auto group = AnimationGroup::animation();
    group->setAnimations(std::move(animations));
    const Value groupProperties = properties.isDictionary() ? properties : Value();
    // The latest end becomes the group's default duration; a "d" in the group properties overrides
    // it.
    setTimingFromDictionary(*group, groupProperties, latestEnd);
    return group;
}

} // namespace zindle
