// The main window and the generate command, driven as a user would on the offscreen platform;
// modal dialogs are answered from timers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>
#include <thread>

#include "file_size_limit.h"
#include "form1.h"
#include "help.h"
#include "paramsbox.h"
#include "pixels.h"
#include "platform/application.h"
#include "platform/form_properties.h"
#include "platform/image.h"
#include "platform/progress_bar.h"
#include "platform/scroll_box.h"
#include "platform/shape.h"
#include "platform/spin_edit.h"
#include "platform/status_bar.h"
#include "program_windows.h"
#include "tessarin/synthesis/renderer.h"

using namespace tessarin;
using namespace tessarin::synthesis;
using namespace tessarin::ui;

namespace {

// Runs `answer` on the next modal window that opens, or the next that is not `skip`, once it
// is the active window (so that keys reach it).
void WhenModal(std::function<void(QWidget*)> answer, QWidget* skip = nullptr) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, skip] {
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal != skip && modal->isActiveWindow()) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
    }
  });
  timer->start(5);
}

// Sends a menu command as the event loop would deliver it, so that an exception reaches the
// application's error report.
// The command runs from a posted call once the trigger is done, as after a menu choice; this
// returns when it has ended.
void Trigger(QAction* action) {
  bool done = false;
  QTimer::singleShot(0, action, [action, &done] {
    action->trigger();
    QCoreApplication::sendPostedEvents();
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
}

// Save As with `name`, a file that exists: the question whether to replace it is answered Yes,
// and the error report that follows is closed.
void SaveAsOverAnExistingFile(QAction* saveAs, const QString& name) {
  WhenModal([&](QWidget* dialog) {
    WhenModal(
        [](QWidget* question) {
          auto* box = qobject_cast<QMessageBox*>(question);
          QVERIFY(box);
          WhenModal([](QWidget* report) { static_cast<QDialog*>(report)->accept(); }, question);
          box->button(QMessageBox::Yes)->click();
        },
        dialog);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  });
  Trigger(saveAs);
}

bool AllBlack(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != qRgb(0, 0, 0)) return false;
    }
  }
  return true;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramWindows> Windows_;
  TForm1* Window_ = nullptr;
  QStringList Reports_;
  QTemporaryDir Dir_;

  TApplication* App() { return static_cast<TApplication*>(qApp); }

  // Answers the settings dialog with these entries and OK, and waits for the command.
  // `then` runs once the dialog has closed, before the command goes on.
  void Generate(const QString& size, const QString& period, const char* formatButton,
                bool ok = true, const std::function<void()>& then = {}) {
    WhenModal([=](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(SettingsBox));
      SettingsBox->findChild<TCSpinEdit*>("CSpinEdit1")->SetText(size);
      SettingsBox->findChild<QComboBox*>("ComboBox4")->setCurrentText(period);
      SettingsBox->findChild<QRadioButton*>(formatButton)->setChecked(true);
      QTest::mouseClick(SettingsBox->findChild<QPushButton*>(ok ? "Button1" : "Button2"),
                        Qt::LeftButton);
      if (then) then();
    });
    Trigger(Window_->Process1);
    QTRY_VERIFY(!SettingsBox->isVisible() && !QApplication::activeModalWidget());
  }

  void CloseErrorReport() {
    WhenModal([](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      QCOMPARE(box->windowTitle(), QStringLiteral("Tessarin"));
      box->accept();
    });
  }

  // The view shows exactly the working bitmap, with matching ranges and fill areas.
  void CheckViewFollowsWorkBitmap() {
    const auto& work = Window_->WorkBitmap();
    QVERIFY(work);
    QCOMPARE(Window_->Image1->Picture(), work);
    QCOMPARE(Window_->ScrollBox1->HorzRange(), work->Width());
    QCOMPARE(Window_->ScrollBox1->VertRange(), work->Height());
    const int w = Window_->ScrollBox1->ClientWidth();
    const int h = Window_->ScrollBox1->ClientHeight();
    QCOMPARE(Window_->Shape1->height(), std::max(0, h - work->Height()));
    QCOMPARE(Window_->Shape2->width(), std::max(0, w - work->Width()));
    QCOMPARE(Window_->Image1->geometry().size(), QSize(work->Width(), work->Height()));
  }

 private slots:
  void init() {
    Windows_ = std::make_unique<TProgramWindows>();
    Window_ = Windows_->Main();
    QVERIFY(Windows_->Show());
    Reports_.clear();
    connect(App(), &TApplication::ExceptionReported, this,
            [this](const QString& message) { Reports_ << message; });
  }

  void cleanup() {
    disconnect(App(), nullptr, this, nullptr);
    Window_ = nullptr;
    Windows_.reset();
  }

  void StartUpState() {
    QCOMPARE(Window_->windowTitle(), QStringLiteral("Tessarin v0.5"));
    QCOMPARE(Window_->ScrollBox1->size(), QSize(621, 448));
    QCOMPARE(Window_->StatusBar1->height(), 19);
    QCOMPARE(Window_->File1->title(), QStringLiteral("&File"));
    const QList<QAction*> file = Window_->File1->actions();
    QCOMPARE(file.size(), 3);
    QCOMPARE(file[0]->text(), QStringLiteral("&Save As..."));
    QVERIFY(file[1]->isSeparator());
    QCOMPARE(file[2]->text(), QStringLiteral("&Exit"));
    QCOMPARE(Window_->MainMenu1->actions().at(1)->text(), QStringLiteral("&Create zoneplate"));
    QCOMPARE(Window_->MainMenu1->actions().at(2)->text(), QStringLiteral("&Help"));
    QVERIFY(!Window_->MenuSaveC->isEnabled());
    QVERIFY(!Window_->WorkBitmap());
    for (const QSize size : {QSize(621, 486), QSize(300, 200), QSize(1000, 900)}) {
      Window_->resize(size);
      QTest::qWait(20);
      QVERIFY2(AllBlack(Window_->ScrollBox1->viewport()), "the view is entirely black");
      QCOMPARE(Window_->StatusBar1->Panel(0).Text, QString());
      QCOMPARE(Window_->ProgressBar1->Position(), 0);
      QCOMPARE(Window_->ProgressBar1->parentWidget(), Window_->StatusBar1);
      QCOMPARE(Window_->ProgressBar1->geometry().left(), 120);
      QCOMPARE(Window_->ProgressBar1->geometry().right(), Window_->StatusBar1->width() - 1);
    }
  }

  // Every form applies as written: no value of our own properties that the program would
  // silently ignore. A wrong one names itself.
  void FormPropertiesAreKnown() {
    for (const QObject* form : {static_cast<QObject*>(Window_), static_cast<QObject*>(SettingsBox),
                                static_cast<QObject*>(HelpBox)}) {
      try {
        CheckFormProperties(*form);
      } catch (const EFormError& error) {
        QFAIL(error.what());
      }
    }
    struct Case {
      const char* Property;
      QVariant Value;
      QString Message;  // empty: known
    };
    const Case cases[] = {
        {"Align", QStringLiteral("alClient"), {}},
        {"Align", QStringLiteral("alTop"), "Form Form: Child has an unknown Align value \"alTop\""},
        {"Align", QStringLiteral("albottom"),
         "Form Form: Child has an unknown Align value \"albottom\""},
        {"ModalResult", 2, {}},
        {"ModalResult", 3, "Form Form: Child has an unknown ModalResult value \"3\""},
        {"ModalResult", QStringLiteral("mrOk"),
         "Form Form: Child has an unknown ModalResult value \"mrOk\""},
        {"Cancel", false, {}},
        {"Cancel", QStringLiteral("yes"), "Form Form: Child has an unknown Cancel value \"yes\""},
        {"Separator", 1, "Form Form: Child has an unknown Separator value \"1\""},
    };
    for (const Case& c : cases) {
      QObject form;
      form.setObjectName(QStringLiteral("Form"));
      auto* child = new QObject(&form);
      child->setObjectName(QStringLiteral("Child"));
      child->setProperty(c.Property, c.Value);
      QString message;
      try {
        CheckFormProperties(form);
      } catch (const EFormError& error) {
        message = QString::fromStdString(error.what());
      }
      QCOMPARE(message, c.Message);
    }
  }

  // What the menu shows: the separator as a bare line, and the drop-down in the menu bar's
  // font. (That no item stays highlighted behind a command needs a real window system: the
  // X server check.)
  void MenuLooks() {
    QCOMPARE(Window_->N1->text(), QString());
    QVERIFY(Window_->N1->isSeparator());
    QCOMPARE(Window_->File1->font(), Window_->MainMenu1->font());
    QCOMPARE(Window_->File1->font().pixelSize(), 11);
  }

  // The status text is drawn whole, clear of the progress bar beside it.
  void StatusTextFitsItsPanel() {
    QImage shot;
    connect(Window_->ProgressBar1, &TProgressBar::PositionSet, this, [&] {
      if (shot.isNull()) shot = Window_->StatusBar1->grab().toImage();
    });
    Generate("64", "4", "RadioButton1");
    QVERIFY(!shot.isNull());
    // The dark columns of the text in panel 0, and of the same text drawn with room to spare.
    const auto inkColumns = [](const QImage& image, int width) {
      int left = width, right = -1;
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < image.height(); ++y) {
          if (qGray(image.pixel(x, y)) < 128) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
        }
      }
      return std::pair{left, right};
    };
    const QString text = QStringLiteral("Generating zoneplate...");
    QImage free(300, shot.height(), QImage::Format_RGB32);
    free.fill(Qt::white);
    {
      QPainter painter(&free);
      painter.setFont(Window_->StatusBar1->font());
      painter.setPen(Qt::black);
      painter.drawText(free.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    const auto [left, right] = inkColumns(shot, Window_->StatusBar1->PanelRect(0).width());
    const auto [freeLeft, freeRight] = inkColumns(free, free.width());
    QCOMPARE(right - left, freeRight - freeLeft);
    QVERIFY2(right <= Window_->StatusBar1->PanelRect(0).right() - 2,
             qPrintable(QString::number(right)));
  }

  void GenerationAt512() {
    QList<int> positions;
    QStringList statusTexts;
    connect(Window_->ProgressBar1, &TProgressBar::PositionSet, this, [&](int position) {
      positions << position;
      statusTexts << Window_->StatusBar1->Panel(0).Text;
    });
    Generate("512", "4", "RadioButton1");
    QList<int> expected;
    for (int y = 0; y < 512; y += 8) expected << y * 100 / 512;
    expected << 0;
    QCOMPARE(positions, expected);
    QCOMPARE(statusTexts.count(QStringLiteral("Generating zoneplate...")), 64);
    QCOMPARE(Window_->StatusBar1->Panel(0).Text, QString());
    QVERIFY(Window_->MenuSaveC->isEnabled());
    CheckViewFollowsWorkBitmap();
    QCOMPARE(Window_->WorkBitmap()->PixelFormat(), pf8bit);
    QCOMPARE(Window_->WorkBitmap()->Palette().size(), 256u);
    // The picture is narrower than the view and taller: a right strip, no bottom strip, and a
    // vertical scroll bar that reaches every row.
    QTRY_VERIFY(Window_->ScrollBox1->verticalScrollBar()->isVisible());
    QVERIFY(Window_->Shape2->width() > 0);
    QCOMPARE(Window_->Shape1->height(), 0);
    QCOMPARE(Window_->ScrollBox1->verticalScrollBar()->maximum(),
             512 - Window_->ScrollBox1->ClientHeight());
    // What the view shows is the renderer's picture.
    TIndexedBitmap expectedPicture;
    expectedPicture.SetWidth(512);
    expectedPicture.SetHeight(512);
    RenderZonePlate({512, 4, zfGreyscale}, expectedPicture, {});
    const QImage shown = Window_->Image1->grab(QRect(0, 0, 300, 300)).toImage();
    for (const QPoint p : {QPoint(256, 256), QPoint(0, 0), QPoint(100, 200), QPoint(299, 7)}) {
      const int level = expectedPicture.ScanLine(p.y())[p.x()];
      QCOMPARE(shown.pixel(p.x() % 300, p.y() % 300) & 0xFFFFFF,
               qRgb(level, level, level) & 0xFFFFFF);
    }
  }

  void SizeZeroAndCancel() {
    QList<int> positions;
    connect(Window_->ProgressBar1, &TProgressBar::PositionSet, this,
            [&](int position) { positions << position; });
    Generate("512", "4", "RadioButton2", /*ok=*/false);
    QVERIFY(positions.isEmpty());
    QVERIFY(!Window_->WorkBitmap());
    QVERIFY(!Window_->MenuSaveC->isEnabled());

    // Enter leaves the size field as typed: a size of 0 renders nothing and ends normally.
    WhenModal([](QWidget*) {
      auto* size = SettingsBox->findChild<TCSpinEdit*>("CSpinEdit1");
      size->SetText(QStringLiteral("0"));
      size->Editor()->setFocus();
      QTest::keyClick(size->Editor(), Qt::Key_Return);
    });
    Trigger(Window_->Process1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(positions, QList<int>{0});  // the end sequence only
    QVERIFY(Window_->MenuSaveC->isEnabled());
    QCOMPARE(Window_->ScrollBox1->HorzRange(), 0);
    CheckViewFollowsWorkBitmap();
    QVERIFY(AllBlack(Window_->ScrollBox1->viewport()));
  }

  // A failure in rendering (cycle period 0) or in preparing the bitmap (a negative size, named
  // as the user asked for it) is reported and leaves the picture on view.
  void FailuresAreReportedAndLeaveTheViewsPicture_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("report");  // the whole report, or a part of it after "..."
    QTest::newRow("cycle period 0") << "512"
                                    << "0"
                                    << "...division by zero";
    QTest::newRow("size -1") << "-1"
                             << "4"
                             << "Invalid bitmap size -1 x -1: a side cannot be negative";
  }
  void FailuresAreReportedAndLeaveTheViewsPicture() {
    QFETCH(QString, size);
    QFETCH(QString, period);
    QFETCH(QString, report);
    for (const bool afterAPicture : {false, true}) {
      if (afterAPicture) Generate("64", "4", "RadioButton6");
      Reports_.clear();
      const auto shown = Window_->Image1->Picture();
      const bool saveEnabled = Window_->MenuSaveC->isEnabled();
      Generate(size, period, "RadioButton5", true, [this] { CloseErrorReport(); });
      QTRY_COMPARE(Reports_.size(), 1);
      if (report.startsWith(QStringLiteral("..."))) {
        QVERIFY2(Reports_.last().contains(report.mid(3)), qPrintable(Reports_.last()));
      } else {
        QCOMPARE(Reports_.last(), report);
      }
      QTRY_VERIFY(!QApplication::activeModalWidget());
      QCOMPARE(Window_->StatusBar1->Panel(0).Text, QString());
      QCOMPARE(Window_->ProgressBar1->Position(), 0);
      QCOMPARE(Window_->WorkBitmap(), shown);
      QCOMPARE(Window_->Image1->Picture(), shown);
      QCOMPARE(Window_->MenuSaveC->isEnabled(), saveEnabled);
      if (afterAPicture) CheckViewFollowsWorkBitmap();
    }
  }

  void TwoGenerationsInARow() {
    Generate("512", "4", "RadioButton1");
    const auto first = Window_->WorkBitmap();
    bool checked = false;
    connect(Window_->ProgressBar1, &TProgressBar::PositionSet, this, [&](int position) {
      if (position != 50) return;
      QCOMPARE(Window_->Image1->Picture(), first);  // still the first picture on view
      QCOMPARE(Window_->StatusBar1->Panel(0).Text, QStringLiteral("Generating zoneplate..."));
      checked = true;
    });
    Generate("1024", "2.2", "RadioButton6");
    QVERIFY(checked);
    QCOMPARE(Window_->WorkBitmap()->Width(), 1024);
    QCOMPARE(Window_->WorkBitmap()->PixelFormat(), pf1bit);
    QCOMPARE(Window_->WorkBitmap()->Palette(), MakePalette(pf1bit));
    CheckViewFollowsWorkBitmap();
    QCOMPARE(Window_->Shape2->width(), 0);
    // Resizing the window past the picture brings the strips back; shrinking removes them.
    Window_->resize(1200, 1150);
    QTRY_VERIFY(Window_->Shape2->width() > 0 && Window_->Shape1->height() > 0);
    CheckViewFollowsWorkBitmap();
    Window_->resize(600, 400);
    QTRY_COMPARE(Window_->Shape2->width(), 0);
    CheckViewFollowsWorkBitmap();
  }

  // Whether a scroll bar shows depends only on the picture's size and the view's, never on
  // the sizes the view or the picture had before.
  void ScrollBarsFollowOnlyTheSizes_data() {
    QTest::addColumn<int>("earlierPicture");  // 0: none
    QTest::addColumn<QSize>("earlierView");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<bool>("horz");
    QTest::addColumn<bool>("vert");
    const QSize v268(268, 268);
    QTest::newRow("256 in 268, enlarged") << 0 << QSize(200, 200) << 256 << v268 << false << false;
    QTest::newRow("256 in 268, shrunk") << 0 << QSize(400, 400) << 256 << v268 << false << false;
    QTest::newRow("256 in 268, from a 256 view")
        << 256 << QSize(256, 256) << 256 << v268 << false << false;
    QTest::newRow("440 in 450 after 16384")
        << 16384 << QSize(450, 450) << 440 << QSize(450, 450) << false << false;
    QTest::newRow("512 in 621 x 448")
        << 0 << QSize(1000, 1000) << 512 << QSize(621, 448) << false << true;
    QTest::newRow("512 in 621 x 448, enlarged")
        << 0 << QSize(100, 100) << 512 << QSize(621, 448) << false << true;
    QTest::newRow("300 in 299 x 600")
        << 0 << QSize(200, 200) << 300 << QSize(299, 600) << true << false;
    QTest::newRow("300 in 299 x 301, shrunk")
        << 0 << QSize(600, 600) << 300 << QSize(299, 301) << true << true;
    QTest::newRow("300 in 299 x 301, after 16384")
        << 16384 << QSize(299, 301) << 300 << QSize(299, 301) << true << true;
    QTest::newRow("300 in 300 x 300 after 16384")
        << 16384 << QSize(300, 300) << 300 << QSize(300, 300) << false << false;
  }
  void ScrollBarsFollowOnlyTheSizes() {
    QFETCH(int, earlierPicture);
    QFETCH(QSize, earlierView);
    QFETCH(int, picture);
    QFETCH(QSize, view);
    QFETCH(bool, horz);
    QFETCH(bool, vert);
    TScrollBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.SetHorzRange(earlierPicture);
    box.SetVertRange(earlierPicture);
    box.resize(earlierView);
    box.SetHorzRange(picture);
    box.SetVertRange(picture);
    box.resize(view);
    QTest::qWait(1);
    QCOMPARE(box.horizontalScrollBar()->isVisible(), horz);
    QCOMPARE(box.verticalScrollBar()->isVisible(), vert);
    const int barWidth = box.verticalScrollBar()->sizeHint().width();
    const int barHeight = box.horizontalScrollBar()->sizeHint().height();
    QCOMPARE(box.ClientWidth(), view.width() - (vert ? barWidth : 0));
    QCOMPARE(box.ClientHeight(), view.height() - (horz ? barHeight : 0));
    // A bar scrolls exactly over what the view cannot show.
    QCOMPARE(box.horizontalScrollBar()->maximum(), std::max(0, picture - box.ClientWidth()));
    QCOMPARE(box.verticalScrollBar()->maximum(), std::max(0, picture - box.ClientHeight()));
  }

  void SaveAsWritesThePictureOnView() {
    Generate("100", "3", "RadioButton6");
    const QString base = Dir_.filePath(QStringLiteral("plate"));
    // A cancelled dialog writes nothing.
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Trigger(Window_->MenuSaveC);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QFile::exists(base + ".bmp"));
    // A name typed without an extension gets "bmp".
    WhenModal([&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(base);
      QTest::keyClick(name, Qt::Key_Return);
    });
    Trigger(Window_->MenuSaveC);
    QTRY_VERIFY(QFile::exists(base + ".bmp"));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    const QImage saved(base + ".bmp");
    const TIndexedBitmap& picture = *Window_->WorkBitmap();
    QCOMPARE(saved.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const int bit = tessarin::test::Pixel(picture, x, y);
        QCOMPARE(saved.pixel(x, y), bit ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      }
    }
    QVERIFY(Reports_.isEmpty());
  }

  void AFailedSaveIsReportedAndChangesNothing() {
    Generate("600", "4", "RadioButton1");
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("keep.bmp"));
    {
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("the previous picture");
    }
    const auto work = Window_->WorkBitmap();
    std::optional<TFileSizeLimit> fullDisk(4096);
    SaveAsOverAnExistingFile(Window_->MenuSaveC, file);
    QTRY_COMPARE(Reports_.size(), 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    fullDisk.reset();
    QVERIFY2(Reports_[0].contains(file), qPrintable(Reports_[0]));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the previous picture"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"keep.bmp"});
    QCOMPARE(Window_->WorkBitmap(), work);
    QVERIFY(Window_->MenuSaveC->isEnabled());
    CheckViewFollowsWorkBitmap();
  }

  // A save into a pipe whose reader quits is a failed save, reported; the program goes on.
  void ASaveIntoAClosedPipeIsReported() {
    Generate("600", "4", "RadioButton1");
    const QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("pipe.bmp"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // The reader takes a byte and goes.
    std::thread reader([path = QFile::encodeName(fifo)] {
      const int fd = ::open(path.constData(), O_RDONLY);
      char byte = 0;
      if (fd >= 0 && ::read(fd, &byte, 1) >= 0) ::close(fd);
    });
    SaveAsOverAnExistingFile(Window_->MenuSaveC, fifo);
    QTRY_COMPARE(Reports_.size(), 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    reader.join();
    QVERIFY2(Reports_[0].contains(QStringLiteral("Broken pipe")), qPrintable(Reports_[0]));
    QVERIFY(Window_->MenuSaveC->isEnabled());
  }

  // Both dialogs are transients of the main window, never of a hidden window of their own.
  void DialogsBelongToTheMainWindowOnScreen() {
    for (QAction* command : {Window_->Process1, Window_->Help1}) {
      QWindow* owner = nullptr;
      WhenModal([&](QWidget* modal) {
        owner = modal->windowHandle()->transientParent();
        static_cast<QDialog*>(modal)->close();
      });
      Trigger(command);
      QTRY_VERIFY(owner);
      QTRY_VERIFY(!QApplication::activeModalWidget());
      QCOMPARE(owner, Window_->windowHandle());
    }
    QVERIFY(!Window_->WorkBitmap());  // closing the settings dialog was Cancel
  }

  void HelpIsModalAndExitCloses() {
    bool helpWasModal = false;
    WhenModal([&](QWidget* modal) {
      helpWasModal = modal == HelpBox;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    Trigger(Window_->Help1);
    QTRY_VERIFY(helpWasModal);
    QTRY_VERIFY(!HelpBox->isVisible());
    Trigger(Window_->Exit1);
    QTRY_VERIFY(!Window_->isVisible());
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Tessarin"));
  app.setQuitOnLastWindowClosed(false);
  MainWindowTest test;
  // QtTest's crash handler would replace the signal dispositions the application sets, which
  // the tests check (a closed pipe must not end the program).
  QStringList arguments = QCoreApplication::arguments();
  arguments.append(QStringLiteral("-nocrashhandler"));
  return QTest::qExec(&test, arguments);
}

#include "main_window_test.moc"
