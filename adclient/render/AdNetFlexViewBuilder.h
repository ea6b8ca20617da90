#pragma once
// AdNetFlexViewBuilder: builds a flex ad's views and their animations from the markup's view
// descriptions, for one container view. A view description names its kind in "t" ("l" label,
// "i" image, "bg" gradient, "p" pages, "P" plain box), its frame in "f" and its background
// colour in "bgc"; "cav" makes it the view that pulses on a click, "a" and "ag" are its
// animations and "ut" the tag of its interaction history. An animation description names its
// kind in "t" ("B" basic, "K" keyframe) and carries the media timing keys.
//
//   AdNetFlexViewBuilder builder(container, appDelegate, [&](const std::string& name) {
//       return loader->imageForAsset(name);
//   });
//   for (const auto& view : builder.viewsFromArray(markup["v"])) container->addSubview(view);
//
// Paged views nest at most kMaximumPageNesting deep; image views whose asset has no picture
// are left out.

#include "adclient/core/AdNetDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class AdNetFlexAdContainerView;
class AdNetGradientView;
class AdNetImageView;
class AdNetLabelView;
class AdNetPagingScrollView;
class AdNetPlainView;

class AdNetFlexViewBuilder {
public:
    // The picture of an asset by name; none when there is none.
    using AssetImages = std::function<std::shared_ptr<Image>(const std::string& name)>;

    // A paged view inside this many others yields no view, so no markup exhausts the stack.
    static constexpr int kMaximumPageNesting = 4;

    // Views for the container (their click view, their responder for paging); the app
    // delegate, held weakly, is asked for the default colours.
    AdNetFlexViewBuilder(std::shared_ptr<AdNetFlexAdContainerView> containerView,
                         std::weak_ptr<AdNetDelegate> adNetDelegate, AssetImages images);

    // The colours the views default to: the app's answer to the operation of the same name,
    // or white, white and (0.443, 0.514, 0.631). Fixed for the process by the first use.
    Color primaryTextColor() const;
    Color secondaryTextColor() const;
    Color adBackgroundColor() const;
    static void resetDefaultColorsForTesting();

    // Views of an array of view descriptions, in order, skipping those that yield none.
    std::vector<std::shared_ptr<View>> viewsFromArray(const Value& array) const;
    // The factories; none when the description yields no view.
    std::shared_ptr<AdNetLabelView> labelFromDictionary(const Value& description,
                                                        const Rect& frame) const;
    std::shared_ptr<AdNetImageView> imageViewFromDictionary(const Value& description,
                                                            const Rect& frame) const;
    std::shared_ptr<AdNetGradientView> gradientViewFromDictionary(const Value& description,
                                                                  const Rect& frame) const;
    std::shared_ptr<AdNetPagingScrollView> pagesViewFromDictionary(const Value& description,
                                                                   const Rect& frame) const;
    std::shared_ptr<AdNetPlainView> plainViewFromDictionary(const Value& description,
                                                            const Rect& frame) const;

    // One group of the animation descriptions of a view, with the group properties (none or
    // a dictionary); none when no description yields an animation. By default the group
    // lasts until its last animation ends.
    static std::shared_ptr<AnimationGroup> animationGroupFromArray(const Value& array,
                                                                   const Value& properties);
    static std::shared_ptr<BasicAnimation> basicAnimationFromDictionary(const Value& description);
    static std::shared_ptr<KeyframeAnimation>
    keyframeAnimationFromDictionary(const Value& description);

private:
    // The remembered colour, else the delegate's answer to ask (the fallback when it has none),
    // remembered from then on.
    Color defaultColor(std::optional<Color>& remembered,
                       AdNetDelegateAnswer<Color> (AdNetDelegate::*ask)(),
                       const Color& fallback) const;
    std::vector<std::shared_ptr<View>> viewsFromArray(const Value& array, int pageNesting) const;
    std::shared_ptr<AdNetPagingScrollView>
    pagesViewFromDictionary(const Value& description, const Rect& frame, int pageNesting) const;

    std::shared_ptr<AdNetFlexAdContainerView> containerView_;
    std::weak_ptr<AdNetDelegate> adNetDelegate_;
    AssetImages images_;
};

} // namespace zindle
