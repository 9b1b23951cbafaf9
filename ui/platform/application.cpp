#include "application.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QWidget>
#include <csignal>

namespace tessarin::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // A save into a pipe whose reader has gone, or past the file-size limit, fails with a
  // message like any other failed save, instead of ending the program and losing the picture.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void TApplication::SetTitle(const QString& title) {
  Title_ = title;
  setApplicationName(title);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  return false;
}

void TApplication::ShowException(const std::exception& error) {
  const QString message = QString::fromLocal8Bit(error.what());
  emit ExceptionReported(message);
  QMessageBox::critical(activeWindow(), Title_, message);
}

void ReportException(const std::exception& error) {
  if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance())) {
    application->ShowException(error);
  } else {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromLocal8Bit(error.what()));
  }
}

TPaintOnly::TPaintOnly() {
  QCoreApplication::instance()->installEventFilter(this);
}

TPaintOnly::~TPaintOnly() {
  QCoreApplication::instance()->removeEventFilter(this);
  for (const QPointer<QWidget>& window : HeldCloses_) {
    if (window) window->close();
  }
}

void TPaintOnly::Paint() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TPaintOnly::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && event->spontaneous()) {
    if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) {
      if (!HeldCloses_.contains(window)) HeldCloses_.append(window);
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tessarin::ui
