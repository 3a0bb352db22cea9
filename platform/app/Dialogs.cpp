/*
 * Routes every ShowMessage through one process-wide presenter that starts as the console writer;
 * SetMessagePresenter swaps it and returns the old one, which TMessageCapture keeps and puts back.
 */
#include "sonolog/platform/app/Dialogs.h"

#include <cstdio>

namespace sonolog::app {
namespace {

void PresentOnConsole(const std::string& Text) {
  std::fprintf(stderr, "%s\n", Text.c_str());
  std::fflush(stderr);
}

TMessagePresenter& CurrentPresenter() {
  static TMessagePresenter presenter = PresentOnConsole;
  return presenter;
}

} // namespace

void ShowMessage(const std::string& Text) { CurrentPresenter()(Text); }

TMessagePresenter SetMessagePresenter(TMessagePresenter Presenter) {
  TMessagePresenter previous = std::move(CurrentPresenter());
  // An empty presenter falls back to the console writer, so the current presenter is never empty
  // when ShowMessage calls it.
  CurrentPresenter() = Presenter ? std::move(Presenter) : TMessagePresenter(PresentOnConsole);
  return previous;
}

TMessageCapture::TMessageCapture()
  : FPrevious(SetMessagePresenter([this](const std::string& Text) { FTexts.push_back(Text); })) {}

TMessageCapture::~TMessageCapture() { SetMessagePresenter(std::move(FPrevious)); }

} // namespace sonolog::app
