#pragma once
// BarButtonItem: one entry of a toolbar or a navigation bar: a system item (done, flexible or
// fixed space, action, refresh, stop), a title, or a picture (with an optional second one
// for the disabled state). It is no view: the bar that shows it makes a button for it and
// sends the item's action when that button is tapped while the item is enabled. The action
// is usually built from a weak target, so it does nothing once the target is gone.
//
//   auto reload = std::make_shared<BarButtonItem>(BarButtonSystemItem::Refresh);
//   reload->setTarget<WebView>(webView, &WebView::reload);
//   toolbar->setItems({back, flexible, reload});

#include "platform/graphics/Image.h"
#include "platform/ui/BarList.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

enum class BarButtonSystemItem {
    Done = 0,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Action = 9,
    Refresh = 13,
    Stop = 14
};

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    explicit BarButtonItem(BarButtonSystemItem systemItem, Action action = nullptr);
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = nullptr);
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action = nullptr);
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    // The action; replaced by each call.
    void setAction(Action action) { action_ = std::move(action); }
    template <class T> void setTarget(std::weak_ptr<T> target, void (T::*method)(BarButtonItem&)) {
        setAction([target, method](BarButtonItem& sender) {
            if (auto strong = target.lock()) {
                ((*strong).*method)(sender);
            }
        });
    }
    template <class T> void setTarget(std::weak_ptr<T> target, void (T::*method)()) {
        setAction([target, method](BarButtonItem&) {
            if (auto strong = target.lock()) {
                ((*strong).*method)();
            }
        });
    }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action when the item is enabled and not a space; answers whether it ran.
    bool sendAction();

    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    bool isSpace() const { return isFlexibleSpace() || isFixedSpace(); }
    // What the item is, for the view-tree dump: "done", "flexibleSpace", "fixedSpace",
    // "action", "refresh", "stop", "title" or "image".
    std::string kind() const;
    // The item as a dictionary: "kind", "title", "enabled" (and "width" when set).
    Value describe() const;

    // The title shown: the given one, or "Done" for the done item.
    std::string title() const;
    void setTitle(std::string title);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    // Shown instead of the image while the item is disabled (else the image, faded).
    std::shared_ptr<Image> disabledImage() const { return disabledImage_; }
    void setDisabledImage(std::shared_ptr<Image> image);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // A fixed space's width, or a button's width instead of its natural one (0: natural).
    float width() const { return width_; }
    void setWidth(float width);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Bars that show the item are laid out again when it changes (held weakly).
    void addBar(const std::shared_ptr<View>& bar);

private:
    void changed();

    std::optional<BarButtonSystemItem> systemItem_;
    std::string title_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> disabledImage_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    float width_ = 0;
    int tag_ = 0;
    Action action_;
    BarList bars_;
};

} // namespace zindle
