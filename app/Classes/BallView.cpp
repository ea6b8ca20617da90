/*
 * Builds the ball screen and the settings screen in code, wires their controls to this controller,
 * and runs one answer reveal at a time. An ask (the button, a touch on the ball or a shake, as
 * activation_type says) goes through randomizeTip(). That draws with AnswerBook and starts a
 * repeating 0.1 s timer. On each tick, counter() advances the RevealClock and acts on its step:
 * show, settle, and finally fade and stop the timer. Touch handlers keep loveSayYes_ current, and
 * each ask freezes it for the two-finger kind. Every settings change is written straight to the
 * user defaults.
 */
#include "app/Classes/BallView.h"

#include "app/IBSupport/AdViewController.h"

#include "app/Classes/AppResources.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zindle {

namespace {

constexpr const char* kDontShowReminder = "dontShowReminder";
constexpr const char* kMessageType = "message_type";
constexpr const char* kActivationType = "activation_type";

// The ball picture sits so that the answer centres (x 245, y 160 to 170) fall on its window
// (centred at y 157: the answer's text starts at the top of its box, so a box centred a
// little lower shows its lines around the window's middle).
const Rect kBallFrame(117, 2, 256, 256);
// The answer text's box, inset by TextView::Inset on every side: three lines high, and wide
// enough for the widest line of every answer at its size ("Just kidding" at 38 points, about
// 222 points wide) with room to spare, so that no line wraps into one the box cannot show.
const Rect kTipFrame(245 - 130, 165 - 52, 260, 104);
// Under the ball: the place of the banner.
const Rect kBannerPlace(80, 272, 320, 48);

const Color kBallScreenColor = Color::rgba(0.04f, 0.05f, 0.09f);
const Color kSettingsColor = Color::rgba(0.13f, 0.14f, 0.18f);
const Color kDimText = Color::rgba(0.7f, 0.72f, 0.78f);

// A near-zero scale rather than zero shrinks a view out of sight while its transform stays
// invertible.
constexpr float kTiny = 0.00001f;

// integerForKey yields 64 bits. A stored value outside the int32 range is pinned to the nearest
// bound instead of wrapping.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Labels made here are display only: clear, not opaque and deaf to touches. The eight over the
// ball therefore does not take touches meant for the ball.
std::shared_ptr<Label> makeLabel(const Rect& frame, const std::string& text, float size,
                                 const Color& color, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(Font::fontWithName(AnswerBook::fontName, size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clear());
    label->setOpaque(false);
    label->setUserInteractionEnabled(false);
    return label;
}

std::shared_ptr<Button> makeButton(const Rect& frame, const std::string& title, int tag) {
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, frame);
    button->setTitle(title);
    button->setTag(tag);
    return button;
}

} // namespace

const char* BallView::disclaimerMessage() {
    return "Zindle is a game for fun. Its makers have no connection with the toy company "
           "whose fortune-telling ball it may call to mind, and do not mean to imitate that "
           "company's product. The answers are made up at random: do not take them as "
           "advice. More about the app: zindle.example.org";
}

// A null source falls back to the system one, so random_ is never null after construction.
BallView::BallView(std::string nibName, std::shared_ptr<RandomSource> random)
    : ViewController(std::move(nibName)),
      random_(random ? std::move(random) : RandomSource::system()) {}

// Neither screen is attached to the root here. viewDidLoad() attaches the ball screen, and
// switchView() swaps the two.
void BallView::loadView() {
    auto root = std::make_shared<View>(Rect(0, 0, 480, 320));
    root->setBackgroundColor(Color::black());
    root->setMultipleTouchEnabled(true);

    // The ball screen.
    ballView_ = std::make_shared<View>(Rect(0, 0, 480, 320));
    ballView_->setBackgroundColor(kBallScreenColor);
    ballView_->setMultipleTouchEnabled(true);

    ballImage_ = std::make_shared<ImageView>(kBallFrame);
    // The ball takes touches itself: the touch rules compare a touch's view with it.
    ballImage_->setUserInteractionEnabled(true);
    ballImage_->setMultipleTouchEnabled(true);
    ballImage_->setOpaque(false);
    ballImage_->setBackgroundColor(Color::clear());
    ballView_->addSubview(ballImage_);

    numberEight_ = makeLabel(Rect(245 - 60, 157 - 60, 120, 120), "8", 96, Color::whiteColor(),
                             TextAlignment::Center);
    ballView_->addSubview(numberEight_);

    // kTipFrame centres at (245, 165): 115 + 130 across and 113 + 52 down.
    smartTip_ = std::make_shared<TextView>(kTipFrame);
    smartTip_->setEditable(false);
    smartTip_->setUserInteractionEnabled(false);
    smartTip_->setTextColor(Color::whiteColor());
    smartTip_->setTextAlignment(TextAlignment::Center);
    smartTip_->setBackgroundColor(Color::clear());
    smartTip_->setOpaque(false);
    smartTip_->setFont(Font::fontWithName(AnswerBook::fontName, 38));
    ballView_->addSubview(smartTip_);

    ballView_->addSubview(makeLabel(Rect(12, 10, 100, 24), "Zindle", 20,
                                    Color::rgba(0.85f, 0.87f, 0.95f), TextAlignment::Left));

    // sharedAs needs this controller to be owned by a shared_ptr before its view loads. The
    // controls' targets get only a weak reference.
    std::weak_ptr<BallView> self = sharedAs<BallView>();
    auto ask = makeButton(Rect(8, kBannerPlace.y() + 9, 64, 30), "Ask", AskButtonTag);
    ask->addTarget(self, &BallView::randomTip, ControlEventTouchUpInside);
    ballView_->addSubview(ask);

    auto settings = makeButton(Rect(kBannerPlace.maxX() + 8, kBannerPlace.y() + 9, 64, 30),
                               "Settings", SettingsButtonTag);
    settings->addTarget(self, &BallView::switchView, ControlEventTouchUpInside);
    ballView_->addSubview(settings);

    // The ad host, hidden until its first ad arrives.
    if (showsAds_) {
        adHost_ = std::make_shared<AdViewController>();
        adHost_->view()->setFrame(kBannerPlace);
        ballView_->addSubview(adHost_->view());
        adHost_->awakeFromNib();
    }

    // The settings screen.
    settView_ = std::make_shared<View>(Rect(0, 0, 480, 320));
    settView_->setBackgroundColor(kSettingsColor);
    settView_->addSubview(makeLabel(Rect(40, 14, 400, 32), "Settings", 24, Color::whiteColor(),
                                    TextAlignment::Center));

    settView_->addSubview(
        makeLabel(Rect(40, 56, 400, 22), "Answers", 16, kDimText, TextAlignment::Left));
    messageTypes_ = std::make_shared<SegmentedControl>(
        std::vector<std::string>{"Free", "Yes / No", "Percent", "Two fingers"});
    messageTypes_->setFrame(Rect(40, 80, 400, 36));
    messageTypes_->addTarget(self, &BallView::changeMessageType, ControlEventValueChanged);
    settView_->addSubview(messageTypes_);

    settView_->addSubview(
        makeLabel(Rect(40, 128, 400, 22), "Ask the ball by", 16, kDimText, TextAlignment::Left));
    activationTypes_ =
        std::make_shared<SegmentedControl>(std::vector<std::string>{"Shaking", "Touching it"});
    activationTypes_->setFrame(Rect(40, 152, 400, 36));
    activationTypes_->addTarget(self, &BallView::changeActivationType, ControlEventValueChanged);
    settView_->addSubview(activationTypes_);

    settView_->addSubview(makeLabel(Rect(40, 194, 400, 20),
                                    "Two fingers: yes only while two fingers touch the screen", 12,
                                    kDimText, TextAlignment::Left));

    // Done carries tag 0. switchView() treats every tag other than SettingsButtonTag as a return
    // to the ball.
    auto done = makeButton(Rect(190, 224, 100, 34), "Done", DoneButtonTag);
    done->addTarget(self, &BallView::switchView, ControlEventTouchUpInside);
    settView_->addSubview(done);

    setView(root);
}

void BallView::viewDidLoad() {
    auto defaults = UserDefaults::standard();

    // 1. Disclaimer, until the user turns it off.
    if (!defaults->boolForKey(kDontShowReminder)) {
        showDisclaimer();
    }

    // 2. Ball picture: 1.png ... 9.png.
    char name[32];
    // The remainder by 9, plus 1, gives 1 to 9. A draw of 20 gives 20 % 9 + 1 = 3, hence "3.png".
    std::snprintf(name, sizeof name, "%i.png", static_cast<int>(random_->next() % 9u + 1u));
    ballPictureName_ = name;
    if (ballImage_) {
        ballImage_->setImage(AppResources::imageNamed(ballPictureName_));
    }

    // 3. The number-eight label shrinks and fades away during the first second.
    View::beginAnimations("");
    View::setAnimationDuration(1.0);
    if (numberEight_) {
        numberEight_->setTransform(AffineTransform::makeScale(kTiny, kTiny));
        numberEight_->setAlpha(0);
    }
    // Marks the eight as hidden, so counter() does not animate it again on the first tick.
    hidePreviousTip_ = true;
    View::commitAnimations();

    // 4. The answer text is hidden at once.
    if (smartTip_) {
        // This runs outside an animation block, so the answer text vanishes at once instead of
        // over the second.
        smartTip_->setTransform(AffineTransform::makeScale(kTiny, kTiny));
        smartTip_->setAlpha(0);
    }

    // 5. Shakes.
    auto accelerometer = Accelerometer::shared();
    accelerometer->setUpdateInterval(0.3);
    accelerometer->setDelegate(sharedAs<BallView>());

    // 6. Settings.
    messageType_ = clampToInt32(defaults->integerForKey(kMessageType));
    if (messageTypes_) {
        messageTypes_->setSelectedSegmentIndex(messageType_);
    }
    activationType_ = clampToInt32(defaults->integerForKey(kActivationType));
    if (activationTypes_) {
        activationTypes_->setSelectedSegmentIndex(activationType_);
    }

    // 7. The ball screen shows first.
    if (ballView_) {
        view()->addSubview(ballView_);
    }

    // 8. The answer tables.
    tips_ = AnswerBook::freeAnswers();
    tipsYesNo_ = AnswerBook::yesNoAnswers();
    tipsPercent_ = AnswerBook::percentAnswers();

    // 9.
    ViewController::viewDidLoad();
}

void BallView::showDisclaimer() {
    // The alert's window keeps it alive while it shows.
    auto alert =
        std::make_shared<AlertView>(DisclaimerTitle, disclaimerMessage(), sharedAs<BallView>(),
                                    "OK", std::vector<std::string>{"Don't show"});
    alert->show();
}

void BallView::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
}

bool BallView::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    // Landscape only, matching the 480 by 320 layout.
    return orientation == InterfaceOrientation::LandscapeRight ||
           orientation == InterfaceOrientation::LandscapeLeft;
}

void BallView::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
    // Any index but 0 stores the flag, so viewDidLoad() skips the disclaimer on later launches.
    // synchronize() writes it at once.
    if (buttonIndex != 0) {
        auto defaults = UserDefaults::standard();
        defaults->setBool(true, kDontShowReminder);
        defaults->synchronize();
    }
}

void BallView::switchView(Control& sender) {
    auto root = view();
    View::beginAnimations("");
    View::setAnimationDuration(1.0);
    // The incoming screen is added before the outgoing one is removed, inside one flip transition
    // on the root. The flip thus animates from one screen to the other.
    if (sender.tag() == SettingsButtonTag) {
        View::setAnimationTransition(AnimationTransition::FlipFromLeft, root, true);
        root->addSubview(settView_);
        ballView_->removeFromSuperview();
    } else {
        View::setAnimationTransition(AnimationTransition::FlipFromRight, root, true);
        root->addSubview(ballView_);
        settView_->removeFromSuperview();
    }
    View::commitAnimations();
}

void BallView::changeActivationType(Control& sender) {
    // Senders that are not segmented controls are ignored and change nothing.
    auto* segments = dynamic_cast<SegmentedControl*>(&sender);
    if (!segments) {
        return;
    }
    // The segment index is stored as the activation type itself. Segment 0 is shaking and segment
    // 1 is touching, which is what touchesBegan() and accelerometer() test for.
    activationType_ = segments->selectedSegmentIndex();
    auto defaults = UserDefaults::standard();
    defaults->setInteger(activationType_, kActivationType);
    defaults->synchronize();
}

void BallView::changeMessageType(Control& sender) {
    auto* segments = dynamic_cast<SegmentedControl*>(&sender);
    if (!segments) {
        return;
    }
    // The segment order, Free, Yes / No, Percent, Two fingers, must match AnswerBook::Kind 0 to 3,
    // because the index is stored as the kind.
    messageType_ = segments->selectedSegmentIndex();
    auto defaults = UserDefaults::standard();
    defaults->setInteger(messageType_, kMessageType);
    defaults->synchronize();
}

void BallView::randomTip(Control& sender) {
    randomizeTip();
}

bool BallView::isRevealRunning() const {
    auto timer = timerTip_.lock();
    return timer && timer->isValid();
}

void BallView::randomizeTip() {
    // A reveal runs from here to its last tick, including the first 0.1 s before its first
    // tick (when the elapsed time is still 0): a second ask then would start a second timer.
    if (isRevealRunning()) {
        return;
    }
    // Freezes the two-finger state when the ball is asked. Lifting or adding fingers during the
    // reveal does not change this answer.
    freezeLove_ = loveSayYes_;
    // Draws under the current kind. If the kind is switched before Show, AnswerBook wraps this
    // draw into the new kind's table.
    draw_ = AnswerBook::draw(messageType_, draw_, *random_);
    reveal_.start();
    std::weak_ptr<BallView> self = sharedAs<BallView>();
    // Only a weak reference is held here. timerTip_ expires or reports invalid once counter()
    // invalidates the timer at End.
    timerTip_ = Timer::scheduled(0.1, self, &BallView::counter, true);
}

void BallView::counter(Timer& timer) {
    Log::format("randomID: %i, additionalID: %i", draw_.randomID,
                static_cast<int>(draw_.additionalID));
    reveal_.advance();

    // Hides the eight on the first tick of a reveal, unless viewDidLoad() has already done so.
    if (!hidePreviousTip_) {
        View::beginAnimations("");
        View::setAnimationDuration(1.0);
        numberEight_->setTransform(AffineTransform::makeScale(kTiny, kTiny));
        numberEight_->setAlpha(0);
        hidePreviousTip_ = true;
        View::commitAnimations();
    }

    switch (reveal_.step()) {
    case RevealClock::Step::End:
        View::beginAnimations("");
        View::setAnimationDuration(1.0);
        smartTip_->setTransform(AffineTransform::makeScale(kTiny, kTiny));
        smartTip_->setAlpha(0);
        View::commitAnimations();
        // Invalidating makes isRevealRunning() false, so the next ask can start a new reveal.
        timer.invalidate();
        break;
    case RevealClock::Step::Settle:
        View::beginAnimations("");
        View::setAnimationDuration(0.7);
        smartTip_->setTransform(AffineTransform::makeScale(0.8f, 0.8f));
        View::commitAnimations();
        break;
    case RevealClock::Step::Show:
        showAnswer();
        break;
    case RevealClock::Step::None:
        break;
    }
}

void BallView::showAnswer() {
    // These table references point into this controller's copies and are used only within this
    // call.
    const AnswerBook::Tables tables{tips_, tipsYesNo_, tipsPercent_};
    if (auto text = AnswerBook::answerText(tables, messageType_, draw_, freezeLove_)) {
        smartTip_->setText(*text);
    }
    // Sizing follows the text actually shown, so a text kept from before is sized too. Example:
    // "Ask again\nlater" has two lines, so it gets 28 points centred at (245, 165). A text of four
    // or more lines keeps the previous font and centre.
    if (auto sizing = AnswerBook::sizing(AnswerBook::lineCount(smartTip_->text()))) {
        smartTip_->setFont(Font::fontWithName(AnswerBook::fontName, sizing->fontSize));
        smartTip_->setCenter(sizing->center);
    }
    View::beginAnimations("");
    View::setAnimationDuration(0.7);
    smartTip_->setAlpha(1);
    // Grows the text from whatever scale it has, near zero or 0.8, back to full size.
    smartTip_->setTransform(AffineTransform::makeScale(1.0f, 1.0f));
    View::commitAnimations();
}

void BallView::touchesBegan(const TouchSet& touches, const Event& event) {
    // Reset on every touch start, then set only when exactly two fingers are down, so a third
    // finger clears it.
    loveSayYes_ = false;
    const TouchSet& all = event.allTouches();
    if (all.size() == 2) {
        loveSayYes_ = true;
        // Activation 1 is touching. A two-finger start asks at most once, when either of the two
        // touches is on the ball.
        if (activationType_ == 1) {
            if (all[0]->view() == ballImage_) {
                randomizeTip();
            } else if (all[1]->view() == ballImage_) {
                randomizeTip();
            }
        }
    } else if (all.size() == 1) {
        // With one finger, the touch that just began must be on the ball.
        if (activationType_ == 1 && !touches.empty() && touches[0]->view() == ballImage_) {
            randomizeTip();
        }
    }
}

void BallView::touchesEnded(const TouchSet& touches, const Event& event) {
    // Any lifted finger clears the two-finger state, even while another finger stays down.
    loveSayYes_ = false;
}

void BallView::accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration) {
    const double x = acceleration.x, y = acceleration.y, z = acceleration.z;
    // The squared length of the reading, compared with 2 without a square root. A reading of (1,
    // 1, 0.5) gives 2.25, which asks the ball when activation is 0, shaking.
    tempAcc_ = static_cast<float>(x * x + y * y + z * z);
    if (tempAcc_ > 2.0f && activationType_ == 0) {
        randomizeTip();
    }
}

std::string BallView::screenDescription() const {
    // Settings wins while its screen is in the hierarchy. An answer is reported only while the
    // reveal runs at phase 1 or later, with line breaks turned into spaces for a one-line title.
    if (settView_ && settView_->superview()) {
        return "Settings";
    }
    if (isRevealRunning() && reveal_.phase() >= 1 && smartTip_) {
        std::string text = smartTip_->text();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return "Answer: " + text;
    }
    return "Ball";
}

} // namespace zindle
