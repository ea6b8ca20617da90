#pragma once
// BallView: the answer screen. It shows the ball (and, behind a flip, the settings screen),
// shows the disclaimer at start until the user turns it off, and runs the ball itself: a
// shake or a touch on the ball (as the settings say) draws an answer, and a 0.1 s timer
// grows it in over the ball, settles it and fades it away after about three seconds.
// Settings live in the standard user defaults under "message_type" and "activation_type".
//
//   auto ball = std::make_shared<BallView>("BallView");
//   window->addSubview(ball->view());     // builds the layout, then viewDidLoad()

#include "app/Classes/AnswerBook.h"
#include "app/Classes/RandomSource.h"
#include "app/Classes/RevealClock.h"
#include "platform/ui/AccelerometerDelegate.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class AdViewController;
class Control;
class ImageView;
class Label;
class SegmentedControl;
class TextView;
class Timer;
class View;

class BallView : public ViewController, public AlertViewDelegate, public AccelerometerDelegate {
public:
    explicit BallView(std::string nibName = "BallView",
                      std::shared_ptr<RandomSource> random = RandomSource::system());

    // Builds the "BallView" layout: the ball screen and the settings screen, outlets and
    // actions connected.
    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // Disclaimer answer: any button but "OK" (index 0) turns the disclaimer off for good.
    void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

    // Settings panel actions.
    void switchView(Control& sender);
    void changeActivationType(Control& sender);
    void changeMessageType(Control& sender);

    // Asking the ball.
    void randomTip(Control& sender);
    void randomizeTip();
    void counter(Timer& timer);
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration) override;

    // Outlets.
    const std::shared_ptr<TextView>& smartTip() const { return smartTip_; }
    const std::shared_ptr<ImageView>& ballImage() const { return ballImage_; }
    const std::shared_ptr<Label>& numberEight() const { return numberEight_; }
    const std::shared_ptr<View>& ballView() const { return ballView_; }
    const std::shared_ptr<View>& settView() const { return settView_; }
    const std::shared_ptr<SegmentedControl>& messageTypes() const { return messageTypes_; }
    const std::shared_ptr<SegmentedControl>& activationTypes() const { return activationTypes_; }

    // State, as the answer rules see it.
    const std::vector<std::string>& tips() const { return tips_; }
    const std::vector<std::string>& tipsYesNo() const { return tipsYesNo_; }
    const std::vector<std::string>& tipsPercent() const { return tipsPercent_; }
    int32_t randomID() const { return draw_.randomID; }
    uint32_t additionalID() const { return draw_.additionalID; }
    float time() const { return reveal_.time(); }
    int32_t counterPhaze() const { return reveal_.phase(); }
    bool hidePreviousTip() const { return hidePreviousTip_; }
    bool loveSayYes() const { return loveSayYes_; }
    bool freezeLove() const { return freezeLove_; }
    float tempAcc() const { return tempAcc_; }
    int32_t messageType() const { return messageType_; }
    int32_t activationType() const { return activationType_; }
    // The reveal timer while a reveal runs.
    std::shared_ptr<Timer> timerTip() const { return timerTip_.lock(); }
    bool isRevealRunning() const;
    // The name of the ball picture chosen at set-up ("1.png" ... "9.png").
    const std::string& ballPictureName() const { return ballPictureName_; }
    // Whether the layout places the ad host under the ball (set before the view loads).
    bool showsAds() const { return showsAds_; }
    void setShowsAds(bool shows) { showsAds_ = shows; }
    // The ad host under the ball, when ads are shown.
    const std::shared_ptr<AdViewController>& adHost() const { return adHost_; }
    // What the screen shows, in a few words (the simulator's window title).
    std::string screenDescription() const;

    // Tags of the layout's buttons: 1 opens the settings screen, 0 returns to the ball.
    static constexpr int SettingsButtonTag = 1;
    static constexpr int DoneButtonTag = 0;
    static constexpr int AskButtonTag = 2;
    static constexpr const char* DisclaimerTitle = "Disclaimer";
    static const char* disclaimerMessage();

private:
    void showDisclaimer();
    void showAnswer();

    std::shared_ptr<RandomSource> random_;

    std::shared_ptr<TextView> smartTip_;
    std::vector<std::string> tips_;
    std::vector<std::string> tipsYesNo_;
    std::vector<std::string> tipsPercent_;
    std::shared_ptr<ImageView> ballImage_;
    std::shared_ptr<Label> numberEight_;
    std::weak_ptr<Timer> timerTip_;
    AnswerBook::Draw draw_;
    RevealClock reveal_;
    bool hidePreviousTip_ = false;
    std::shared_ptr<View> ballView_;
    std::shared_ptr<View> settView_;
    bool loveSayYes_ = false;
    bool freezeLove_ = false;
    float tempAcc_ = 0;
    int32_t messageType_ = 0;
    int32_t activationType_ = 0;
    std::shared_ptr<SegmentedControl> messageTypes_;
    std::shared_ptr<SegmentedControl> activationTypes_;
    std::string ballPictureName_;
    bool showsAds_ = false;
    std::shared_ptr<AdViewController> adHost_;
};

} // namespace zindle
