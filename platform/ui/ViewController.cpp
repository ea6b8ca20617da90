/*
 * Loads a controller's root view lazily and keeps the view's link back to its controller in step.
 * view() runs loadView() and then viewDidLoad() the first time. setView() moves the back pointer
 * from the old view to the new one. A memory warning drops a view that has no superview, so the
 * next view() call builds it again.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace zindle {

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        // If an overriding loadView set no view, a plain one filling the application frame is
        // installed, so viewDidLoad runs with a view in place.
        if (!view_) {
            setView(std::make_shared<View>(Screen::mainScreen()->applicationFrame()));
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view's back pointer is cleared only if it still points here, so a view already
    // handed to another controller keeps that controller.
    if (view_ && view_->viewController().get() == this) {
        view_->setViewController({});
    }
    view_ = std::move(view);
    if (view_) {
        view_->setViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    }
}

void ViewController::loadView() {
    auto root = std::make_shared<View>(Screen::mainScreen()->applicationFrame());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(root);
}

void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->superview()) {
        setView(nullptr);
        viewDidUnload();
    }
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

} // namespace zindle
