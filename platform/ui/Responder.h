#pragma once
// Responder: anything that can take part in event handling. Touches a responder does not
// handle travel up the responder chain (view -> its view controller -> superview -> window
// -> application) through nextResponder(). The first responder receives typed text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Touch;
class Event;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // The default versions pass the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // First responder: the one object that receives typed text.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Told after this responder has gained or lost the first responder role.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

    // Text input: a responder that takes typed text brings up the on-screen keyboard while it
    // is the first responder, with this title on the keyboard's return key.
    virtual bool usesKeyboard() const { return false; }
    virtual std::string returnKeyTitle() const { return "return"; }

    // Typing: text (a return key arrives as "\n") and the delete key. Passed on by default.
    virtual void insertText(std::string_view text);
    virtual void deleteBackward();

    // Typed shared pointer to this object (it must be owned by a shared_ptr).
    template <class T> std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T> std::shared_ptr<const T> sharedAs() const {
        return std::dynamic_pointer_cast<const T>(shared_from_this());
    }
};

} // namespace zindle
