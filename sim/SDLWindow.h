#pragma once
// SDLWindow: the simulator's desktop window. It shows the 480 x 320 screen scaled to fit and
// turns desktop input into the app's input: the mouse is one finger; the right button or
// Ctrl+click puts two fingers down (the second mirrored about the screen centre); keys type
// into the first responder, and `S` (when nothing takes typing) or shaking the window sends
// a shake; `I` shows or hides the ad inspector. It polls SDL and draws from a source of the main
// run loop, only when something changed or moves. SDL itself is opened by open(), so a
// headless run never maps it.
//
//   SDLWindow window;
//   if (!window.open(error)) { ... }
//   window.setTitleSource([] { return std::string("Zindle"); });

#include "platform/foundation/RunLoopRegistration.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace zindle {

class SDLLibrary;

class SDLWindow {
public:
    SDLWindow() = default;
    ~SDLWindow();
    SDLWindow(const SDLWindow&) = delete;
    SDLWindow& operator=(const SDLWindow&) = delete;

    // Opens the window and joins the main run loop. False (with a reason) without a display.
    bool open(std::string& error);
    void close();
    void setTitleSource(std::function<std::string()> source) { titleSource_ = std::move(source); }
    // Draws the screen now (after a script step).
    void redraw();
    // Off: the window shows, but mouse and keys do not reach the app (a replay plays its own
    // input); closing the window still quits.
    void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }

private:
    double poll();
    void handle(const SDL_Event& event);
    void handleInput(const SDL_Event& event);
    // Screen points under a window position.
    Point toScreen(int x, int y) const;
    std::vector<Point> fingers(Point p) const;
    void shakeCheck(int x, int y);

    const SDLLibrary* sdl_ = nullptr; // opened by open()
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    RunLoopRegistration pollSource_;
    bool inputEnabled_ = true;
    bool mouseDown_ = false;
    bool twoFingers_ = false;
    uint64_t drawnGeneration_ = ~uint64_t(0);
    std::string title_;
    std::function<std::string()> titleSource_;
    // Recent window moves, for shaking.
    struct Move {
        double time;
        int x, y;
    };
    std::vector<Move> moves_;
};

} // namespace zindle
