/*
 * Builds the main layout, a 480 x 320 landscape screen with a black full-screen window wired to a
 * new delegate, and hands it to the application's main loop.
 */
#include "app/main.h"

#include "app/Classes/ZindleAppDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace zindle {

std::shared_ptr<ZindleAppDelegate> loadMainLayout(std::shared_ptr<RandomSource> random,
                                                  bool showsAds) {
    Screen::mainScreen()->setSize({480, 320});
    auto delegate = std::make_shared<ZindleAppDelegate>(std::move(random));
    auto window = std::make_shared<Window>(Screen::mainScreen()->bounds());
    window->setBackgroundColor(Color::black());
    delegate->setWindow(window);
    delegate->setShowsAds(showsAds);
    return delegate;
}

int applicationMain(int argc, char** argv, std::shared_ptr<RandomSource> random) {
    // The running app always asks for the banner, whatever loadMainLayout defaults to.
    return Application::shared()->main(argc, argv, loadMainLayout(std::move(random), true));
}

} // namespace zindle
