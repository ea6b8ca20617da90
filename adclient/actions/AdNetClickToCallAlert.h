#pragma once
// AdNetClickToCallAlert: the answer to a "call" click. Made from the click answer's phone
// URL and acquisition URL, it asks "Call <number>?" (on systems of major version 2 or less;
// later systems ask on their own calling screen) and on "Call" hands the phone URL to the
// system at once and reports the conversion by fetching the acquisition URL beside it. Only "tel:"
// URLs whose number is made of digits and the usual dial characters are accepted. The alert keeps
// itself alive until its work is done; its creator need not hold it.
//
//   if (auto alert = AdNetClickToCallAlert::initWithPhoneNumber(url, acquisition)) {
//       alert->showOrCall();
//   }

#include "platform/foundation/URL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetURLDownload;

class AdNetClickToCallAlert : public AlertView, public AlertViewDelegate {
    struct Token {};

public:
    // None (after a log line) when there is no phone URL, its number is empty, or it is no
    // "tel:" URL with a dialable number.
    static std::shared_ptr<AdNetClickToCallAlert>
    initWithPhoneNumber(const std::optional<URL>& phoneNumberURL,
                        const std::optional<std::string>& acquisitionURL);
    AdNetClickToCallAlert(Token, std::string title, URL phoneNumberURL,
                          std::optional<std::string> acquisitionURL);

    std::string className() const override { return "AdNetClickToCallAlert"; }

    // The number a phone URL shows: its text without "tel:" and "//".
    static std::string numberTextOfURL(const URL& url);
    // A "tel:" URL whose number (percent escapes read) has a digit and only digits, blanks
    // and the dial characters + * # , ; ( ) - .
    static bool isDialable(const URL& url);

    const URL& phoneNumberURL() const { return phoneNumberURL_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }

    // A tel: link the user tapped (on a page, or as the ad's own click): the same question
    // as a "call" click, without an acquisition. False when the link is refused or another
    // call is still waiting for the user.
    static bool confirmCall(const std::string& url);

    // Shows the alert on systems of major version 2 or less; calls at once on later ones
    // (the phone asks). At most one call waits for the user at a time: while one does, a
    // second is dropped with a log line and false.
    bool showOrCall();
    // The call waiting for the user's answer or its acquisition fetch, if any.
    static std::shared_ptr<AdNetClickToCallAlert> pendingCall();
    void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;
    void startClickToCall(AlertView* alertView);
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);

    bool isRecordingAcquisition() const { return download_ != nullptr; }

private:
    void dial();

    URL phoneNumberURL_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<AdNetURLDownload> download_;
    bool dialled_ = false;
    // Held from showOrCall until the call has been handed over.
    std::shared_ptr<AdNetClickToCallAlert> self_;
};

} // namespace zindle
