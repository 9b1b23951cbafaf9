#include "form_properties.h"

#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <functional>

#include "dialog_form.h"

namespace tessarin::ui {
namespace {

struct TAlignName {
  TAlign Align;
  const char* Name;
};
constexpr TAlignName AlignNames[] = {
    {alBottom, "alBottom"}, {alRight, "alRight"}, {alClient, "alClient"}};

bool IsBool(const QVariant& value) {
  return value.typeId() == QMetaType::Bool;
}

struct TPropertyRule {
  const char* Name;
  std::function<bool(const QVariant&)> Known;
};

const TPropertyRule PropertyRules[] = {
    {"Align",
     [](const QVariant& value) {
       return value.typeId() == QMetaType::QString && AlignFromName(value.toString());
     }},
    {"ModalResult",
     [](const QVariant& value) {
       return value.typeId() == QMetaType::Int &&
              (value.toInt() == mrOk || value.toInt() == mrCancel);
     }},
    {"Cancel", IsBool},
    {"Separator", IsBool},
};

void Check(const QObject& object, const QString& formName) {
  for (const TPropertyRule& rule : PropertyRules) {
    const QVariant value = object.property(rule.Name);
    if (!value.isValid() || rule.Known(value)) continue;
    throw EFormError(
        QStringLiteral("Form %1: %2 has an unknown %3 value \"%4\"")
            .arg(formName, object.objectName(), QLatin1String(rule.Name), value.toString())
            .toStdString());
  }
}

}  // namespace

std::optional<TAlign> AlignFromName(const QString& name) {
  for (const TAlignName& entry : AlignNames) {
    if (name == QLatin1String(entry.Name)) return entry.Align;
  }
  return std::nullopt;
}

void CheckFormProperties(const QObject& form) {
  Check(form, form.objectName());
  for (const QObject* child : form.findChildren<QObject*>()) Check(*child, form.objectName());
}

}  // namespace tessarin::ui
