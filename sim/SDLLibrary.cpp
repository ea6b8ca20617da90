/*
 * Opens SDL2 at run time with dlopen and fills an SDLLibrary's function pointers by name with
 * dlsym. load opens the library and resolves the names exactly once per process under
 * std::call_once, keeping the outcome in function statics. Every caller then gets the same
 * pointer, or the same failure text.
 */
#include "sim/SDLLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace zindle {

namespace {
// SDL2's stable library name (its ABI has not changed within version 2).
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";
} // namespace

bool SDLLibrary::resolve(void* handle, std::string& error) {
    bool complete = true;
    // Each lookup stores its pointer even when dlsym answers null, and a miss clears complete
    // without stopping, so every name is tried and error names the last one missing.
    auto find = [&](auto& function, const char* name) {
        void* symbol = dlsym(handle, name);
        if (!symbol) {
            complete = false;
            error = std::string(kLibraryName) + " lacks " + name;
        }
        // The cast target is the member's own pointer type, taken from the reference the lambda
        // received.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    };
    find(Init, "SDL_Init");
    find(Quit, "SDL_Quit");
    find(GetError, "SDL_GetError");
    find(CreateWindow, "SDL_CreateWindow");
    find(DestroyWindow, "SDL_DestroyWindow");
    find(SetWindowTitle, "SDL_SetWindowTitle");
    find(GetWindowSize, "SDL_GetWindowSize");
    find(CreateRenderer, "SDL_CreateRenderer");
    find(DestroyRenderer, "SDL_DestroyRenderer");
    find(GetRendererOutputSize, "SDL_GetRendererOutputSize");
    find(SetRenderDrawColor, "SDL_SetRenderDrawColor");
    find(RenderClear, "SDL_RenderClear");
    find(RenderCopy, "SDL_RenderCopy");
    find(RenderPresent, "SDL_RenderPresent");
    find(CreateTexture, "SDL_CreateTexture");
    find(DestroyTexture, "SDL_DestroyTexture");
    find(UpdateTexture, "SDL_UpdateTexture");
    find(PollEvent, "SDL_PollEvent");
    find(StartTextInput, "SDL_StartTextInput");
    find(GetModState, "SDL_GetModState");
    return complete;
}

const SDLLibrary* SDLLibrary::load(std::string& error) {
    static std::once_flag once;
    static SDLLibrary library;
    static const SDLLibrary* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // Kept open for the rest of the process: SDL's own threads and handlers live there.
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            failure = why ? why : "cannot open SDL2";
            return;
        }
        // loaded is set only when every name resolved, so callers never receive a partly filled
        // table.
        if (library.resolve(handle, failure)) {
            loaded = &library;
        }
    });
    // A failed first call leaves failure set for good, so later calls copy the same reason without
    // trying again.
    if (!loaded) {
        error = failure;
    }
    return loaded;
}

} // namespace zindle
