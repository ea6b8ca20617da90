/*
 * Default event handling for every responder: each touch phase and each typing call is handed to
 * nextResponder() and dropped once the chain returns null. The first responder role is recorded by
 * the shared Application. becomeFirstResponder and resignFirstResponder check canBecome/canResign,
 * change that record, call the did-hooks and then tell the shared Keyboard, so the keyboard reacts
 * only after both hooks have run.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

namespace zindle {

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) {
        next->touchesBegan(touches, event);
    }
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) {
        next->touchesMoved(touches, event);
    }
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) {
        next->touchesEnded(touches, event);
    }
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) {
        next->touchesCancelled(touches, event);
    }
}

// The checks run in this order: this object's refusal, the no-op when it is already first, the
// current holder's refusal, then the handover.
bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) {
        return false;
    }
    auto app = Application::shared();
    auto current = app->firstResponder();
    // Already first: true is returned with no hook called and no keyboard notice.
    if (current.get() == this) {
        return true;
    }
    if (current && !current->canResignFirstResponder()) {
        return false;
    }
    // The role passes straight on, so the keyboard stays up between two text inputs.
    app->setFirstResponder(shared_from_this());
    // The old holder hears didResignFirstResponder only after the application already points at
    // this object, so isFirstResponder() is false for it inside that hook. shared_from_this
    // requires this responder to be owned by a shared_ptr.
    if (current) {
        current->didResignFirstResponder();
    }
    didBecomeFirstResponder();
    Keyboard::shared()->firstResponderDidChange();
    return true;
}

bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) {
        return false;
    }
    auto app = Application::shared();
    // A responder that is not first still returns true when it may resign, with nothing changed
    // and no hook called.
    if (app->firstResponder().get() == this) {
        app->setFirstResponder(nullptr);
        didResignFirstResponder();
        Keyboard::shared()->firstResponderDidChange();
    }
    return true;
}

bool Responder::isFirstResponder() const {
    return Application::shared()->firstResponder().get() == this;
}

void Responder::insertText(std::string_view text) {
    if (auto next = nextResponder()) {
        next->insertText(text);
    }
}

void Responder::deleteBackward() {
    if (auto next = nextResponder()) {
        next->deleteBackward();
    }
}

} // namespace zindle
