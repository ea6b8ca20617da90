#pragma once
// SearchBarDelegate: hears what the user does with a search bar: editing begins and ends (the
// bar gains and loses the first responder role), the text changes by typing, the keyboard's
// search button or the bar's cancel button is pressed. Every operation has a default: editing
// may begin, the rest do nothing. The bar holds its delegate weakly.

#include <string>

namespace zindle {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& searchBar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& searchBar) {}
    virtual void searchBarTextDidEndEditing(SearchBar& searchBar) {}
    virtual void searchBarTextDidChange(SearchBar& searchBar, const std::string& text) {}
    virtual void searchBarSearchButtonClicked(SearchBar& searchBar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& searchBar) {}
};

} // namespace zindle
