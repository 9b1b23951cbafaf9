#include "dialog_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHash>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>

#include "form_properties.h"

namespace tessarin::ui {

QFont FormFont() {
  QFont font(QStringLiteral("Liberation Sans"));  // metrics close to the classic dialog font
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

namespace {

// The gap between a radio button's circle and its text that the forms were laid out for. The
// wider gap of Qt's styles would push the longest texts, and their focus frames, onto the
// frame around them.
class TFormStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_RadioButtonLabelSpacing) return 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

TDialogForm::TDialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setFont(FormFont());
  setModal(true);
}

void TDialogForm::FinishForm(QPoint firstPosition) {
  CheckFormProperties(*this);
  FirstPosition_ = firstPosition;
  setFixedSize(size());
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    const QVariant result = button->property("ModalResult");
    if (!result.isValid()) continue;
    connect(button, &QAbstractButton::clicked, this, [this, code = result.toInt()] { done(code); });
    if (button->property("Cancel").toBool()) CancelButton_ = button;
    if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault()) {
      DefaultButton_ = button;
    }
  }
  GroupRadioButtons(this);
  auto* style = new TFormStyle;
  style->setParent(this);
  for (QRadioButton* button : findChildren<QRadioButton*>()) button->setStyle(style);
  FitTexts(this);
}

void GroupRadioButtons(QWidget* form) {
  // Qt's own auto-exclusivity searches a parent's whole subtree, which would join the
  // buttons of a group box to those around it; explicit groups follow the parents exactly.
  QHash<QWidget*, QButtonGroup*> groups;
  for (QRadioButton* button : form->findChildren<QRadioButton*>()) {
    QWidget* parent = button->parentWidget();
    QButtonGroup*& group = groups[parent];
    if (!group) group = new QButtonGroup(parent);
    group->addButton(button);
  }
}

int TDialogForm::ShowModal() {
  if (!Shown_) {
    move(FirstPosition_);
    Shown_ = true;
  }
  setWindowModality(Qt::ApplicationModal);
  return exec();
}

void TDialogForm::reject() {
  // Escape and the window manager's close both land here; only a cancel button may close.
  if (CancelButton_) done(CancelButton_->property("ModalResult").toInt());
}

void TDialogForm::closeEvent(QCloseEvent* event) {
  // Where a window manager draws a close box despite the hints, it acts as the cancel button,
  // or, in a dialog without one, as the default button: the dialog always closes with a
  // result its caller knows.
  QAbstractButton* button = CancelButton_ ? CancelButton_ : DefaultButton_;
  if (!button) return QDialog::closeEvent(event);
  done(button->property("ModalResult").toInt());
  event->accept();
}

void FitTexts(QWidget* form) {
  for (QWidget* widget : form->findChildren<QWidget*>()) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label && !qobject_cast<QAbstractButton*>(widget)) continue;
    QSize wanted = widget->sizeHint();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // The style's minimum button width is no reason to grow: only the text is.
      wanted.setWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    }
    if (wanted.width() > widget->width()) widget->resize(wanted.width(), widget->height());
    if (label && !label->wordWrap()) label->resize(wanted);  // labels size themselves
  }
}

}  // namespace tessarin::ui
