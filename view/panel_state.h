// What the explanation panel shows of the last computation, and what F2, F3 and their menu
// entries do to it. The window and the page keep one each and only render what it says.
#pragma once

namespace tesmira {

enum class PanelShows { Explanation, Steps, Anatomy };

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
