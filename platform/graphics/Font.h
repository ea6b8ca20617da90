#pragma once
// Font: a face by name and size in points. Names of the phone's faces map to the installed
// metric-compatible ones ("Helvetica" -> Liberation Sans, "Helvetica-Bold" -> Liberation Sans
// Bold, "Trebuchet MS" -> DejaVu Sans, ...); any other name is taken when fontconfig knows that
// family exactly. A name that resolves to nothing gives none. Text is laid out with Pango at
// 72 dpi, so one point of font size is one unit of view space.
//
//   auto font = Font::fontWithName("Helvetica-Bold", 13);   // nullptr for unknown names
//   auto body = Font::systemFontOfSize(Font::systemFontSize());

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace zindle {

class Font {
public:
    static std::shared_ptr<Font> fontWithName(std::string_view name, float size);
    // The system face ("Helvetica") at a size; the bold system face.
    static std::shared_ptr<Font> systemFontOfSize(float size);
    static std::shared_ptr<Font> boldSystemFontOfSize(float size);
    static float systemFontSize() { return 14; }

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The name asked for, and the installed family it resolved to.
    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return family_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    float pointSize() const { return size_; }
    std::shared_ptr<Font> fontWithSize(float size) const;

    // Metrics in points: ascender above the baseline (positive), descender below it (negative,
    // as on the phone), and the height of one line of text.
    float ascender() const;
    float descender() const;
    float lineHeight() const;

    const PangoFontDescription* pangoDescription() const { return description_; }

private:
    Font(std::string name, std::string family, bool bold, bool italic, float size);
    void loadMetrics() const;

    std::string name_;
    std::string family_;
    bool bold_ = false;
    bool italic_ = false;
    float size_ = 0;
    PangoFontDescription* description_ = nullptr;
    mutable std::once_flag metricsOnce_;
    mutable float ascender_ = 0;
    mutable float descender_ = 0;
    mutable float lineHeight_ = 0;
};

} // namespace zindle
