/*
 * Offers to add a business card from a click answer. initWithContact refuses a contact that is no
 * dictionary, names no organization or is too large, and otherwise builds the "Add … to your
 * Address Book?" alert. On "Add" the card is written, and only if that succeeds is the acquisition
 * URL fetched. During the fetch self_ keeps the alert alive and download_ marks a fetch in flight;
 * the download callbacks clear both.
 */
#include "adclient/actions/AdNetClickToContactsAlert.h"

#include "adclient/actions/AdNetContact.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Log.h"

namespace zindle {

namespace {

std::string localized(const char* key) {
    return AdNetLocalizer::sharedLocalizer()->localizedStringForKey(key);
}

} // namespace

std::shared_ptr<AdNetClickToContactsAlert>
AdNetClickToContactsAlert::initWithContact(const Value& contact,
                                           const std::optional<std::string>& acquisitionURL) {
    // A card of any other type (a text, a list) carries no contact.
    if (!contact.isDictionary()) {
        Log::line("No contact information in click response.");
        return nullptr;
    }
    // The record keeps only entries of the expected type, so the checks below see the cleaned
    // lists.
    auto record = AdNetContact::initWithDictionary(contact);
    if (!record->organization() || record->organization()->empty()) {
        Log::line("No organization name in the contact information in click response.");
        return nullptr;
    }
    // A card beyond the bounds is no business card: nothing is offered to the user.
    if (!record->isWithinBounds()) {
        Log::line("The contact information in click response is too large.");
        return nullptr;
    }
    std::string title = localized("Add %@ to your Address Book?");
    // Only the first "%@" is replaced; a format without one is shown as it is.
    if (const size_t at = title.find("%@"); at != std::string::npos) {
        title.replace(at, 2, *record->organization());
    }
    auto alert = std::make_shared<AdNetClickToContactsAlert>(Token{}, std::move(title),
                                                             std::move(record), acquisitionURL);
    // Set after make_shared because only then does a shared_ptr own the alert; the weak pointer
    // keeps the alert from owning itself.
    alert->setDelegate(std::weak_ptr<AlertViewDelegate>(alert));
    return alert;
}

AdNetClickToContactsAlert::AdNetClickToContactsAlert(Token, std::string title,
                                                     std::shared_ptr<AdNetContact> contact,
                                                     std::optional<std::string> acquisitionURL)
    : AlertView(std::move(title), "", std::weak_ptr<AlertViewDelegate>(), localized("Cancel"),
                {localized("Add")}),
      contact_(std::move(contact)), acquisitionEventURL_(std::move(acquisitionURL)) {}

void AdNetClickToContactsAlert::alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) {
    // A tap while an acquisition is still being fetched is ignored, so the card is not written and
    // reported twice.
    if (buttonIndex == cancelButtonIndex() || download_) {
        return;
    }
    // The conversion is reported only for a card that was stored.
    if (!contact_->addToAddressBook()) {
        Log::line("Could not add the contact to the address book.");
        return;
    }
    if (acquisitionEventURL_) {
        // self_ keeps the alert alive until a download callback releases it.
        auto self = std::static_pointer_cast<AdNetClickToContactsAlert>(shared_from_this());
        self_ = self;
        download_ = AdNetURLDownload::create();
        download_->setDelegate(self, &AdNetClickToContactsAlert::downloadDidSucceed,
                               &AdNetClickToContactsAlert::downloadDidFail);
        download_->loadContentsOfURLAtString(*acquisitionEventURL_);
    }
}

void AdNetClickToContactsAlert::downloadDidSucceed(
    const std::shared_ptr<AdNetURLDownload>& download) {
    // The local hold keeps the alert alive past self_.reset() until the method returns.
    auto self = shared_from_this();
    download->cancel();
    download_.reset();
    self_.reset();
}

void AdNetClickToContactsAlert::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download) {
    Log::line("Failed to record click-to-contacts acquisition.");
    // Failure is only logged; the cleanup matches success.
    downloadDidSucceed(download);
}

} // namespace zindle
