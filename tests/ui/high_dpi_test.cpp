// The view at the scale factor the environment sets (QT_SCALE_FACTOR): the picture shows one of
// its pixels on one pixel of the screen, and the scroll ranges and fill areas, in the same
// pixels, cover exactly the rest.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include "form1.h"
#include "help.h"
#include "paramsbox.h"
#include "platform/application.h"
#include "platform/image.h"
#include "platform/scroll_box.h"
#include "platform/shape.h"
#include "platform/spin_edit.h"
#include "program_windows.h"

using namespace tessarin;
using namespace tessarin::synthesis;
using namespace tessarin::ui;

class HighDpiTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgramWindows> Windows_;
  TForm1* Window_ = nullptr;

  void Generate(const QString& size, const char* formatButton) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [=] {
      if (QApplication::activeModalWidget() != SettingsBox || !SettingsBox->isActiveWindow()) {
        return;
      }
      timer->stop();
      timer->deleteLater();
      SettingsBox->findChild<TCSpinEdit*>("CSpinEdit1")->SetText(size);
      SettingsBox->findChild<QComboBox*>("ComboBox4")->setCurrentText("2.5");
      SettingsBox->findChild<QRadioButton*>(formatButton)->setChecked(true);
      SettingsBox->findChild<QPushButton*>("Button1")->click();
    });
    timer->start(5);
    QTimer::singleShot(0, Window_->Process1, [this] {
      Window_->Process1->trigger();
      QCoreApplication::sendPostedEvents();
    });
    QTRY_VERIFY(Window_->WorkBitmap() && Window_->WorkBitmap()->Width() == size.toInt() &&
                !QApplication::activeModalWidget());
  }

  // The view as the screen shows it, in pixels of the screen.
  QImage Screen() {
    QTest::qWait(20);
    return Window_->ScrollBox1->viewport()->grab().toImage();
  }

  QRgb PicturePixel(int x, int y) {
    const TIndexedBitmap& picture = *Window_->WorkBitmap();
    const int index = picture.PixelFormat() == pf8bit
                          ? picture.ScanLine(y)[x]
                          : (picture.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
    const TPaletteEntry colour = picture.Palette().at(static_cast<size_t>(index));
    return qRgb(colour.Red, colour.Green, colour.Blue);
  }

 private slots:
  void init() {
    Windows_ = std::make_unique<TProgramWindows>();
    Window_ = Windows_->Main();
    QVERIFY(Windows_->Show());
  }

  void cleanup() {
    Window_ = nullptr;
    Windows_.reset();
  }

  void ScaleFactorIsInEffect() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (factor.isEmpty()) QSKIP("run with QT_SCALE_FACTOR");
    QCOMPARE(Window_->devicePixelRatioF(), factor.toDouble());
  }

  // A small two-tone picture: each of its pixels on exactly one pixel of the screen, with black
  // to its right and below it, and no scroll bars.
  void SmallPictureAtFullScale() {
    Generate("64", "RadioButton6");
    const QImage screen = Screen();
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        QCOMPARE(screen.pixel(x, y) & 0xFFFFFF, PicturePixel(x, y) & 0xFFFFFF);
      }
    }
    for (int i = 0; i < 64 + 20; ++i) {
      QCOMPARE(screen.pixel(64 + i % 20, i % 64) & 0xFFFFFF, qRgb(0, 0, 0) & 0xFFFFFF);
      QCOMPARE(screen.pixel(i, 64 + i % 20) & 0xFFFFFF, qRgb(0, 0, 0) & 0xFFFFFF);
    }
    QVERIFY(!Window_->ScrollBox1->horizontalScrollBar()->isVisible());
    QCOMPARE(Window_->Shape2->width(), static_cast<int>((Window_->ScrollBox1->ClientWidth() - 64) /
                                                        Window_->devicePixelRatioF()));
  }

  // A picture wider than the view: the scroll bar reaches its last column, and only then.
  void LargePictureScrollsToItsLastPixel() {
    const int size = static_cast<int>(Window_->ScrollBox1->ClientWidth() + 100);
    Generate(QString::number(size), "RadioButton1");
    QScrollBar* bar = Window_->ScrollBox1->horizontalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    bar->setValue(bar->maximum());
    const QImage screen = Screen();
    const int client = Window_->ScrollBox1->ClientWidth();
    // The picture's last column stands within a pixel of the view's right edge, every row of
    // the picture showing at full scale.
    const int offset = size - client;
    int matches = 0;
    for (const int shift : {0, 1}) {
      bool all = true;
      for (int y = 0; y < 40 && all; ++y) {
        for (int x = client - 40; x < client && all; ++x) {
          all = (screen.pixel(x, y) & 0xFFFFFF) == (PicturePixel(x + offset - shift, y) & 0xFFFFFF);
        }
      }
      matches += all;
    }
    QCOMPARE(matches, 1);
    QCOMPARE(Window_->ScrollBox1->HorzRange(), size);
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Tessarin"));
  app.setQuitOnLastWindowClosed(false);
  HighDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "high_dpi_test.moc"
