#pragma once
// AdNetClickToContactsAlert: the answer to a "contact" click. Made from the click answer's
// contact dictionary and acquisition URL, it asks "Add <organization> to your Address Book?";
// on "Add" the card is written to the address book and, once it is stored, the conversion is
// reported by fetching the acquisition URL. The alert keeps itself alive until its work is
// done; its creator need not hold it.
//
//   if (auto alert = AdNetClickToContactsAlert::initWithContact(response["contact"], acq)) {
//       alert->show();
//   }

#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetContact;
class AdNetURLDownload;

class AdNetClickToContactsAlert : public AlertView, public AlertViewDelegate {
    struct Token {};

public:
    // None (after a log line) when the contact is no dictionary or names no organization.
    static std::shared_ptr<AdNetClickToContactsAlert>
    initWithContact(const Value& contact, const std::optional<std::string>& acquisitionURL);
    AdNetClickToContactsAlert(Token, std::string title, std::shared_ptr<AdNetContact> contact,
                              std::optional<std::string> acquisitionURL);

    std::string className() const override { return "AdNetClickToContactsAlert"; }

    const std::shared_ptr<AdNetContact>& contact() const { return contact_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }

    void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);

    bool isRecordingAcquisition() const { return download_ != nullptr; }

private:
    std::shared_ptr<AdNetContact> contact_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<AdNetURLDownload> download_;
    // Held while the acquisition is fetched.
    std::shared_ptr<AdNetClickToContactsAlert> self_;
};

} // namespace zindle
