#pragma once
// ShowMessage and the presenter that puts its text in front of the user.

#include <functional>
#include <string>
#include <vector>

namespace app {

using TMessagePresenter = std::function<void(const std::string& Text)>;

// Shows Text through the current presenter and returns when it has been shown.
void ShowMessage(const std::string& Text);

// Installs a presenter and returns the one it replaces. An empty presenter
// restores the console presenter, which writes the text on a line of its own
// to standard error.
TMessagePresenter SetMessagePresenter(TMessagePresenter Presenter);

// Captures every shown text while it lives, then restores the previous presenter.
class TMessageCapture {
public:
  TMessageCapture();
  ~TMessageCapture();
  TMessageCapture(const TMessageCapture&) = delete;
  TMessageCapture& operator=(const TMessageCapture&) = delete;

  const std::vector<std::string>& Texts() const { return FTexts; }
  void Clear() { FTexts.clear(); }

private:
  std::vector<std::string> FTexts;
  TMessagePresenter FPrevious;
};

} // namespace app
