#pragma once
// The fixture of the flex ad tests: the render fixture (virtual time, a key window) plus
// markup written as JSON text, pictures as asset bytes, an app delegate whose colour answers
// a test sets, and a delegate that counts the flex ad's outcomes.

#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetFlexAdDelegate.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/tests/RenderFixture.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::test {

class ColorAppDelegate : public AdNetDelegate {
public:
    template <class T> using Answer = AdNetDelegateAnswer<T>;
    std::optional<std::string> publisherId() override { return "pub"; }
    Answer<Color> adBackgroundColor() override { return background; }
    Answer<Color> primaryTextColor() override { return primary; }
    Answer<Color> secondaryTextColor() override { return secondary; }

    Answer<Color> background = Answer<Color>::notImplemented();
    Answer<Color> primary = Answer<Color>::notImplemented();
    Answer<Color> secondary = Answer<Color>::notImplemented();
};

class RecordingFlexAdDelegate : public AdNetFlexAdDelegate {
public:
    void flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>& flexAd) override {
        ++loads;
        // The views are in place when success is told.
        if (auto ad = std::dynamic_pointer_cast<AdNetFlexAd>(flexAd)) {
            subviewsAtLoad = ad->containerView()->subviews().size();
        }
    }
    void flexAd(const std::shared_ptr<AdNetFlexAdLoader>&, const Error& error) override {
        ++failures;
        errors.push_back(error);
    }
    int outcomes() const { return loads + failures; }

    int loads = 0;
    int failures = 0;
    size_t subviewsAtLoad = 0;
    std::vector<Error> errors;
};

class FlexFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        AdNetFlexAd::resetDefaultColorsForTesting();
        appDelegate = std::make_shared<ColorAppDelegate>();
        flexDelegate = std::make_shared<RecordingFlexAdDelegate>();
    }
    void TearDown() override {
        AdNetFlexAd::resetDefaultColorsForTesting();
        RenderFixture::TearDown();
    }

    // JSON text as a value; the test fails on text that does not parse.
    static Value json(std::string_view text) {
        Error error;
        Value value = JSONDeserializer::deserializer()->deserialize(Value::data(text), &error);
        EXPECT_FALSE(value.isNone()) << "bad JSON in the test: " << text;
        return value;
    }

    // A flex ad of the markup with a 320 x 48 container, not yet loading.
    std::shared_ptr<AdNetFlexAd> makeFlexAd(const Value& markup, Rect frame = Rect(0, 0, 320, 48)) {
        return AdNetFlexAd::create(markup, flexDelegate, appDelegate, frame);
    }

    // PNG bytes of a picture of one colour.
    static std::vector<uint8_t> png(int width, int height,
                                    Color color = Color::rgba(0.2f, 0.4f, 0.6f)) {
        return Image::filled(width, height, color)->pngData();
    }
    // The start of a PNG whose header claims a picture wider than the decoder takes.
    static std::vector<uint8_t> oversizedPngHeader() {
        std::vector<uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
        auto be32 = [&bytes](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<uint8_t>(v >> shift));
            }
        };
        be32(Image::maxDimension + 1);
        be32(16);
        for (uint8_t b : {8, 6, 0, 0, 0}) {
            bytes.push_back(b);
        }
        be32(0); // checksum, never looked at
        bytes.resize(bytes.size() + 64, 0);
        return bytes;
    }

    std::shared_ptr<ColorAppDelegate> appDelegate;
    std::shared_ptr<RecordingFlexAdDelegate> flexDelegate;
};

} // namespace zindle::test
