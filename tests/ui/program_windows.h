#pragma once

#include <QTest>
#include <memory>

#include "form1.h"
#include "help.h"
#include "paramsbox.h"

namespace tessarin::ui {

// The program's three windows as its entry function creates them: the main window, then the
// two dialogs on it, with the globals set while they live; released in the reverse order.
class TProgramWindows {
 public:
  TProgramWindows()
      : Main_(std::make_unique<TForm1>()),
        Settings_(std::make_unique<TSettingsBox>(Main_.get())),
        Help_(std::make_unique<THelpBox>(Main_.get())) {
    Form1 = Main_.get();
    SettingsBox = Settings_.get();
    HelpBox = Help_.get();
  }
  ~TProgramWindows() {
    HelpBox = nullptr;
    SettingsBox = nullptr;
    Form1 = nullptr;
    Help_.reset();
    Settings_.reset();
  }
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  TForm1* Main() const { return Main_.get(); }

  // Shows the main window, as the event loop's start does; true once it is on screen.
  bool Show() {
    Main_->show();
    return QTest::qWaitForWindowExposed(Main_.get());
  }

 private:
  std::unique_ptr<TForm1> Main_;
  std::unique_ptr<TSettingsBox> Settings_;
  std::unique_ptr<THelpBox> Help_;
};

}  // namespace tessarin::ui
