#pragma once
// ShowMessage and the presenter that puts its text in front of the user.

#include <functional>
#include <string>
#include <vector>

namespace sonolog::app {

using TMessagePresenter = std::function<void(const std::string& Text)>;

// Shows Text through the current presenter and returns when it has been shown.
// The components call it on the owner thread, for what the user must know
// and the call cannot return: a device that cannot be opened, a lost server.
void ShowMessage(const std::string& Text);

// Installs a presenter and returns the one it replaces. An empty presenter
// restores the console presenter, which writes the text on a line of its own
// to standard error. Owner thread only, like ShowMessage: the presenter is
// one for the whole process and is not locked.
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

} // namespace sonolog::app
