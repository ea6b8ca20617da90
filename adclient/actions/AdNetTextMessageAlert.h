#pragma once
// AdNetTextMessageAlert: the question before a text message leaves the app. An sms: link the
// user tapped is handed to the system only once the user has said yes to "Send a text to
// <number>?" (on systems of major version 2 or less; later systems ask in their own messages
// screen, so the link goes to the system at once). Only "sms:" URLs whose recipients are made
// of digits and the usual dial characters are accepted. At most one question waits at a time;
// the alert keeps itself alive while it shows.
//
//   AdNetTextMessageAlert::confirmMessage("sms:55501?body=ANSWER");

#include "platform/foundation/URL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetTextMessageAlert : public AlertView, public AlertViewDelegate {
    struct Token {};

public:
    // Asks about the link, or hands it over at once on later systems. False (after a log
    // line) when the link is no "sms:" URL with a number, or another text is still waiting for
    // the user.
    static bool confirmMessage(const std::string& url);
    // The recipients an sms: URL names: the text after "sms:" (and "//") up to its query,
    // percent escapes read; none when they do not read as text.
    static std::optional<std::string> recipientsOfURL(const URL& url);
    // Recipients with a digit and only digits, blanks, commas and the dial characters.
    static bool isTextable(const std::string& recipients);
    // The question waiting for the user's answer, if any.
    static std::shared_ptr<AdNetTextMessageAlert> pendingMessage();

    AdNetTextMessageAlert(Token, std::string title, std::string url);

    std::string className() const override { return "AdNetTextMessageAlert"; }
    const std::string& messageURL() const { return url_; }

    void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

private:
    std::string url_;
};

} // namespace zindle
