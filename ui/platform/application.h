#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <exception>
#include <type_traits>
#include <utility>

namespace tessarin::ui {

// The application object. Every exception that leaves an event handler ends up here: it is
// shown to the user in a message box headed by the application's title, and the event loop
// goes on. This is the one place where the program catches.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Presents an exception's message to the user.
  void ShowException(const std::exception& error);

  // The title that heads the application's error reports.
  QString Title() const { return Title_; }
  void SetTitle(const QString& title);

 signals:
  // Emitted for every reported error, before the message box shows.
  void ExceptionReported(const QString& message);

 private:
  QString Title_;
};

// Shows an exception's message in the application's error report, as the top-level handler
// does for an exception that leaves an event handler.
void ReportException(const std::exception& error);

// Wraps an event handler for a signal connection. Qt's signal delivery must not be unwound by
// an exception, so one that the handler raises is reported here, inside the connection; the
// handler itself catches nothing, and the user sees the same report as from any handler.
template <typename Handler>
auto Reported(Handler handler) {
  return [handler = std::move(handler)]<typename... Args>(
      Args && ... args) requires std::is_invocable_v<const Handler&, Args...> {
    try {
      handler(std::forward<Args>(args)...);
    } catch (const std::exception& error) {
      ReportException(error);
    }
  };
}

// For a long command that runs on the user-interface thread without returning to the event
// loop. While one of these lives, Paint() delivers what the window system has sent except user
// input: windows that were uncovered, resized or asked to repaint are painted again, so the
// screen never shows what is no longer there. User input stays in the window system's queue
// until the event loop runs again after the command, so no other command can start meanwhile.
// A request to close a window (its title bar's close box) is not input to the window system;
// it is held and carried out when the command ends, as a click would be.
class TPaintOnly : public QObject {
  Q_OBJECT

 public:
  TPaintOnly();
  ~TPaintOnly() override;
  TPaintOnly(const TPaintOnly&) = delete;
  TPaintOnly& operator=(const TPaintOnly&) = delete;

  void Paint();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<QPointer<QWidget>> HeldCloses_;
};

}  // namespace tessarin::ui
