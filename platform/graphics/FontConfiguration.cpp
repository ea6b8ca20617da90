#include "platform/graphics/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

namespace zindle {

namespace {

// The system's font folders (the faces the app names are DejaVu and Liberation, but text from
// outside, an ad's in any language, falls back to whatever face has its characters) and the
// rules of the system configuration that touch the app's faces. Everything else the system
// configuration says (hinting, antialias, sub-pixel order) is decided by the font options of
// TextLayout's Pango context.
constexpr char kConfiguration[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>

  <alias><family>DejaVu Serif</family><default><family>serif</family></default></alias>
  <alias><family>Liberation Serif</family><default><family>serif</family></default></alias>
  <alias><family>DejaVu Sans</family><default><family>sans-serif</family></default></alias>
  <alias><family>Liberation Sans</family><default><family>sans-serif</family></default></alias>
  <alias><family>DejaVu Sans Mono</family><default><family>monospace</family></default></alias>
  <alias><family>Liberation Mono</family><default><family>monospace</family></default></alias>

  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>

  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>

  <match target="font">
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name>
        <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";

// The faces the app's font names resolve to (Font): without them the private configuration
// would draw nothing the system one can.
constexpr const char* kRequiredFamilies[] = {"DejaVu Sans", "Liberation Sans"};

bool hasFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool installPrivate() {
    if (std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH")) {
        return false;
    }
    FcConfig* config = FcConfigCreate();
    if (!config) {
        return false;
    }
    const bool parsed = FcConfigParseAndLoadFromMemory(
        config, reinterpret_cast<const FcChar8*>(kConfiguration), FcTrue);
    bool usable = parsed && FcConfigBuildFonts(config);
    for (const char* family : kRequiredFamilies) {
        usable = usable && hasFamily(config, family);
    }
    // SetCurrent takes its own reference.
    usable = usable && FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    return usable;
}

} // namespace

bool FontConfiguration::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = installPrivate(); });
    return installed;
}

} // namespace zindle
