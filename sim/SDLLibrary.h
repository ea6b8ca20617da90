#pragma once
// SDLLibrary: SDL2, opened with dlopen the first time a window is asked for. A headless run
// never maps SDL nor the audio, X11 and Wayland libraries it links (a third of the libraries
// of a launch). The functions the window uses are looked up once, all or none.
//
//   const SDLLibrary* sdl = SDLLibrary::load(error);
//   if (sdl) { sdl->Init(SDL_INIT_VIDEO); ... }

#include <SDL.h>

#include <string>

namespace zindle {

class SDLLibrary {
public:
    // The library, loaded and resolved once per process; nullptr (with the loader's reason)
    // when it cannot be opened or lacks a function. Later calls answer the same.
    static const SDLLibrary* load(std::string& error);

    decltype(&SDL_Init) Init = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_SetWindowTitle) SetWindowTitle = nullptr;
    decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
    decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
    decltype(&SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
    decltype(&SDL_RenderClear) RenderClear = nullptr;
    decltype(&SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&SDL_GetModState) GetModState = nullptr;

private:
    SDLLibrary() = default;
    bool resolve(void* handle, std::string& error);
};

} // namespace zindle
