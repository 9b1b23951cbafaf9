#include "form1.h"

#include <QFile>
#include <functional>

#include "fill_rule.h"
#include "help.h"
#include "paramsbox.h"
#include "platform/application.h"
#include "platform/dialog_form.h"
#include "platform/form_properties.h"
#include "platform/image.h"
#include "platform/progress_bar.h"
#include "platform/save_dialog.h"
#include "platform/scroll_box.h"
#include "platform/shape.h"
#include "platform/status_bar.h"
#include "tessarin/synthesis/renderer.h"
#include "ui_Form1.h"

namespace tessarin::ui {

using namespace synthesis;

TForm1* Form1 = nullptr;

namespace {

// Undoes the half-done state of a generation that an exception ends: the working bitmap
// again holds the picture on view (or none), so that Save As writes what is shown and the
// fill areas match it, and the status bar no longer says that a generation runs. The
// exception itself goes on to the application's error report.
class TGenerationRollback {
 public:
  explicit TGenerationRollback(std::function<void()> undo) : Undo_(std::move(undo)) {}
  ~TGenerationRollback() {
    if (Undo_) Undo_();
  }
  TGenerationRollback(const TGenerationRollback&) = delete;
  TGenerationRollback& operator=(const TGenerationRollback&) = delete;
  void Dismiss() { Undo_ = nullptr; }

 private:
  std::function<void()> Undo_;
};

}  // namespace

TForm1::TForm1(QWidget* owner) : QMainWindow(owner), Ui_(std::make_unique<Ui::TForm1>()) {
  Ui_->setupUi(this);
  MainMenu1 = Ui_->MainMenu1;
  File1 = Ui_->File1;
  N1 = Ui_->N1;
  Exit1 = Ui_->Exit1;
  MenuSaveC = Ui_->MenuSaveC;
  SaveDialog1 = new TSaveDialog(this);
  ScrollBox1 = Ui_->ScrollBox1;
  StatusBar1 = Ui_->StatusBar1;
  Image1 = Ui_->Image1;
  Shape1 = Ui_->Shape1;
  Shape2 = Ui_->Shape2;
  ProgressBar1 = Ui_->ProgressBar1;
  Process1 = Ui_->Process1;
  Help1 = Ui_->Help1;

  CheckFormProperties(*this);
  // "-" is how a form names a separator; Qt would draw that text beside the line.
  if (N1->property("Separator").toBool()) {
    N1->setSeparator(true);
    N1->setText(QString());
  }
  // The drop-down is a window of its own; it takes the form's font like the menu bar.
  File1->setAttribute(Qt::WA_WindowPropagation);
  setFont(FormFont());
  StatusBar1->setFixedHeight(19);
  ScrollBox1->AdoptChildren();
  // The stored size is the client area below the menu bar; the stored place is the frame's.
  resize(width(), height() + MainMenu1->sizeHint().height());
  move(361, 201);

  WorkBitmap_.reset();
  ProgressBar1->setParent(StatusBar1);
  ProgressBar1->show();
  StatusBar1->SetPanelStyle(1, psOwnerDraw);

  // A menu command runs once the menu has finished with the click or key that chose it, as a
  // posted command does: the menu bar is at rest, not left highlighted behind the dialogs, a
  // render or an error report.
  const std::pair<QAction*, std::function<void()>> commands[] = {
      {Exit1, [this] { Exit1Click(Exit1); }},
      {MenuSaveC, [this] { MenuSaveCClick(MenuSaveC); }},
      {Process1, [this] { Process1Click(Process1); }},
      {Help1, [this] { Help1Click(Help1); }},
  };
  for (const auto& [action, handler] : commands) {
    connect(action, &QAction::triggered, this, Reported(handler), Qt::QueuedConnection);
  }
  connect(ScrollBox1, &TScrollBox::Resized, this,
          Reported([this] { ScrollBox1Resize(ScrollBox1); }));
  connect(StatusBar1, &TStatusBar::DrawPanel, this,
          Reported([this](TStatusBar* bar, int panel, const QRect& rect) {
            StatusBar1DrawPanel(bar, panel, rect);
          }));
}

TForm1::~TForm1() {
  FormDestroy(this);
}

void TForm1::Exit1Click(QObject*) {
  close();
}

void TForm1::FormDestroy(QObject*) {}

void TForm1::MenuSaveCClick(QObject*) {
  if (!SaveDialog1->Execute()) return;
  WorkBitmap_->SaveToFile(QFile::encodeName(SaveDialog1->FileName()).toStdString());
}

void TForm1::ScrollBox1Resize(QObject*) {
  std::optional<TPictureSize> picture;
  if (WorkBitmap_) picture = TPictureSize{WorkBitmap_->Width(), WorkBitmap_->Height()};
  const TFillSizes fill = FillRule(ScrollBox1->ClientWidth(), ScrollBox1->ClientHeight(), picture);
  Shape1->SetHeight(fill.BottomHeight);
  Shape2->SetWidth(fill.RightWidth);
}

void TForm1::StatusBar1DrawPanel(TStatusBar*, int, const QRect& Rect) {
  ProgressBar1->setGeometry(Rect);
}

void TForm1::Help1Click(QObject*) {
  HelpBox->ShowModal();
}

void TForm1::Process1Click(QObject*) {
  if (SettingsBox->ShowModal() != mrOk) return;
  // Until the command ends the window takes no input, but it repaints whatever the window
  // system asks: the area the dialog covered, and anything uncovered during the render.
  TPaintOnly painting;
  painting.Paint();
  ScrollBox1->Repaint();
  const TZonePlateSettings settings = SettingsBox->ReadSettings();
  // The view keeps its own reference to the picture it shows, so releasing the working
  // bitmap here frees only pixels that nothing shows.
  WorkBitmap_.reset();
  TGenerationRollback rollback([this] {
    WorkBitmap_ = Image1->Picture();
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->Repaint();
    ProgressBar1->SetPosition(0);
  });
  const auto bitmap = std::make_shared<TIndexedBitmap>();
  WorkBitmap_ = bitmap;
  PrepareBitmap(*bitmap, settings);

  StatusBar1->SetPanelText(0, QStringLiteral("Generating zoneplate..."));
  StatusBar1->Repaint();
  RenderZonePlate(settings, *bitmap, [this, &painting](int32_t percent) {
    ProgressBar1->SetPosition(percent);
    painting.Paint();
  });
  rollback.Dismiss();

  StatusBar1->SetPanelText(0, QString());
  ProgressBar1->SetPosition(0);
  MenuSaveC->setEnabled(true);
  Image1->SetPicture(WorkBitmap_);
  ScrollBox1->SetHorzRange(WorkBitmap_->Width());
  ScrollBox1->SetVertRange(WorkBitmap_->Height());
  ScrollBox1Resize(this);
  ScrollBox1->Repaint();
}

}  // namespace tessarin::ui
