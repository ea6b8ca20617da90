#pragma once
// AdNetSearchBar: the bar at the top of the search screen, in the banner's place. It is a thin
// composite: a picture of the ad's tile at the left (over the bar's own background stretched
// across the whole width) and a real platform search bar filling the rest, to which it
// forwards the delegate, the texts, the cancel button and the first responder role.
//
//   auto bar = AdNetSearchBar::create(Rect(0, 0, 480, 48), ad->userImage(), BarStyle::Default,
//                                     std::nullopt);
//   bar->setDelegate(weakSelf);
//   bar->setPlaceholder("Search for answers");
//   bar->becomeFirstResponder();
//
// tileImageViewWithFrame() also makes the left part of the search ad's banner picture.

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class ImageView;

class AdNetSearchBar : public View {
    struct Token {};

public:
    // The tile picture (when there is a tile image) and the platform bar right of it, in the
    // bar style and tint (none: the platform's).
    static std::shared_ptr<AdNetSearchBar> create(const Rect& frame,
                                                  const std::shared_ptr<Image>& tileImage,
                                                  BarStyle barStyle,
                                                  std::optional<Color> tintColor);
    AdNetSearchBar(Token, const Rect& frame);

    std::string className() const override { return "AdNetSearchBar"; }

    // The picture of the tile strip: the bar's left background column repeated across the
    // frame's width, the tile drawn in its tile rectangle; an image view with that frame.
    static std::shared_ptr<ImageView> tileImageViewWithFrame(const Rect& frame,
                                                             const std::shared_ptr<Image>& image,
                                                             SearchBar& searchBar);

    // The parts: the tile picture (none without a tile image) and the platform bar.
    const std::shared_ptr<ImageView>& tileImageView() const { return tileImageView_; }
    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }

    // Forwarded to the platform bar.
    std::shared_ptr<SearchBarDelegate> delegate() const { return searchBar_->delegate(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) {
        searchBar_->setDelegate(std::move(delegate));
    }
    const std::string& text() const { return searchBar_->text(); }
    void setText(std::string text) { searchBar_->setText(std::move(text)); }
    const std::string& placeholder() const { return searchBar_->placeholder(); }
    void setPlaceholder(std::string placeholder) {
        searchBar_->setPlaceholder(std::move(placeholder));
    }
    void setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows); }
    bool becomeFirstResponder() { return searchBar_->becomeFirstResponder(); }
    bool resignFirstResponder() { return searchBar_->resignFirstResponder(); }

    bool canBecomeFirstResponder() const override { return true; }
    // Made first responder as a whole, the bar hands the role to the platform bar inside.
    void didBecomeFirstResponder() override;

private:
    void setUp(const std::shared_ptr<Image>& tileImage, BarStyle barStyle,
               std::optional<Color> tintColor);

    std::shared_ptr<ImageView> tileImageView_;
    std::shared_ptr<SearchBar> searchBar_;
};

} // namespace zindle
