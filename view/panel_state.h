// What the explanation panel shows of the last computation, and what F2, F3 and their menu
// entries do to it. The window and the page keep one each and only render what it says.
#pragma once

#include <optional>
#include <string_view>

namespace tesmira {

enum class PanelShows { Explanation, Steps, Anatomy };

// The name of what the panel shows, as the page's requests and links write it: "explanation",
// "steps" or "anatomy"; and the one of that name, or none.
constexpr const char* ViewName(PanelShows shows) {
  switch (shows) {
    case PanelShows::Steps:
      return "steps";
    case PanelShows::Anatomy:
      return "anatomy";
    case PanelShows::Explanation:
      break;
  }
  return "explanation";
}
constexpr std::optional<PanelShows> ViewNamed(std::string_view name) {
  for (const PanelShows shows : {PanelShows::Explanation, PanelShows::Steps, PanelShows::Anatomy})
    if (name == ViewName(shows)) return shows;
  return std::nullopt;
}

class PanelState {
 public:
  // A button ran: the panel shows its explanation.
  void Pressed() { shows_ = PanelShows::Explanation; }
  // What the key of `key` (Steps for F2, Anatomy for F3) brings: that, or the explanation
  // again when that is what is shown.
  PanelShows AfterKey(PanelShows key) const {
    return shows_ == key ? PanelShows::Explanation : key;
  }
  // The panel shows `shows` now. A front sets it once the text is there, or before it is read,
  // as it keeps a text that could not be read.
  void Show(PanelShows shows) { shows_ = shows; }
  PanelShows Shows() const { return shows_; }

 private:
  PanelShows shows_ = PanelShows::Explanation;
};

}  // namespace tesmira
