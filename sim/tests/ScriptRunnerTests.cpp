/*
 * Tests ScriptRunner, which plays a parsed Script of touches, accelerometer input, waits and
 * file-writing commands against the running app. The fixture puts a red FingerCounter target with
 * tag 7 at (100, 100), 50 by 50, on a blue window, makes a SampleRecorder the accelerometer
 * delegate, and creates a per-process temp directory for output files. The run helper parses the
 * source and builds the runner with true as its second argument, under which start() must finish
 * the whole script before returning; the real-time test passes false and drives the run loop until
 * the runner finishes. Tests then check the target's touch notes, the recorded samples, the clock
 * and the files written.
 */
#include "sim/ScriptRunner.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "testing/ScreenTest.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zindle {
namespace {

// Notes each touch phase with the number of fingers on the screen.
class FingerCounter : public View {
public:
    using View::View;
    // Each entry is a phase name followed by the number of touches in the event, such as "began2"
    // for a two-finger start.
    std::vector<std::string> notes;
    void touchesBegan(const TouchSet& t, const Event& e) override { note("began", e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { note("moved", e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { note("ended", e); }

private:
    void note(const char* what, const Event& e) {
        notes.push_back(std::string(what) + std::to_string(e.allTouches().size()));
    }
};

class SampleRecorder : public AccelerometerDelegate {
public:
    std::vector<Acceleration> samples;
    // Samples are kept in arrival order, so index 0 is the first reading delivered.
    void accelerometer(Accelerometer&, const Acceleration& a) override { samples.push_back(a); }
};

class ScriptRunnerTest : public test::ScreenTest {
protected:
    ScriptRunnerTest() { statusBarHidden_ = false; }
    void SetUp() override {
        test::ScreenTest::SetUp();
        // Blue behind red lets the screenshot test tell the target's pixels from the window's.
        window->setBackgroundColor(Color::rgba(0, 0, 1));
        target = std::make_shared<FingerCounter>(Rect(100, 100, 50, 50));
        target->setBackgroundColor(Color::rgba(1, 0, 0));
        target->setTag(7);
        // Without this the view would not receive both fingers of a two-finger event together.
        target->setMultipleTouchEnabled(true);
        window->addSubview(target);
        Accelerometer::shared()->setDelegate(recorder);
        // The process id keeps parallel test processes from sharing one directory.
        dir = std::filesystem::temp_directory_path() /
              ("zindle-runner-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The base fixture is torn down before its files are deleted.
        test::ScreenTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Runs a script to its end; answers the status.
    int run(const std::string& source, bool* quit = nullptr) {
        Script script;
        std::string error;
        EXPECT_TRUE(script.parse(source, error)) << error;
        auto runner = std::make_shared<ScriptRunner>(script, true);
        // The status stays -1 if onFinished is never called.
        int status = -1;
        runner->onFinished = [&](int s) { status = s; };
        runner->start();
        // The runner must be done once start returns.
        EXPECT_TRUE(runner->isFinished());
        if (quit) {
            *quit = runner->quitRequested();
        }
        return status;
    }

    std::shared_ptr<FingerCounter> target;
    std::shared_ptr<SampleRecorder> recorder = std::make_shared<SampleRecorder>();
    std::filesystem::path dir;
};

TEST_F(ScriptRunnerTest, InputReachesTheAppAsAPersonWouldGiveIt) {
    const double start = Clock::now();
    // Target spans 100 to 150 on each axis: (120, 120) hits it, (10, 10) misses, and the second
    // finger of tap2 at 149.5 lands just inside its edge.
    EXPECT_EQ(run("tap 120 120\n"
                  "tap 10 10\n"              // misses the target
                  "tap2 10 10 149.5 149.5\n" // second finger on the target
                  "down 101 101\nmove 5 5\nup\n"
                  "shake\naccel 0 0 -1\n"
                  "wait 2.5\n"),
              0);
    // The tap2 notes read 2 because the event carries both fingers, even though only one touches
    // the target.
    EXPECT_EQ(target->notes, (std::vector<std::string>{"began1", "ended1", "began2", "ended2",
                                                       "began1", "moved1", "ended1"}));
    // One sample from shake and one from accel; the shake sample has the values (1, 1, 0.1)
    // checked below.
    ASSERT_EQ(recorder->samples.size(), 2u);
    EXPECT_EQ(recorder->samples[0].x, 1);
    EXPECT_EQ(recorder->samples[0].y, 1);
    EXPECT_EQ(recorder->samples[0].z, 0.1);
    EXPECT_EQ(recorder->samples[1].z, -1);
    // Only the wait moves the virtual clock; the taps, moves and shake add no time.
    EXPECT_DOUBLE_EQ(Clock::now() - start, 2.5);
}

TEST_F(ScriptRunnerTest, RealTimeWaitsLetTheRunLoopGoOn) {
    // Waits now take real time, so the run loop must run for them to end.
    Clock::useReal();
    Script script;
    std::string error;
    ASSERT_TRUE(script.parse("wait 0.05\ntap 120 120\nwait 0.05\ntap 120 120", error));
    auto runner = std::make_shared<ScriptRunner>(script, false);
    int ticks = 0;
    // A repeating 0.01 second timer counts how often the run loop turns during the waits.
    auto timer = Timer::scheduled(0.01, true, [&](Timer&) { ++ticks; });
    runner->start();
    // start returns while the first wait is still pending.
    EXPECT_FALSE(runner->isFinished());
    // The second argument bounds how long the loop may run before giving up.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return runner->isFinished(); }, 10));
    // The timer's callback holds a reference to the local ticks, so it is stopped before the test
    // returns.
    timer->invalidate();
    EXPECT_EQ(runner->status(), 0);
    EXPECT_EQ(target->notes, (std::vector<std::string>{"began1", "ended1", "began1", "ended1"}));
    // Five or more ticks over two 0.05 second waits show the run loop kept firing timers while the
    // script waited.
    EXPECT_GE(ticks, 5);
}

TEST_F(ScriptRunnerTest, StopsAtQuitAndAtAFailedStep) {
    bool quit = false;
    // quit ends the run with status 0 and the tap after it never runs.
    EXPECT_EQ(run("quit\ntap 120 120", &quit), 0);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(target->notes.empty());

    // No alert on screen, a lift with no finger down, an unwritable file: each stops the run.
    for (const char* failing :
         {"alert 0\ntap 120 120", "up\ntap 120 120", "dump /nonexistent/dir/x.json\ntap 120 120",
          "screenshot /nonexistent/dir/x.png\ntap 120 120",
          "contacts /nonexistent/dir/x.json\ntap 120 120"}) {
        // A failing step ends the run with status 1 and nothing after it runs.
        EXPECT_EQ(run(failing), 1) << failing;
        EXPECT_TRUE(target->notes.empty()) << failing;
    }
}

TEST_F(ScriptRunnerTest, ContactsWritesTheAddressBook) {
    // The address book saves under this directory, and the contacts command reads it from there;
    // it is cleared again after the run.
    FileManager::setDataDirectory((dir / "data").string());
    {
        auto book = AddressBook::create();
        ASSERT_TRUE(book);
        auto shop = AddressBookRecord::create();
        shop->setKind(AddressBookRecord::Kind::Organization);
        shop->setOrganization("Zindle Test Shop");
        AddressBookMultiValue phones(AddressBookMultiValue::Kind::String);
        phones.addValueAndLabel(Value::string("555-0142"), "work");
        shop->setMultiValue(AddressBookRecord::Property::Phone, phones);
        AddressBookMultiValue addresses(AddressBookMultiValue::Kind::Dictionary);
        addresses.addValueAndLabel(Value::dictionary({{"City", Value::string("Ballton")}}), "work");
        shop->setMultiValue(AddressBookRecord::Property::Address, addresses);
        // A real 7 by 5 PNG lets the export report its width and height.
        const auto png = Image::filled(7, 5, Color::rgba(1, 0, 0))->pngData();
        shop->setImageData(std::string(png.begin(), png.end()));
        auto person = AddressBookRecord::create();
        person->setNote("no picture");
        // These 13 bytes are not an image, so the export gives only a byte count with no size.
        person->setImageData(std::string("not a picture"));
        book->addRecord(shop);
        book->addRecord(person);
        ASSERT_TRUE(book->save());
    }
    const std::string json = (dir / "contacts.json").string();
    ASSERT_EQ(run("contacts " + json), 0);
    FileManager::setDataDirectory("");

    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    const Value contacts = JSONDeserializer::deserializer()->deserialize(text.str())["contacts"];
    ASSERT_EQ(contacts.size(), 2u) << text.str();
    const Value shop = contacts.at(0);
    EXPECT_EQ(shop["kind"].string(), "organization");
    EXPECT_EQ(shop["organization"].string(), "Zindle Test Shop");
    // Properties never set come out as null rather than empty values.
    EXPECT_TRUE(shop["note"].isNull());
    EXPECT_EQ(shop["phones"].at(0)["label"].string(), "work");
    EXPECT_EQ(shop["phones"].at(0)["value"].string(), "555-0142");
    EXPECT_EQ(shop["addresses"].at(0)["value"]["City"].string(), "Ballton");
    EXPECT_TRUE(shop["emails"].isNull());
    EXPECT_EQ(shop["image"]["width"].intValue(), 7);
    EXPECT_EQ(shop["image"]["height"].intValue(), 5);
    const Value person = contacts.at(1);
    EXPECT_EQ(person["kind"].string(), "person");
    EXPECT_TRUE(person["organization"].isNull());
    EXPECT_EQ(person["image"]["bytes"].intValue(), 13);
    EXPECT_TRUE(person["image"]["width"].isNull());
}

TEST_F(ScriptRunnerTest, DumpAndScreenshotShowTheModel) {
    // An animation in flight: the dump shows where it ends, the picture where it is now.
    View::beginAnimations("move");
    View::setAnimationDuration(10);
    target->setCenter({300, 200});
    target->setTransform(AffineTransform::makeScale(2, 2));
    View::commitAnimations();

    const std::string json = (dir / "tree.json").string();
    const std::string png = (dir / "screen.png").string();
    ASSERT_EQ(run("dump " + json + "\nscreenshot " + png), 0);

    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    const Value tree = JSONDeserializer::deserializer()->deserialize(text.str());
    const Value windows = tree["windows"];
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.at(0)["class"].string(), "Window");
    const Value view = windows.at(0)["subviews"].at(0);
    EXPECT_EQ(view["class"].string(), "View");
    EXPECT_EQ(view["tag"].intValue(), 7);
    EXPECT_EQ(view["center"].at(0).doubleValue(), 300);
    EXPECT_EQ(view["center"].at(1).doubleValue(), 200);
    EXPECT_EQ(view["frame"].at(0).doubleValue(), 250); // 300 - 100 / 2
    EXPECT_EQ(view["frame"].at(2).doubleValue(), 100); // scaled 50
    EXPECT_EQ(view["transform"].at(0).doubleValue(), 2);
    EXPECT_EQ(view["transform"].at(4).doubleValue(), 0);
    EXPECT_EQ(view["alpha"].doubleValue(), 1);
    EXPECT_FALSE(view["hidden"].boolValue());
    EXPECT_TRUE(view["subviews"].isArray());

    auto image = Image::fromFile(png);
    ASSERT_TRUE(image);
    // The screenshot covers the whole 480 by 320 screen.
    EXPECT_EQ(image->pixelWidth(), 480);
    EXPECT_EQ(image->pixelHeight(), 320);
    // Still at its start: red at the old place, the window's blue at the new one.
    EXPECT_EQ(image->pixelAt(125, 125), Color::rgba(1, 0, 0));
    EXPECT_EQ(image->pixelAt(300, 200), Color::rgba(0, 0, 1));
}

} // namespace
} // namespace zindle
