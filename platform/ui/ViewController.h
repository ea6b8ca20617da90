#pragma once
// ViewController: manages one screen's root view. The view is made on first use of view():
// loadView() (a plain view filling the application frame, unless overridden) then
// viewDidLoad(). Whoever puts the view on or off screen calls the appear and disappear
// hooks. The controller comes after its view in the responder chain.
//
//   class BallView : public ViewController { void viewDidLoad() override; ... };
//   auto ball = std::make_shared<BallView>("BallView");
//   window->addSubview(ball->view());

#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace zindle {

class View;

class ViewController : public Responder {
public:
    explicit ViewController(std::string nibName = "") : nibName_(std::move(nibName)) {}

    const std::string& nibName() const { return nibName_; }
    std::string title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // The root view, loaded on first use.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Lets go of the view while it is off screen (it is loaded again on next use).
    virtual void didReceiveMemoryWarning();
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
        return orientation == InterfaceOrientation::Portrait;
    }

    std::shared_ptr<Responder> nextResponder() const override;

private:
    std::string nibName_;
    std::string title_;
    std::shared_ptr<View> view_;
};

} // namespace zindle
