#pragma once
// FontConfiguration: the fontconfig set-up the app draws with. Instead of the system's whole
// configuration (some sixty files of rules read and parsed at every start), the process uses
// a private one with the system's font folders (read from fontconfig's caches, so every
// installed face can still draw a character the app's faces lack) and the few rules that
// decide how the text of the faces the app names (DejaVu and Liberation) looks: the
// generic family of each face, sans-serif for text that names none and the generic families'
// preferred faces (so a character a face lacks comes from the same face as before), and the
// synthetic oblique and bold of faces without one. Where those faces are missing, or
// FONTCONFIG_FILE / FONTCONFIG_PATH ask for a configuration of their own, the system's is
// used. Installed once per process, before the first font lookup (Font, TextLayout).
//
//   FontConfiguration::install();

namespace zindle {

class FontConfiguration {
public:
    // Makes the private configuration fontconfig's current one (the first call; later calls
    // do nothing). Answers whether the private configuration is in use.
    static bool install();

private:
    FontConfiguration() = delete;
};

} // namespace zindle
