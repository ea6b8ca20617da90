/*
 * Shows the simulator screen in an SDL window reached through SDLLibrary and feeds desktop input
 * to the app. open starts SDL, makes a window twice the screen's size and a renderer, then
 * registers poll as a main run loop source. Each poll drains SDL events into handle, which routes
 * quit, mouse, text, key and window events; mouse positions become screen points through toScreen
 * and window moves feed shakeCheck. redraw renders the screen into a Cairo image, copies it into a
 * streaming texture of matching size and presents it centred on black. close destroys the objects
 * in reverse order and skips those already cleared.
 */
#include "sim/SDLWindow.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "sim/AdMonitorPanel.h"
#include "sim/InputPath.h"
#include "sim/SDLLibrary.h"
#include "sim/SessionRecorder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {
// Answered by poll while the window is open; poll answers -1 once it is closed.
constexpr double kFrameInterval = 1.0 / 60;
// Window moves adding up to this many pixels within the time below count as a shake.
constexpr double kShakeDistance = 240;
constexpr double kShakeTime = 0.5;
} // namespace

SDLWindow::~SDLWindow() {
    close();
}

// Each failure undoes only what exists by then: after a failed CreateWindow only SDL_Quit is
// needed, while a failed renderer goes through close, which destroys the window and quits.
bool SDLWindow::open(std::string& error) {
    sdl_ = SDLLibrary::load(error);
    if (!sdl_) {
        return false;
    }
    if (sdl_->Init(SDL_INIT_VIDEO) != 0) {
        error = sdl_->GetError();
        return false;
    }
    const Rect screen = Screen::mainScreen()->bounds();
    // Example: a 480 x 320 screen asks for a 960 x 640 window; with ALLOW_HIGHDPI the renderer's
    // output can have more pixels than that, which redraw measures for itself.
    window_ = sdl_->CreateWindow("Zindle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 int(screen.width()) * 2, int(screen.height()) * 2,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = sdl_->GetError();
        sdl_->Quit();
        return false;
    }
    renderer_ = sdl_->CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        error = sdl_->GetError();
        close();
        return false;
    }
    sdl_->StartTextInput();
    // pollSource_ holds the registration so that close can cancel it.
    pollSource_ = RunLoop::main().addPollSource([this] { return poll(); });
    return true;
}

// Polling is cancelled first, so no poll runs against objects being destroyed; Quit is called only
// when a window existed, because open already quits on its own if window creation fails.
void SDLWindow::close() {
    pollSource_.cancel();
    if (texture_) {
        sdl_->DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_) {
        sdl_->DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_) {
        sdl_->DestroyWindow(window_);
        window_ = nullptr;
        sdl_->Quit();
    }
}

// The loop and the check after it stop as soon as window_ is cleared, so a close during event
// handling ends this poll without drawing.
double SDLWindow::poll() {
    if (!window_) {
        return -1;
    }
    SDL_Event event;
    while (window_ && sdl_->PollEvent(&event)) {
        handle(event);
    }
    if (!window_) {
        return -1;
    }
    // Draws only when the display generation differs from the one last drawn or the renderer asks
    // for frames now; a window event sets drawnGeneration_ to all ones so the next poll draws.
    if (View::displayGeneration() != drawnGeneration_ || Renderer::needsFrames(Clock::now())) {
        redraw();
    }
    return kFrameInterval;
}

void SDLWindow::redraw() {
    if (!renderer_) {
        return;
    }
    drawnGeneration_ = View::displayGeneration();
    if (titleSource_) {
        std::string title = titleSource_();
        if (title != title_) {
            title_ = title;
            sdl_->SetWindowTitle(window_, title_.c_str());
        }
    }
    int outW = 0, outH = 0;
    sdl_->GetRendererOutputSize(renderer_, &outW, &outH);
    const Rect screen = Screen::mainScreen()->bounds();
    // Fits the screen inside the output while keeping its proportions: 1920 x 1080 output for a
    // 480 x 320 screen gives min(4, 3.375) = 3.375; the 0.1 floor keeps a zero-sized output from
    // asking for a zero-scaled image.
    const float scale = std::max(0.1f, std::min(outW / screen.width(), outH / screen.height()));
    // A recorded session notes each frame (drawing is when an ad's first drawing happens),
    // at the one instant the frame reads.
    Clock::Hold instant;
    if (auto recorder = SessionRecorder::current()) {
        recorder->noteStep("draw");
    }
    auto image = Renderer::renderImage(scale);
    if (!image) {
        return;
    }
    const int w = image->pixelWidth(), h = image->pixelHeight();
    // The texture is remade only when the image's pixel size changes, for example after a resize
    // changes the scale; streaming access lets UpdateTexture refill it each frame.
    if (!texture_ || w != textureWidth_ || h != textureHeight_) {
        if (texture_) {
            sdl_->DestroyTexture(texture_);
        }
        texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, w, h);
        textureWidth_ = w;
        textureHeight_ = h;
    }
    if (!texture_) {
        return;
    }
    cairo_surface_t* surface = image->cairoSurface();
    // Flushing pushes Cairo's pending drawing into the surface memory before its bytes and stride
    // are copied into the texture.
    cairo_surface_flush(surface);
    sdl_->UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                        cairo_image_surface_get_stride(surface));
    sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->RenderClear(renderer_);
    // Centres the image: 1920 x 1080 output and a 1620 x 1080 image (480 x 320 at 3.375) put it at
    // x 150, leaving black bars on either side.
    SDL_Rect target{(outW - w) / 2, (outH - h) / 2, w, h};
    sdl_->RenderCopy(renderer_, texture_, nullptr, &target);
    sdl_->RenderPresent(renderer_);
}

// Undoes the same fit in window coordinates, which SDL mouse events use and which can differ from
// renderer pixels on high-DPI displays: a 960 x 640 window gives scale 2 with no offsets, so
// window point (100, 50) becomes screen point (50, 25).
Point SDLWindow::toScreen(int x, int y) const {
    int ww = 0, wh = 0;
    sdl_->GetWindowSize(window_, &ww, &wh);
    const Rect screen = Screen::mainScreen()->bounds();
    const float scale = std::max(0.01f, std::min(ww / screen.width(), wh / screen.height()));
    const float ox = (ww - screen.width() * scale) / 2, oy = (wh - screen.height() * scale) / 2;
    return {(x - ox) / scale, (y - oy) / scale};
}

std::vector<Point> SDLWindow::fingers(Point p) const {
    if (!twoFingers_) {
        return {p};
    }
    const Rect screen = Screen::mainScreen()->bounds();
    // The second finger is the first mirrored through the screen centre: on 480 x 320, (100, 50)
    // pairs with (380, 270).
    return {p, {screen.width() - p.x, screen.height() - p.y}};
}

// Keeps only moves from the last kShakeTime seconds and adds up the straight distances between
// consecutive window positions. Window moves to x 0, 130 and 0 within half a second add up to 260
// px and send one shake. Clearing the list afterwards means fresh movement is needed before the
// next shake.
void SDLWindow::shakeCheck(int x, int y) {
    const double now = Clock::now();
    moves_.push_back({now, x, y});
    moves_.erase(std::remove_if(moves_.begin(), moves_.end(),
                                [now](const Move& m) { return now - m.time > kShakeTime; }),
                 moves_.end());
    double distance = 0;
    for (size_t i = 1; i < moves_.size(); ++i) {
        distance += std::hypot(moves_[i].x - moves_[i - 1].x, moves_[i].y - moves_[i - 1].y);
    }
    if (distance >= kShakeDistance) {
        moves_.clear();
        InputPath::accelerometer(1, 1, 0.1);
    }
}

void SDLWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        RunLoop::main().quit();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
    case SDL_TEXTINPUT:
    case SDL_KEYDOWN:
        // With input off, mouse and keys are dropped, but SDL_QUIT and window events still go
        // through, so closing and redrawing keep working.
        if (!inputEnabled_) {
            break;
        }
        handleInput(event);
        break;
    case SDL_WINDOWEVENT:
        // Only moves feed shake detection, and only while input is on; every window event, moves
        // included, then forces a redraw.
        if (event.window.event == SDL_WINDOWEVENT_MOVED && inputEnabled_) {
            shakeCheck(event.window.data1, event.window.data2);
        }
        drawnGeneration_ = ~uint64_t(0); // exposed, resized: draw again
        break;
    default:
        break;
    }
}

void SDLWindow::handleInput(const SDL_Event& event) {
    auto app = Application::shared();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Only one press is tracked at a time: another button pressed while one is down is
        // ignored, and the release of any button ends the touch.
        if (!mouseDown_ &&
            (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
            mouseDown_ = true;
            // The finger count is chosen once per press and kept in twoFingers_ for that press's
            // moves and release, so letting go of Ctrl mid-drag does not change it.
            twoFingers_ =
                event.button.button == SDL_BUTTON_RIGHT || (sdl_->GetModState() & KMOD_CTRL);
            InputPath::touches(TouchPhase::Began,
                               fingers(toScreen(event.button.x, event.button.y)));
        }
        break;
    case SDL_MOUSEMOTION:
        if (mouseDown_) {
            InputPath::touches(TouchPhase::Moved,
                               fingers(toScreen(event.motion.x, event.motion.y)));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (mouseDown_) {
            mouseDown_ = false;
            InputPath::touches(TouchPhase::Ended,
                               fingers(toScreen(event.button.x, event.button.y)));
        }
        break;
    case SDL_TEXTINPUT:
        // With a first responder, all text goes to it; otherwise a single s or i acts as a
        // shortcut and other text is dropped.
        if (app->firstResponder()) {
            InputPath::typeText(event.text.text);
        } else if (std::string_view(event.text.text) == "s" ||
                   std::string_view(event.text.text) == "S") {
            InputPath::accelerometer(1, 1, 0.1);
        } else if (std::string_view(event.text.text) == "i" ||
                   std::string_view(event.text.text) == "I") {
            InputPath::inspector("toggle");
        }
        break;
    case SDL_KEYDOWN:
        // Keys act only while something takes typing, and only Return, keypad Enter and Backspace
        // are passed on.
        if (app->firstResponder()) {
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                InputPath::returnKey();
            } else if (event.key.keysym.sym == SDLK_BACKSPACE) {
                InputPath::deleteKey();
            }
        }
        break;
    default:
        break;
    }
}

} // namespace zindle
